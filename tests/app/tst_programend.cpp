// The end of the program as main() runs it: the main window closed through "Выход" or its
// own close ends the message loop even while a notice raised by a timer is still on
// screen, and the windows still open store their layouts as they go.
#include "Data_Kassa.h"
#include "Data_Stat.h"
#include "Data_Stol.h"
#include "DataModule.h"
#include "DemoHall.h"
#include "F_Login.h"
#include "F_VX_main.h"
#include "FormStorage.h"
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
#include "u_DM_Qel.h"

#include <QAction>
#include <QMdiArea>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QStringList AllRights = {"VX_Start:SIUD",  "VX_Stol:SIUD",  "VX_StolAuto:SIUD", "VX_Client:SIUD",
                               "VX_Card:SIUD",   "VX_Person:SIUD", "VX_PersTab:SIUD", "VX_Kassa:SIUD",
                               "VX_OperDay:SIUD", "VX_Stat:SIUD",  "VX_Params:SIUD"};

// The message boxes on screen while the test goes on: the notices, which block nothing.
QStringList noticesOnScreen()
{
    QStringList texts;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            texts << box->text();
    return texts;
}
} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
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
};

ORLENTA_TEST_MAIN(TestProgramEnd)
#include "tst_programend.moc"
