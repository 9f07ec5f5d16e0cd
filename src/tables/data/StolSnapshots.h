#pragma once
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <QVariant>

// The drop and result snapshots of the gaming tables (StolBalHist): one row per table,
// operating day and slot, the slot a time of day on the fixed date 2000-07-07. Rules of
// the slot and the reads and writes of the automatic and the manual snapshot.
namespace StolSnapshots {

// The fixed date that carries a slot's time of day.
QDate slotDate();
// The slot as stored: the hour and minute of t on the fixed date, seconds 0.
QDateTime slotOf(const QTime &t);
QDateTime slotOf(const QDateTime &t);
// The slot length in whole minutes ("TableResultPeriod" as read).
int periodMinutes(const QTime &period);
// The manual dialog's slot at time of day `now`: hh:00 plus the whole periods that fit
// up to now, the whole hour for a period of 0.
QTime dialogSlot(const QTime &now, const QTime &period);
// One step of the dialog's slot up or down by the period, modulo 24 hours.
QTime stepSlot(const QTime &slot, const QTime &period, bool up);
// The slot as the dialog shows it: 9:00, 14:30.
QString slotText(const QTime &slot);

// The server's present time (getExactTimestamp) on a connection. Throws DbError.
QDateTime serverTime(const QSqlDatabase &db);
// The current operating day's begin, read now; null without a current day. Throws DbError.
QVariant currentDayBegin(const QSqlDatabase &db);
// The active tables of a pit in name order (every active table for pit 0).
QList<int> activeTablesOfPit(const QSqlDatabase &db, int pitCode);

// The automatic snapshot of a slot into the current operating day (read now): a row with
// the present drop and result for each active table that has none, with the server's
// present time as input time, in one statement. Another workstation's row of the same
// slot, written meanwhile, makes the statement run again and write nothing for that
// table; a manual row is never touched. Without a current day, or when it is closed,
// nothing is written. Answers the rows written; throws DbError.
int writeAuto(const QSqlDatabase &db, const QDateTime &slot);

// A row of the manual entry.
struct Entry
{
    int stolCode = 0;
    QString name;
    double drop = 0;
    double result = 0;
    bool stored = false; // a snapshot of the slot exists for the table
};
// The listed tables (active ones, in name order) with the stored snapshot of (day, slot)
// where there is one, else their present drop and result. Throws DbError.
QList<Entry> readEntries(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &slot,
                         const QList<int> &stolCodes);
// Whether any of the tables has a snapshot of (day, slot). Throws DbError.
bool hasStored(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &slot, const QList<int> &stolCodes);
// Writes the manual entry: every row replaced or inserted with one input time, all in one
// transaction locked against the day's close. A drop or result is a table's total, held to
// AmountRule's bound of totals. Throws DbError, AmountRule::Refused or DayGuard::DayClosed;
// then nothing is written.
void writeManual(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &slot, const QList<Entry> &entries);

}
