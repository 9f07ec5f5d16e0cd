/*
 * Writes gaming-table rows (Stoly, StolHist, Games, TableGames, GameHist) by building SQL from
 * fixed column lists, so a caller's column name reaches a statement only when it is listed. Values
 * are normalised before binding: times are cut to whole seconds and totals are checked by
 * AmountRule. Each public write runs in its own Sql::runWrite. For rows tied to a time, it calls
 * lockDay inside the transaction, and lockDay skips DayGuard when m_dayLocked is set. Update
 * methods answer the number of rows changed, so 0 tells the caller that a key or guard no longer
 * matched; a change with no assignments answers 0 without running a statement.
 */
#include "StolWriter.h"

#include "AmountRule.h"
#include "DayGuard.h"
#include "Sql.h"
#include "WallTime.h"
#include "VariantNumbers.h"

#include <stdexcept>

// The Stoly columns that insertStol and changeStol accept. STOLCODE is bound separately and is not
// in this list, so it can never be set.
const QStringList &StolWriter::stolColumns()
{
    static const QStringList cols = {
        QStringLiteral("GAMECODE"), QStringLiteral("PERSCODE"),  QStringLiteral("STOLSTCODE"),
        QStringLiteral("STOLNAME"), QStringLiteral("STOLX"),     QStringLiteral("STOLY"),
        QStringLiteral("CHIPSUM"),  QStringLiteral("SDROP"),     QStringLiteral("SRESULT"),
        QStringLiteral("SFILL"),    QStringLiteral("SCREDIT"),   QStringLiteral("GAMEDROP"),
        QStringLiteral("GAMERESULT"), QStringLiteral("ISACTIVE"), QStringLiteral("CHECKSUM"),
        QStringLiteral("BASICFLOAT"), QStringLiteral("PITCODE")};
    return cols;
}

// The Stoly columns that changeStol may add amounts to, as opposed to setting them.
const QStringList &StolWriter::stolTotals()
{
    static const QStringList cols = {QStringLiteral("CHIPSUM"), QStringLiteral("SDROP"),    QStringLiteral("SRESULT"),
                                     QStringLiteral("SFILL"),   QStringLiteral("SCREDIT"),  QStringLiteral("GAMEDROP"),
                                     QStringLiteral("GAMERESULT")};
    return cols;
}

const QStringList &StolWriter::openingColumns()
{
    // The StolHist columns accepted beyond the key (STOLCODE, STOLOPEN), which insertOpening and
    // changeOpening bind themselves.
    static const QStringList cols = {QStringLiteral("STOLCLOSE"), QStringLiteral("SDROP"),     QStringLiteral("SRESULT"),
                                     QStringLiteral("SFILL"),     QStringLiteral("SCREDIT"),   QStringLiteral("OPENCHIPS"),
                                     QStringLiteral("CLOSECHIPS"), QStringLiteral("INPUTTIME"), QStringLiteral("CHECKSUM")};
    return cols;
}

const QStringList &StolWriter::openingTotals()
{
    // The StolHist columns that changeOpening may add amounts to.
    static const QStringList cols = {QStringLiteral("SDROP"), QStringLiteral("SRESULT"), QStringLiteral("SFILL"),
                                     QStringLiteral("SCREDIT")};
    return cols;
}

