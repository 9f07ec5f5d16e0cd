#pragma once
#include "StolChipCount.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The operations of the table monitor on one table: opening and closing (by hand and
// unattended, with the running game's end), fills, credits, the current and the basic
// float. Each operation checks the table first, asks for its chip count, then writes the
// count's chip rows and its own rows in one transaction whose changes of the table are
// guarded by the state they need: an operation that another workstation overtook
// meanwhile writes nothing and says why. Totals change in the database. "Now" is taken
// once per operation, inside the current operating day.
class StolCardOperations
{
public:
    explicit StolCardOperations(const QSqlDatabase &db,
                                StolChipCount::ChipRowSaver saver = StolChipCount::saveChipRows)
        : m_db(db), m_saver(std::move(saver))
    {
    }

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
    Now operNow() const;

    Result open(int stolCode, const StolChipCount::Counter &count);
    Result close(int stolCode, const StolChipCount::Counter &count);
    Result fill(int stolCode, const StolChipCount::Counter &count);
    Result credit(int stolCode, const StolChipCount::Counter &count);
    Result curFloat(int stolCode, const StolChipCount::Counter &count);
    Result basicFloat(int stolCode, const StolChipCount::Counter &count);

    // Closes an open table unattended with its current chips, its running game ended
    // first, as one transaction; Silent when the table is not open.
    Result autoCloseStol(int stolCode, bool startupClose);
    // Ends the table's running game at `at` (never before its start nor before one second
    // after its last bet) with the totals of its bets; the seated clients keep their seats.
    // Joins a running transaction. Silent without a game.
    Result autoCloseGame(int stolCode, const QDateTime &at);

    // The end of the opening's window of fills, credits and drop: the start of the table's
    // next opening, else the end of the current operating day (null without one).
    QVariant maxDate(int stolCode, const QDateTime &stolOpen) const;

    // Texts of the operations.
    static QString noDayText();
    static QString outsideDayText();
    static QString openedLaterText(const QDateTime &start);
    static QString alreadyOpenText();
    static QString alreadyClosedText();
    static QString writeErrorText();

private:
    // A guard that did not hold inside the write: everything rolls back, the text is shown.
    struct Refusal
    {
        QString text;
    };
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
    // Writes the count's chip rows and then `own` as one operation; catches every failure
    // into the result.
    Result write(const StolChipCount::Request &request, const StolChipCount::Count &count,
                 const std::function<void()> &own);
    void writeOpen(int stolCode, const StolChipCount::Count &count);
    void writeClose(int stolCode, const StolChipCount::Count &count);
    void writeFillCredit(int stolCode, const StolChipCount::Count &count, bool credit);
    void writeCurFloat(int stolCode, const StolChipCount::Count &count);
    Result fillCredit(int stolCode, const StolChipCount::Counter &count, bool credit);
    void endGame(int stolCode, const QDateTime &at);

    QSqlDatabase m_db;
    StolChipCount::ChipRowSaver m_saver;
};
