// The end of the program as main() runs it: the main window closed through "Выход" or its
// own close ends the message loop even while a notice raised by a timer is still on
// screen, and the windows still open store their layouts as they go; a search whose
// connection cannot open is told, and the end does not wait for it.
#include "AwayRead.h"
#include "Data_Kassa.h"
#include "Data_Stat.h"
#include "Data_Stol.h"
#include "DataModule.h"
#include "DemoHall.h"
#include "F_Login.h"
#include "F_VX_main.h"
#include "FbConnect.h"
#include "FormStorage.h"
#include "HoldingProxy.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "MessageRecorder.h"
#include "Messages.h"
#include "Pty.h"
#include "ShiftHooks.h"
#include "Sql.h"
#include "StartupModules.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_Comm.h"
#include "u_Clients.h"
#include "u_DM_Qel.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QStringList AllRights = {"VX_Start:SIUD",  "VX_Stol:SIUD",  "VX_StolAuto:SIUD", "VX_Client:SIUD",
                               "VX_Card:SIUD",   "VX_Person:SIUD", "VX_PersTab:SIUD", "VX_Kassa:SIUD",
                               "VX_OperDay:SIUD", "VX_Stat:SIUD",  "VX_Params:SIUD"};

// The message boxes on screen that do not block: the notices.
QStringList noticesOnScreen()
{
    QStringList texts;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && !box->isModal())
            texts << box->text();
    return texts;
}
} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QTemporaryDir dir;
    Pty reader;
    DemoHall::Placed placed;

    QString layoutsFile() const { return QDir(dir.path()).filePath(QStringLiteral("Tavrel.ini")); }

    // main()'s start-up after the splash, signed in as the administrator.
    void startProgram()
    {
        MessageRecorder startup; // what the start-up says is not the matter here
        StartupModules modules;
        modules.createMainWindow();
        modules.createLongLived();
        VX_main->runLoginDialog = [](TLogin &login) {
            login.setTyped(QStringLiteral("admin"), QStringLiteral("pw"));
            return true;
        };
        QVERIFY(modules.showMainWindow());
        QTRY_VERIFY(VX_main->loginDone());
    }

    // What ~QApplication releases after main() returns: the notices left and the modules
    // (children of the application), so that the next row starts as a new program.
    static void releaseModules()
    {
        QObjectList left;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(w))
                left << w;
        left << DM_Stat << DM_Kassa << DM_Stol << DM_Qel;
        qDeleteAll(left);
        DM_Stat = nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(dir.isValid());
        QVERIFY(reader.isValid());
        QCOMPARE(DemoHall::fillHall(db.target(), QStringLiteral(ORLENTA_DB_SCRIPTS)), QString());
        {
            QSqlDatabase seed = db.openConnection(QStringLiteral("seed"));
            placed = DemoHall::placeInTime(seed);
        }
        QVERIFY(db.connectDM());
        db.addUser(1, QStringLiteral("admin"), QStringLiteral("pw"), 1, AllRights);
        // The program's folder.
        FormStorage::directoryOverride = dir.path();
    }

    void cleanup()
    {
        Messages::setPresenter({});
        StartupModules::releaseMainWindow();
        releaseModules();
    }

    void closingTheMainWindowEndsTheProgram_data()
    {
        QTest::addColumn<bool>("byExit");
        QTest::addColumn<bool>("dayEndWarning");
        QTest::newRow("Выход, the day's end warning open") << true << true;
        QTest::newRow("the window's close, the dealers notice open") << false << false;
    }
    void closingTheMainWindowEndsTheProgram()
    {
        QFETCH(bool, byExit);
        QFETCH(bool, dayEndWarning);
        // The folder holds only the card reader's port, a pseudo-terminal.
        QFile::remove(layoutsFile());
        IniFile settings;
        settings.setValue(QStringLiteral("CARD_READER"), QStringLiteral("EditDevName_Text"), reader.slavePath());
        QVERIFY(settings.save(Tf_Comm::settingsFile()));
        startProgram();
        if (QTest::currentTestFailed())
            return;
        VX_main->action(QStringLiteral("OperDayShow"))->trigger();
        QCOMPARE(VX_main->mdiArea()->subWindowList().size(), 1);

        // The notices as the program shows them: windows of their own that leave the loop running.
        MessageBoxes::install();
        QString notice = ShiftHooks::TooFewDealers;
        if (dayEndWarning) {
            TestDatabase::setServerTime(DM->ZConnection, placed.dayEnd.addSecs(-600).addMSecs(-500));
            VX_main->TimerDayEndTimer();
            notice = QStringLiteral("До конца операционного дня осталось 10 минут!\n"
                                    "Необходимо до окончания дня закрыть все столы!\n"
                                    "Иначе день автоматически закроется с текущими фишками столов");
        } else {
            Messages::notify(notice);
        }
        QVERIFY2(noticesOnScreen().contains(notice), qPrintable(noticesOnScreen().join(QLatin1String(" | "))));
        IniFile before;
        before.load(layoutsFile());
        QVERIFY(before.value(QStringLiteral("OPER_DAY"), QStringLiteral("OperDay_Width")).isEmpty());

        QTimer::singleShot(0, VX_main, [byExit] {
            if (byExit)
                VX_main->action(QStringLiteral("FileExit"))->trigger();
            else
                VX_main->close();
        });
        // A loop that the close does not end is ended by this, and the test fails.
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stuck.start(30000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!VX_main->isVisible());

        StartupModules::releaseMainWindow();
        QVERIFY(!VX_main);
        IniFile after;
        QVERIFY(after.load(layoutsFile()));
        QVERIFY(after.intValue(QStringLiteral("OPER_DAY"), QStringLiteral("OperDay_Width"), 0) > 0);
        QCOMPARE(after.value(QStringLiteral("OPER_DAY"), QStringLiteral("OperDay_WindowState")), QStringLiteral("wsNormal"));
    }

    // A server that stops answering new attachments: a client search then cannot open its
    // connection. The register says so once the connection's time limit is out, and
    // "Выход" ends the program while a later search's connection is still opening: the
    // end does not wait for it (main() then ends the process at once).
    void searchThatCannotConnect()
    {
        const ConnectionSettings direct = DM->settings;
        HoldingProxy proxy;
        ConnectionSettings viaProxy = direct;
        viaProxy.hostName = QStringLiteral("localhost");
        viaProxy.port = proxy.port();
        viaProxy.properties << QStringLiteral("connect_timeout=%1").arg(TimeLimitS);
        QVERIFY(DM->DB_connect(viaProxy));
        startProgram();
        if (QTest::currentTestFailed())
            return;
        VX_main->action(QStringLiteral("ClientsShow"))->trigger();
        QVERIFY(f_Clients && f_Clients->isVisible());
        f_Clients->act_Search->setChecked(true);
        QLineEdit *fio = f_Clients->searchBox(ClientRegisterQuery::Search::Fio);

        proxy.hold();
        const QString expected = FbConnect::probe(viaProxy.hostName, viaProxy.port, viaProxy.database, viaProxy.user,
                                                  viaProxy.password, {}, TimeLimitS);
        QVERIFY(!expected.isEmpty());
        {
            MessageRecorder messages;
            fio->setText(QStringLiteral("12345"));
            QTRY_VERIFY_WITH_TIMEOUT(!messages.texts().isEmpty(), TimeLimitS * 5000);
            QCOMPARE(messages.texts(), QStringList{expected});
            QVERIFY(!DM_Qel->ZQ_Clients->isReading());
        }

        MessageRecorder messages;
        const int held = proxy.held();
        fio->setText(QStringLiteral("1234"));
        QTRY_COMPARE(proxy.held(), held + 1);
        QTimer::singleShot(0, VX_main, [] { VX_main->action(QStringLiteral("FileExit"))->trigger(); });
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stuck.start(30000);
        QCOMPARE(QCoreApplication::exec(), 0);
        // What main() does after its loop: the windows and the modules go, the reads away
        // are ended.
        StartupModules::releaseMainWindow();
        releaseModules();
        QCOMPARE(Away::Channel::endAll(1000), 1);
        // The search's connection was still opening all along: the client has not given up.
        QTest::qWait(100);
        QCOMPARE(proxy.heldOpen(), 1);
        QVERIFY(messages.texts().isEmpty());
        QVERIFY(DM->DB_connect(direct));
    }

private:
    // The program's time limit for a server that does not answer, in seconds.
    static constexpr int TimeLimitS = 4;
};

ORLENTA_TEST_MAIN(TestProgramEnd)
#include "tst_programend.moc"