namespace {
const QString StolCodeColumn = QStringLiteral("STOLCODE");
const QString StolOpenColumn = QStringLiteral("STOLOPEN");
const QString StolCloseColumn = QStringLiteral("STOLCLOSE");

// The column as it stands in the fixed list, so that only listed names reach a statement.
QString listed(const QStringList &list, const QString &name)
{
    // The lookup upper-cases the name, so "sdrop" is accepted and the listed "SDROP" is what
    // reaches the SQL text. An unknown name throws std::invalid_argument before any statement is
    // built.
    const qsizetype i = list.indexOf(name.toUpper());
    if (i < 0)
        throw std::invalid_argument("column not writable here: " + name.toStdString());
    return list.at(i);
}

// The money columns of tables, openings and games: totals of amounts.
const QStringList &totalColumns()
{
    // Built once from stolTotals plus the float and chip sums. Every column in it goes through
    // AmountRule::checkedTotal when it is written.
    static const QStringList cols = StolWriter::stolTotals()
        + QStringList{QStringLiteral("BASICFLOAT"), QStringLiteral("OPENCHIPS"), QStringLiteral("CLOSECHIPS")};
    return cols;
}

// Times go to the database in whole seconds, so a time written once matches itself later.
QVariant stored(const QVariant &value)
{
    // Only a non-null QDateTime is cut; any other value, a null one included, passes unchanged.
    if (value.typeId() == QMetaType::QDateTime && !value.isNull())
        return WallTime::toSeconds(value.toDateTime());
    return value;
}

// A column's value as it is written: a total is held to AmountRule.
QVariant stored(const QString &column, const QVariant &value)
{
    // The column here is the upper-case listed name, so the lookup in totalColumns matches
    // exactly.
    return totalColumns().contains(column) ? AmountRule::checkedTotal(value) : stored(value);
}

// "COL = :S_COL" for every value to set and "COL = coalesce(COL, 0) + :A_COL" for every
// amount to add, with their bound values.
QStringList assignments(const QStringList &columns, const QStringList &totals, const QVariantMap &set,
                        const QVariantMap &add, QVariantMap &bound)
{
    QStringList out;
    // Set entries come first, then additions. Each bound name carries an S_ or A_ prefix, so a set
    // column and an added column never share a parameter name, and neither can clash with the
    // statement's key names.
    for (auto it = set.constBegin(); it != set.constEnd(); ++it) {
        const QString col = listed(columns, it.key());
        out << col + QStringLiteral(" = :S_") + col;
        bound.insert(QStringLiteral("S_") + col, stored(col, it.value()));
    }
    for (auto it = add.constBegin(); it != add.constEnd(); ++it) {
        const QString col = listed(totals, it.key());
        // A column that is both set and added to is refused when the set map holds it under its
        // upper-case or lower-case name.
        if (set.contains(col) || set.contains(col.toLower()))
            throw std::invalid_argument("a column is either set or added to: " + col.toStdString());
        out << QStringLiteral("%1 = coalesce(%1, 0) + :A_%1").arg(col);
        bound.insert(QStringLiteral("A_") + col, AmountRule::checkedTotal(it.value().toDouble()));
    }
    return out;
}

QString insertStatement(const QString &table, const QStringList &cols)
{
    QStringList params;
    for (const QString &c : cols)
        params << QLatin1Char(':') + c;
    // Parameters are named after their columns: [STOLCODE, SDROP] gives insert into T (STOLCODE,
    // SDROP) values (:STOLCODE, :SDROP).
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}
} // namespace

void StolWriter::insertStol(int stolCode, const QVariantMap &values)
{
    // No day is locked for a table's own row; the insert runs in its own transaction.
    QStringList cols{StolCodeColumn};
    QVariantMap bound{{StolCodeColumn, stolCode}};
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString col = listed(stolColumns(), it.key());
        cols << col;
        bound.insert(col, stored(col, it.value()));
    }
    Sql::runWrite(m_db, [&] { Sql::exec(m_db, insertStatement(QStringLiteral("Stoly"), cols), bound); });
}

namespace {
// The condition of a change of one table (bound as :STOLCODE) with its guard.
QString guarded(const StolWriter::Guard &guard, QVariantMap &bound)
{
    // Each part of the guard is optional and only narrows the match. An empty guard matches the
    // table by its code alone.
    QString where = QStringLiteral("STOLCODE = :STOLCODE");
    if (guard.state) {
        where += QStringLiteral(" and STOLSTCODE = :G_STATE");
        bound.insert(QStringLiteral("G_STATE"), *guard.state);
    }
    if (guard.game) {
        // A game guard that is present but null requires that the table has no game; an absent
        // game guard checks nothing.
        if (guard.game->isNull()) {
            where += QStringLiteral(" and GAMECODE is null");
        } else {
            where += QStringLiteral(" and GAMECODE = :G_GAME");
            bound.insert(QStringLiteral("G_GAME"), *guard.game);
        }
    }
    // openedBy requires a still-open opening of the table that began at or before that time,
    // compared in whole seconds.
    if (guard.openedBy) {
        where += QStringLiteral(" and exists (select 1 from StolHist h where h.STOLCODE = Stoly.STOLCODE "
                                "and h.STOLCLOSE is null and h.STOLOPEN <= :G_OPENED)");
        bound.insert(QStringLiteral("G_OPENED"), WallTime::toSeconds(*guard.openedBy));
    }
    return where;
}
} // namespace

