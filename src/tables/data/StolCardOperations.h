#pragma once
#include "ChipOperation.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

class TDM;

// The operations of the table monitor on one table: opening and closing (by hand and
// unattended, with the running game's end), fills, credits, the current and the basic
// float. Each operation checks the table first, asks for its chip count, then writes the
// count's chip rows and its own rows in one transaction whose changes of the table are
// guarded by the state they need: an operation that another workstation overtook
// meanwhile writes nothing and says why. Totals change in the database. "Now" is taken
// once per operation, inside the current operating day, and its rows are checked in the
// write to lie inside the table's opening as it stands then (an opening never overlaps
// another, a fill never precedes its opening, a close never lies before the rows it
// counts). The chip rows and the operation's own rows commit together through
// ChipOperations.
class StolCardOperations
{
public:
    // userCode: the acting user of the chip rows.
    StolCardOperations(const QSqlDatabase &db, int userCode) : m_db(db), m_userCode(userCode) {}

    // Asks for the count of a chip operation (shows the chip dialog); nothing when it was
    // cancelled or refused. The count answered is not saved yet.
    using Counter = std::function<std::optional<ChipOperResult>(const ChipOperRequest &)>;

    // Done: written. Silent: nothing to do (the state found does not allow it, or the count
    // was cancelled where that says nothing). Refused: nothing written, message says why.
    enum class Outcome { Done, Silent, Refused };
    struct Result
    {
        Outcome outcome = Outcome::Silent;
        QString message;
        bool done() const { return outcome == Outcome::Done; }
    };

    // The server time in whole seconds and the current operating day read afresh; a
    // refusal text when there is no current day or the time lies outside it.
    struct Now
    {
        QDateTime now;
        QDateTime dayBegin;
        QDateTime dayEnd;
        QString refusal;
    };
    Now operNow() const { return operNow(m_db); }
    static Now operNow(const QSqlDatabase &db);

    Result open(int stolCode, const Counter &count);
    Result close(int stolCode, const Counter &count);
    Result fill(int stolCode, const Counter &count);
    Result credit(int stolCode, const Counter &count);
    Result curFloat(int stolCode, const Counter &count);
    Result basicFloat(int stolCode, const Counter &count);

    // Closes an open table unattended with its current chips (AutoChipsOper on dm, whose
    // connection this must be), its running game ended first, as one transaction with its
    // reads; Silent when the table is not open. Inside the current operating day as read
    // now. Inside a caller's transaction it joins it: a result other than Done may leave
    // writes for the caller to undo, and a clash goes on to the caller as DbError.
    Result autoCloseStol(TDM &dm, int stolCode, bool startupClose);
    // The same inside the day that ends at `dayEnd`, as the day close read it: CurDay is
    // not read again (another workstation may have replaced it meanwhile).
    Result autoCloseStol(TDM &dm, int stolCode, const QDateTime &dayEnd, bool startupClose);
    // Ends the table's running game at `at` (never before its start nor before its last
    // bet) with the totals of its bets; the seated clients keep their seats.
    // Joins a running transaction. Silent without a game.
    Result autoCloseGame(int stolCode, const QDateTime &at);

    // The end of the opening's window of fills, credits and drop: the start of the table's
    // next opening, else the end of the current operating day (null without one), or
    // `dayEnd` when one is given.
    QVariant maxDate(int stolCode, const QDateTime &stolOpen, const QDateTime &dayEnd = {}) const;

    // Texts of the operations.
    static QString noDayText();
    static QString outsideDayText();
    static QString openedLaterText(const QDateTime &start);
    // An opening at `at` refused by a close at or after it: one later, or one in that very
    // second (the second is the closed opening's; the table opens in the next one).
    static QString closedLaterText(const QDateTime &close);
    static QString closedInTheSameSecondText(const QDateTime &close);
    static QString closedNotBeforeText(const QDateTime &close, const QDateTime &at);
    static QString alreadyOpenText();
    static QString alreadyClosedText();
    static QString writeErrorText();
    static QString laterRowsText();
    // A moment as the refusals show it: the short date and the long time (none at midnight).
    static QString momentText(const QDateTime &t);
    // The time of an unattended operation in [start, end): the server time, but no later
    // than the window's last second; at start-up the end minus 10 minutes; never before start.
    static QDateTime autoTime(const QDateTime &now, const QDateTime &start, const QDateTime &end, bool startupClose);

private:
    struct Table
    {
        bool found = false;
        int state = 0;
        QVariant gameCode;
        double chipSum = 0;
        QVariant basicFloat;
        QString name;
    };
    Table readTable(int stolCode) const;
    // The open opening's start; invalid when the table has none.
    QDateTime openOpening(int stolCode) const;
    // Writes the count's chip rows and then `own` as one operation (a guard that does not
    // hold throws ChipOperRefused: all rolls back); every failure comes back as the result.
    Result write(const ChipOperRequest &request, const ChipOperResult &count,
                 const std::function<void(const ChipOperResult &)> &own);
    void writeOpen(int stolCode, const ChipOperResult &count);
    // Closes the open opening at the count's time with the totals of the rows up to that
    // second. By hand the close refuses when rows of the opening lie after its time
    // (rowsAfter); unattended its time is never before the opening's last row.
    // `dayEnd`: the day's end the close read; invalid for the current day's.
    void writeClose(int stolCode, const ChipOperResult &count, bool byHand = false, const QDateTime &dayEnd = {});
    // Whether the opening that began at `open` has, before `bound` (maxDate), a fill,
    // credit or cash-desk row at the table or a game's end after `end`.
    bool rowsAfter(int stolCode, const QDateTime &open, const QDateTime &end, const QVariant &bound) const;
    // The time of the opening's last row (a fill, credit, cash-desk row, bet, game start
    // or end); `open` when it has none.
    QDateTime lastRowOf(int stolCode, const QDateTime &open) const;
    void writeFillCredit(int stolCode, const ChipOperResult &count, bool credit);
    void writeCurFloat(int stolCode, const ChipOperResult &count);
    Result fillCredit(int stolCode, const Counter &count, bool credit);
    void endGame(int stolCode, const QDateTime &at);

    QSqlDatabase m_db;
    int m_userCode;
};
