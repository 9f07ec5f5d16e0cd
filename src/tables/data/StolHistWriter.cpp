/*
 * Carries out the table history window's corrections of a table's past, each inside one
 * Sql::runWrite transaction that may run again on a write clash. Each method first locks the
 * operating day its time falls in, through lockDayIfAny or, for a new row, holdDayAndTable, which
 * also holds the table's Stoly row. It then checks what it must and writes through StolWriter or
 * TableChipWriter. Outcomes taken out of the transaction, such as `done` or the dealer, are reset
 * or assigned again inside the lambda, so a re-run never reports a stale result. Times are cut to
 * whole seconds before they are compared or written.
 */
#include "StolHistWriter.h"

#include "DayGuard.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "TableChipWriter.h"
#include "WallTime.h"
#include "u_GlobalConstant.h"
#include "StolParams.h"

namespace {
using StolParams::kS;
// The one bound name not shared through StolParams: :B, the begin of the interval tested for
// overlap.
const QString kB = QStringLiteral("B");
using StolParams::kE;
} // namespace

QDateTime StolHistWriter::serverTime() const
{
    // Cut to whole seconds, like every time this class compares or writes.
    return WallTime::toSeconds(
        Sql::scalar(m_db, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime());
}

void StolHistWriter::lockDayIfAny(const QDateTime &t)
{
    // max(DAYBEGIN) always yields one row; when no day covers t its value is null and no lock is
    // taken. A day covers t from its begin inclusive up to its end exclusive, or from its begin
    // onward while DAYEND is null.
    const QVariant begin = Sql::scalar(
        m_db, QStringLiteral("select max(DAYBEGIN) from OperDay where DAYBEGIN <= :t and (DAYEND is null or DAYEND > :t)"),
        {{QStringLiteral("t"), t}});
    if (!begin.isNull())
        DayGuard::lockOpenDay(m_db, begin.toDateTime());
}

void StolHistWriter::holdDayAndTable(int stolCode, const QDateTime &start)
{
    // Unlike lockDayIfAny, this refuses a start that lies in no day, so a new row never lands
    // outside an operating day.
    DayGuard::lockOpenDayAt(m_db, start);
    // Two workstations adding to one table's history meet at the table's row: the second
    // waits for the first and, run again, sees what it added.
    StolWriter(m_db).holdStol(stolCode, {});
}

void StolHistWriter::addOpening(int stolCode, const QDateTime &open, const QDateTime &close)
{
    // Both ends are cut before the overlap test, so the test sees the same values the insert
    // writes.
    const QDateTime b = WallTime::toSeconds(open);
    const QDateTime e = WallTime::toSeconds(close);
    Sql::runWrite(m_db, [&] {
        holdDayAndTable(stolCode, b);
        // Another workstation may have added or opened one since the list was read.
        const int taken = Sql::scalar(m_db,
                                      QStringLiteral("select count(*) from StolHist where STOLCODE = :S "
                                                     "and STOLOPEN <= :E and (STOLCLOSE is null or STOLCLOSE >= :B)"),
                                      {{kS, stolCode}, {kB, b}, {kE, e}})
                              .toInt();
        // Both ends count. A stored opening [10:00:00, 12:00:00] refuses a new [12:00:00,
        // 13:00:00], because its close equals the new begin. A still-running opening (STOLCLOSE
        // null) refuses every new interval that ends at or after its open.
        if (taken > 0)
            throw Overlap();
        // The opening is stored with its close and the server's input time, and with no totals
        // given.
        StolWriter(m_db, true).insertOpening(stolCode, b,
                                             {{QStringLiteral("STOLCLOSE"), e}, {QStringLiteral("INPUTTIME"), serverTime()}});
    });
}

void StolHistWriter::addGame(int stolCode, int gameCode, const QDateTime &start, const QDateTime &end,
                             const QVariant &drop, const QVariant &result)
{
    const QDateTime b = WallTime::toSeconds(start);
    const QDateTime e = WallTime::toSeconds(end);
    Sql::runWrite(m_db, [&] {
        holdDayAndTable(stolCode, b);
        // The same inclusive test as for openings, run against the table's games. A game still
        // running (GAMEEND null) refuses any new game that ends at or after that game's start.
        const int taken = Sql::scalar(m_db,
                                      QStringLiteral("select count(*) from Games where STOLCODE = :S "
                                                     "and GAMESTART <= :E and (GAMEEND is null or GAMEEND >= :B)"),
                                      {{kS, stolCode}, {kB, b}, {kE, e}})
                              .toInt();
        if (taken > 0)
            throw Overlap();
        QVariantMap values{{QStringLiteral("GAMEEND"), e}, {QStringLiteral("INPUTTIME"), serverTime()}};
        // An untyped drop or result is left out of the insert rather than written as zero.
        if (!drop.isNull())
            values.insert(QStringLiteral("GAMEDROP"), drop.toDouble());
        if (!result.isNull())
            values.insert(QStringLiteral("GAMERESULT"), result.toDouble());
        StolWriter(m_db, true).insertGame({gameCode, stolCode, b}, values);
    });
}

bool StolHistWriter::rewriteTotals(int stolCode, const QDateTime &open, const QDateTime &close, double fill,
                                   double credit, double drop, const QList<FloatCount> &counts)
{
    const QDateTime b = WallTime::toSeconds(open);
    const QDateTime e = WallTime::toSeconds(close);
    // Stays false when the lambda returns early or throws.
    bool done = false;
    Sql::runWrite(m_db, [&] {
        // Reset on each run, since Sql::runWrite may run the lambda again after a clash.
        done = false;
        // Only the day of the open is locked; an open that lies in no day passes.
        lockDayIfAny(b);
        const QDateTime now = serverTime();
        // Counts the stored float rows of one side at one time. Side 1 is the opening float at the
        // open and side 0 the closing float at the close, as the deletes and inserts below use
        // them.
        auto storedRows = [&](int side, const QDateTime &t) {
            return Sql::scalar(m_db,
                               QStringLiteral("select count(*) from FloatHist where STOLCODE = :S "
                                              "and STOLSTCODE = :T and EVENTTIME = :E"),
                               {{kS, stolCode}, {QStringLiteral("T"), side}, {kE, t}})
                .toInt();
        };
        double openSum = 0;
        double closeSum = 0;
        bool openCounted = false;
        bool closeCounted = false;
        // Counts of zero or below add nothing and do not mark a side as counted. The reserved chip
        // code is skipped here and in the insert loop alike. Example: 10 chips at 5 and 4 chips at
        // 25 on the open side give an openSum of 150.
        for (const FloatCount &c : counts) {
            if (c.chipCode == ReservedChipCode)
                continue;
            if (c.openCount > 0) {
                openSum += c.openCount * c.price;
                openCounted = true;
            }
            if (c.closeCount > 0) {
                closeSum += c.closeCount * c.price;
                closeCounted = true;
            }
        }
        StolWriter::OpeningTotals totals;
        totals.fill = fill;
        totals.credit = credit;
        totals.drop = drop;
        totals.inputTime = now;
        // A float counted in money left no rows: without a count entered its sum stays.
        if (openCounted || storedRows(1, b) > 0)
            totals.openChips = openSum;
        // A side that had stored rows but now has no count is set to 0, since its sum is 0 and its
        // rows are deleted below.
        if (closeCounted || storedRows(0, e) > 0)
            totals.closeChips = closeSum;
        // The opening's row first: it serialises two rewrites of one opening.
        if (StolWriter(m_db, true).rewriteOpeningTotals(stolCode, b, e, totals) == 0)
            return;
        // Reached only when the opening row still matched its open and close. The old float rows
        // of both sides are removed, and the entered counts are written with the same input time
        // as the totals.
        TableChipWriter chips(m_db, true);
        chips.deleteFloat(stolCode, 1, b);
        chips.deleteFloat(stolCode, 0, e);
        for (const FloatCount &c : counts) {
            if (c.chipCode == ReservedChipCode)
                continue;
            if (c.openCount > 0)
                chips.insertFloat(stolCode, c.chipCode, 1, b, now, c.openCount);
            if (c.closeCount > 0)
                chips.insertFloat(stolCode, c.chipCode, 0, e, now, c.closeCount);
        }
        // Left false when the opening no longer has the close that was read; in that case nothing
        // was written.
        done = true;
    });
    return done;
}

bool StolHistWriter::editGameTotals(const StolWriter::GameKey &game, const QVariant &drop, const QVariant &result)
{
    bool done = false;
    Sql::runWrite(m_db, [&] {
        // The game's day is found from its start. INPUTTIME is always set, so the change list is
        // never empty; a missing game changes 0 rows and the method answers false.
        lockDayIfAny(WallTime::toSeconds(game.gameStart));
        QVariantMap set{{QStringLiteral("INPUTTIME"), serverTime()}};
        if (!drop.isNull())
            set.insert(QStringLiteral("GAMEDROP"), drop.toDouble());
        if (!result.isNull())
            set.insert(QStringLiteral("GAMERESULT"), result.toDouble());
        done = StolWriter(m_db, true).changeGame(game, set) > 0;
    });
    return done;
}

QVariant StolHistWriter::dealerAt(int stolCode, const QDateTime &t) const
{
    // Roster slots are half-open, so a slot ending exactly at t does not hold t. Only persons
    // whose position has POSDEALER 1 count, and first 1 over the PERSCODE order picks the lowest
    // code.
    return Sql::scalar(m_db,
                       QStringLiteral("select first 1 h.PERSCODE from HGraf h "
                                      "join Person p on p.PERSCODE = h.PERSCODE "
                                      "join Positions ps on ps.POSCODE = p.POSCODE "
                                      "where h.STOLCODE = :S and h.TBEGIN <= :T and h.TEND > :T and ps.POSDEALER = 1 "
                                      "order by h.PERSCODE"),
                       {{kS, stolCode}, {QStringLiteral("T"), t}});
}

QVariant StolHistWriter::addBet(const NewBet &bet)
{
    const QDateTime t = WallTime::toSeconds(bet.eventTime);
    const QDateTime start = WallTime::toSeconds(bet.game.gameStart);
    QDateTime t0;
    QVariant dealer;
    const double win = bet.win.isNull() ? 0.0 : bet.win.toDouble();
    Sql::runWrite(m_db, [&] {
        // The game's start and the bet's time may fall in different days, so both days are locked.
        lockDayIfAny(start);
        lockDayIfAny(t);
        t0 = serverTime();
        // Read inside the transaction, so a re-run looks the dealer up again. A null dealer is
        // bound as a null PERSCODE.
        dealer = dealerAt(bet.game.stolCode, t);
        StolWriter::Bet row;
        row.clientCode = bet.clientCode;
        row.persCode = dealer;
        row.gameCode = bet.game.gameCode;
        row.stolCode = bet.game.stolCode;
        row.eventTime = t;
        row.inputTime = t0;
        row.bet = bet.bet;
        row.win = win;
        StolWriter(m_db, true).insertBet(row);
    });
    // The history row follows the committed bet; its failure leaves the bet standing.
    OperDayServices::WriteClientHist(m_db, bet.clientCode, 10, t, t0, win - bet.bet, bet.historyText);
    return dealer;
}

bool StolHistWriter::deleteBet(const StolWriter::Bet &bet, const QDateTime &gameStart)
{
    bool deleted = false;
    Sql::runWrite(m_db, [&] {
        lockDayIfAny(WallTime::toSeconds(gameStart));
        lockDayIfAny(WallTime::toSeconds(bet.eventTime));
        // True only when a row equal to the given bet in every column was found and deleted.
        deleted = StolWriter(m_db, true).deleteBet(bet).has_value();
    });
    return deleted;
}
