/*
 * Carries out the card operations of one gaming table: opening, closing, fills, credits, the
 * current and basic float counts, and the unattended close of a table or of its running game. Each
 * interactive operation takes the same path. operNow checks the server time against the current
 * day, and readTable checks the table's state. The caller's Counter collects the count, and write
 * hands it to ChipOperations::SaveChips with a writer callback. That callback repeats the checks
 * against rows written meanwhile and throws ChipOperRefused with the refusal text. STOLSTCODE 1
 * marks an open table and 0 a closed one. The open opening is the StolHist row whose STOLCLOSE is
 * null.
 */
#include "StolCardOperations.h"

#include "ChipOperations.h"
#include "ClientWriter.h"
#include "DataModule.h"
#include "DayGuard.h"
#include "Logging.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "StolGameOperations.h"
#include "StolWriter.h"
#include "WallTime.h"
#include "VariantNumbers.h"
#include "StolParams.h"
#include "TableSpans.h"

#include <algorithm>


namespace {
using StolParams::kS;
// The parameter name used for an opening's start or for a "from" time.
const QString kO = QStringLiteral("O");
using StolParams::kE;

// The time comes from the database server and is cut to whole seconds. Every workstation therefore
// compares and stores times on one clock at second precision.
QDateTime serverNow(const QSqlDatabase &db)
{
    return WallTime::toSeconds(
        Sql::scalar(db, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime());
}

// Binds :S, :O and :E, and turns a null sum, as from no matching rows, into 0.
double sumOf(const QSqlDatabase &db, const QString &sql, int stolCode, const QDateTime &from, const QVariant &to)
{
    return orZero(Sql::scalar(db, sql, {{kS, stolCode}, {kO, from}, {kE, to}}));
}
} // namespace

QString StolCardOperations::noDayText() { return QStringLiteral("Не установлен текущий операционный день!"); }
QString StolCardOperations::outsideDayText() { return QStringLiteral("Время выходит за рамки операционного дня!"); }
QString StolCardOperations::alreadyOpenText() { return QStringLiteral("Стол уже открыт! Операцию выполнить невозможно!"); }
QString StolCardOperations::alreadyClosedText()
{
    return QStringLiteral("Стол уже закрыт! Операцию выполнить невозможно!");
}
QString StolCardOperations::writeErrorText() { return QStringLiteral("Ошибка записи в базу данных!"); }
QString StolCardOperations::laterRowsText()
{
    return QStringLiteral("По столу записаны операции позже времени закрытия! Закройте стол еще раз.");
}

// Gives the date alone when the time is exactly midnight, and otherwise the date followed by the
// long time.
QString StolCardOperations::momentText(const QDateTime &t)
{
    QString text = OperDayServices::shortDate(t.date());
    if (t.time() != QTime(0, 0))
        text += QLatin1Char(' ') + OperDayServices::longTime(t.time());
    return text;
}

QString StolCardOperations::openedLaterText(const QDateTime &start)
{
    return QStringLiteral("Стол уже открывался позже: ") + momentText(start);
}

QString StolCardOperations::closedLaterText(const QDateTime &close)
{
    return QStringLiteral("Стол уже закрывался позже: ") + momentText(close);
}

QString StolCardOperations::closedInTheSameSecondText(const QDateTime &close)
{
    return QStringLiteral("Стол уже закрывался в эту же секунду: ") + momentText(close);
}

QString StolCardOperations::closedNotBeforeText(const QDateTime &close, const QDateTime &at)
{
    // The queries ask for a close at or after `at`. A close strictly after `at`, cut to seconds,
    // is reported as later; otherwise it lies in that very second. Example: at 12:00:05.700 is cut
    // to 12:00:05, so a close at 12:00:05 gets the same-second text.
    return close > WallTime::toSeconds(at) ? closedLaterText(close) : closedInTheSameSecondText(close);
}

// The server time is read even when there is no day, so a refusal still carries it. Only the first
// CurDay row is used. A time outside [DAYBEGIN, DAYEND) is refused, so a time exactly at DAYEND is
// refused.
StolCardOperations::Now StolCardOperations::operNow(const QSqlDatabase &db)
{
    Now n;
    const QList<QVariantMap> day = Sql::rows(db, QStringLiteral("select DAYBEGIN, DAYEND from CurDay"));
    n.now = serverNow(db);
    if (day.isEmpty()) {
        n.refusal = noDayText();
        return n;
    }
    n.dayBegin = day.first().value(QStringLiteral("DAYBEGIN")).toDateTime();
    n.dayEnd = day.first().value(QStringLiteral("DAYEND")).toDateTime();
    if (n.now < n.dayBegin || n.now >= n.dayEnd)
        n.refusal = outsideDayText();
    return n;
}

// Sets found only when the table row exists. A null CHIPSUM becomes 0, while BASICFLOAT is kept as
// read and may be null.
StolCardOperations::Table StolCardOperations::readTable(int stolCode) const
{
    Table t;
    const QList<QVariantMap> rows = Sql::rows(
        m_db, QStringLiteral("select STOLSTCODE, GAMECODE, CHIPSUM, BASICFLOAT, STOLNAME from Stoly where STOLCODE = :S"),
        {{kS, stolCode}});
    if (rows.isEmpty())
        return t;
    const QVariantMap &r = rows.first();
    t.found = true;
    t.state = r.value(QStringLiteral("STOLSTCODE")).toInt();
    t.gameCode = r.value(QStringLiteral("GAMECODE"));
    t.chipSum = orZero(r.value(QStringLiteral("CHIPSUM")));
    t.basicFloat = r.value(QStringLiteral("BASICFLOAT"));
    t.name = r.value(QStringLiteral("STOLNAME")).toString();
    return t;
}

QDateTime StolCardOperations::openOpening(int stolCode) const
{
    // The iif yields STOLCODE only for rows without a close, so only the table's open opening
    // matches. With none, max gives null and the result is an invalid QDateTime.
    return Sql::scalar(m_db,
                       QStringLiteral("select max(STOLOPEN) from StolHist "
                                      "where iif(STOLCLOSE is null, STOLCODE, null) = :S"),
                       {{kS, stolCode}})
        .toDateTime();
}

// The end of an opening's rows is chosen in order: the next opening's start; else the given day
// end; else the latest DAYEND in CurDay. That last value is null when no day exists.
QVariant StolCardOperations::maxDate(int stolCode, const QDateTime &stolOpen, const QDateTime &dayEnd) const
{
    const QVariant next = Sql::scalar(
        m_db, QStringLiteral("select min(STOLOPEN) from StolHist where STOLCODE = :S and STOLOPEN > :O"),
        {{kS, stolCode}, {kO, stolOpen}});
    if (!next.isNull())
        return next;
    if (dayEnd.isValid())
        return dayEnd;
    return Sql::scalar(m_db, QStringLiteral("select max(DAYEND) from CurDay"));
}

StolCardOperations::Result StolCardOperations::write(const ChipOperRequest &request, const ChipOperResult &count,
                                                     const std::function<void(const ChipOperResult &)> &own)
{
    // The count is normalised before saving. The kind and table come from the request, the time is
    // cut to seconds and the sum is made non-negative; for example, an operSum of −150 is saved as
    // 150. An empty failure text from SaveChips means Done.
    ChipOperResult r = count;
    r.operKind = request.operKind;
    r.stolCode = request.stolCode;
    r.operTime = WallTime::toSeconds(count.operTime);
    r.operSum = qAbs(count.operSum);
    const QString failure = ChipOperations(m_db, m_userCode).SaveChips(r, own);
    if (failure.isEmpty())
        return {Outcome::Done, {}};
    return {Outcome::Refused, failure};
}

// ---- Opening ----------------------------------------------------------------------------

StolCardOperations::Result StolCardOperations::open(int stolCode, const Counter &counter)
{
    try {
        const Now now = operNow();
        if (!now.refusal.isEmpty())
            return {Outcome::Refused, now.refusal};
        const Table table = readTable(stolCode);
        // A missing table, or one that is not closed, gives a default Result with no refusal text.
        if (!table.found || table.state != 0)
            return {};
        // An opening already recorded at or after the current time refuses this one before any
        // count is asked for.
        const QVariant later = Sql::scalar(
            m_db, QStringLiteral("select min(STOLOPEN) from StolHist where STOLCODE = :S and STOLOPEN >= :O"),
            {{kS, stolCode}, {kO, now.now}});
        if (!later.isNull())
            return {Outcome::Refused, openedLaterText(later.toDateTime())};
        // Asked before the count: a table closed in this very second opens in the next.
        const QVariant closedLater = Sql::scalar(
            m_db, QStringLiteral("select max(STOLCLOSE) from StolHist where STOLCODE = :S and STOLCLOSE >= :O"),
            {{kS, stolCode}, {kO, now.now}});
        if (!closedLater.isNull())
            return {Outcome::Refused, closedNotBeforeText(closedLater.toDateTime(), now.now)};
        // The request carries the current time, the day's end and the table's chip sum to the
        // Counter.
        const ChipOperRequest request{ChipKind::OpenFloat, stolCode, now.now, now.dayEnd, table.chipSum};
        const std::optional<ChipOperResult> count = counter(request);
        if (!count)
            return {Outcome::Refused, QStringLiteral("Нельзя открыть стол без ввода Open Float!")};
        return write(request, *count, [&](const ChipOperResult &r) { writeOpen(stolCode, r); });
    } catch (const std::exception &e) {
        logFailure(lcDb(), "table opening failed", e);
        return {Outcome::Refused, DayGuard::refusalOr(e, writeErrorText())};
    }
}

void StolCardOperations::writeOpen(int stolCode, const ChipOperResult &count)
{
    const QDateTime open = WallTime::toSeconds(count.operTime);
    StolWriter w(m_db);
    // The table's row changes only while its state is still 0. No changed row means another
    // workstation opened it, and the totals are zeroed only on success.
    StolWriter::Guard closed;
    closed.state = 0;
    if (w.changeStol(stolCode,
                     {{QStringLiteral("STOLSTCODE"), 1},
                      {QStringLiteral("CHIPSUM"), count.operSum},
                      {QStringLiteral("SFILL"), 0},
                      {QStringLiteral("SCREDIT"), 0},
                      {QStringLiteral("SDROP"), 0},
                      {QStringLiteral("SRESULT"), 0}},
                     {}, closed)
        == 0)
        throw ChipOperRefused(alreadyOpenText());
    // An opening entered meanwhile at or after this one (the history editor) wins.
    const QVariant later = Sql::scalar(
        m_db, QStringLiteral("select min(STOLOPEN) from StolHist where STOLCODE = :S and STOLOPEN >= :O"),
        {{kS, stolCode}, {kO, open}});
    if (!later.isNull())
        throw ChipOperRefused(openedLaterText(later.toDateTime()));
    // So does one that began earlier but closed at or after this one's time (opened and
    // closed elsewhere while the count was open): the second of a close is its opening's
    // own (TableSpans).
    const QVariant closedLater = Sql::scalar(
        m_db, QStringLiteral("select max(STOLCLOSE) from StolHist where STOLCODE = :S and STOLCLOSE >= :O"),
        {{kS, stolCode}, {kO, open}});
    if (!closedLater.isNull())
        throw ChipOperRefused(closedNotBeforeText(closedLater.toDateTime(), open));
    // The new opening row records the count as OPENCHIPS at the second of the count's time.
    w.insertOpening(stolCode, open, {{QStringLiteral("OPENCHIPS"), count.operSum}});
}

// ---- Closing ----------------------------------------------------------------------------

StolCardOperations::Result StolCardOperations::close(int stolCode, const Counter &counter)
{
    try {
        const Now now = operNow();
        if (!now.refusal.isEmpty())
            return {Outcome::Refused, now.refusal};
        const Table table = readTable(stolCode);
        // Closing needs an open table with no game named on it. Otherwise a default Result is
        // returned.
        if (!table.found || table.state != 1 || !table.gameCode.isNull())
            return {};
        const QDateTime open = openOpening(stolCode);
        if (!open.isValid())
            return {};
        // The request carries the opening's start in place of the current time, together with the
        // day's end and the chip sum.
        const ChipOperRequest request{ChipKind::CloseFloat, stolCode, open, now.dayEnd, table.chipSum};
        const std::optional<ChipOperResult> count = counter(request);
        if (!count)
            return {Outcome::Refused, QStringLiteral("Нельзя закрыть стол без ввода Close Float!")};
        return write(request, *count, [&](const ChipOperResult &r) { writeClose(stolCode, r, true); });
    } catch (const std::exception &e) {
        logFailure(lcDb(), "table close failed", e);
        return {Outcome::Refused, DayGuard::refusalOr(e, writeErrorText())};
    }
}

bool StolCardOperations::rowsAfter(int stolCode, const QDateTime &open, const QDateTime &end,
                                   const QVariant &bound) const
{
    // Every row at the table (fills and credits, chips sold or bought back at it) and the
    // games. The close's own second still belongs to it: a fill or a game's end in the
    // second the close began is counted, not refused.
    return !Sql::scalar(m_db,
                        QStringLiteral("select 1 from rdb$database where "
                                       "exists (select 1 from TableCash where STOLCODE = :S and EVENTTIME > :E "
                                       "and EVENTTIME < :B) "
                                       "or exists (select 1 from ClCash where STOLCODE = :S "
                                       "and EVENTTIME > :E and EVENTTIME < :B) "
                                       "or exists (select 1 from Games where STOLCODE = :S and GAMESTART >= :O "
                                       "and GAMESTART < :B and (GAMEEND is null or GAMEEND > :E))"),
                        {{kS, stolCode}, {kO, open}, {kE, end}, {QStringLiteral("B"), bound}})
                .isNull();
}

void StolCardOperations::writeClose(int stolCode, const ChipOperResult &count, bool byHand,
                                    const QDateTime &dayEnd)
{
    const QDateTime end = WallTime::toSeconds(count.operTime);
    StolWriter w(m_db);
    StolWriter::Guard openNoGame;
    openNoGame.state = 1;
    openNoGame.game = QVariant();
    // The guarded change first: it holds the table's row until the close commits, so a
    // fill or credit either came before (and counts) or finds the table closed.
    if (w.changeStol(stolCode, {{QStringLiteral("STOLSTCODE"), 0}, {QStringLiteral("CHIPSUM"), count.operSum}}, {},
                     openNoGame)
        == 0)
        throw ChipOperRefused(alreadyClosedText());
    // Read after the guarded change. The open opening found here therefore cannot be closed
    // concurrently before this close commits.
    const QList<QVariantMap> opening = Sql::rows(
        m_db,
        QStringLiteral("select STOLOPEN, OPENCHIPS from StolHist where iif(STOLCLOSE is null, STOLCODE, null) = :S"),
        {{kS, stolCode}});
    if (opening.isEmpty())
        throw ChipOperRefused(alreadyClosedText());
    const QDateTime open = opening.first().value(QStringLiteral("STOLOPEN")).toDateTime();
    // A close time before its opening's start is refused with the out-of-day text.
    if (end < open)
        throw ChipOperRefused(outsideDayText());
    // The table's row is held now, so every row of the opening is in sight: the close
    // counts exactly the rows up to its time, and one written after it (while the count
    // was open, or while the close ran again after a clash) sends the user back.
    const QVariant bound = maxDate(stolCode, open, dayEnd);
    // Only a close by hand is refused for later rows; the automatic close passes its own day end
    // and skips this check.
    if (byHand && rowsAfter(stolCode, open, end, bound))
        throw ChipOperRefused(laterRowsText());
    // The opening owns its rows up to its close's second, and the history lists the same.
    QDateTime owned = TableSpans::ownedUntil(end);
    // The owned end is capped by the next opening's start, or by the day end, so the sums never
    // reach into the next opening.
    if (!bound.isNull())
        owned = std::min(owned, bound.toDateTime());
    // %1 is the OPERCODE: 0 selects fills and 1 selects credits, as the history lists them.
    const QString cash = QStringLiteral("select sum(CHIPSUM) from TableCash where STOLCODE = :S and OPERCODE = %1 "
                                        "and EVENTTIME >= :O and EVENTTIME < :E");
    const double fill = sumOf(m_db, cash.arg(0), stolCode, open, owned);
    const double credit = sumOf(m_db, cash.arg(1), stolCode, open, owned);
    const double drop = sumOf(m_db,
                              QStringLiteral("select sum(CASHSUM) from ClCash where STOLCODE = :S and CLOPCODE = 1 "
                                             "and CSHFLSUBCODE2 = 0 and EVENTTIME >= :O and EVENTTIME < :E"),
                              stolCode, open, owned);
    // Result = closing count − opening count + credits − fills. Example: opened with 10000, closed
    // with 12000, credits 500 and fills 3000 give 12000 − 10000 + 500 − 3000 = −500.
    const double result = count.operSum - orZero(opening.first().value(QStringLiteral("OPENCHIPS"))) + credit - fill;
    const QVariantMap totals{{QStringLiteral("SDROP"), drop},
                             {QStringLiteral("SRESULT"), result},
                             {QStringLiteral("SFILL"), fill},
                             {QStringLiteral("SCREDIT"), credit}};
    QVariantMap closing = totals;
    closing.insert(QStringLiteral("STOLCLOSE"), end);
    closing.insert(QStringLiteral("CLOSECHIPS"), count.operSum);
    // No row changed means the opening was closed meanwhile, so the whole close is refused.
    if (w.changeOpening(stolCode, open, closing, {}, true) == 0)
        throw ChipOperRefused(alreadyClosedText());
    // The table row gets the same totals, without a guard, because its state was already set to
    // closed above.
    w.changeStol(stolCode, totals);

    // Every seated client leaves the table, each with a history row naming it.
    const QString name =
        Sql::scalar(m_db, QStringLiteral("select STOLNAME from Stoly where STOLCODE = :S"), {{kS, stolCode}}).toString();
    const QList<QVariantMap> seated = Sql::rows(
        m_db, QStringLiteral("select CLIENTCODE from Client where STOLCODE = :S order by NICKNAME, CLIENTCODE"),
        {{kS, stolCode}});
    ClientWriter(m_db).unseatAll(stolCode);
    // Each history row is stamped with the server's time now, not with the close's time.
    const QDateTime now = serverNow(m_db);
    for (const QVariantMap &c : seated)
        OperDayServices::WriteClientHist(m_db, c.value(QStringLiteral("CLIENTCODE")).toInt(), 9, now, {}, 0, name);
}

StolCardOperations::Result StolCardOperations::autoCloseStol(TDM &dm, int stolCode, bool startupClose)
{
    QVariant dayEnd;
    try {
        // Only the latest DAYEND is used. A null value, meaning no current day, refuses the close.
        dayEnd = Sql::scalar(m_db, QStringLiteral("select max(DAYEND) from CurDay"));
    } catch (const std::exception &e) {
        logFailure(lcDb(), "automatic table close: the current day not read", e);
        return {Outcome::Refused, DayGuard::refusalOr(e, writeErrorText())};
    }
    if (dayEnd.isNull())
        return {Outcome::Refused, noDayText()};
    return autoCloseStol(dm, stolCode, dayEnd.toDateTime(), startupClose);
}

StolCardOperations::Result StolCardOperations::autoCloseStol(TDM &dm, int stolCode, const QDateTime &dayEnd,
                                                             bool startupClose)
{
    // Unattended nobody waits between the reads and the write: the table's reads, its
    // count and its write share one transaction (one commit, not one per read), which
    // runs again whole when another workstation's write clashes with it.
    struct NotSaved
    {
    };
    // Joined to a caller's transaction (the day's close of every table), a clash goes on
    // to the caller, whose run goes again whole.
    const bool joined = SqlTransaction::isRunning(m_db);
    bool saved = false;
    try {
        Sql::runWrite(m_db, [&] {
            // Reset on every run, because a clash runs the whole lambda again.
            saved = false;
            const Table table = readTable(stolCode);
            // A table that is not open, or has no open opening, leaves saved false. The call then
            // returns a default Result.
            if (!table.found || table.state != 1)
                return;
            const QDateTime open = openOpening(stolCode);
            if (!open.isValid())
                return;
            // The table's row is held first, so nothing more is written at it before the
            // close commits: the close then lies at or after the opening's last row, and
            // its game ends no later than it (at start-up too, where it would otherwise
            // lie ten minutes before the day's end).
            StolWriter::Guard isOpen;
            isOpen.state = 1;
            // No row held means the table left state 1 in the meantime, so there is nothing to
            // close.
            if (StolWriter(m_db).holdStol(stolCode, isOpen) == 0)
                return;
            // The close is counted at the opening's last row, never before the opening itself.
            const ChipOperRequest request{ChipKind::CloseFloat, stolCode, lastRowOf(stolCode, open), dayEnd,
                                          table.chipSum};
            // The game ends at the close's own time, inside the close's transaction.
            if (!AutoChipsOper(dm, request, startupClose, m_userCode, [&](const ChipOperResult &r) {
                    endGame(stolCode, r.operTime);
                    writeClose(stolCode, r, false, dayEnd);
                }))
                throw NotSaved{}; // what it wrote goes back
            saved = true;
        });
        if (saved)
            return {Outcome::Done, {}};
        return {};
    } catch (const NotSaved &) {
    } catch (const std::exception &e) {
        // Only a write clash inside a caller's transaction is rethrown; every other failure is
        // logged and returned as a refusal.
        if (const auto *db = dynamic_cast<const DbError *>(&e); joined && db && db->isWriteClash())
            throw;
        logFailure(lcDb(), "automatic table close failed", e);
        return {Outcome::Refused, DayGuard::refusalOr(e, writeErrorText())};
    }
    try {
        // Closed meanwhile elsewhere: nothing left to do; else it stays open.
        return readTable(stolCode).state == 1 ? Result{Outcome::Refused, writeErrorText()} : Result{};
    } catch (const std::exception &e) {
        logFailure(lcDb(), "automatic table close: the table not read again", e);
        return {Outcome::Refused, DayGuard::refusalOr(e, writeErrorText())};
    }
}

QDateTime StolCardOperations::lastRowOf(int stolCode, const QDateTime &open) const
{
    // Takes the latest time among the opening's cash and chip rows, its games' starts and ends,
    // and the bets of the running game on this table.
    const QVariant last = Sql::scalar(
        m_db,
        QStringLiteral("select max(T) from ("
                       "select max(EVENTTIME) as T from TableCash where STOLCODE = :S and EVENTTIME >= :O "
                       "union all select max(EVENTTIME) from ClCash where STOLCODE = :S and EVENTTIME >= :O "
                       "union all select max(maxvalue(GAMESTART, coalesce(GAMEEND, GAMESTART))) from Games "
                       "where STOLCODE = :S and GAMESTART >= :O "
                       // An ended game's bets lie inside it: only the running game's are read.
                       "union all select max(h.EVENTTIME) from Games g join GameHist h on h.STOLCODE = g.STOLCODE "
                       "and h.GAMECODE = g.GAMECODE and h.EVENTTIME >= g.GAMESTART "
                       "where iif(g.GAMEEND is null, g.STOLCODE, null) = :S)"),
        {{kS, stolCode}, {kO, open}});
    // With no rows the opening's start is used. Example: opened at 10:00:00 with a last fill at
    // 13:20:15.400 gives 13:20:15.
    return last.isNull() ? open : std::max(open, WallTime::toSeconds(last.toDateTime()));
}

StolCardOperations::Result StolCardOperations::autoCloseGame(int stolCode, const QDateTime &at)
{
    try {
        bool ended = false;
        Sql::runWrite(m_db, [&] {
            // The check and the end share one write transaction. Silent means the table named no
            // game; Done means a game was ended.
            ended = !readTable(stolCode).gameCode.isNull();
            if (ended)
                endGame(stolCode, at);
        });
        return {ended ? Outcome::Done : Outcome::Silent, {}};
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("automatic game end failed"), e);
        return {Outcome::Refused, QStringLiteral("Ошибка записи закрытия игры в базу данных!")};
    } catch (const std::exception &e) {
        logFailure(lcDb(), "automatic game end failed", e);
        return {Outcome::Refused, QStringLiteral("Ошибка записи закрытия игры в базу данных!")};
    }
}

