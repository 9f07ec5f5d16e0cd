// The program as assembled: the main window with the openers, hooks and start-up modules
// that main() sets, on the demo hall the run command makes. Each demo user signs in and
// triggers every visible menu and tool-bar action in turn, twice; each window opens (a
// window of its own or a child window, with the hall's rows where it lists any), closes
// through its frame and opens again, and nothing is left behind. The windows kept for the
// run still serve the others afterwards: the cash desk's client choice and a card read.
// The tests of each area call stand-in hooks; this one covers the wiring between the areas.
#include "Application.h"
#include "ClippedTexts.h"
#include "ConnectionSettings.h"
#include "Data_Kassa.h"
#include "Data_Stat.h"
#include "Data_Stol.h"
#include "DataModule.h"
#include "DemoFolder.h"
#include "ClientChoice.h"
#include "F_FormFilter.h"
#include "F_Login.h"
#include "F_StolCard.h"
#include "F_StolHistory.h"
#include "F_VX_main.h"
#include "FormStorage.h"
#include "IniFile.h"
#include "MessageRecorder.h"
#include "ModalSteps.h"
#include "Pty.h"
#include "ReaderSettingsStore.h"
#include "Sql.h"
#include "StartupModules.h"
#include "WallTime.h"
#include "u_Clients.h"
#include "u_ClientsEdit.h"
#include "u_DM_Qel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#ifndef ORLENTA_CREATE_DEMO
#error "ORLENTA_CREATE_DEMO must name scripts/create-demo.sh"
#endif

namespace {
// Actions that open no window of their own.
const QStringList Toggles = {"NavPanelShow", "ToolBarShow"};
const QStringList WindowArrangement = {"WindowArrange", "WindowCascade", "WindowTileHorizontal", "WindowTileVertical",
                                       "WindowClose", "WindowMinimizeAll"};

// The window that may list nothing on the demo hall: the present day's analysis shows
// statistics that are counted only when the day closes.
const QStringList MayListNothing = {"CurDayAnalize"};

// Windows that open on a period which need not hold the demo's rows: the period analysis
// opens on the present day (no statistics before its close); the table history on the
// calendar date from the day's begin, which before that hour lies after the present
// operating day. The walk moves their begin back a day.
const QStringList OpenOnPeriod = {"PeriodAnalize", "StolHistShow"};

// How long a window may take to show its first rows (lists are read in chunks).
constexpr int RowsWaitMs = 15000;

QList<QWidget *> visibleWindows()
{
    QList<QWidget *> list;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != VX_main && !(w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip))
            list << w;
    return list;
}

QList<QMdiSubWindow *> visibleChildWindows()
{
    QList<QMdiSubWindow *> list;
    for (QMdiSubWindow *sub : VX_main->mdiArea()->subWindowList())
        if (sub->isVisible())
            list << sub;
    return list;
}

// Widgets shown straight on the main window, outside its own parts: a window opened as a
// bare child would be one of them.
QList<QWidget *> bareChildren()
{
    QList<QWidget *> list;
    const QObjectList children = VX_main->children();
    for (QObject *o : children) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isWindow() && w->isVisible())
            list << w;
    }
    return list;
}

// -1: the window lists nothing; else the most rows any of its visible lists shows.
int listedRows(QWidget *window)
{
    int rows = -1;
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (!view->isVisibleTo(window) || !view->model() || view->model()->columnCount() == 0)
            continue;
        rows = qMax(rows, view->model()->rowCount());
    }
    return rows;
}

QString describe(QWidget *w)
{
    if (!w)
        return QStringLiteral("nothing");
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

// The menus' actions in their order, submenus included, then the tool bar's others.
QList<QAction *> visibleActions(TVX_main &main)
{
    QList<QAction *> list;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->menu())
                walk(a->menu());
            else if (!list.contains(a))
                list << a;
        }
    };
    for (QAction *top : main.menuBar()->actions())
        if (top->isVisible() && top->menu())
            walk(top->menu());
    if (main.toolBar()->isVisible())
        for (QAction *a : main.toolBar()->actions())
            if (a->isVisible() && !a->isSeparator() && !list.contains(a))
                list << a;
    return list;
}

// Menus (and submenus) on screen that hold no visible item.
QStringList emptyMenus(TVX_main &main)
{
    QStringList empty;
    std::function<void(QMenu *)> check = [&](QMenu *menu) {
        bool any = false;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            any = true;
            if (a->menu())
                check(a->menu());
        }
        if (!any)
            empty << menu->title();
    };
    for (QAction *top : main.menuBar()->actions())
        if (top->isVisible() && top->menu())
            check(top->menu());
    return empty;
}
} // namespace

