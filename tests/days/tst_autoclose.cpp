// The automatic day close on one workstation against a second connection: the election
// and the last resort keyed by the day that was read, the leader's sequence run once and
// never disturbed by its own timers, its messages never blocking.
#include "AutoCloseHall.h"
#include "AutoCloseRules.h"
#include "DayCloseRules.h"
#include "DayFixture.h"
#include "F_DayClose.h"
#include "F_OperDay.h"
#include "F_VX_main.h"
#include "FormStorage.h"
#include "MessageRecorder.h"
#include "OperDayRules.h"
#include "OperDayServices.h"
#include "Session.h"
#include "u_GlobalConstant.h"

#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using AutoCloseHall::dayBegin;
using AutoCloseHall::dayEnd;

class TestAutoClose : public QObject
{
    Q_OBJECT
private:
    TestDatabase tdb{TestDatabase::Mode::Server};
    QTemporaryDir dir;
    std::unique_ptr<TVX_main> main;
    QSqlDatabase other;
    QSqlDatabase db() const { return DM->ZConnection; }

    void reset(int tables, int games)
    {
        clearTables(db(), {"GameHist", "Games", "StolHist", "FloatHist", "ClCash", "Client", "Stoly", "TGame", "CurDay",
                           "OperDay", "Logs", "Stol_Result", "Client_Cash", "Client_Bets", "Game_Result", "Person_Bets",
                           "Client_Game", "Person_Game", "Client_Person", "Client_Game_Person", "ChipGeneral"});
        Sql::exec(db(), QStringLiteral("delete from SysParams where SYSPARNAME in ('DayBegin', 'DayEnd', "
                                       "'MaxDaysOpened', 'DayNewAuto')"));
        AutoCloseHall::Hall hall;
        hall.tables = tables;
        hall.games = games;
        AutoCloseHall::fill(db(), hall);
        DM->ZQ_Params->refresh();
    }