void StolCardOperations::endGame(int stolCode, const QDateTime &at)
{
    // Takes only the unended game that the table itself names, by the join on Stoly's GAMECODE.
    const QList<QVariantMap> games = Sql::rows(
        m_db,
        QStringLiteral("select g.GAMECODE, g.GAMESTART from Games g join Stoly s on s.STOLCODE = g.STOLCODE "
                       "and s.GAMECODE = g.GAMECODE where iif(g.GAMEEND is null, g.STOLCODE, null) = :S"),
        {{kS, stolCode}});
    if (games.isEmpty()) {
        // A table that names a game no longer running stops naming it.
        StolWriter(m_db).changeStol(stolCode, {{QStringLiteral("GAMECODE"), QVariant()}});
        return;
    }
    const StolWriter::GameKey key{games.first().value(QStringLiteral("GAMECODE")).toInt(), stolCode,
                                  games.first().value(QStringLiteral("GAMESTART")).toDateTime()};
    StolGameOperations(m_db).endGame(key, at);
    StolWriter w(m_db);
    StolWriter::Guard running;
    running.game = key.gameCode;
    // The table's GAMECODE is cleared only while it still names the ended game. The seated
    // clients' game is then cleared as well.
    w.changeStol(stolCode, {{QStringLiteral("GAMECODE"), QVariant()}}, {}, running);
    ClientWriter(m_db).setSeatedGame(stolCode, QVariant());
}

