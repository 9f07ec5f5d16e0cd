#include "StolGameOperations.h"

#include "ClientWriter.h"
#include "Data_Stol.h"
#include "DayGuard.h"
#include "Logging.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "WallTime.h"
#include "VariantNumbers.h"
#include "StolParams.h"
#include "TableSpans.h"

#include <algorithm>
#include <stdexcept>

namespace {
using StolParams::kS;
const QString kG = QStringLiteral("G");
const QString kT = QStringLiteral("T");
using StolParams::kE;

// A check inside the transaction that does not hold: everything rolls back and the
// outcome (with its text, if any) is the operation's answer.
class Overtaken : public std::runtime_error
{
public:
    explicit Overtaken(const StolCardOperations::Result &r) : std::runtime_error("overtaken"), result(r) {}
    StolCardOperations::Result result;
};

// Runs one of the monitor's game operations and turns how it ended into its answer: its
// own result, an overtaking check's outcome, the day closed meanwhile, or (logged) the
// given text of a failed write.
template <typename Operation>
StolCardOperations::Result answerOf(const char *what, const QString &failure, Operation &&operation)
{
    using Outcome = StolCardOperations::Outcome;
    try {
        return operation();
    } catch (const Overtaken &o) {
        return o.result;
    } catch (const DayGuard::DayClosed &e) {
        return {Outcome::Refused, e.refusal(StolGameOperations::dayClosedText())};
    } catch (const std::exception &e) {
        logFailure(lcDb(), QString::fromUtf8(what), e);
        return {Outcome::Refused, failure};
    }
}

QVariantMap keyParams(const StolWriter::GameKey &key)
{
    return {{kS, key.stolCode}, {kG, key.gameCode}, {kT, WallTime::toSeconds(key.gameStart)}};
}
} // namespace

QString StolGameOperations::noGamesText() { return QStringLiteral("Не заданы допустимые игры стола!"); }
QString StolGameOperations::tableClosedText() { return QStringLiteral("Стол закрыт! Операцию выполнить невозможно!"); }
QString StolGameOperations::gameClosedText() { return QStringLiteral("Игра уже закрыта! Выполнить операцию невозможно"); }
QString StolGameOperations::noClientsText()
{
    return QStringLiteral("За столом нет клиентов!\rОткройте реестр клиентов и посадите их за стол.");
}
QString StolGameOperations::betWriteErrorText() { return QStringLiteral("Ошибка записи в БД!"); }
QString StolGameOperations::dayClosedText() { return QStringLiteral("День закрыт! Операцию выполнить невозможно!"); }
QString StolGameOperations::endedLaterText(const QDateTime &end)
{
    return QStringLiteral("Игра уже закрывалась позже: ") + StolCardOperations::momentText(end);
}
QString StolGameOperations::endedInTheSameSecondText(const QDateTime &end)
{
    return QStringLiteral("Игра уже закрывалась в эту же секунду: ") + StolCardOperations::momentText(end);
}
QString StolGameOperations::endedNotBeforeText(const QDateTime &end, const QDateTime &at)
{
    return end > WallTime::toSeconds(at) ? endedLaterText(end) : endedInTheSameSecondText(end);
}

