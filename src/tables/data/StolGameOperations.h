#pragma once
#include "StolCardOperations.h"
#include "StolWriter.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The games of one table as the table monitor runs them: starting a game, recording the
// bets of the seated clients, deleting a wrong bet, ending the game, and the games
// allowed at the table. Each operation writes in one transaction that locks the day and
// checks that the game (or the open table) it began with is still there; an operation
// overtaken meanwhile at another workstation writes nothing and says why. A game's start
// and end take their time inside that transaction, so neither lies before the opening or
// the game as they stand when written; a bet entry keeps the time it began with, checked
// there to lie inside its game. Table totals change in the database.
class StolGameOperations
{
public:
    using Outcome = StolCardOperations::Outcome;
    using Result = StolCardOperations::Result;

    explicit StolGameOperations(const QSqlDatabase &db) : m_db(db) {}

    // ---- Starting --------------------------------------------------------------------
    // Asked only when the table allows several games: the game picked, nothing when the
    // choice was dismissed.
    using GamePicker = std::function<std::optional<int>()>;
    Result start(int stolCode, const GamePicker &pick);

    // ---- Bets ------------------------------------------------------------------------
    struct Seat
    {
        int clientCode = 0;
        QString nickName;
    };
    // What a bet entry began with: its time, the game running then, the clients seated.
    struct Entry
    {
        Result refusal; // Refused: nothing may be entered
        int stolCode = 0;
        QDateTime time;
        StolWriter::GameKey game;
        QString stolName;
        QString gameName;
        QList<Seat> seats;
    };
    Entry beginEntry(int stolCode) const;
    // One grid row of an entry; an empty amount counts as 0.
    struct BetRow
    {
        int clientCode = 0;
        QVariant bet;
        QVariant win;
    };
    // Writes the rows whose bet plus win is not 0, their client history, and the table's
    // totals, as one transaction; refused when the entry's game no longer runs.
    Result writeEntry(const Entry &entry, const QList<BetRow> &rows);

    // Deletes one stored bet of the running game and takes its takings off the table.
    // Silent when the bet is gone meanwhile.
    Result deleteBet(int stolCode, const StolWriter::Bet &bet);

    // ---- Ending ----------------------------------------------------------------------
    // The choice made when a game has no bets to end with.
    struct NoBetsChoice
    {
        enum Action { CloseEmpty = 0, CloseWithTotals = 1, KeepRunning = 2 } action = CloseEmpty;
        double drop = 0;
        double result = 0;
    };
    using NoBetsAsker = std::function<NoBetsChoice()>;
    // Ends the running game with the totals of its bets read now; without bets asks first.
    Result stop(int stolCode, const NoBetsAsker &ask);

    // The running game's totals as stored now: sum of the bets, bets minus wins.
    struct Totals
    {
        double drop = 0;
        double result = 0;
        bool none() const { return drop == 0 && result == 0; }
    };

    // Ends the game `key` at `at`, moved so that it never ends before its start nor before
    // its last bet, with the totals of its bets, or with `noBets` when it has none.
    // Nothing when it had ended already. Joins the caller's transaction.
    struct Ended
    {
        Totals totals;
        bool fromBets = true;
    };
    std::optional<Ended> endGame(const StolWriter::GameKey &key, const QDateTime &at,
                                 const std::optional<Totals> &noBets = std::nullopt);

    // ---- Allowed games ---------------------------------------------------------------
    Result allow(int stolCode, int gameCode);
    Result disallow(int stolCode, int gameCode);

    // Texts of the operations.
    static QString noGamesText();
    static QString tableClosedText();
    static QString gameClosedText();
    static QString noClientsText();
    static QString betWriteErrorText();
    static QString dayClosedText();
    // A start at `at` refused because the table's last game ended after it, or in that
    // very second (the second is the ended game's; the next game starts in the next one).
    static QString endedLaterText(const QDateTime &end);
    static QString endedInTheSameSecondText(const QDateTime &end);
    static QString endedNotBeforeText(const QDateTime &end, const QDateTime &at);

private:
    struct Running
    {
        bool found = false;
        StolWriter::GameKey key;
        QVariant persCode;
        QString stolName;
        QString gameName;
    };
    // The table's running game: the Games row with no end that the table names.
    Running running(int stolCode) const;
    bool stillRuns(const StolWriter::GameKey &key) const;
    // The end of the running game's bet window (exclusive): the table's next game, else
    // the end of the current day, else the last end any game can have.
    QDateTime windowEnd(const StolWriter::GameKey &key) const;
    // The bets of the game stamped before `end`.
    Totals totals(const StolWriter::GameKey &key, const QDateTime &end) const;
    void writeTotals(const StolWriter::GameKey &key, double takings);
    QDateTime serverNow() const;

    QSqlDatabase m_db;
};