// ---- Fills and credits ------------------------------------------------------------------

QDateTime StolCardOperations::autoTime(const QDateTime &now, const QDateTime &start, const QDateTime &end,
                                       bool startupClose)
{
    // At start-up the time is the end minus 600 seconds; otherwise it is now cut to seconds. It is
    // then clamped into [start, end − 1s], with start winning last. Example: end 06:00:00 gives
    // 05:50:00 at start-up, and a now of 06:00:03 gives 05:59:59. A start of 05:55:00 beats
    // 05:50:00.
    QDateTime t = startupClose ? end.addSecs(-600) : WallTime::toSeconds(now);
    if (t >= end)
        t = end.addSecs(-1);
    if (t < start)
        t = start;
    return t;
}

StolCardOperations::Result StolCardOperations::fill(int stolCode, const Counter &count)
{
    return fillCredit(stolCode, count, false);
}

StolCardOperations::Result StolCardOperations::credit(int stolCode, const Counter &count)
{
    return fillCredit(stolCode, count, true);
}

StolCardOperations::Result StolCardOperations::fillCredit(int stolCode, const Counter &counter, bool credit)
{
    try {
        const Now now = operNow();
        if (!now.refusal.isEmpty())
            return {Outcome::Refused, now.refusal};
        const Table table = readTable(stolCode);
        // Fills and credits need an open table with an open opening. A cancelled count gives a
        // default Result, not a refusal.
        if (!table.found || table.state != 1)
            return {};
        const QDateTime open = openOpening(stolCode);
        if (!open.isValid())
            return {};
        // The request carries the opening's start, the day's end and the chip sum.
        const ChipOperRequest request{credit ? ChipKind::Credit : ChipKind::Fill, stolCode, open, now.dayEnd, table.chipSum};
        const std::optional<ChipOperResult> count = counter(request);
        if (!count)
            return {};
        return write(request, *count, [&](const ChipOperResult &r) { writeFillCredit(stolCode, r, credit); });
    } catch (const std::exception &e) {
        logFailure(lcDb(), "fill or credit failed", e);
        return {Outcome::Refused, DayGuard::refusalOr(e, QStringLiteral("Ошибка записи в БД!"))};
    }
}

