#pragma once
#include "StolWriter.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QVariant>
#include <stdexcept>

// The corrections of a table's past made in the table history window: an opening or a
// game added afterwards, an opening's floats and totals or a game's totals rewritten, a
// client's bet added or deleted. Each is one transaction through the gaming-table writers
// (Sql::runWrite: re-run on a write clash). Each first locks the operating day of the
// time it corrects (OperDay row, with lock) so that a day's close and a correction never
// pass each other: the correction is counted in the close's figures or refused.
//
// Refusals are thrown: DayGuard::DayClosed (the day is closed; for a new opening or game
// also: no day holds its start), Overlap (the interval is taken). Database failures throw
// DbError. Nothing here writes OperDay, Stoly, the chip stock or the cash desk.
class StolHistWriter
{
public:
    explicit StolHistWriter(const QSqlDatabase &db) : m_db(db) {}

    class Overlap : public std::runtime_error
    {
    public:
        Overlap() : std::runtime_error("the interval overlaps another row of the table") {}
    };

    // The server time in whole seconds (INPUTTIME of the rows written).
    QDateTime serverTime() const;

    // A closed opening [open, close] of the table, without totals.
    void addOpening(int stolCode, const QDateTime &open, const QDateTime &close);
    // An ended game [start, end]; drop and result null when not typed.
    void addGame(int stolCode, int gameCode, const QDateTime &start, const QDateTime &end, const QVariant &drop,
                 const QVariant &result);

    // One denomination of the float list.
    struct FloatCount
    {
        int chipCode = 0;
        double price = 0;
        int openCount = 0;
        int closeCount = 0;
    };
    // Rewrites the floats and totals of the closed opening [open, close]. A side without
    // stored rows and without a count entered keeps its sum (a float counted in money).
    // False when the opening is no longer as read (gone, or its close changed): nothing
    // is written.
    bool rewriteTotals(int stolCode, const QDateTime &open, const QDateTime &close, double fill, double credit,
                       double drop, const QList<FloatCount> &counts);
    // Sets the typed totals of a game (a null value keeps the stored one). False when the
    // game is gone.
    bool editGameTotals(const StolWriter::GameKey &game, const QVariant &drop, const QVariant &result);

    struct NewBet
    {
        StolWriter::GameKey game;
        int clientCode = 0;
        QDateTime eventTime;
        double bet = 0;
        QVariant win; // null: 0
        QString historyText;
    };
    // Inserts the bet with the dealer at the table at its time, then (after the commit)
    // the client's history row. Answers the dealer written (null: none).
    QVariant addBet(const NewBet &bet);
    // The roster's dealer (position POSDEALER 1) of the slot holding t at the table; the
    // lowest code when several; null when none.
    QVariant dealerAt(int stolCode, const QDateTime &t) const;
    // Deletes exactly one bet equal to the given one; false when it is gone.
    bool deleteBet(const StolWriter::Bet &bet, const QDateTime &gameStart);

private:
    // The day holding t, locked; a closed one refused; a time in no day passes.
    void lockDayIfAny(const QDateTime &t);
    // A new row of a table from `start`: its day must be open (the write holds every day),
    // and the table's row is held, so two additions that could overlap follow each other.
    void holdDayAndTable(int stolCode, const QDateTime &start);

    QSqlDatabase m_db;
};
