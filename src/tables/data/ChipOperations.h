#pragma once
#include "ChipOperation.h"

#include <QSqlDatabase>

class TDM;

// Every movement of chips written as one operation: a table's opening, closing, current
// and basic float, a fill or credit of a table, chips into or off the cash desk's stock.
// The rows of one operation, the stock change, its movement and the caller's own writes
// commit in one transaction that locks the operating day open; a clash with another
// workstation runs it again on fresh data. Counts change in the database, and a
// decrease guards itself so a count never goes below 0.
//
// The cash desk's Chips and ChipGeneral rows are written here; the cash desk re-reads
// its own data module after the operation.
class ChipOperations
{
public:
    // userCode: the acting user written into the stock's movement rows.
    ChipOperations(const QSqlDatabase &db, int userCode) : m_db(db), m_userCode(userCode) {}

    // Writes one counted operation and runs callerWrite in the same transaction.
    // Answers an empty text when it committed, else the message for the user (nothing
    // written then). Kinds 5, 6 and unknown kinds write nothing. Inside a caller's
    // transaction it joins it: an empty text is then written but not yet committed, a
    // message leaves the caller to roll back, and another workstation's clashing write
    // goes on to the caller as DbError (its run goes again whole).
    QString SaveChips(const ChipOperResult &result, const ChipCallerWrite &callerWrite = {});

private:
    void SaveOpenCloseFLoat(const ChipOperResult &r, bool open, const QDateTime &inputTime);
    void SaveFillCredit(const ChipOperResult &r, bool credit, const QDateTime &inputTime);
    void SaveChipsInOut(const ChipOperResult &r, bool in, const QDateTime &inputTime);
    void guardTableState(const ChipOperResult &r);

    QSqlDatabase m_db;
    int m_userCode;
};

// The unattended operation (the automatic close of a table, kind 1): no window, no
// message. The chips now on the table are the count; a table whose current counts do not
// add up to its CHIPSUM closes in money with CHIPSUM. The time is the server's, kept
// inside [startTime, endTime); with startupClose the day's end minus 10 minutes. Only
// a valid count is saved, userCode acting; answers the saved result, or an unsaved one.
// Inside a caller's transaction, as SaveChips.
ChipOperResult AutoChipsOper(TDM &dm, const ChipOperRequest &request, bool startupClose, int userCode,
                             const ChipCallerWrite &callerWrite = {});