int StolWriter::changeStol(int stolCode, const QVariantMap &set, const QVariantMap &add, const Guard &guard)
{
    QVariantMap bound{{StolCodeColumn, stolCode}};
    const QStringList sets = assignments(stolColumns(), stolTotals(), set, add, bound);
    if (sets.isEmpty())
        return 0;
    const QString where = guarded(guard, bound);
    const QString sql = QStringLiteral("update Stoly set %1 where %2").arg(sets.join(QStringLiteral(", ")), where);
    int changed = 0;
    // Answers the rows changed: 0 when the table is missing or the guard failed.
    Sql::runWrite(m_db, [&] { changed = Sql::exec(m_db, sql, bound); });
    return changed;
}

int StolWriter::holdStol(int stolCode, const Guard &guard)
{
    QVariantMap bound{{StolCodeColumn, stolCode}};
    // An update that changes nothing but takes the write lock on the table's row until the
    // transaction ends. Its row count tells whether the guard held.
    const QString sql = QStringLiteral("update Stoly set STOLCODE = STOLCODE where %1").arg(guarded(guard, bound));
    int held = 0;
    Sql::runWrite(m_db, [&] { held = Sql::exec(m_db, sql, bound); });
    return held;
}

void StolWriter::insertOpening(int stolCode, const QDateTime &stolOpen, const QVariantMap &values)
{
    const QDateTime open = WallTime::toSeconds(stolOpen);
    QStringList cols{StolCodeColumn, StolOpenColumn};
    QVariantMap bound{{StolCodeColumn, stolCode}, {StolOpenColumn, open}};
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString col = listed(openingColumns(), it.key());
        cols << col;
        bound.insert(col, stored(col, it.value()));
    }
    Sql::runWrite(m_db, [&] {
        // The day of the open is locked before the insert, unless the caller has locked it
        // already.
        lockDay(open);
        Sql::exec(m_db, insertStatement(QStringLiteral("StolHist"), cols), bound);
    });
}

int StolWriter::changeOpening(int stolCode, const QDateTime &stolOpen, const QVariantMap &set, const QVariantMap &add,
                              bool onlyOpen)
{
    const QDateTime open = WallTime::toSeconds(stolOpen);
    QVariantMap bound{{StolCodeColumn, stolCode}, {StolOpenColumn, open}};
    const QStringList sets = assignments(openingColumns(), openingTotals(), set, add, bound);
    if (sets.isEmpty())
        return 0;
    // Present only when the set map carries STOLCLOSE, and already cut to seconds by assignments.
    // The close's day is then locked too, since it may differ from the open's day.
    const QVariant close = bound.value(QStringLiteral("S_") + StolCloseColumn);
    // onlyOpen restricts the change to an opening that is still running.
    const QString sql = QStringLiteral("update StolHist set %1 where STOLCODE = :STOLCODE and STOLOPEN = :STOLOPEN%2")
                            .arg(sets.join(QStringLiteral(", ")),
                                 onlyOpen ? QStringLiteral(" and STOLCLOSE is null") : QString());
    int changed = 0;
    Sql::runWrite(m_db, [&] {
        lockDay(open);
        if (!close.isNull())
            lockDay(close.toDateTime());
        changed = Sql::exec(m_db, sql, bound);
    });
    return changed;
}

