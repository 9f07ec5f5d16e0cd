// The automatic day close as the program assembles it: the start-up modules of src/app
// with their real openers (the floor and the table monitor made or closed by the
// leader, the card reader on a pseudo-terminal) on a hall whose tables belong to no pit.
// Nothing on the way may wait for a click.
#include "AutoCloseHall.h"
#include "DataModule.h"
#include "F_DayClose.h"
#include "F_Kassa.h"
#include "F_Login.h"
#include "F_StolCard.h"
#include "F_Stoly.h"
#include "F_VX_main.h"
#include "FormStorage.h"
#include "MessageRecorder.h"
#include "Openers.h"
#include "ProgramStart.h"
#include "Pty.h"
#include "Sql.h"
#include "StartupModules.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_Comm.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestAutoCloseProgram : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QTemporaryDir dir;
    Pty pty;
    StartupModules modules;

    void fillHall(const QString &dayNewAuto = QStringLiteral("Yes"))
    {
        AutoCloseHall::reset(DM->ZConnection);
        AutoCloseHall::Hall hall;
        hall.dayNewAuto = dayNewAuto;
        AutoCloseHall::fill(DM->ZConnection, hall);
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from Pits")).toInt(), 0);
        DM->ZQ_Params->refresh();
        DM->ZQ_CurDay->refresh();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(dir.isValid());
        QVERIFY(pty.isValid());
        QVERIFY(db.connectDM());
        db.addUser(1, QStringLiteral("admin"), QStringLiteral("pw"), 1,
                   {"VX_Start:SIUD", "VX_Stol:SIUD", "VX_OperDay:SIUD", "VX_Kassa:SIUD"});
        TestDatabase::setServerTime(DM->ZConnection, AutoCloseHall::serverTime());
        FormStorage::directoryOverride = dir.path();
        QVERIFY(ProgramStart::readerOn(pty));
        modules.createMainWindow();
        modules.createLongLived();
        QVERIFY(openers().autoCloseDay);
        // Signed in on a hall without a current day yet (its notice answered).
        {
            MessageRecorder login;
            ProgramStart::typedLogin(QStringLiteral("admin"), QStringLiteral("pw"));
            VX_main->show();
            QTRY_VERIFY(VX_main->loginDone());
        }
        // The random wait of the election is left out; it blocks nothing else.
        DayCloseWait = [](int) {};
    }
    void cleanupTestCase() { DayCloseWait = nullptr; }

    // The leader makes the floor (or closes the one the user had open), closes every table
    // and the day and opens the next; the floor's "no pit" refusal is only a notice here.
    void closeWithoutPits_data()
    {
        QTest::addColumn<bool>("floorBefore");
        QTest::newRow("floor made by the close") << false;
        QTest::newRow("floor open before") << true;
    }
    void closeWithoutPits()
    {
        QFETCH(bool, floorBefore);
        fillHall();
        if (floorBefore) {
            MessageRecorder attended;
            openers().hallShow(nullptr);
            // Opened by the user, the floor says so in a box of its own.
            QCOMPARE(attended.blockingTexts(), QStringList{QStringLiteral("В системе нет ни одного пита!")});
            QVERIFY(Stoly && Stoly->isVisible());
        }
        MessageRecorder recorder;
        openers().autoCloseDay();
        QCOMPARE(recorder.blockingTexts(), QStringList());
        QVERIFY(Session::current().dayCloseLeader);
        QVERIFY(!DayClose);
        QVERIFY(Stoly && StolCard);
        QVERIFY(!Stoly->isVisible());
        if (!floorBefore)
            QCOMPARE(recorder.notices(), QStringList{QStringLiteral("В системе нет ни одного пита!")});
        const QStringList wrong = AutoCloseHall::violations(DM->ZConnection, AutoCloseHall::Expect{});
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // The floor shows every table closed.
        Stoly->StolRefresh->trigger();
        for (int r = 0; r < Stoly->ZQ_Stol->rowCount(); ++r)
            QCOMPARE(Stoly->ZQ_Stol->valueAt(r, QStringLiteral("STOLSTCODE")).toInt(), 0);
        delete Stoly;
        delete StolCard;
    }

    // The reader is closed for the close and opened again after it only when it was on: one
    // switched off stays off, and nothing asks about it.
    void readerAroundTheClose_data()
    {
        QTest::addColumn<bool>("onBefore");
        QTest::newRow("on") << true;
        QTest::newRow("switched off") << false;
    }
    void readerAroundTheClose()
    {
        QFETCH(bool, onBefore);
        fillHall();
        if (onBefore)
            f_Comm->ButtonOpenClick();
        else
            f_Comm->ButtonCloseClick();
        QCOMPARE(f_Comm->isPortOpen(), onBefore);
        bool closedDuringTheClose = false;
        const auto readerClose = openers().readerClose;
        openers().readerClose = [&closedDuringTheClose, readerClose] {
            readerClose();
            closedDuringTheClose = !f_Comm->isPortOpen();
        };
        MessageRecorder recorder;
        openers().autoCloseDay();
        openers().readerClose = readerClose;
        QCOMPARE(recorder.blockingTexts(), QStringList());
        QVERIFY(closedDuringTheClose);
        QCOMPARE(f_Comm->isPortOpen(), onBefore);
        delete Stoly;
        delete StolCard;
    }

    // The cash-desk monitor open while the day closes itself: back on it, the user sees
    // the day its figures now are of, the next day or none, and its operations take it.
    void cashDeskMonitorAfterTheClose_data()
    {
        QTest::addColumn<QString>("dayNewAuto");
        QTest::addColumn<QString>("dayAfter");
        QTest::newRow("next day opened") << "Yes" << AutoCloseHall::dayEnd().toString(QStringLiteral("dd.MM.yyyy"));
        QTest::newRow("no next day") << "-" << "Не задан";
    }
    void cashDeskMonitorAfterTheClose()
    {
        QFETCH(QString, dayNewAuto);
        QFETCH(QString, dayAfter);
        fillHall(dayNewAuto);
        const QString before = AutoCloseHall::dayBegin().toString(QStringLiteral("dd.MM.yyyy"));
        bool shownBefore = false;
        QString after;
        QDateTime afterBegin;
        QTimer::singleShot(0, [&] {
            const auto leave = qScopeGuard([] { Kassa->reject(); });
            // The monitor writes its day once it is active.
            QTRY_VERIFY_WITH_TIMEOUT(Kassa->dayPanelText() == before, 5000);
            shownBefore = true;
            MessageRecorder recorder;
            openers().autoCloseDay();
            // As when the user comes back to the monitor.
            Kassa->activateWindow();
            QTRY_VERIFY_WITH_TIMEOUT(Kassa->dayPanelText() != before, 5000);
            after = Kassa->dayPanelText();
            afterBegin = Kassa->DayBegin;
        });
        VX_main->action(QStringLiteral("KassaShow"))->trigger();
        QVERIFY(shownBefore);
        QCOMPARE(after, dayAfter);
        QCOMPARE(afterBegin, dayNewAuto == QLatin1String("Yes") ? AutoCloseHall::dayEnd() : QDateTime());
        delete Stoly;
        delete StolCard;
    }
};

ORLENTA_TEST_MAIN(TestAutoCloseProgram)
#include "tst_autoclose_program.moc"