    // Runs the automatic close as the minute timer does, its dialog ended by force after
    // `ms` (a close that never ends fails the test instead of hanging it).
    bool autoCloseEndsWithin(int ms)
    {
        bool forced = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&forced] {
            if (DayClose) {
                forced = true;
                DayClose->accept();
            }
        });
        limit.start(ms);
        AutoCloseDay();
        return !forced;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(tdb.isValid(), qPrintable(tdb.error()));
        QVERIFY(tdb.connectDM());
        QVERIFY(dir.isValid());
        FormStorage::directoryOverride = dir.path();
        tdb.addUser(1, QStringLiteral("admin"), QStringLiteral("pw1"), 1, {"VX_Start:S", "VX_OperDay:IU", "VX_Kassa:SU"});
        signInAs(QStringLiteral("admin"));
        main = std::make_unique<TVX_main>();
        VX_main = main.get();
        main->offerServices(openers());
        other = tdb.openConnection(QStringLiteral("other"));
        TestDatabase::setServerTime(db(), AutoCloseHall::serverTime());
        TestDatabase::setServerTime(other, AutoCloseHall::serverTime());
        DayCloseWait = [](int) {};
    }
    void cleanupTestCase()
    {
        delete OperDay;
        VX_main = nullptr;
        main.reset();
        DayCloseWait = nullptr;
        openers() = {};
    }
    void cleanup()
    {
        openers().prepareTables = nullptr;
        openers().readerClose = nullptr;
        openers().readerOpen = nullptr;
        DayCloseWait = [](int) {};
        DayCloseErrorInterval = 180000;
        Session::current().dayLeftToLeader = {};
        AutoCloseRules::leaderDone(other);
        // The close's flags go; the sign-in stays for the next test.
        Session &session = Session::current();
        session.startupClose = false;
        session.inAutoClose = false;
        session.dayCloseLeader = false;
    }

    // One workstation leads: the tables close inside the day (at start-up at its end minus
    // ten minutes, or at a later last bet), the day closes, the next one opens and becomes current. Re-activating
    // the dialog and its own timers falling due in the middle change nothing; no event
    // loop runs inside the sequence and no message blocks.
    void leaderAlone_data()
    {
        QTest::addColumn<bool>("startupClose");
        QTest::newRow("minute timer") << false;
        QTest::newRow("start-up check") << true;
    }
    void leaderAlone()
    {
        QFETCH(bool, startupClose);
        reset(3, 1);
        MessageRecorder recorder;
        Session::current().startupClose = startupClose;
        int sequences = 0;
        bool heldInside = false;
        bool timerRanInside = false;
        bool timerRan = false;
        int readerCalls = 0;
        openers().readerClose = [&] { ++readerCalls; };
        openers().readerOpen = [&] { ++readerCalls; };
        openers().prepareTables = [&] {
            ++sequences;
            heldInside = Session::current().inAutoClose;
            QVERIFY(DayClose && Session::current().dayCloseLeader);
            // Its own timers fall due while it works: the row it flagged stays.
            DayClose->TimerErrorTimer();
            DayClose->TimerWaitTimer();
            QCOMPARE(DayFixture::curDays(db()).size(), 1);
            // A re-activation runs nothing again.
            DayClose->FormActivate();
            QTimer::singleShot(0, [&] {
                timerRan = true;
                timerRanInside = DayClose && !DayClose->sequenceDone();
            });
        };
        Session::current().inAutoClose = false;
        AutoCloseDay();
        QVERIFY(!Session::current().inAutoClose);
        QVERIFY(heldInside);
        QCOMPARE(sequences, 1);
        QVERIFY(Session::current().dayCloseLeader);
        QVERIFY(!DayClose);
        QCOMPARE(readerCalls, 2);
        // Under load the dialog may end before its loop reached the timer: it runs after.
        QTRY_VERIFY(timerRan);
        QVERIFY(!timerRanInside);
        const QStringList wrong = AutoCloseHall::violations(db(), {true, true, 3});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // At start-up a table with bets in the day's last ten minutes closes at its last one.
        const QDateTime expected = startupClose ? dayEnd().addSecs(-600) : dayEnd().addSecs(-1);
        for (const QVariantMap &r :
             Sql::rows(db(), QStringLiteral("select h.STOLCLOSE, (select max(b.EVENTTIME) from GameHist b "
                                            "where b.STOLCODE = h.STOLCODE) as LASTBET from StolHist h")))
            QCOMPARE(WallTime::wall(r.value(QStringLiteral("STOLCLOSE")).toDateTime()),
                     std::max(expected, WallTime::wall(r.value(QStringLiteral("LASTBET")).toDateTime())));
        QCOMPARE(recorder.blockingTexts(), QStringList());
        QCOMPARE(main->panelText(TVX_main::PanelDay), OperDayServices::dayPanelText(dayEnd()));
    }

    // The day's close fails (the database refuses it twice): its tables are not left
    // closed in an open day, the day stays current and flagged with its leader's mark, so
    // the others' last resort leaves it alone, and the dialog's ticks run the close again
    // until it gets through, with the day's totals. Its failure is told once.
    void failedCloseRunsAgain()
    {
        reset(3, 1);
        AutoCloseHall::refuseDayClose(db());
        const auto dropped = qScopeGuard([this] { AutoCloseHall::allowDayClose(db()); });
        MessageRecorder recorder;
        int sequences = 0;
        openers().prepareTables = [&] {
            if (++sequences != 3)
                return;
            QCOMPARE(DayFixture::curDays(other), QList<QDateTime>{dayBegin()});
            QCOMPARE(Sql::scalar(other, QStringLiteral("select READY from CurDay")).toInt(), 1);
            QCOMPARE(Sql::scalar(other, QStringLiteral("select count(*) from Stoly where STOLSTCODE = 1")).toInt(), 3);
            QCOMPARE(AutoCloseRules::lastResort(other, dayBegin()), AutoCloseRules::LastResort::LeaderAtWork);
            Sql::exec(other, QStringLiteral("alter trigger TR_REFUSE_CLOSE inactive"));
        };
        QVERIFY(autoCloseEndsWithin(60000));
        QCOMPARE(sequences, 3);
        QVERIFY(!DayClose);
        const QStringList wrong = AutoCloseHall::violations(db(), {true, true, 3});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        QCOMPARE(recorder.notices(), QStringList{QStringLiteral("Ошибка записи!")});
        QCOMPARE(recorder.blockingTexts(), QStringList());
    }

    // The others gave the close up (their last resort deleted the current day's row, the
    // leader's mark gone with its connection) before the leader's close ran: it writes
    // nothing, not a closed day without its totals, and ends as a failed close.
    void closeGivenUpWritesNothing()
    {
        reset(3, 1);
        MessageRecorder recorder;
        int sequences = 0;
        openers().prepareTables = [&] {
            ++sequences;
            Sql::exec(other, QStringLiteral("delete from CurDay"));
        };
        QVERIFY(autoCloseEndsWithin(60000));
        QCOMPARE(sequences, 1);
        const QStringList wrong = AutoCloseHall::violations(db(), {false, false, 3});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from OperDay where DAYSTATE = 1 and DAYDROP is null "
                                                  "and DAYBEGIN = :B"),
                             {{QStringLiteral("B"), dayBegin()}})
                     .toInt(),
                 1);
        // The day window, run for the close, finds no current day either.
        QCOMPARE(recorder.notices(), (QStringList{QStringLiteral("Не установлен текущий операционный день!"),
                                                  QStringLiteral("Ошибка закрытия дня!")}));
        QCOMPARE(recorder.blockingTexts(), QStringList());
    }

    // The database refuses the close for good: the leader runs it again until its last
    // resort falls due, then gives up with one message, clears the current day as the
    // last resort does and its dialog ends.
    void closeRefusedForGoodEndsAtTheLastResort()
    {
        reset(3, 1);
        AutoCloseHall::refuseDayClose(db());
        const auto dropped = qScopeGuard([this] { AutoCloseHall::allowDayClose(db()); });
        DayCloseErrorInterval = 7000;
        MessageRecorder recorder;
        int sequences = 0;
        openers().prepareTables = [&] { ++sequences; };
        QVERIFY(autoCloseEndsWithin(60000));
        QVERIFY2(sequences >= 2, qPrintable(QString::number(sequences)));
        const QStringList wrong = AutoCloseHall::violations(db(), {false, false, 3});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        QCOMPARE(recorder.notices(), (QStringList{QStringLiteral("Ошибка записи!"), QStringLiteral("Ошибка закрытия дня!")}));
        QCOMPARE(recorder.blockingTexts(), QStringList());
        QCOMPARE(AutoCloseRules::lastResort(other, dayBegin()), AutoCloseRules::LastResort::NothingToDo);
    }

    // The workstation reads day D; before its election another closes D and makes D+1
    // current. The election changes nothing, this workstation follows and its dialog
    // ends; D+1 stays open and current.
    void lateElectionFollows()
    {
        reset(2, 1);
        MessageRecorder recorder;
        DayCloseWait = [this](int) {
            TDM dm(nullptr, other.connectionName());
            dm.Init();
            const DayRun unattended = DayFixture::unattended();
            AutoCloseRules::closeTables(dm, dayBegin(), dayEnd(), false, 0);
            dm.ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), dayBegin());
            DayCloseRules(&dm, nullptr).closeDays(unattended);
            OperDayRules rules(&dm);
            rules.OpenDay(unattended, {});
            rules.SetCurDay(unattended);
        };
        bool led = false;
        openers().prepareTables = [&led] {
            led = true;
            // A workstation that took the new day would wait for ever: end its dialog.
            QTimer::singleShot(0, DayClose, [] { DayClose->accept(); });
        };
        AutoCloseDay();
        QVERIFY(!led);
        QVERIFY(!Session::current().dayCloseLeader);
        const QStringList wrong = AutoCloseHall::violations(db(), {true, true, 2});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // A second election on the old day takes nothing either.
        QVERIFY(!AutoCloseRules::elect(other, dayBegin()));
        QVERIFY(Sql::scalar(db(), QStringLiteral("select READY from CurDay")).isNull());
    }

    // The last resort deletes the row of its own day, and only while it is still flagged
    // and its leader no longer at work; a leader at work is left to go on alone.
    void lastResort_data()
    {
        QTest::addColumn<int>("curDay"); // days after the closing day
        QTest::addColumn<QVariant>("ready");
        QTest::addColumn<bool>("leaderAtWork"); // the other connection leads the close of the row's day
        QTest::addColumn<bool>("deleted");
        QTest::newRow("its day, flagged") << 0 << QVariant(1) << false << true;
        QTest::newRow("its day, idle") << 0 << QVariant() << false << false;
        QTest::newRow("the next day set meanwhile") << 1 << QVariant() << false << false;
        QTest::newRow("the next day closing") << 1 << QVariant(1) << false << false;
        QTest::newRow("its day, its leader at work") << 0 << QVariant() << true << false;
        QTest::newRow("the next day, its leader at work") << 1 << QVariant() << true << false;
    }
    void lastResort()
    {
        QFETCH(int, curDay);
        QFETCH(QVariant, ready);
        QFETCH(bool, leaderAtWork);
        QFETCH(bool, deleted);
        DayFixture::clear(db());
        const QDateTime rowDay = dayBegin().addDays(curDay);
        DayFixture::setCurDay(other, rowDay, ready);
        if (leaderAtWork)
            QVERIFY(AutoCloseRules::elect(other, rowDay));
        const auto done = qScopeGuard([this] { AutoCloseRules::leaderDone(other); });
        MessageRecorder recorder;
        TDayClose dialog(dayBegin(), dayEnd());
        dialog.TimerErrorTimer();
        QCOMPARE(DayFixture::curDays(other).isEmpty(), deleted);
        QVERIFY(!dialog.TimerError->isActive());
        // A leader at work on this close's day goes on alone: the dialog ends and says so.
        const bool leftToLeader = leaderAtWork && curDay == 0;
        QCOMPARE(dialog.result(), int(leftToLeader ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(recorder.notices(), leftToLeader ? QStringList{TDayClose::LeftToLeaderText} : QStringList());
        QCOMPARE(Session::current().dayLeftToLeader, leftToLeader ? dayBegin() : QDateTime());
        QCOMPARE(recorder.blockingTexts(), QStringList());
    }

    // A leader hangs with its connection alive: the dialog here ends after its wait with a
    // notice; the minute timer's next calls show no dialog and clear nothing while the
    // leader lives. Once it has ended its close: a day it left flagged (a table stayed
    // open) is cleared by the next call; a day it opened is left alone, never closed by a
    // call that saw the old day end.
    void followerLeavesAHangingLeader_data()
    {
        QTest::addColumn<bool>("nextDayOpened");
        QTest::newRow("the leader leaves the day flagged") << false;
        QTest::newRow("the leader opens the next day") << true;
    }
    void followerLeavesAHangingLeader()
    {
        QFETCH(bool, nextDayOpened);
        reset(2, 1);
        QVERIFY(AutoCloseRules::elect(other, dayBegin()));
        DayCloseErrorInterval = 50;
        MessageRecorder recorder;
        int dialogs = 0;
        DayCloseWait = [&dialogs](int) { ++dialogs; };
        int readerCalls = 0;
        openers().readerClose = [&] { ++readerCalls; };
        openers().readerOpen = [&] { ++readerCalls; };
        bool led = false;
        openers().prepareTables = [&led] { led = true; };

        AutoCloseDay();
        QCOMPARE(dialogs, 1);
        QVERIFY(!DayClose);
        QCOMPARE(readerCalls, 2);
        QCOMPARE(recorder.notices(), QStringList{TDayClose::LeftToLeaderText});
        QCOMPARE(Session::current().dayLeftToLeader, dayBegin());
        const auto flagged = [this] {
            return Sql::scalar(db(), QStringLiteral("select count(*) from CurDay where DAYBEGIN = :B and READY = 1"),
                               {{QStringLiteral("B"), dayBegin()}})
                       .toInt()
                == 1;
        };
        QVERIFY(flagged());

        // The next minutes, the leader still at work.
        AutoCloseDay();
        AutoCloseDay();
        QCOMPARE(dialogs, 1);
        QCOMPARE(readerCalls, 2);
        QCOMPARE(recorder.notices().size(), 1);
        QVERIFY(flagged());
        QCOMPARE(DayFixture::dayState(db(), dayBegin()), 1);

        if (nextDayOpened) {
            Sql::exec(other, QStringLiteral("delete from CurDay"));
            DayFixture::setCurDay(other, dayEnd());
        }
        AutoCloseRules::leaderDone(other);
        AutoCloseDay();
        QVERIFY(!led);
        QCOMPARE(dialogs, 1);
        QCOMPARE(Session::current().dayLeftToLeader, QDateTime());
        if (nextDayOpened) {
            QCOMPARE(DayFixture::curDays(db()).size(), 1);
            QCOMPARE(WallTime::wall(DayFixture::curDays(db()).first()), dayEnd());
            QVERIFY(Sql::scalar(db(), QStringLiteral("select READY from CurDay")).isNull());
        } else {
            QVERIFY(DayFixture::curDays(db()).isEmpty());
            QCOMPARE(main->panelText(TVX_main::PanelDay), OperDayServices::noDayPanelText());
        }
        QCOMPARE(recorder.blockingTexts(), QStringList());
    }

    // The tables close inside the day the close read, with their totals, also when the
    // current-day row is gone by then.
    void tablesCloseInsideTheDayRead()
    {
        reset(3, 1);
        Sql::exec(db(), QStringLiteral("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, STOLCODE, EVENTTIME, "
                                       "CASHSUM) values (1, 0, 1, 2, :T, 250)"),
                  {{QStringLiteral("T"), dayBegin().addSecs(4 * 3600)}});
        Sql::exec(other, QStringLiteral("delete from CurDay"));
        MessageRecorder recorder;
        const DayVerdict<int> closed = AutoCloseRules::closeTables(*DM, dayBegin(), dayEnd(), false, 0);
        QCOMPARE(closed.result, 3);
        QCOMPARE(closed.messages, QList<DayMessage>());
        QCOMPARE(recorder.texts(), QStringList());
        QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from StolHist where STOLCLOSE >= STOLOPEN "
                                                  "and STOLCLOSE < :E"),
                             {{QStringLiteral("E"), dayEnd()}})
                     .toInt(),
                 3);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("select SDROP from StolHist where STOLCODE = 2")).toDouble(), 250.0);
    }

    // The dialog as the Part draws it, and a follower's wait that ends with the row.
    void followerDialog()
    {
        DayFixture::clear(db());
        DayFixture::setCurDay(other, dayBegin(), 1);
        TDayClose dialog(dayBegin(), dayEnd());
        QVERIFY(!Session::current().dayCloseLeader);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Закрытие операционного дня"));
        QCOMPARE(dialog.size(), QSize(336, 83));
        QCOMPARE(dialog.TimerWait->interval(), 2000);
        QCOMPARE(dialog.TimerError->interval(), 180000);
        dialog.FormActivate();
        QCOMPARE(dialog.Label1()->text(), QStringLiteral("Ожидание закрытия дня..."));
        QCOMPARE(dialog.ProgressBar1()->value(), 10);
        dialog.TimerWaitTimer();
        QCOMPARE(dialog.ProgressBar1()->value(), 20);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        Sql::exec(other, QStringLiteral("delete from CurDay"));
        dialog.TimerWaitTimer();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.ProgressBar1()->value(), 100);
        QCOMPARE(main->panelText(TVX_main::PanelDay), OperDayServices::noDayPanelText());
    }
};

ORLENTA_TEST_MAIN(TestAutoClose)
#include "tst_autoclose.moc"