class TestWalk : public QObject
{
    Q_OBJECT
public slots:
    // Stands for the desktop's viewer of the help page.
    void openHelp(const QUrl &url) { helpOpened << url; }

private slots:
    void initTestCase()
    {
        QVERIFY2(demo.error().isEmpty(), qPrintable(demo.error()));
        QCOMPARE(demo.passwords.keys(), (QStringList{"admin", "cashier", "pitboss"}));
        // The program's folder: its settings and the windows' layouts.
        QDir::setCurrent(demo.path());
        FormStorage::directoryOverride = demo.path();
        // The card reader on a pseudo-terminal: the port opens as on a workstation with a reader.
        QVERIFY(reader.isValid());
        ReaderConfig port;
        port.deviceName = reader.slavePath();
        IniFile layouts;
        port.save(layouts);
        QVERIFY(layouts.save(demo.filePath(QStringLiteral("Tavrel.ini"))));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openHelp");
        settings = demo.connection();
        QVERIFY2(demo.error().isEmpty(), qPrintable(demo.error()));
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        tearDownProgram();
        DemoFolder::releaseProgram();
    }

    void init()
    {
        tearDownProgram(); // what a failed walk left
        // Any warning fails the walk, but the offscreen platform's notes on what it cannot do.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support )")));
    }

    // The window system shows each window's own title ("Вход в систему", "Orlenta -
    // [Реестр клиентов]"): the program gives Qt no display name, which Qt would add to
    // every title. Without one, Qt's display name follows the application's name.
    void titlesAreTheWindowsOwn()
    {
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        const QString shown = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(name);
        QCOMPARE(shown, QStringLiteral("probe"));
    }

    void everyActionOpensAndClosesItsWindow_data()
    {
        QTest::addColumn<QString>("login");
        QTest::newRow("admin") << "admin";
        QTest::newRow("cashier") << "cashier";
        QTest::newRow("pitboss") << "pitboss";
    }
    void everyActionOpensAndClosesItsWindow()
    {
        QFETCH(QString, login);
        MessageRecorder messages;
        messages.answer = false; // nothing of the demo is changed on the way
        startProgram(login);
        QVERIFY(VX_main && VX_main->loginDone());
        QCOMPARE(messages.blockingTexts(), QStringList());
        QCOMPARE(emptyMenus(*VX_main), QStringList());

        const QList<QAction *> actions = visibleActions(*VX_main);
        QVERIFY(!actions.isEmpty());
        QStringList walked;
        for (QAction *a : actions) {
            if (a->objectName() == QLatin1String("FileExit"))
                continue;
            walked << a->objectName();
            messages.clear();
            if (Toggles.contains(a->objectName()))
                toggleTwice(a);
            else if (WindowArrangement.contains(a->objectName()))
                arrangeWindows(a);
            else if (a->objectName() == QLatin1String("act_Help"))
                openHelpPage(a);
            else
                for (int opening = 1; opening <= 2 && !QTest::currentTestFailed(); ++opening)
                    openAndClose(a, opening);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(messages.blockingTexts().isEmpty(),
                     qPrintable(a->text() + QStringLiteral(": ") + messages.blockingTexts().join(QLatin1String(" | "))));
        }
        qInfo().noquote() << login << "walked" << walked.join(QLatin1String(", "));

        // The client register, opened and closed above, still serves the other windows.
        if (walked.contains(QStringLiteral("KassaShow")))
            clientChoiceFromTheCashDesk();
        if (QTest::currentTestFailed())
            return;
        cardReadShowsTheClient();
        if (QTest::currentTestFailed())
            return;

        // "Выход" closes the main window, with the floor and the rosters.
        QAction *exit = VX_main->action(QStringLiteral("FileExit"));
        QVERIFY(actions.contains(exit));
        exit->trigger();
        QTRY_VERIFY(!VX_main->isVisible());
        QCOMPARE(visibleWindows(), QList<QWidget *>());
        tearDownProgram();
    }

private:
    // main()'s start-up after the splash: the main window and its openers, the connection,
    // the long-lived modules, then the main window shown, which runs the login.
    void startProgram(const QString &login)
    {
        StartupModules modules;
        modules.createMainWindow();
        if (!DM) {
            DM = new TDM;
            Login = new TLogin;
            QVERIFY(DM->DB_connect(settings));
            DM->Init();
        }
        modules.createLongLived();
        const QString password = demo.passwords.value(login);
        VX_main->runLoginDialog = [login, password](TLogin &dialog) {
            dialog.setTyped(login, password);
            return true;
        };
        QVERIFY(modules.showMainWindow());
        QVERIFY(QTest::qWaitForWindowExposed(VX_main));
        QTRY_VERIFY(VX_main->loginDone() || VX_main->programEnded());
    }

