// The program as main() runs it on a screen of 1024x768, its smallest. Its end: the main
// window closed through "Выход" or its own close ends the message loop even while a notice
// raised by a timer is still on screen, and the windows still open store their layouts as
// they go, a register moved by the user where it was moved, exit after exit, also one left
// maximised or minimised; a search whose connection cannot open is told. Its child windows
// open inside the main window's work area, their close buttons in view, and come back into
// it from an icon and when cascaded; a table placed beyond the work area is reached on the
// floor.
#include "Data_Kassa.h"
#include "Data_Stat.h"
#include "Data_Stol.h"
#include "DataModule.h"
#include "DemoHall.h"
#include "F_Login.h"
#include "F_Stoly.h"
#include "F_VX_main.h"
#include "FbConnect.h"
#include "FormStorage.h"
#include "Frame_Table.h"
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
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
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

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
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

    // main()'s start-up after the splash, signed in (as the administrator unless told).
    void startProgram(const QString &user = QStringLiteral("admin"))
    {
        MessageRecorder startup; // what the start-up says is not the matter here
        StartupModules modules;
        modules.createMainWindow();
        modules.createLongLived();
        VX_main->runLoginDialog = [user](TLogin &login) {
            login.setTyped(user, QStringLiteral("pw"));
            return true;
        };
        QVERIFY(modules.showMainWindow());
        QTRY_VERIFY(VX_main->loginDone());
    }

    // Tavrel.ini as a workstation's folder holds it: the card reader's port on the
    // pseudo-terminal and the places given.
    void writeLayouts(const std::function<void(IniFile &)> &places = {})
    {
        IniFile ini;
        ini.setValue(QStringLiteral("CARD_READER"), QStringLiteral("EditDevName_Text"), reader.slavePath());
        if (places)
            places(ini);
        QFile::remove(layoutsFile());
        QVERIFY(ini.save(Tf_Comm::settingsFile()));
    }

    // Файл → Выход, then what main() and ~QApplication release after it.
    static void exitProgram()
    {
        VX_main->action(QStringLiteral("FileExit"))->trigger();
        QVERIFY(!VX_main->isVisible());
        StartupModules::releaseMainWindow();
        releaseModules();
    }

    static QMdiSubWindow *openChild(const QString &action)
    {
        VX_main->action(action)->trigger();
        QMdiSubWindow *sub = VX_main->mdiArea()->activeSubWindow();
        return sub && sub->isVisible() ? sub : nullptr;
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
        db.addUser(2, QStringLiteral("cashier"), QStringLiteral("pw"), 2,
                   {"VX_Start:S", "VX_Kassa:S", "VX_Client:S", "VX_Card:S", "VX_Person:S"});
        // The program's folder.
        FormStorage::directoryOverride = dir.path();
        QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1024, 768));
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
        writeLayouts();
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

    // Each child window, at its designed size on the first opening, lies whole within the
    // work area of the main window maximised on the screen, its contents not cut by its
    // frame.
    void childWindowsFitTheWorkArea_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *a : {"OperDayShow", "PersonalShow", "CardsShow", "ClientsShow", "HallShow", "StolTimeShow",
                              "StolHistShow", "PersTabShow", "PersSmenShow"})
            QTest::newRow(a) << QString::fromLatin1(a);
    }
    void childWindowsFitTheWorkArea()
    {
        QFETCH(QString, action);
        writeLayouts();
        startProgram();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(VX_main->isMaximized());
        QMdiSubWindow *sub = openChild(action);
        QVERIFY(sub);
        const QRect area = VX_main->mdiArea()->viewport()->rect();
        QVERIFY2(area.contains(sub->geometry()),
                 qPrintable(describe(sub->geometry()) + QStringLiteral(" in ") + describe(area)));
        QVERIFY2(sub->rect().contains(sub->widget()->geometry()),
                 qPrintable(describe(sub->widget()->geometry()) + QStringLiteral(" in ") + describe(sub->rect())));
    }

    // A table placed at the floor's far right and bottom, beyond the work area, scrolls
    // into view on its pit's tab and is dragged back from there; its new place is stored.
    void farTableIsReachable()
    {
        const QPoint far(950, 600);
        Sql::exec(DM->ZConnection, QStringLiteral("update Stoly set STOLX = :X, STOLY = :Y where STOLCODE = 4"),
                  {{QStringLiteral("X"), far.x()}, {QStringLiteral("Y"), far.y()}});
        writeLayouts();
        startProgram();
        if (QTest::currentTestFailed())
            return;
        QMdiSubWindow *sub = openChild(QStringLiteral("HallShow"));
        QVERIFY(sub && Stoly);
        const QRect area = VX_main->mdiArea()->viewport()->rect();
        QVERIFY2(area.contains(sub->geometry()), qPrintable(describe(sub->geometry())));
        QTabBar *tabs = Stoly->PageControl1()->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabData(i).toInt() == 1)
                Stoly->PageControl1()->setCurrentIndex(i);
        TFrmTable *frame = Stoly->frameOf(4);
        QVERIFY(frame && frame->isVisible());

        // The user scrolls to it, where the floor scrolls.
        for (QWidget *w = frame->parentWidget(); w && w != Stoly; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w))
                scroll->ensureWidgetVisible(frame, 0, 0);
        QCOMPARE(frame->visibleRegion().boundingRect(), frame->rect());

        const QPoint grab(60, 70);
        const QPoint back(-600, -300);
        for (const auto &[type, at] : {std::pair{QEvent::MouseButtonPress, grab}, std::pair{QEvent::MouseMove, grab + back},
                                       std::pair{QEvent::MouseButtonRelease, grab + back}}) {
            QMouseEvent e(type, at, frame->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(frame, &e);
        }
        exitProgram();
        const QVariantMap row = Sql::rows(DM->ZConnection, QStringLiteral("select STOLX, STOLY from Stoly where STOLCODE = 4")).value(0);
        QCOMPARE(QPoint(row.value(QStringLiteral("STOLX")).toInt(), row.value(QStringLiteral("STOLY")).toInt()), far + back);
    }

    // Restored from an icon it was stored as, at its designed size wider than the work
    // area, a register comes back into the area, as it opens; so do the windows cascaded.
    void restoredAndCascadedWindowsFitTheWorkArea()
    {
        writeLayouts([](IniFile &ini) {
            ini.setValue(QStringLiteral("PERSON"), QStringLiteral("f_Personal_WindowState"), QStringLiteral("wsMinimized"));
        });
        startProgram();
        if (QTest::currentTestFailed())
            return;
        const QRect area = VX_main->mdiArea()->viewport()->rect();
        QMdiSubWindow *personal = openChild(QStringLiteral("PersonalShow"));
        QVERIFY(personal && personal->isMinimized());
        personal->showNormal();
        QVERIFY2(area.contains(personal->geometry()), qPrintable(describe(personal->geometry()) + QStringLiteral(" in ") + describe(area)));

        for (const char *a : {"OperDayShow", "CardsShow", "ClientsShow", "HallShow", "StolTimeShow"})
            QVERIFY(openChild(QString::fromLatin1(a)));
        VX_main->action(QStringLiteral("WindowCascade"))->trigger();
        for (QMdiSubWindow *sub : VX_main->mdiArea()->subWindowList())
            QVERIFY2(area.contains(sub->geometry()), qPrintable(sub->windowTitle() + QLatin1Char(' ') + describe(sub->geometry())
                                                                  + QStringLiteral(" in ") + describe(area)));
    }

    // A register placed by hand in the file opens there; moved by the user and left open at
    // "Выход", it opens where it was moved, and so again after the next exit. Left
    // maximised, or minimised by "Закрыть все", it opens so again and comes back to where
    // it was moved.
    void movedRegisterComesBackThroughExit_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("atExit");
        QTest::newRow("Клубные карточки") << "CardsShow" << "CARDS" << "f_Cards" << "wsNormal";
        QTest::newRow("Реестр персонала") << "PersonalShow" << "PERSON" << "f_Personal" << "wsNormal";
        QTest::newRow("Операционный день") << "OperDayShow" << "OPER_DAY" << "OperDay" << "wsNormal";
        QTest::newRow("Реестр персонала maximised") << "PersonalShow" << "PERSON" << "f_Personal" << "wsMaximized";
        QTest::newRow("Клубные карточки, Закрыть все") << "CardsShow" << "CARDS" << "f_Cards" << "wsMinimized";
    }
    void movedRegisterComesBackThroughExit()
    {
        QFETCH(QString, action);
        QFETCH(QString, section);
        QFETCH(QString, form);
        QFETCH(QString, atExit);
        const QRect byHand(30, 40, 700, 400);
        const QRect moved = byHand.translated(100, 100);
        writeLayouts([&](IniFile &ini) {
            ini.setIntValue(section, form + QStringLiteral("_Left"), byHand.x());
            ini.setIntValue(section, form + QStringLiteral("_Top"), byHand.y());
            ini.setIntValue(section, form + QStringLiteral("_Width"), byHand.width());
            ini.setIntValue(section, form + QStringLiteral("_Height"), byHand.height());
            ini.setValue(section, form + QStringLiteral("_WindowState"), QStringLiteral("wsNormal"));
        });
        auto stored = [&] {
            IniFile ini;
            ini.load(layoutsFile());
            return QRect(ini.intValue(section, form + QStringLiteral("_Left"), -1),
                         ini.intValue(section, form + QStringLiteral("_Top"), -1),
                         ini.intValue(section, form + QStringLiteral("_Width"), -1),
                         ini.intValue(section, form + QStringLiteral("_Height"), -1));
        };
        auto storedState = [&] {
            IniFile ini;
            ini.load(layoutsFile());
            return ini.value(section, form + QStringLiteral("_WindowState"));
        };
        const QMap<QString, Qt::WindowState> states = {{QStringLiteral("wsNormal"), Qt::WindowNoState},
                                                       {QStringLiteral("wsMaximized"), Qt::WindowMaximized},
                                                       {QStringLiteral("wsMinimized"), Qt::WindowMinimized}};

        startProgram(QStringLiteral("cashier"));
        if (QTest::currentTestFailed())
            return;
        QMdiSubWindow *sub = openChild(action);
        QVERIFY(sub);
        QCOMPARE(sub->widget()->objectName(), form);
        QCOMPARE(sub->geometry(), byHand);
        sub->move(sub->pos() + QPoint(100, 100));
        QCOMPARE(sub->geometry(), moved);
        if (atExit == QLatin1String("wsMaximized"))
            sub->showMaximized();
        else if (atExit == QLatin1String("wsMinimized"))
            VX_main->action(QStringLiteral("WindowMinimizeAll"))->trigger();
        exitProgram();
        QCOMPARE(describe(stored()), describe(moved));
        QCOMPARE(storedState(), atExit);

        for (int run = 2; run <= 3; ++run) {
            startProgram(QStringLiteral("cashier"));
            if (QTest::currentTestFailed())
                return;
            sub = openChild(action);
            QVERIFY(sub);
            if (run == 2) {
                QCOMPARE(sub->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), states.value(atExit));
                sub->showNormal();
            }
            QCOMPARE(describe(sub->geometry()), describe(moved));
            exitProgram();
            QCOMPARE(describe(stored()), describe(moved));
            QCOMPARE(storedState(), QStringLiteral("wsNormal"));
        }
    }

    // A server that stops answering new attachments, or that lets the connection's probe in
    // and then holds its attachment: a client search then cannot open its connection. The
    // register says so once the connection's time limit is out, and so again for the next
    // search. (The program's end while a search's connection is opening: tst_exit.)
    void searchThatCannotConnect_data()
    {
        QTest::addColumn<int>("passing");
        QTest::newRow("every attachment held") << 0;
        QTest::newRow("the probe let in, the attachment held") << 1;
    }
    void searchThatCannotConnect()
    {
        QFETCH(int, passing);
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

        QString problem = QStringLiteral("сервер не ответил за %1 с").arg(TimeLimitS);
        if (passing == 0) {
            proxy.hold();
            problem = FbConnect::probe(viaProxy.hostName, viaProxy.port, viaProxy.database, viaProxy.user,
                                       viaProxy.password, {}, TimeLimitS);
            QVERIFY(!problem.isEmpty());
        }
        proxy.hold(passing);
        const QString expected = QStringLiteral("Нет подключения к базе данных: ") + problem;
        MessageRecorder messages;
        for (const char *text : {"12345", "1234"}) {
            const qsizetype before = messages.texts().size();
            fio->setText(QString::fromLatin1(text));
            QTRY_VERIFY_WITH_TIMEOUT(messages.texts().size() > before, TimeLimitS * 5000);
            QCOMPARE(messages.texts().mid(before), QStringList{expected});
            QVERIFY(!DM_Qel->ZQ_Clients->isReading());
        }
        QVERIFY(DM->DB_connect(direct));
    }

private:
    // The program's time limit for a server that does not answer, in seconds.
    static constexpr int TimeLimitS = 4;
};

ORLENTA_TEST_MAIN(TestProgramEnd)
#include "tst_programend.moc"