void StolCardOperations::writeFillCredit(int stolCode, const ChipOperResult &count, bool credit)
{
    const QString column = credit ? QStringLiteral("SCREDIT") : QStringLiteral("SFILL");
    const double sum = qAbs(count.operSum);
    // The open opening is looked up again at write time. The opening's start also sets the
    // earliest time the operation may take.
    const QDateTime open = openOpening(stolCode);
    if (!open.isValid())
        throw ChipOperRefused(alreadyClosedText());
    if (WallTime::toSeconds(count.operTime) < open)
        throw ChipOperRefused(outsideDayText());
    StolWriter w(m_db);
    // The opening's column is raised by the sum. No changed row means the opening was closed
    // meanwhile.
    if (w.changeOpening(stolCode, open, {}, {{column, sum}}, true) == 0)
        throw ChipOperRefused(alreadyClosedText());
    // The table shows the opening's total, which this operation has just raised.
    const QVariant total =
        Sql::scalar(m_db, QStringLiteral("select %1 from StolHist where STOLCODE = :S and STOLOPEN = :O").arg(column),
                    {{kS, stolCode}, {kO, open}});
    StolWriter::Guard isOpen;
    isOpen.state = 1;
    // A credit lowers CHIPSUM and a fill raises it, only while the table is still open. Example:
    // CHIPSUM 20000 becomes 25000 after a fill of 5000, or 17000 after a credit of 3000.
    if (w.changeStol(stolCode, {{column, total}}, {{QStringLiteral("CHIPSUM"), credit ? -sum : sum}}, isOpen) == 0)
        throw ChipOperRefused(alreadyClosedText());
}