    // What main() leaves to the end of the program: the main window with the windows it
    // holds, then the modules; the next user starts as a new program would.
    static void tearDownProgram()
    {
        delete VX_main;
        delete DM_Stat;
        DM_Stat = nullptr;
        delete DM_Kassa;
        delete DM_Stol;
        delete DM_Qel;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Triggers the action; a modal window is looked at and closed from a timer, any other
    // window after the action returns. Exactly one window opens, shows the hall's rows
    // when it lists any, and closes through its frame without leaving a window behind.
    void openAndClose(QAction *a, int opening)
    {
        const QString name = a->text() + QStringLiteral(" (%1)").arg(opening);
        const QList<QWidget *> windowsBefore = visibleWindows();
        const QList<QMdiSubWindow *> childrenBefore = visibleChildWindows();
        const QList<QWidget *> bareBefore = bareChildren();
        QCOMPARE(childrenBefore, QList<QMdiSubWindow *>());

        QPointer<QWidget> modal;
        QString modalTitle;
        QStringList clipped;
        int modalRows = -2;
        QElapsedTimer modalSince;
        QTimer closer;
        closer.setInterval(50);
        connect(&closer, &QTimer::timeout, this, [&] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || (modal && modal != w))
                return;
            if (!modal) {
                modal = w;
                modalTitle = describe(w);
                modalSince.start();
            }
            modalRows = listedRows(w);
            if (modalRows == 0 && !MayListNothing.contains(a->objectName()) && modalSince.elapsed() < RowsWaitMs)
                return; // its rows are still being read
            if (w == StolCard && opening == 2)
                pickTableWithoutOpenings(StolCard->DBEdit1());
            clipped = clippedTexts(w);
            closer.stop();
            w->close();
        });
        closer.start();
        a->trigger();
        closer.stop();