void StolWriter::insertGame(const GameKey &game, const QVariantMap &values)
{
    // The game columns insertGame accepts beyond its key. The key (GAMECODE, STOLCODE, GAMESTART)
    // is always bound from GameKey.
    static const QStringList more = {QStringLiteral("GAMEEND"), QStringLiteral("GAMEDROP"),
                                     QStringLiteral("GAMERESULT"), QStringLiteral("INPUTTIME"),
                                     QStringLiteral("CHECKSUM")};
    const QDateTime start = WallTime::toSeconds(game.gameStart);
    QStringList cols = {QStringLiteral("GAMECODE"), StolCodeColumn, QStringLiteral("GAMESTART")};
    QVariantMap bound{{QStringLiteral("GAMECODE"), game.gameCode}, {StolCodeColumn, game.stolCode},
                      {QStringLiteral("GAMESTART"), start}};
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString col = listed(more, it.key());
        cols << col;
        bound.insert(col, stored(col, it.value()));
    }
    Sql::runWrite(m_db, [&] {
        lockDay(start);
        Sql::exec(m_db, insertStatement(QStringLiteral("Games"), cols), bound);
    });
}

int StolWriter::endGame(const GameKey &game, const QDateTime &gameEnd, const QVariant &drop, const QVariant &result)
{
    const QDateTime end = WallTime::toSeconds(gameEnd);
    int changed = 0;
    Sql::runWrite(m_db, [&] {
        // The day of the end is locked, not the day of the start.
        lockDay(end);
        // Matches only a running game, so ending the same game a second time changes 0 rows.
        // CHECKSUM is cleared in the same statement.
        changed = Sql::exec(m_db,
                            QStringLiteral("update Games set GAMEEND = :E, GAMEDROP = :D, GAMERESULT = :R, CHECKSUM = null "
                                           "where GAMECODE = :G and STOLCODE = :S and GAMESTART = :T and GAMEEND is null"),
                            {{QStringLiteral("E"), end},
                             {QStringLiteral("D"), AmountRule::checkedTotal(drop)},
                             {QStringLiteral("R"), AmountRule::checkedTotal(result)},
                             {QStringLiteral("G"), game.gameCode},
                             {QStringLiteral("S"), game.stolCode},
                             {QStringLiteral("T"), WallTime::toSeconds(game.gameStart)}});
    });
    return changed;
}

void StolWriter::allowGame(int stolCode, int gameCode)
{
    // No day is locked: the table and game pair carries no time.
    Sql::runWrite(m_db, [&] {
        Sql::exec(m_db, QStringLiteral("insert into TableGames (STOLCODE, GAMECODE) values (:S, :G)"),
                  {{QStringLiteral("S"), stolCode}, {QStringLiteral("G"), gameCode}});
    });
}

int StolWriter::disallowGame(int stolCode, int gameCode)
{
    int changed = 0;
    Sql::runWrite(m_db, [&] {
        changed = Sql::exec(m_db, QStringLiteral("delete from TableGames where STOLCODE = :S and GAMECODE = :G"),
                            {{QStringLiteral("S"), stolCode}, {QStringLiteral("G"), gameCode}});
    });
    return changed;
}

namespace {
QVariantMap betValues(const StolWriter::Bet &b)
{
    // Every column is always present, so all bets give the same key list. An invalid time is bound
    // as null, and a valid one is cut to seconds.
    return {{QStringLiteral("CLIENTCODE"), b.clientCode}, {QStringLiteral("PERSCODE"), b.persCode},
            {QStringLiteral("GAMECODE"), b.gameCode},     {QStringLiteral("STOLCODE"), b.stolCode},
            {QStringLiteral("EVENTTIME"), stored(b.eventTime.isValid() ? QVariant(b.eventTime) : QVariant())},
            {QStringLiteral("INPUTTIME"), stored(b.inputTime.isValid() ? QVariant(b.inputTime) : QVariant())},
            {QStringLiteral("BET"), b.bet},               {QStringLiteral("WIN"), b.win},
            {QStringLiteral("CHECKSUM"), b.checksum}};
}

// A new bet's amounts are held to AmountRule (a stored one is still found to delete it).
QVariantMap newBetValues(const StolWriter::Bet &b)
{
    // Called for their checks only; the values bound are betValues' own.
    AmountRule::checked(b.bet);
    AmountRule::checked(b.win);
    return betValues(b);
}
} // namespace