// ---- Counts -----------------------------------------------------------------------------

StolCardOperations::Result StolCardOperations::curFloat(int stolCode, const Counter &counter)
{
    try {
        const Now now = operNow();
        if (!now.refusal.isEmpty())
            return {Outcome::Refused, now.refusal};
        // A current float is counted in either state, within the current day's bounds.
        const Table table = readTable(stolCode);
        if (!table.found)
            return {};
        const ChipOperRequest request{ChipKind::CurrentFloat, stolCode, now.dayBegin, now.dayEnd, table.chipSum};
        const std::optional<ChipOperResult> count = counter(request);
        if (!count)
            return {};
        return write(request, *count, [&](const ChipOperResult &r) { writeCurFloat(stolCode, r); });
    } catch (const std::exception &e) {
        logFailure(lcDb(), "current float failed", e);
        return {Outcome::Refused, DayGuard::refusalOr(e, writeErrorText())};
    }
}

void StolCardOperations::writeCurFloat(int stolCode, const ChipOperResult &count)
{
    // The day check runs before the table's state is read for the guard.
    DayGuard::lockOpenDayAt(m_db, WallTime::toSeconds(count.operTime));
    StolWriter w(m_db);
    const Table table = readTable(stolCode);
    StolWriter::Guard asRead;
    // The change applies only if the state is still the one just read. Otherwise the refusal text
    // follows that read state.
    asRead.state = table.state;
    QVariantMap set{{QStringLiteral("CHIPSUM"), count.operSum}};
    if (table.state == 1) {
        // The result so far of the open opening; a closed table keeps its last result.
        const QList<QVariantMap> opening =
            Sql::rows(m_db,
                      QStringLiteral("select OPENCHIPS, SFILL, SCREDIT from StolHist "
                                     "where iif(STOLCLOSE is null, STOLCODE, null) = :S"),
                      {{kS, stolCode}});
        // With no open opening row, value(0) is an empty map and every term is 0. SRESULT then
        // equals the count.
        const QVariantMap o = opening.value(0);
        set.insert(QStringLiteral("SRESULT"), count.operSum - orZero(o.value(QStringLiteral("OPENCHIPS")))
                                                  + orZero(o.value(QStringLiteral("SCREDIT")))
                                                  - orZero(o.value(QStringLiteral("SFILL"))));
    }
    if (w.changeStol(stolCode, set, {}, asRead) == 0)
        throw ChipOperRefused(table.state == 1 ? alreadyClosedText() : alreadyOpenText());
}

StolCardOperations::Result StolCardOperations::basicFloat(int stolCode, const Counter &counter)
{
    try {
        const Now now = operNow();
        if (!now.refusal.isEmpty())
            return {Outcome::Refused, now.refusal};
        const Table table = readTable(stolCode);
        if (!table.found)
            return {};
        // The Counter starts from the stored basic float, or from 0 when none was entered. The new
        // value is written with no state guard.
        const ChipOperRequest request{ChipKind::BasicFloat, stolCode, now.dayBegin, now.dayEnd, orZero(table.basicFloat)};
        const std::optional<ChipOperResult> count = counter(request);
        if (!count)
            return {};
        return write(request, *count, [&](const ChipOperResult &r) {
            StolWriter(m_db).changeStol(stolCode, {{QStringLiteral("BASICFLOAT"), r.operSum}});
        });
    } catch (const std::exception &e) {
        logFailure(lcDb(), "basic float failed", e);
        return {Outcome::Refused, DayGuard::refusalOr(e, writeErrorText())};
    }
}