QDateTime StolGameOperations::serverNow() const
{
    return WallTime::toSeconds(
        Sql::scalar(m_db, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime());
}

StolGameOperations::Running StolGameOperations::running(int stolCode) const
{
    Running r;
    const QList<QVariantMap> rows = Sql::rows(
        m_db,
        QStringLiteral("select g.GAMECODE, g.GAMESTART, s.PERSCODE, s.STOLNAME, "
                       "(select t.GAMENAME from TableGames tg join TGame t on t.GAMECODE = tg.GAMECODE "
                       "where tg.STOLCODE = s.STOLCODE and tg.GAMECODE = s.GAMECODE) as GAMENAME "
                       "from Games g join Stoly s on s.STOLCODE = g.STOLCODE and s.GAMECODE = g.GAMECODE "
                       "where iif(g.GAMEEND is null, g.STOLCODE, null) = :S"),
        {{kS, stolCode}});
    if (rows.isEmpty())
        return r;
    const QVariantMap &row = rows.first();
    r.found = true;
    r.key = {row.value(QStringLiteral("GAMECODE")).toInt(), stolCode,
             WallTime::toSeconds(row.value(QStringLiteral("GAMESTART")).toDateTime())};
    r.persCode = row.value(QStringLiteral("PERSCODE"));
    r.stolName = row.value(QStringLiteral("STOLNAME")).toString();
    r.gameName = row.value(QStringLiteral("GAMENAME")).toString();
    return r;
}

bool StolGameOperations::stillRuns(const StolWriter::GameKey &key) const
{
    const Running r = running(key.stolCode);
    return r.found && r.key.gameCode == key.gameCode && r.key.gameStart == WallTime::toSeconds(key.gameStart);
}

QDateTime StolGameOperations::windowEnd(const StolWriter::GameKey &key) const
{
    const QVariant next = Sql::scalar(
        m_db, QStringLiteral("select min(GAMESTART) from Games where STOLCODE = :S and GAMESTART > :T"), keyParams(key));
    if (!next.isNull())
        return next.toDateTime();
    const QVariant dayEnd = Sql::scalar(m_db, QStringLiteral("select max(DAYEND) from CurDay"));
    return dayEnd.isNull() ? TDM_Stol::lastGameEnd() : dayEnd.toDateTime();
}

StolGameOperations::Totals StolGameOperations::totals(const StolWriter::GameKey &key, const QDateTime &end) const
{
    QVariantMap p = keyParams(key);
    p.insert(kE, end);
    const QVariantMap row = Sql::rows(m_db,
                                      QStringLiteral("select sum(BET) as GDROP, sum(coalesce(BET, 0) - coalesce(WIN, 0)) "
                                                     "as RESULT from GameHist where STOLCODE = :S and GAMECODE = :G "
                                                     "and EVENTTIME >= :T and EVENTTIME < :E"),
                                      p)
                                .value(0);
    return {orZero(row.value(QStringLiteral("GDROP"))), orZero(row.value(QStringLiteral("RESULT")))};
}

void StolGameOperations::writeTotals(const StolWriter::GameKey &key, double takings)
{
    const Totals t = totals(key, windowEnd(key));
    StolWriter::Guard runs;
    runs.game = key.gameCode;
    QVariantMap add;
    if (takings != 0)
        add = {{QStringLiteral("CHIPSUM"), takings}, {QStringLiteral("SRESULT"), takings}};
    if (StolWriter(m_db).changeStol(key.stolCode,
                                    {{QStringLiteral("GAMEDROP"), t.drop}, {QStringLiteral("GAMERESULT"), t.result}}, add,
                                    runs)
        == 0)
        throw Overtaken({Outcome::Refused, gameClosedText()});
}

// ---- Starting -------------------------------------------------------------------------

StolGameOperations::Result StolGameOperations::start(int stolCode, const GamePicker &pick)
{
    return answerOf("game start failed", StolCardOperations::writeErrorText(), [&]() -> Result {
        const QList<QVariantMap> allowed = Sql::rows(
            m_db,
            QStringLiteral("select tg.GAMECODE from TableGames tg join TGame g on g.GAMECODE = tg.GAMECODE "
                           "where tg.STOLCODE = :S"),
            {{kS, stolCode}});
        if (allowed.isEmpty())
            return {Outcome::Refused, noGamesText()};
        const StolCardOperations::Now now = StolCardOperations::operNow(m_db);
        if (!now.refusal.isEmpty())
            return {Outcome::Refused, now.refusal};
        std::optional<int> game;
        if (allowed.size() == 1)
            game = allowed.first().value(QStringLiteral("GAMECODE")).toInt();
        else if (pick)
            game = pick();
        if (!game)
            return {};
        Sql::runWrite(m_db, [&] {
            // The start is the time of the write, not of the pick: the table may have been
            // closed and opened again meanwhile. It is read before the day's lock (it names the
            // day), so it is held against the opening below, once the table's row is held.
            const QDateTime startTime = serverNow();
            DayGuard::lockOpenDayAt(m_db, startTime);
            StolWriter w(m_db);
            // The table's row first, whatever it holds: a change of the table not yet
            // committed elsewhere (its game ending) is waited for and then read afresh.
            w.holdStol(stolCode, {});
            // Only an open table without a game starts one: a game started meanwhile
            // elsewhere is left alone (the monitor shows it after the re-read).
            StolWriter::Guard openNoGame;
            openNoGame.state = 1;
            openNoGame.game = QVariant();
            if (w.changeStol(stolCode,
                             {{QStringLiteral("GAMECODE"), *game},
                              {QStringLiteral("GAMEDROP"), 0},
                              {QStringLiteral("GAMERESULT"), 0}},
                             {}, openNoGame)
                == 0) {
                const QVariant state = Sql::scalar(m_db, QStringLiteral("select STOLSTCODE from Stoly where STOLCODE = :S"),
                                                   {{kS, stolCode}});
                throw Overtaken(state.toInt() == 1 ? Result{} : Result{Outcome::Refused, tableClosedText()});
            }
            // A game never starts before its table's opening, as a workstation whose clock lags
            // the one that opened the table would stamp it. The table's row is held, so an
            // opening written meanwhile is in sight.
            const QVariant openedLater = Sql::scalar(
                m_db, QStringLiteral("select min(STOLOPEN) from StolHist where STOLCODE = :S and STOLOPEN > :T"),
                {{kS, stolCode}, {kT, startTime}});
            if (!openedLater.isNull())
                throw Overtaken({Outcome::Refused, StolCardOperations::openedLaterText(openedLater.toDateTime())});
            // The game starts strictly after the table's last one ended (TableSpans).
            const QVariant endedLater = Sql::scalar(
                m_db, QStringLiteral("select max(GAMEEND) from Games where STOLCODE = :S and GAMEEND >= :T"),
                {{kS, stolCode}, {kT, startTime}});
            if (!endedLater.isNull())
                throw Overtaken({Outcome::Refused, endedNotBeforeText(endedLater.toDateTime(), startTime)});
            w.insertGame({*game, stolCode, startTime});
            ClientWriter(m_db).setSeatedGame(stolCode, *game);
        });
        return {Outcome::Done, {}};
    });
}

// ---- Bets -----------------------------------------------------------------------------

StolGameOperations::Entry StolGameOperations::beginEntry(int stolCode) const
{
    Entry e;
    e.stolCode = stolCode;
    try {
        const QList<QVariantMap> seated = Sql::rows(
            m_db, QStringLiteral("select CLIENTCODE, NICKNAME from Client where STOLCODE = :S order by NICKNAME, CLIENTCODE"),
            {{kS, stolCode}});
        if (seated.isEmpty()) {
            e.refusal = {Outcome::Refused, noClientsText()};
            return e;
        }
        // The game first, then the time: a game started in between would otherwise hold
        // bets from before its start.
        const Running r = running(stolCode);
        const StolCardOperations::Now now = StolCardOperations::operNow(m_db);
        if (!now.refusal.isEmpty()) {
            e.refusal = {Outcome::Refused, now.refusal};
            return e;
        }
        if (!r.found) {
            e.refusal = {Outcome::Refused, gameClosedText()};
            return e;
        }
        for (const QVariantMap &c : seated)
            e.seats.append({c.value(QStringLiteral("CLIENTCODE")).toInt(), c.value(QStringLiteral("NICKNAME")).toString()});
        e.time = now.now;
        e.game = r.key;
        e.stolName = r.stolName;
        e.gameName = r.gameName;
        e.refusal = {Outcome::Done, {}};
    } catch (const std::exception &e2) {
        logFailure(lcDb(), "bet entry not begun", e2);
        e.refusal = {Outcome::Refused, betWriteErrorText()};
    }
    return e;
}

StolGameOperations::Result StolGameOperations::writeEntry(const Entry &entry, const QList<BetRow> &rows)
{
    return answerOf("bets not written", betWriteErrorText(), [&]() -> Result {
        Sql::runWrite(m_db, [&] {
            DayGuard::lockOpenDayAt(m_db, entry.time);
            // The game this entry began with, not merely some game, must still run.
            const Running r = running(entry.stolCode);
            if (!r.found || r.key.gameCode != entry.game.gameCode
                || r.key.gameStart != WallTime::toSeconds(entry.game.gameStart) || entry.time < r.key.gameStart)
                throw Overtaken({Outcome::Refused, gameClosedText()});
            const QDateTime input = serverNow();
            StolWriter w(m_db);
            double takings = 0;
            QList<StolWriter::Bet> written;
            for (const BetRow &row : rows) {
                const double bet = orZero(row.bet);
                const double win = orZero(row.win);
                takings += bet - win;
                if (bet + win == 0)
                    continue;
                const StolWriter::Bet b{row.clientCode, r.persCode, r.key.gameCode, entry.stolCode,
                                        entry.time,     input,      bet,           win,
                                        QVariant()};
                written << b;
            }
            w.insertBets(written);
            writeTotals(r.key, takings);
            const QString text = r.gameName + QStringLiteral(": ") + r.stolName;
            for (const StolWriter::Bet &b : written)
                OperDayServices::WriteClientHist(m_db, b.clientCode.toInt(), 10, entry.time, input,
                                                 b.win.toDouble() - b.bet.toDouble(), text);
        });
        return {Outcome::Done, {}};
    });
}

StolGameOperations::Result StolGameOperations::deleteBet(int stolCode, const StolWriter::Bet &bet)
{
    return answerOf("bet not deleted", betWriteErrorText(), [&]() -> Result {
        Sql::runWrite(m_db, [&] {
            DayGuard::lockOpenDayAt(m_db, WallTime::toSeconds(bet.eventTime));
            // The bet must belong to the game that runs now.
            const Running r = running(stolCode);
            if (!r.found || r.key.gameCode != bet.gameCode.toInt() || bet.eventTime < r.key.gameStart)
                throw Overtaken({Outcome::Refused, gameClosedText()});
            const std::optional<double> takings = StolWriter(m_db).deleteBet(bet);
            if (!takings)
                throw Overtaken({}); // deleted meanwhile elsewhere
            writeTotals(r.key, -*takings);
        });
        return {Outcome::Done, {}};
    });
}

// ---- Ending ---------------------------------------------------------------------------

std::optional<StolGameOperations::Ended> StolGameOperations::endGame(const StolWriter::GameKey &key, const QDateTime &at,
                                                                     const std::optional<Totals> &noBets)
{
    const QVariant lastBet = Sql::scalar(
        m_db,
        QStringLiteral("select max(EVENTTIME) from GameHist where STOLCODE = :S and GAMECODE = :G and EVENTTIME >= :T"),
        keyParams(key));
    // The game never ends before it began nor before its last bet, which it owns.
    QDateTime end = std::max(WallTime::toSeconds(at), WallTime::toSeconds(key.gameStart));
    if (!lastBet.isNull())
        end = std::max(end, WallTime::toSeconds(lastBet.toDateTime()));
    Ended e{totals(key, TableSpans::ownedUntil(end)), true};
    if (e.totals.none() && noBets)
        e = {*noBets, false};
    // A game without bets and without totals given ends with its totals, which read 0.
    if (StolWriter(m_db).endGame(key, end, e.totals.drop, e.totals.result) == 0)
        return std::nullopt;
    return e;
}

StolGameOperations::Result StolGameOperations::stop(int stolCode, const NoBetsAsker &ask)
{
    return answerOf("game end failed", StolCardOperations::writeErrorText(), [&]() -> Result {
        const StolCardOperations::Now now = StolCardOperations::operNow(m_db);
        if (!now.refusal.isEmpty())
            return {Outcome::Refused, now.refusal};
        const Running shown = running(stolCode);
        if (!shown.found)
            return {Outcome::Refused, gameClosedText()};
        // The totals as stored now, not as the monitor showed them.
        std::optional<Totals> entered; // typed in the question: the game had no bets
        if (totals(shown.key, windowEnd(shown.key)).none()) {
            const NoBetsChoice choice = ask ? ask() : NoBetsChoice{};
            if (choice.action == NoBetsChoice::KeepRunning)
                return {};
            if (choice.action == NoBetsChoice::CloseWithTotals)
                entered = Totals{choice.drop, choice.result};
        }
        Sql::runWrite(m_db, [&] {
            // The end is the time of the write, not of the question.
            const QDateTime end = serverNow();
            DayGuard::lockOpenDayAt(m_db, end);
            if (!stillRuns(shown.key))
                throw Overtaken({Outcome::Refused, gameClosedText()});
            // Bets recorded while the question was open win over totals typed in it.
            const std::optional<Ended> ended = endGame(shown.key, end, entered.value_or(Totals{}));
            if (!ended)
                throw Overtaken({Outcome::Refused, gameClosedText()});
            // Totals typed in move the table's chips and result; recorded bets already did.
            const double byHand = ended->fromBets ? 0.0 : ended->totals.result;
            StolWriter::Guard runs;
            runs.game = shown.key.gameCode;
            QVariantMap add;
            if (byHand != 0)
                add = {{QStringLiteral("CHIPSUM"), byHand}, {QStringLiteral("SRESULT"), byHand}};
            if (StolWriter(m_db).changeStol(stolCode,
                                            {{QStringLiteral("GAMECODE"), QVariant()},
                                             {QStringLiteral("GAMEDROP"), QVariant()},
                                             {QStringLiteral("GAMERESULT"), QVariant()}},
                                            add, runs)
                == 0)
                throw Overtaken({Outcome::Refused, gameClosedText()});
            ClientWriter(m_db).setSeatedGame(stolCode, QVariant());
        });
        return {Outcome::Done, {}};
    });
}

// ---- Allowed games --------------------------------------------------------------------

StolGameOperations::Result StolGameOperations::allow(int stolCode, int gameCode)
{
    try {
        StolWriter(m_db).allowGame(stolCode, gameCode);
        return {Outcome::Done, {}};
    } catch (const std::exception &e) {
        logFailure(lcDb(), "allowed game not added", e);
        return {Outcome::Refused, StolCardOperations::writeErrorText()};
    }
}

StolGameOperations::Result StolGameOperations::disallow(int stolCode, int gameCode)
{
    try {
        StolWriter(m_db).disallowGame(stolCode, gameCode);
        return {Outcome::Done, {}};
    } catch (const std::exception &e) {
        logFailure(lcDb(), "allowed game not removed", e);
        return {Outcome::Refused, StolCardOperations::writeErrorText()};
    }
}
