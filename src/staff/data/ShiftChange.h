#pragma once
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The rosters applied to the present moment, run by every workstation at login and each
// minute: the shift change stores the running shift in the current operating day and puts
// its planned staff on shift; the dealer assignment makes the dealer planned at each
// active table now its dealer. Identical changes of several workstations at once agree.
namespace ShiftChange {

// The shift that contains t (the first in begin order) and the date it is planned on: the
// date it began, so a night shift after midnight belongs to the evening before.
struct ShiftAt
{
    int code = -1; // -1: no shift contains t
    QString name;
    QDate workDate;
};
ShiftAt shiftAt(const QSqlDatabase &db, const QDateTime &t);

struct SmenaResult
{
    bool curDay = false;     // a current operating day exists (else nothing was done)
    ShiftAt shift;
    bool changed = false;    // the stored shift differed from the shift found
    bool written = false;    // this call wrote the change
    bool hasSchedule = false; // the day roster plans staff on the shift found
};
// The shift change for the server time t. Without a current day nothing is done; without a
// shift nothing is written. When the shift found differs from the current day's stored
// one and no automatic close runs here, the shift code and the staff states are written in
// one transaction. Throws DbError.
SmenaResult changeSmena(const QSqlDatabase &db, const QDateTime &t, bool inAutoClose);

struct PersTabResult
{
    bool allStaffed = true; // every active table has a planned dealer now
    int written = 0;        // tables whose dealer this call changed
};
// The dealer assignment for the server time t: for every active table the first (by code)
// live dealer of the table roster whose slot there contains t, or nobody; written only
// where it differs. Throws DbError.
PersTabResult changePersTab(const QSqlDatabase &db, const QDateTime &t);

}
