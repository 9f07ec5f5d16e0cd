#pragma once
#include "DayRun.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

class TDM;

// The statements of the automatic day close, each on a given connection, so every
// workstation (and a test) drives them on its own. The workstations meet in the CurDay
// row: the election flags it READY = 1, the close replaces or deletes it. Every write is
// keyed by the day this close read, so a close never touches the next day. The leader's
// attachment carries a mark for as long as its close runs: the others' last resort waits
// while it is there, however long the close takes, and acts once the leader is gone.
class AutoCloseRules
{
public:
    struct CurDayRow
    {
        QDateTime dayBegin;
        QDateTime dayEnd;
        QVariant ready;
        // Nobody closes this day (READY empty or 0).
        bool idle() const { return ready.isNull() || ready.toInt() == 0; }
    };
    // The current-day row as it is now; nothing when there is none. Throws DbError.
    static std::optional<CurDayRow> readCurDay(const QSqlDatabase &db);

    // The election: true when this connection flagged the row of `day` as being closed;
    // its attachment then carries the leader's mark until leaderDone. False when another
    // workstation was first, the row is gone or is another day's, or the update clashed
    // with another workstation's (logged).
    static bool elect(const QSqlDatabase &db, const QDateTime &day);
    // The leader's close of that day has ended, whatever it left: the mark goes. A
    // failure is only logged (the mark goes with the attachment at the latest).
    static void leaderDone(const QSqlDatabase &db);

    // The wait of a workstation is over: no current day, or one that nobody closes.
    static bool waitOver(const std::optional<CurDayRow> &row) { return !row || row->idle(); }

    // The leader's delete when no new day is to be opened: the row of the day it closed,
    // whatever its flag. Answers the rows deleted (none is no error). Throws DbError.
    static int deleteCurDay(const QSqlDatabase &db, const QDateTime &day);
    // The last resort of a workstation whose close never ended: the row of that day while
    // it is still flagged as being closed and no attachment carries a leader's mark for
    // it (the leader ended its close or is gone). LeaderAtWork: the row stays, ask again
    // later. Throws DbError.
    enum class LastResort { Deleted, LeaderAtWork, NothingToDo };
    static LastResort lastResort(const QSqlDatabase &db, const QDateTime &day);

    // The current-day row of `day` is still flagged as being closed. Throws DbError.
    static bool flaggedFor(const QSqlDatabase &db, const QDateTime &day);

    // The day, as the database holds it now, is closed (a new day may follow it).
    static bool dayClosed(const QSqlDatabase &db, const QDateTime &day);

    // "DayNewAuto": exactly "Yes" opens the next day; a parameter that cannot be read
    // counts as "Yes".
    static bool openNextDay(const std::optional<QString> &dayNewAuto)
    {
        return !dayNewAuto || *dayNewAuto == QLatin1String("Yes");
    }
    // Reads "DayNewAuto" afresh; nothing when that fails.
    static std::optional<QString> readDayNewAuto(TDM &dm);

    // Closes every active open table, in the order of their names, unattended with its
    // current chips (the running game ended first), inside `day`, which ends at `dayEnd`
    // (as read by the close, whatever CurDay holds meanwhile), userCode acting, all in one
    // transaction with a savepoint per table: a table that cannot be closed is undone alone
    // and stays open. The transaction takes the day's row first, so a write into the day
    // waits for it rather than the other way round, and runs again however long other
    // writers clash with it. Inside a running transaction (the day's close) it joins it
    // and leaves a clash or a failure to it. Answers the tables closed, with a notice for
    // each table that stays open.
    static DayVerdict<int> closeTables(TDM &dm, const QDateTime &day, const QDateTime &dayEnd, bool startupClose,
                                       int userCode);
    // The leader's mark on this connection's attachment, again: a connection opened anew
    // since the election has lost it. A failure is only logged.
    static void markLeader(const QSqlDatabase &db, const QDateTime &day);
};