void StolWriter::insertBet(const Bet &bet)
{
    const QVariantMap values = newBetValues(bet);
    Sql::runWrite(m_db, [&] {
        lockDay(WallTime::toSeconds(bet.eventTime));
        // values.keys() comes in QVariantMap's sorted key order, and each parameter shares its
        // column's name, so columns and values line up.
        Sql::exec(m_db, insertStatement(QStringLiteral("GameHist"), values.keys()), values);
    });
}

void StolWriter::insertBets(const QList<Bet> &bets)
{
    if (bets.isEmpty())
        return;
    // One row per bet, each from its own bound values: "select :C0, :P0, ... from rdb$database
    // union all select :C1, ...".
    const QStringList cols = newBetValues(bets.first()).keys();
    QStringList rows;
    QVariantMap bound;
    for (qsizetype i = 0; i < bets.size(); ++i) {
        // All bets are checked before any statement runs, so one refused amount stops the whole
        // batch.
        const QVariantMap values = newBetValues(bets.at(i));
        QStringList params;
        // Every bet yields the same keys, so the first bet's keys serve as the column list for
        // every row.
        for (const QString &col : cols) {
            // Parameter names carry the row index: BET_0, BET_1 and so on.
            const QString name = QStringLiteral("%1_%2").arg(col).arg(i);
            // Typed, so that the union's columns agree whatever the first row holds.
            const QString type = col.endsWith(QLatin1String("TIME")) ? QStringLiteral("timestamp")
                                 : col == QLatin1String("CHECKSUM")   ? QStringLiteral("varchar(8)")
                                 : col == QLatin1String("BET") || col == QLatin1String("WIN")
                                     ? QStringLiteral("double precision")
                                     : QStringLiteral("integer");
            params << QStringLiteral("cast(:%1 as %2)").arg(name, type);
            bound.insert(name, values.value(col));
        }
        rows << QStringLiteral("select %1 from rdb$database").arg(params.join(QStringLiteral(", ")));
    }
    const QString sql = QStringLiteral("insert into GameHist (%1) %2")
                            .arg(cols.join(QStringLiteral(", ")), rows.join(QStringLiteral(" union all ")));
    // Collects the distinct event seconds, so each time is passed to lockDay once. Bets at
    // different times of one day lock that day again.
    QList<QDateTime> times;
    for (const Bet &b : bets)
        if (!times.contains(WallTime::toSeconds(b.eventTime)))
            times << WallTime::toSeconds(b.eventTime);
    Sql::runWrite(m_db, [&] {
        for (const QDateTime &t : times)
            lockDay(t);
        // One statement inserts every row, so the batch goes in as a whole or not at all.
        Sql::exec(m_db, sql, bound);
    });
}

std::optional<double> StolWriter::deleteBet(const Bet &bet)
{
    // GameHist has no key: a double entry or bets entered in one second are equal in
    // every column the monitor shows, so exactly one row goes.
    const QVariantMap values = betValues(bet);
    QStringList where;
    // "is not distinct from" treats two nulls as equal, so a bet with a null PERSCODE or CHECKSUM
    // still matches.
    for (const QString &col : values.keys())
        where << QStringLiteral("%1 is not distinct from :%1").arg(col);
    // "rows 1" limits the delete to one of the equal rows.
    const QString sql =
        QStringLiteral("delete from GameHist where %1 rows 1").arg(where.join(QStringLiteral(" and ")));
    int deleted = 0;
    Sql::runWrite(m_db, [&] {
        lockDay(WallTime::toSeconds(bet.eventTime));
        deleted = Sql::exec(m_db, sql, values);
    });
    if (deleted == 0)
        return std::nullopt;
    // Answers the bet minus the win: a bet of 100 with a win of 30 gives 70.
    return orZero(bet.bet) - orZero(bet.win);
}

void StolWriter::lockDay(const QDateTime &t)
{
    // When m_dayLocked is set, DayGuard is not called at all.
    if (!m_dayLocked)
        DayGuard::lockOpenDayAt(m_db, t);
}

