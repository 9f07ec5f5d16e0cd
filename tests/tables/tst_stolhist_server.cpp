// Corrections of a table's past from two workstations on the local server: a day closed
// elsewhere after the window enabled its actions refuses every correction, a correction
// and the day's close never pass each other (the close counts it or it is refused), and
// two additions from one stale list leave one row.
#include "Data_Stat.h"
#include "Data_StolHistory.h"
#include "DayGuard.h"
#include "DayStatWriter.h"
#include "Sql.h"
#include "StolHistRules.h"
#include "StolHistWriter.h"
#include "StolWriter.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "WorkstationThread.h"

#include <QtTest>

namespace {
// Runs the table-history writers against one shared server database, from two workstation
// connections and from helper threads, to show how corrections of past days meet a day's close.
// Each test seeds its own day with playedDay or openDay and then races two writes. One side runs
// inside Sql::runWrite, holding DayGuard::share() for corrections or DayGuard::change() for the
// close. A WorkstationThread with its own connection is started inside that transaction, so it
// waits for the commit. Results are read back as row counts, stored totals and the close's
// statistics. dayBegin(d) is 08:00 of day d, the bound of every operational day here.
QDateTime dayBegin(int d) { return at(2026, 4, d, 8); }
// A moment within day d of the test month.
QDateTime t(int d, int h, int mi = 0) { return at(2026, 4, d, h, mi); }

// The close of a day as the day close runs it: the OperDay row first, then the day's
// statistics from the rows as they are, in one transaction.
void closeDay(const QSqlDatabase &db, int d)
{
    TDM_Stat stat(db);
    // The OperDay update and the statistics share one transaction under DayGuard::change(). On a
    // clash, RunAgain repeats the whole lambda, so the update and the statistics are redone
    // together.
    Sql::runWrite(
        db,
        [&] {
            Sql::exec(db, "update OperDay set DAYSTATE = 0 where DAYBEGIN = :B", {{"B", dayBegin(d)}});
            DayStatWriter(stat).writeDay(dayBegin(d), dayBegin(d + 1));
        },
        Sql::OnClash::RunAgain, DayGuard::change());
}
} // namespace

class TestStolHistServer : public QObject
{
    Q_OBJECT
private:
    // Server mode, so both connections and every thread's connection reach the same database.
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase one;
    QSqlDatabase two;

