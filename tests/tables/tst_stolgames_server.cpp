// Games and bets of one table run from two workstations on the local server. In the
// interleaved cases the other workstation does its whole operation while this one waits
// (in its pick list, its bet grid or its game-end question), so both passed their first
// checks before either wrote; a start waits on an end not yet committed in its second; the
// race starts games on many tables from two processes.
#include "DayGuard.h"
#include "RaceWorkstation.h"
#include "Sql.h"
#include "StolCardOperations.h"
#include "StolGameOperations.h"
#include "StolWriter.h"
#include "TablesFixture.h"
#include "TestDatabase.h"
#include "WorkstationThread.h"

#include <QtTest>

using Ops = StolGameOperations;

namespace {
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const int kFirstRaceTable = 101;
const int kRaceTables = 20;

Ops::BetRow row(int client, const QVariant &bet, const QVariant &win) { return {client, bet, win}; }

// A float counted in money at the given time.
StolCardOperations::Counter money(double sum, const QDateTime &time)
{
    return [=](const ChipOperRequest &) {
        ChipOperResult c;
        c.byChips = false;
        c.operSum = sum;
        c.operTime = time;
        return std::optional<ChipOperResult>(c);
    };
}

// Both workstations start a game on the same tables in the same order, each its own game.
QString startGames(const QSqlDatabase &db, int side)
{
    TestDatabase::setServerTime(db, at(2025, 3, 10, 11, 0, side));
    int wins = 0;
    for (int t = kFirstRaceTable; t < kFirstRaceTable + kRaceTables; ++t) {
        const Ops::Result r = Ops(db).start(t, [side]() -> std::optional<int> {
            RaceWorkstation::pause();
            return side + 1;
        });
        if (!r.done() && !r.message.isEmpty())
            throw std::runtime_error(r.message.toStdString());
        wins += r.done() ? 1 : 0;
    }
    return QString::number(wins);
}

const QHash<QString, RaceWorkstation::Role> &roles()
{
    static const QHash<QString, RaceWorkstation::Role> r = {{"start", startGames}};
    return r;
}
} // namespace