int StolWriter::rewriteOpeningTotals(int stolCode, const QDateTime &stolOpen, const QDateTime &stolClose,
                                     const OpeningTotals &totals)
{
    // With a new open sum, the column is set from :OC and the result uses :OC. Without one,
    // OPENCHIPS is assigned to itself and the result uses its stored value, or 0 when it is null.
    // The closing chips follow the same scheme with :CC.
    const QString open = totals.openChips ? QStringLiteral(":OC") : QStringLiteral("coalesce(OPENCHIPS, 0)");
    const QString close = totals.closeChips ? QStringLiteral(":CC") : QStringLiteral("coalesce(CLOSECHIPS, 0)");
    // SRESULT is closing chips minus opening chips plus credit minus fill: an open of 1000, a
    // close of 1300, a credit of 200 and a fill of 100 give 400. SDROP is stored but does not
    // enter the result. STOLCLOSE = :E makes a changed close match no row, so the caller sees 0.
    const QString sql =
        QStringLiteral("update StolHist set SFILL = :F, SCREDIT = :C, SDROP = :D, OPENCHIPS = %1, CLOSECHIPS = %2, "
                       "SRESULT = %3 - %4 + :C - :F, INPUTTIME = :I "
                       "where STOLCODE = :S and STOLOPEN = :O and STOLCLOSE = :E")
            .arg(totals.openChips ? open : QStringLiteral("OPENCHIPS"),
                 totals.closeChips ? close : QStringLiteral("CLOSECHIPS"), close, open);
    QVariantMap bound{{QStringLiteral("F"), AmountRule::checkedTotal(totals.fill)},
                      {QStringLiteral("C"), AmountRule::checkedTotal(totals.credit)},
                      {QStringLiteral("D"), AmountRule::checkedTotal(totals.drop)},
                      {QStringLiteral("I"), WallTime::toSeconds(totals.inputTime)},
                      {QStringLiteral("S"), stolCode},
                      {QStringLiteral("O"), WallTime::toSeconds(stolOpen)},
                      {QStringLiteral("E"), WallTime::toSeconds(stolClose)}};
    // Bound only when used, since only then does the statement hold :OC or :CC.
    if (totals.openChips)
        bound.insert(QStringLiteral("OC"), AmountRule::checkedTotal(*totals.openChips));
    if (totals.closeChips)
        bound.insert(QStringLiteral("CC"), AmountRule::checkedTotal(*totals.closeChips));
    int changed = 0;
    Sql::runWrite(m_db, [&] {
        // Only the day of the open is locked.
        lockDay(WallTime::toSeconds(stolOpen));
        changed = Sql::exec(m_db, sql, bound);
    });
    return changed;
}

int StolWriter::changeGame(const GameKey &game, const QVariantMap &set)
{
    // Only the typed totals and the input time may change here; the key columns cannot.
    static const QStringList cols = {QStringLiteral("GAMEDROP"), QStringLiteral("GAMERESULT"),
                                      QStringLiteral("INPUTTIME")};
    // The key parameters carry a K_ prefix, so they cannot clash with the S_ names that
    // assignments binds.
    QVariantMap bound{{QStringLiteral("K_G"), game.gameCode},
                      {QStringLiteral("K_S"), game.stolCode},
                      {QStringLiteral("K_T"), WallTime::toSeconds(game.gameStart)}};
    // No additions are allowed: both the list of addable columns and the map of amounts to add are
    // empty.
    const QStringList sets = assignments(cols, {}, set, {}, bound);
    if (sets.isEmpty())
        return 0;
    const QString sql =
        QStringLiteral("update Games set %1 where GAMECODE = :K_G and STOLCODE = :K_S and GAMESTART = :K_T")
            .arg(sets.join(QStringLiteral(", ")));
    int changed = 0;
    Sql::runWrite(m_db, [&] {
        lockDay(WallTime::toSeconds(game.gameStart));
        changed = Sql::exec(m_db, sql, bound);
    });
    return changed;
}