    void openDay(int d)
    {
        // The day is stored open (DAYSTATE 1) from 08:00 to the next 08:00.
        Sql::exec(one, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)",
                  {{"B", dayBegin(d)}, {"E", dayBegin(d + 1)}});
    }
    // A closed opening with an ended game and one bet, in day d.
    void playedDay(int d)
    {
        // The opening runs from 10:00 to 12:00 with SRESULT and SDROP of 100, the game runs from
        // 10:30 to 11:00, and one bet of 10 is placed at 10:40. Later tests check that these rows
        // survive a refused correction.
        openDay(d);
        StolWriter w(one);
        w.insertOpening(1, t(d, 10), {{"STOLCLOSE", t(d, 12)}, {"SRESULT", 100}, {"SDROP", 100}});
        w.insertGame({1, 1, t(d, 10, 30)}, {{"GAMEEND", t(d, 11)}});
        StolWriter::Bet b;
        b.clientCode = 1;
        b.gameCode = 1;
        b.stolCode = 1;
        b.eventTime = t(d, 10, 40);
        b.inputTime = b.eventTime;
        b.bet = 10;
        b.win = 0;
        w.insertBet(b);
    }
    double statResult(int d)
    {
        // Reads the CRESULT that the day's close wrote for table 1.
        return Sql::scalar(one, "select CRESULT from Stol_Result where STOLCODE = 1 and DAYBEGIN = :B",
                           {{"B", dayBegin(d)}})
            .toDouble();
    }
    StolWriter::Bet storedBet(int d)
    {
        // Rebuilds the same fields as the bet stored by playedDay, so deleteBet can name that
        // stored row.
        StolWriter::Bet b;
        b.clientCode = 1;
        b.gameCode = 1;
        b.stolCode = 1;
        b.eventTime = t(d, 10, 40);
        b.inputTime = b.eventTime;
        b.bet = 10.0;
        b.win = 0.0;
        return b;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        one = db.openConnection("workstation1");
        two = db.openConnection("workstation2");
        // Reference rows shared by every test: table 1, game 1 and client 1.
        StolWriter(one).insertStol(1, {{"STOLNAME", "Стол 1"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}});
        Sql::exec(one, "insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка')");
        Sql::exec(one, "insert into Client (CLIENTCODE, NICKNAME, STCODE) values (1, 'Анна', 0)");
    }

    void dayClosedAfterEnablingRefusesEveryCorrection()
    {
        playedDay(1);
        // What the window enabled from what it read: the day was open.
        TDM_StolHistory hist(one);
        hist.setPeriod(dayBegin(1), dayBegin(2));
        hist.open(1);
        // The window's reading found an opening, a game and a bet in an open day, the state that
        // enables every correction.
        QVERIFY(hist.hasOpening() && hist.hasGame() && hist.hasBet());
        // The close runs on the second workstation, after the window has read.
        closeDay(two, 1);
        StolHistWriter w(one);
        // Every kind of correction, from totals to additions and deletions, must throw DayClosed.
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.rewriteTotals(1, t(1, 10), t(1, 12), 1, 1, 1, {}));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.editGameTotals(hist.currentGame(), 5, 5));
        StolHistWriter::NewBet bet;
        bet.game = hist.currentGame();
        bet.clientCode = 1;
        bet.eventTime = t(1, 10, 50);
        bet.bet = 5;
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.addBet(bet));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.deleteBet(hist.currentBet(), t(1, 10, 30)));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.addOpening(1, t(1, 13), t(1, 14)));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.addGame(1, 1, t(1, 11, 10), t(1, 11, 20), {}, {}));
        // The counts and the 100 result are unchanged, so the refused calls wrote nothing.
        QCOMPARE(Sql::scalar(one, "select count(*) from GameHist").toInt(), 1);
        QCOMPARE(Sql::scalar(one, "select count(*) from Games").toInt(), 1);
        QCOMPARE(Sql::scalar(one, "select SRESULT from StolHist where STOLOPEN = :O", {{"O", t(1, 10)}}).toDouble(),
                 100.0);
    }

    void correctionBeforeTheCloseIsCounted()
    {
        playedDay(2);
        // The correction holds the days; the close waits and then counts it.
        WorkstationThread closer(db.target(), "closer", [](QSqlDatabase &c) { closeDay(c, 2); });
        // The closer starts inside the correction's transaction, so its close cannot finish before
        // this commit. A CRESULT of 250 then shows that the close counted the rewritten total.
        Sql::runWrite(
            one,
            [&] {
                QVERIFY(StolHistWriter(one).rewriteTotals(1, t(2, 10), t(2, 12), 0, 250, 0, {}));
                closer.start();
                WAIT_FOR_HELD_START(1);
            },
            Sql::OnClash::RunAgain, DayGuard::share());
        closer.wait();
        QVERIFY2(closer.error().isEmpty(), qPrintable(closer.error()));
        QCOMPARE(statResult(2), 250.0);
    }

    void correctionAfterTheCloseIsRefused()
    {
        playedDay(3);
        // The close holds the days; the bet's delete waits, then finds the day closed.
        QString outcome;
        WorkstationThread corrector(db.target(), "corrector", [&](QSqlDatabase &c) {
            try {
                StolHistWriter(c).deleteBet(storedBet(3), t(3, 10, 30));
                outcome = "deleted";
            } catch (const DayGuard::DayClosed &) {
                outcome = "refused";
            }
        });
        TDM_Stat stat(one);
        // The close holds DayGuard::change() and has already marked the day closed when the
        // corrector starts. The statistics are written before the commit that lets the corrector
        // proceed.
        Sql::runWrite(
            one,
            [&] {
                Sql::exec(one, "update OperDay set DAYSTATE = 0 where DAYBEGIN = :B", {{"B", dayBegin(3)}});
                corrector.start();
                WAIT_FOR_HELD_START(1);
                DayStatWriter(stat).writeDay(dayBegin(3), dayBegin(4));
            },
            Sql::OnClash::RunAgain, DayGuard::change());
        corrector.wait();
        QVERIFY2(corrector.error().isEmpty(), qPrintable(corrector.error()));
        QCOMPARE(outcome, QString("refused"));
        // After the refusal, day 3 still has its one GameHist row and one Client_Bets row, so the
        // statistics counted the bet that survived.
        QCOMPARE(Sql::scalar(one, "select count(*) from GameHist where EVENTTIME >= :B and EVENTTIME < :E",
                             {{"B", dayBegin(3)}, {"E", dayBegin(4)}})
                     .toInt(),
                 1);
        QCOMPARE(Sql::scalar(one, "select count(*) from Client_Bets where DAYBEGIN = :B", {{"B", dayBegin(3)}}).toInt(),
                 1);
    }

    void twoAdditionsFromOneStaleListLeaveOneRow()
    {
        openDay(5);
        // Both workstations offer the same free interval; both confirm overlapping pieces.
        QString second;
        WorkstationThread other(db.target(), "other", [&](QSqlDatabase &c) {
            try {
                StolHistWriter(c).addOpening(1, t(5, 9, 30), t(5, 11));
                second = "added";
            } catch (const StolHistWriter::Overlap &) {
                second = "overlap";
            }
        });
        Sql::runWrite(
            one,
            [&] {
                StolHistWriter(one).addOpening(1, t(5, 9), t(5, 10));
                other.start();
                // Waits until the other thread is blocked on an update of Stoly. The second
                // addition therefore runs only after this one commits.
                WAIT_FOR_BLOCKED(two, {other.attachment()}, "update Stoly", 1);
            },
            Sql::OnClash::RunAgain, DayGuard::share());
        other.wait();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        // The waiting addition then finds the committed one and throws Overlap, leaving one
        // opening in day 5.
        QCOMPARE(second, QString("overlap"));
        QCOMPARE(Sql::scalar(one, "select count(*) from StolHist where STOLOPEN >= :B and STOLOPEN < :E",
                             {{"B", dayBegin(5)}, {"E", dayBegin(6)}})
                     .toInt(),
                 1);
        // Games the same way.
        QString game;
        WorkstationThread other2(db.target(), "other2", [&](QSqlDatabase &c) {
            try {
                // 09:10-09:40 overlaps 09:20-09:50, and both lie inside the 09:00-10:00 opening
                // added above.
                StolHistWriter(c).addGame(1, 1, t(5, 9, 10), t(5, 9, 40), {}, {});
                game = "added";
            } catch (const StolHistWriter::Overlap &) {
                game = "overlap";
            }
        });
        Sql::runWrite(
            one,
            [&] {
                StolHistWriter(one).addGame(1, 1, t(5, 9, 20), t(5, 9, 50), {}, {});
                other2.start();
                WAIT_FOR_BLOCKED(two, {other2.attachment()}, "update Stoly", 1);
            },
            Sql::OnClash::RunAgain, DayGuard::share());
        other2.wait();
        QCOMPARE(game, QString("overlap"));
        QCOMPARE(Sql::scalar(one, "select count(*) from Games where GAMESTART >= :B", {{"B", dayBegin(5)}}).toInt(), 1);
    }
};

ORLENTA_TEST_MAIN(TestStolHistServer)
#include "tst_stolhist_server.moc"