class TestStolGamesServer : public QObject, protected TablesFixture
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase one;
    QSqlDatabase two;

    int bets(int code) { return count("select count(*) from GameHist where STOLCODE = :S", code); }
    static std::optional<int> first() { return 1; }
    // An open table with chips 1000 and result 0, two seated clients and a running game.
    void running(int t)
    {
        QVERIFY(Ops(one).start(t, first).done());
    }
    Ops::Result enter(const QSqlDatabase &c, int t, const QList<Ops::BetRow> &rows)
    {
        const Ops::Entry e = Ops(c).beginEntry(t);
        if (!e.refusal.done())
            return e.refusal;
        return Ops(c).writeEntry(e, rows);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        one = db.openConnection("workstation1");
        useConnection(one);
        two = db.openConnection("workstation2");
        for (const QSqlDatabase &c : {one, two})
            TestDatabase::setServerTime(c, at(2025, 3, 10, 11));
        Sql::exec(one, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)",
                  {{"B", kDayBegin}, {"E", kDayEnd}});
        Sql::exec(one, "insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)", {{"B", kDayBegin}, {"E", kDayEnd}});
        Sql::exec(one, "insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка')");
        Sql::exec(one, "insert into TGame (GAMECODE, GAMENAME) values (2, 'Покер')");
        StolWriter w(one);
        QList<int> tables{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        for (int t = kFirstRaceTable; t < kFirstRaceTable + kRaceTables; ++t)
            tables << t;
        for (int t : tables) {
            w.insertStol(t, {{"STOLNAME", QString("Стол %1").arg(t)}, {"ISACTIVE", 1}, {"STOLSTCODE", 1},
                             {"CHIPSUM", 1000}, {"SRESULT", 0}});
            w.allowGame(t, 1);
            w.allowGame(t, 2);
            for (int c = 0; c < 2; ++c)
                Sql::exec(one, "insert into Client (CLIENTCODE, NICKNAME, STCODE, STOLCODE, ISACTIVE) "
                               "values (:C, :N, 1, :S, 1)",
                          {{"C", t * 10 + c}, {"N", QString("Игрок %1").arg(t * 10 + c)}, {"S", t}});
        }
    }

    void twoStartsMakeOneGame()
    {
        Ops::Result other;
        const Ops::Result mine = Ops(one).start(1, [&]() -> std::optional<int> {
            other = Ops(two).start(1, [] { return std::optional<int>(2); });
            return 1;
        });
        QVERIFY(other.done());
        // The game started elsewhere stays; no message, the monitor shows it.
        QCOMPARE(mine.outcome, Ops::Outcome::Silent);
        QVERIFY(mine.message.isEmpty());
        QCOMPARE(count("select count(*) from Games where STOLCODE = :S", 1), 1);
        QCOMPARE(stol(1).value("GAMECODE").toInt(), 2);
        QCOMPARE(count("select count(*) from Client where STOLCODE = :S and GAMECODE = 2", 1), 2);
    }

    void betsAfterTheGameEndedElsewhereWriteNothing()
    {
        running(2);
        const Ops::Entry entry = Ops(one).beginEntry(2);
        QVERIFY(entry.refusal.done());
        QCOMPARE(entry.seats.size(), 2);
        // Meanwhile the other ends the game and starts the same game again (in the next
        // second, the ended game's own is past): another game.
        TestDatabase::setServerTime(two, at(2025, 3, 10, 11, 5));
        QVERIFY(Ops(two).stop(2, [] { return Ops::NoBetsChoice{}; }).done());
        TestDatabase::setServerTime(two, at(2025, 3, 10, 11, 5, 1));
        QVERIFY(Ops(two).start(2, first).done());
        const Ops::Result r = Ops(one).writeEntry(entry, {row(20, 100, 0)});
        QCOMPARE(r.message, Ops::gameClosedText());
        QCOMPARE(bets(2), 0);
        QCOMPARE(count("select count(*) from ClientHist where CLIENTCODE = :S", 20), 0);
        QCOMPARE(stol(2).value("CHIPSUM").toDouble(), 1000.0);
    }

    void endAfterTheGameEndedElsewhereWritesNothing()
    {
        running(3);
        const Ops::Result r = Ops(one).stop(3, [&] {
            TestDatabase::setServerTime(two, at(2025, 3, 10, 11, 5));
            [&] { QVERIFY(Ops(two).stop(3, [] { return Ops::NoBetsChoice{}; }).done()); }();
            return Ops::NoBetsChoice{Ops::NoBetsChoice::CloseWithTotals, 500, 120};
        });
        QCOMPARE(r.message, Ops::gameClosedText());
        const QVariantMap g = Sql::rows(one, "select * from Games where STOLCODE = 3").value(0);
        QCOMPARE(g.value("GAMEEND").toDateTime(), at(2025, 3, 10, 11, 5));
        QCOMPARE(g.value("GAMERESULT").toDouble(), 0.0);
        QCOMPARE(stol(3).value("CHIPSUM").toDouble(), 1000.0);
        QCOMPARE(stol(3).value("SRESULT").toDouble(), 0.0);
    }

    void endReadsBetsEnteredAfterTheDisplay()
    {
        running(4);
        // The monitor showed 0/0; the other workstation records a bet before the end, and
        // another while the end's question would be open.
        QVERIFY(enter(two, 4, {row(40, 300, 100)}).done());
        bool asked = false;
        QVERIFY(Ops(one).stop(4, [&] {
                        asked = true;
                        return Ops::NoBetsChoice{Ops::NoBetsChoice::CloseWithTotals, 500, 120};
                    })
                    .done());
        QVERIFY(!asked);
        const QVariantMap g = Sql::rows(one, "select * from Games where STOLCODE = 4").value(0);
        QCOMPARE(g.value("GAMEDROP").toDouble(), 300.0);
        QCOMPARE(g.value("GAMERESULT").toDouble(), 200.0);
        const QVariantMap s = stol(4);
        QCOMPARE(s.value("CHIPSUM").toDouble(), 1200.0); // the bet's takings only
        QVERIFY(s.value("GAMECODE").isNull());
        QCOMPARE(count("select count(*) from Client where STOLCODE = :S and GAMECODE is not null", 4), 0);
    }

    void betsWhileTheQuestionIsOpenWinOverTypedTotals()
    {
        running(5);
        QVERIFY(Ops(one).stop(5, [&] {
                        [&] { QVERIFY(enter(two, 5, {row(50, 400, 0)}).done()); }();
                        return Ops::NoBetsChoice{Ops::NoBetsChoice::CloseWithTotals, 500, 120};
                    })
                    .done());
        const QVariantMap g = Sql::rows(one, "select * from Games where STOLCODE = 5").value(0);
        QCOMPARE(g.value("GAMEDROP").toDouble(), 400.0);
        QCOMPARE(g.value("GAMERESULT").toDouble(), 400.0);
        QCOMPARE(stol(5).value("CHIPSUM").toDouble(), 1400.0);
    }

    void deletionAfterTheOtherAddedBets()
    {
        // Table 2 runs the game the other workstation started at 11:05:01.
        TestDatabase::setServerTime(one, at(2025, 3, 10, 12));
        TestDatabase::setServerTime(two, at(2025, 3, 10, 12));
        QVERIFY(enter(one, 2, {row(20, 100, 0), row(21, 100, 0)}).done());
        QCOMPARE(stol(2).value("CHIPSUM").toDouble(), 1200.0);
        // This workstation picks client 21's bet as shown; the other then enters more bets
        // in the same second, one of them equal to it in all but the win.
        const QList<QVariantMap> shown =
            Sql::rows(one, "select * from GameHist where STOLCODE = 2 and CLIENTCODE = 21");
        QCOMPARE(shown.size(), 1);
        QVERIFY(enter(two, 2, {row(21, 100, 50), row(20, 70, 0)}).done());
        const QVariantMap b = shown.first();
        const StolWriter::Bet bet{b.value("CLIENTCODE"), b.value("PERSCODE"), b.value("GAMECODE"),
                                  b.value("STOLCODE"),   b.value("EVENTTIME").toDateTime(),
                                  b.value("INPUTTIME").toDateTime(), b.value("BET"), b.value("WIN"), b.value("CHECKSUM")};
        QVERIFY(Ops(one).deleteBet(2, bet).done());
        QCOMPARE(bets(2), 3);
        QCOMPARE(count("select count(*) from GameHist where STOLCODE = :S and CLIENTCODE = 21 and WIN = 50", 2), 1);
        // 1000 + 200 (first entry) + 50 + 70 (second) - 100 (the deleted bet's takings).
        const QVariantMap s = stol(2);
        QCOMPARE(s.value("CHIPSUM").toDouble(), 1220.0);
        QCOMPARE(s.value("SRESULT").toDouble(), 220.0);
        QCOMPARE(s.value("GAMEDROP").toDouble(), 270.0);
        QCOMPARE(s.value("GAMERESULT").toDouble(), 220.0);
        // Deleted meanwhile elsewhere: nothing changes, no message.
        const Ops::Result again = Ops(two).deleteBet(2, bet);
        QCOMPARE(again.outcome, Ops::Outcome::Silent);
        QVERIFY(again.message.isEmpty());
        QCOMPARE(stol(2).value("CHIPSUM").toDouble(), 1220.0);
    }

    // While this workstation picks its game, the other closes the table and opens it
    // again a second later: the game starts inside the opening it finds when it writes.
    void gameStartsInsideTheOpeningFoundAtTheWrite()
    {
        const int t = 6;
        TestDatabase::setServerTime(one, at(2025, 3, 10, 13));
        TestDatabase::setServerTime(two, at(2025, 3, 10, 13, 0, 1));
        StolWriter(one).changeStol(t, {{"STOLSTCODE", 0}});
        QVERIFY(StolCardOperations(one, 0).open(t, money(1000, at(2025, 3, 10, 13))).done());
        QVERIFY(Ops(one)
                    .start(t,
                           [&]() -> std::optional<int> {
                               [&] {
                                   QVERIFY(StolCardOperations(two, 0).close(t, money(1000, at(2025, 3, 10, 13))).done());
                                   QVERIFY(StolCardOperations(two, 0).open(t, money(1000, at(2025, 3, 10, 13, 0, 1))).done());
                               }();
                               TestDatabase::setServerTime(one, at(2025, 3, 10, 13, 0, 2));
                               return 1;
                           })
                    .done());
        const QVariantMap g = Sql::rows(one, "select * from Games where STOLCODE = :S", {{"S", t}}).value(0);
        QCOMPARE(g.value("GAMESTART").toDateTime(), at(2025, 3, 10, 13, 0, 2));
        QCOMPARE(Sql::scalar(one, "select STOLOPEN from StolHist where STOLCODE = :S and STOLCLOSE is null", {{"S", t}})
                     .toDateTime(),
                 at(2025, 3, 10, 13, 0, 1));
    }

    // A bet entry keeps the time it began with; it never lands before its game's start.
    void betEntryBeforeItsGameRefused()
    {
        const int t = 7;
        TestDatabase::setServerTime(one, at(2025, 3, 10, 14));
        running(t);
        Ops::Entry entry = Ops(one).beginEntry(t);
        QVERIFY(entry.refusal.done());
        entry.time = at(2025, 3, 10, 13, 59, 59);
        QCOMPARE(Ops(one).writeEntry(entry, {row(70, 100, 0)}).message, Ops::gameClosedText());
        QCOMPARE(bets(t), 0);
    }

    // The other workstation ends the game in the second of its last bet and has not
    // committed yet; this one starts the next game in that second. It waits on the day,
    // then finds the game ended in its own second and refuses: the games never overlap and
    // the bet stays the ended game's alone.
    void startInTheSecondOfAnEndNotCommittedRefused()
    {
        const int t = 8;
        const QDateTime s = at(2025, 3, 10, 15);
        StolWriter(one).insertOpening(t, at(2025, 3, 10, 14), {{"OPENCHIPS", 1000}});
        TestDatabase::setServerTime(two, s.addSecs(-60));
        QVERIFY(Ops(two).start(t, first).done());
        TestDatabase::setServerTime(two, s);
        QVERIFY(enter(two, t, {row(80, 100, 0)}).done());
        SqlTransaction held(two, DayGuard::share());
        QVERIFY(Ops(two).stop(t, {}).done());
        Ops::Result started;
        WorkstationThread starter(db.target(), "starter", [&](QSqlDatabase &c) {
            TestDatabase::setServerTime(c, s);
            started = Ops(c).start(t, first);
        });
        starter.start();
        WAIT_FOR_BLOCKED(one, {starter.attachment()}, "update Stoly", 1);
        held.commit();
        starter.wait();
        QVERIFY2(starter.error().isEmpty(), qPrintable(starter.error()));
        QCOMPARE(started.message, Ops::endedInTheSameSecondText(s));
        QCOMPARE(count("select count(*) from Games where STOLCODE = :S", t), 1);
        QCOMPARE(Sql::scalar(one, "select GAMEEND from Games where STOLCODE = :S", {{"S", t}}).toDateTime(), s);
        QVERIFY(stol(t).value("GAMECODE").isNull());
        const QStringList faults = spanFaults(t);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }

    // A workstation whose clock lags the one that opens the table starts no game before the
    // opening, also when the opening is not committed yet as the start comes (the start
    // waits on the day, then finds it).
    void startBeforeTheOpeningRefused_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<bool>("openingHeld");
        QTest::newRow("opened before") << 9 << false;
        QTest::newRow("opening not committed") << 10 << true;
    }
    void startBeforeTheOpeningRefused()
    {
        QFETCH(int, t);
        QFETCH(bool, openingHeld);
        const QDateTime opened = at(2025, 3, 10, 16, 0, 5);
        StolWriter(one).changeStol(t, {{"STOLSTCODE", 0}});
        TestDatabase::setServerTime(one, opened);
        Ops::Result started;
        WorkstationThread starter(db.target(), "starter", [&](QSqlDatabase &c) {
            TestDatabase::setServerTime(c, opened.addSecs(-3));
            started = Ops(c).start(t, first);
        });
        {
            SqlTransaction opening(one, DayGuard::share());
            QVERIFY(StolCardOperations(one, 0).open(t, money(1000, opened)).done());
            if (openingHeld) {
                starter.start();
                WAIT_FOR_BLOCKED(two, {starter.attachment()}, "update Stoly", 1);
            }
            opening.commit();
        }
        if (!openingHeld)
            starter.start();
        starter.wait();
        QVERIFY2(starter.error().isEmpty(), qPrintable(starter.error()));
        QCOMPARE(started.message, QStringLiteral("Стол уже открывался позже: 10.03.2025 16:00:05"));
        QCOMPARE(count("select count(*) from Games where STOLCODE = :S", t), 0);
        QVERIFY(stol(t).value("GAMECODE").isNull());
        QCOMPARE(count("select count(*) from Client where STOLCODE = :S and GAMECODE is not null", t), 0);
        // In the opening's second the game starts.
        TestDatabase::setServerTime(two, opened);
        QVERIFY(Ops(two).start(t, first).done());
        QCOMPARE(Sql::scalar(one, "select GAMESTART from Games where STOLCODE = :S", {{"S", t}}).toDateTime(), opened);
    }

    void racingStartsLeaveOneWholeGame()
    {
        QPair<QString, QString> answers;
        QVERIFY_THROWS_NO_EXCEPTION(answers = RaceWorkstation::run("start", roles(), one, db.target()));
        QCOMPARE(answers.first.toInt() + answers.second.toInt(), kRaceTables);
        const QList<QVariantMap> rows = Sql::rows(
            one,
            "select s.STOLCODE, s.GAMECODE, (select count(*) from Games g where g.STOLCODE = s.STOLCODE) as GAMES, "
            "(select max(g.GAMECODE) from Games g where g.STOLCODE = s.STOLCODE and g.GAMEEND is null) as RUNNING, "
            "(select count(*) from Client c where c.STOLCODE = s.STOLCODE and c.GAMECODE is distinct from s.GAMECODE) "
            "as OTHERS from Stoly s where s.STOLCODE >= :F",
            {{"F", kFirstRaceTable}});
        QCOMPARE(rows.size(), kRaceTables);
        for (const QVariantMap &r : rows) {
            QCOMPARE(r.value("GAMES").toInt(), 1);
            QCOMPARE(r.value("RUNNING").toInt(), r.value("GAMECODE").toInt());
            QCOMPARE(r.value("OTHERS").toInt(), 0);
        }
    }
};

ORLENTA_RACE_TEST_MAIN(TestStolGamesServer, roles())
#include "tst_stolgames_server.moc"
