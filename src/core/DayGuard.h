#pragma once
#include "Sql.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <stdexcept>

// A write into an operating day and a change of that day (its close, its totals, its
// opening) never pass each other, and writes into a day never wait for one another. A
// write into a day holds the days' table (OperDay) for read from its transaction's start,
// together with every other write into a day, and checks there that its day is open; a
// change of a day holds the table for write, alone. The engine lines them up in the order
// they asked: a close waits for the writes already under way and every write asked for
// after it waits for the close, then finds the day closed. No wait lasts longer than the
// lock wait limit: then the write is refused as held by another workstation, with nothing
// written.
namespace DayGuard {

// The day is missing or closed: nothing may be written into it.
class DayClosed : public std::runtime_error
{
public:
    DayClosed() : std::runtime_error("the operating day is closed") {}
    // What the user is told: `closedText` for a closed day (each window words it).
    virtual QString refusal(const QString &closedText) const { return closedText; }

protected:
    explicit DayClosed(const char *what) : std::runtime_error(what) {}
};

// Another workstation closes or changes the day, or holds it, for longer than the lock
// wait limit: nothing was written.
class DayHeld : public DayClosed
{
public:
    DayHeld() : DayClosed("the operating day is held by another workstation") {}
    QString refusal(const QString &) const override { return HeldText; }
    static inline const QString HeldText =
        QStringLiteral("Операционный день закрывается или занят на другом рабочем месте!\n"
                       "Операция не выполнена, повторите ее позже.");
};

// What the user is told of a write that failed with `e`: the held day's refusal, else
// `otherwise`.
QString refusalOr(const std::exception &e, const QString &otherwise);

// What a write into a day holds from its transaction's start (Sql::runWrite asks for it
// by itself when the write checks its day; a caller may give it at once).
Sql::Reservation share();
// What a change of a day holds from its transaction's start.
Sql::Reservation change();

// Checks that the OperDay row that begins at dayBegin is open, in a transaction that holds
// the days (share() or change(); the running write is run again holding them when it does
// not). Throws DayClosed (DayHeld), or DbError.
void lockOpenDay(const QSqlDatabase &db, const QDateTime &dayBegin);
// The same for the day whose begin and end enclose t; answers its DAYBEGIN.
QDateTime lockOpenDayAt(const QSqlDatabase &db, const QDateTime &t);
// A change of a day: the running transaction holds the days alone (it is run again so when
// it does not). Must run inside a transaction (Sql::runWrite).
void holdForChange(const QSqlDatabase &db);

}