        if (modal || modalRows != -2) {
            QVERIFY2(modalRows != 0 || MayListNothing.contains(a->objectName()), qPrintable(name + QStringLiteral(": no rows in ") + modalTitle));
            QVERIFY2(!modal || !modal->isVisible(), qPrintable(name + QStringLiteral(": still open ") + modalTitle));
        } else {
            QList<QWidget *> opened;
            for (QWidget *w : visibleWindows())
                if (!windowsBefore.contains(w))
                    opened << w;
            for (QMdiSubWindow *sub : visibleChildWindows())
                opened << sub;
            QList<QWidget *> bare;
            for (QWidget *w : bareChildren())
                if (!bareBefore.contains(w))
                    bare << w;
            QVERIFY2(bare.isEmpty(), qPrintable(name + QStringLiteral(": shown as a bare child: ") + describe(bare.value(0))));
            QVERIFY2(opened.size() == 1, qPrintable(name + QStringLiteral(": %1 windows opened").arg(opened.size())));
            QWidget *window = opened.first();
            if (auto *sub = qobject_cast<QMdiSubWindow *>(window))
                window = sub->widget();
            QVERIFY2(window, qPrintable(name + QStringLiteral(": an empty child window")));
            if (OpenOnPeriod.contains(a->objectName()))
                showDayBefore(window);
            if (!MayListNothing.contains(a->objectName()))
                QTRY_VERIFY2_WITH_TIMEOUT(listedRows(window) != 0, qPrintable(name + QStringLiteral(": no rows in ") + describe(window)),
                                      RowsWaitMs);
            // The second time the table windows go to a table without openings.
            if (window == StolHistory && opening == 2)
                pickTableWithoutOpenings(StolHistory->DBEdit1());
            clipped = clippedTexts(window);
            opened.first()->close(); // a child window closes with its frame
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(name + QStringLiteral(": cut texts ") + clipped.join(QLatin1String(", "))));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QList<QWidget *> left;
        for (QWidget *w : visibleWindows())
            if (!windowsBefore.contains(w))
                left << w;
        for (QMdiSubWindow *sub : visibleChildWindows())
            left << sub;
        QVERIFY2(left.isEmpty(), qPrintable(name + QStringLiteral(": left behind ") + describe(left.value(0))));
    }

    // Chooses, through the window's table list under its table box, a table that never
    // opened: the window's grids of openings, games and bets go empty.
    void pickTableWithoutOpenings(QLineEdit *tableBox)
    {
        const QString table = Sql::scalar(DM->ZConnection,
                                          QStringLiteral("select first 1 STOLNAME from Stoly s where s.ISACTIVE = 1 and not "
                                                         "exists (select 1 from StolHist h where h.STOLCODE = s.STOLCODE) "
                                                         "order by STOLNAME"))
                                  .toString()
                                  .trimmed();
        QVERIFY2(!table.isEmpty(), "the demo hall has a table that never opened");
        QVERIFY(tableBox);
        QTest::mouseDClick(tableBox, Qt::LeftButton);
        QVERIFY(FormFilter && FormFilter->isVisible());
        auto *list = FormFilter->findChild<QTableView *>(QStringLiteral("DBGrid1"));
        QVERIFY(list && list->model());
        int row = -1;
        for (int r = 0; r < list->model()->rowCount() && row < 0; ++r)
            if (list->model()->index(r, 0).data().toString().trimmed() == table)
                row = r;
        QVERIFY2(row >= 0, qPrintable(table));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        QTRY_VERIFY(!FormFilter->isVisible());
        QCOMPARE(tableBox->text().trimmed(), table);
    }

    // Касса → Продать фишки → "…": the client register shows as the picker with its
    // confirm panel; Enter takes the chosen client into the dialog.
    void clientChoiceFromTheCashDesk()
    {
        const ClientChoiceSeen seen = chooseClientAtTheCashDesk();
        QVERIFY2(seen.panel && seen.confirmDefault, "the picker without its confirm panel");
        QVERIFY(!seen.chosen.isEmpty());
        QCOMPARE(seen.taken, seen.chosen);
        QVERIFY(!f_Clients->isVisible());
    }

    // A club card of a client read on the pseudo-terminal opens the client monitor.
    void cardReadShowsTheClient()
    {
        const QVariantMap card =
            Sql::rows(DM->ZConnection, QStringLiteral("select first 1 CARDNAME, CLIENTCODE from Cards where ISACTIVE = 1 "
                                                      "and STATECODE = 1 and CLIENTCODE > 0 order by CARDCODE"))
                .value(0);
        QVERIFY(!card.isEmpty());
        QVariant shown;
        QString title;
        when([] { return f_ClientsEdit && modalIs(f_ClientsEdit); }, [&] {
            shown = DM_Qel->currentClientCode();
            title = f_ClientsEdit->windowTitle();
            f_ClientsEdit->reject();
        });
        QVERIFY(reader.send("?" + card.value(QStringLiteral("CARDNAME")).toString().trimmed().toLatin1() + "\r"));
        QTRY_VERIFY(shown.isValid());
        QCOMPARE(shown.toInt(), card.value(QStringLiteral("CLIENTCODE")).toInt());
        QCOMPARE(title, QStringLiteral("Монитор клиента"));
    }

    // Moves the period's begin back a day (see OpenOnPeriod).
    static void showDayBefore(QWidget *analysis)
    {
        auto *begin = analysis->findChild<QDateTimeEdit *>(QStringLiteral("DateTimePicker1"));
        QVERIFY(begin && begin->isEnabled());
        begin->setDateTime(begin->dateTime().addDays(-1));
    }

    void toggleTwice(QAction *a)
    {
        const bool checked = a->isChecked();
        a->trigger();
        QCOMPARE(a->isChecked(), !checked);
        a->trigger();
        QCOMPARE(a->isChecked(), checked);
        QCOMPARE(visibleWindows(), QList<QWidget *>());
    }

    // The window items only arrange child windows; with none on screen none appears.
    void arrangeWindows(QAction *a)
    {
        a->trigger();
        QCoreApplication::processEvents();
        QVERIFY2(visibleChildWindows().isEmpty(), qPrintable(a->text() + QStringLiteral(": shows a closed window")));
        QCOMPARE(visibleWindows(), QList<QWidget *>());
    }

    void openHelpPage(QAction *a)
    {
        helpOpened.clear();
        a->trigger();
        QCOMPARE(helpOpened, QList<QUrl>{QUrl::fromLocalFile(TVX_main::helpFilePath())});
        QCOMPARE(visibleWindows(), QList<QWidget *>());
    }

    DemoFolder demo{QStringLiteral(ORLENTA_CREATE_DEMO), QStringLiteral(ORLENTA_ADMIN_COMMAND)};
    ConnectionSettings settings;
    Pty reader;
    QList<QUrl> helpOpened;
};

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    OrlentaApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // "Выход" closes the last window between two users; the test goes on.
    app.setQuitOnLastWindowClosed(false);
    OrlentaApplication::installQtTranslation();
    TestWalk tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_walk.moc"
