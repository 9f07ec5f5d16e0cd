// The main window: the login and its audit rows, the navigation by rights, the menus and
// the tool bar, the common opener, the status bar and the operating-day timers.
#include "Application.h"
#include "ClippedTexts.h"
#include "ConnectionSettings.h"
#include "DataModule.h"
#include "F_Login.h"
#include "F_VX_main.h"
#include "MessageBoxes.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_GlobalConstant.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QFileIconProvider>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// Runs the main window against one test database that holds four users with different rights. Each
// test starts from the same state: `init` resets the session, fixes the server clock and empties
// the day and log tables, and `cleanup` drops the message recorder and every opener hook. The
// tests replace `runLoginDialog` and the `openers()` hooks to stand in for the login dialog and
// the windows the actions would open.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // The login dialog the main window signs in through.
    void cleanupTestCase() { delete Login; }

    // `Login` is built only after the data module is connected, and the user rows are added before
    // any test signs in.
    void initTestCase()
    {
        // Nothing below can work without the database, so a failure stops here with the database's
        // own error text.
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        Login = new TLogin;
        QVERIFY(workDir.isValid());
        // Every later `TVX_main` reads and writes its tool bar file in this temporary folder, and
        // `init` removes the file again, so each test starts from the default tool bar.
        QDir::setCurrent(workDir.path()); // "Toolbar.ini" lives in the current folder
        // User code 1 has the widest set of rights and is the login most tests use;
        // `navigationByRights` expects thirteen navigation buttons for it.
        db.addUser(1, QStringLiteral("demo"), QStringLiteral("demo1"), 1,
                   {"VX_Start:S", "VX_Stol:SU", "VX_StolAuto:I", "VX_PersTab:S", "VX_Person:S", "VX_Client:S",
                    "VX_Card:S", "VX_Kassa:S", "VX_Stat:S", "VX_Params:SU"});
        // The cashier's three rights leave three navigation buttons: clients, cash desk and
        // operating day.
        db.addUser(2, QStringLiteral("cashier"), QStringLiteral("pw2"), 2, {"VX_Start:S", "VX_Kassa:S", "VX_Client:S"});
        // This user has only the start right and one more, which leaves the hall button alone.
        db.addUser(3, QStringLiteral("floor"), QStringLiteral("pw3"), 3, {"VX_Start:S", "VX_Stol:S"});
        // This user lacks `VX_Start`, so the login is refused with the no-rights message, and the
        // attempt is logged under its login name.
        db.addUser(4, QStringLiteral("nostart"), QStringLiteral("pw4"), 4, {"VX_Stol:SU"});
    }

    // Runs before every test so that no day, log row or session from an earlier test shows
    // through.
    void init()
    {
        messages = std::make_unique<MessageRecorder>();
        Session::current() = Session();
        Session::current().userCode = 0;
        // Noon on 10.03.2026 falls inside the day from 10.03 08:00 to 11.03 08:00 that most tests
        // open with `openDay`.
        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 12, 0));
        clearTables(DM->ZConnection, {"CurDay", "OperDay", "Logs"});
        // Without this refresh the cached current-day query would still hold the day of the
        // previous test, even though its row is deleted.
        DM->ZQ_CurDay->refresh();
        // Removing the file brings back the default tool bar (HallShow, StolTimeShow,
        // StolCardShow) for the next window.
        QFile::remove(QDir::current().filePath(QStringLiteral("Toolbar.ini")));
    }

    void cleanup()
    {
        // A new recorder is made in `init`, so each test sees only its own messages.
        messages.reset();
        // The hooks capture locals of the finished test by reference, so they must go before
        // another test could call them.
        openers() = {};
    }

    // Each row gives the dialog's answer, the typed login and password, and whether an open day
    // beginning in the future exists. It then gives the expected sign-in result, the blocking
    // messages and the audit rows, each audit row written as login|operation.
    void loginOutcomes_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("futureDay");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("audit"); // login|operation
        // A cancelled dialog shows nothing and writes no audit row, yet still ends the program.
        QTest::newRow("cancelled") << false << "demo" << "demo1" << false << false << QStringList() << QStringList();
        // An unknown login and a wrong password get the same message, and their audit row has an
        // empty login.
        QTest::newRow("unknown user") << true << "ghost" << "x" << false << false
                                      << QStringList{"Пользователь не опознан системой"}
                                      << QStringList{"|Попытка входа"};
        QTest::newRow("wrong password") << true << "demo" << "demo2" << false << false
                                        << QStringList{"Пользователь не опознан системой"}
                                        << QStringList{"|Попытка входа"};
        QTest::newRow("no start right") << true << "nostart" << "pw4" << false << false
                                        << QStringList{"Вы не имеете прав на вход в систему..."}
                                        << QStringList{"nostart|Попытка входа"};
        // The extra open day begins at 11.03 08:00, after the server's 10.03 12:00. The login is
        // logged first, the day error second, and the sign-in fails.
        QTest::newRow("day begins later") << true << "demo" << "demo1" << true << false
                                          << QStringList{"Ошибка операционного дня. Запуск системы невозможен!"}
                                          << QStringList{"demo|Вход", "demo|Ошибка операционного дня"};
        QTest::newRow("signed in") << true << "demo" << "demo1" << false << true << QStringList()
                                   << QStringList{"demo|Вход"};
    }
    void loginOutcomes()
    {
        QFETCH(bool, confirmed);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, futureDay);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, audit);
        openDay(at(2026, 3, 10, 8, 0), at(2026, 3, 11, 8, 0));
        if (futureDay)
            Sql::exec(DM->ZConnection, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)"),
                      {{QStringLiteral("B"), at(2026, 3, 11, 8, 0)}, {QStringLiteral("E"), at(2026, 3, 12, 8, 0)}});
        TVX_main w;
        // Counts dialog runs to prove that `FormShow` asks exactly once, whatever the outcome.
        int dialogRuns = 0;
        w.runLoginDialog = [&](TLogin &dialog) {
            ++dialogRuns;
            dialog.setTyped(login, password);
            return confirmed;
        };
        QCOMPARE(w.FormShow(), signedIn);
        QCOMPARE(dialogRuns, 1);
        QCOMPARE(w.loginDone(), signedIn);
        // Every failed or cancelled login ends the program, so `programEnded` is always the
        // opposite of `signedIn`.
        QCOMPARE(w.programEnded(), !signedIn);
        // `this->` is needed because the fetched local `messages` hides the recorder member of the
        // same name.
        QCOMPARE(this->messages->blockingTexts(), messages);
        QStringList logged;
        for (const QVariantMap &r : Sql::rows(DM->ZConnection,
                                              QStringLiteral("select LOGIN, OPERNAME, SUBSYSTEM from Logs order by LOGDATE")))
            logged << r.value(QStringLiteral("LOGIN")).toString() + QLatin1Char('|') + r.value(QStringLiteral("OPERNAME")).toString();
        logged.sort(); // rows written within one clock tick have no order
        // Sorted the same way as the logged rows, so only the contents are compared.
        audit.sort();
        QCOMPARE(logged, audit);
        // After a successful sign-in the session and the user panel carry the demo user, code 1.
        // The day panel shows the begin date of the day opened above.
        if (signedIn) {
            QCOMPARE(Session::current().login, QStringLiteral("demo"));
            QCOMPARE(Session::current().userCode, 1);
            QCOMPARE(w.panelText(TVX_main::PanelUser), QStringLiteral("demo"));
            QCOMPARE(w.panelText(TVX_main::PanelDay), QStringLiteral("Операционный день: 10.03.2026"));
        }
    }

    // No day is opened here, and `init` emptied CurDay, so the login itself succeeds but warns
    // once. The day panel reads closed, and no shift change is started without a day.
    void loginWithoutCurrentDay()
    {
        TVX_main w;
        int shifts = 0;
        openers().changeSmena = [&](const QDateTime &, bool) { ++shifts; };
        w.runLoginDialog = [](TLogin &d) { d.setTyped(QStringLiteral("demo"), QStringLiteral("demo1")); return true; };
        QVERIFY(w.FormShow());
        QCOMPARE(messages->blockingTexts(), QStringList{"Не установлен текущий операционный день!"});
        QCOMPARE(w.panelText(TVX_main::PanelDay), QStringLiteral("День закрыт!"));
        QCOMPARE(shifts, 0);
    }

    // The lists are in the order of `navigationButtons()`, since the test compares them as ordered
    // lists.
    void navigationByRights_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("all rights") << "demo" << "demo1"
                                    << QStringList{"StolCardShow", "HallShow",     "StolHistShow", "StolTimeShow",
                                                   "PersTabShow",  "PersSmenShow", "PersonalShow", "ClientsShow",
                                                   "CardsShow",    "KassaShow",    "OperDayShow",  "CurDayAnalize",
                                                   "PeriodAnalize"};
        QTest::newRow("cashier") << "cashier" << "pw2" << QStringList{"ClientsShow", "KassaShow", "OperDayShow"};
        QTest::newRow("floor viewer") << "floor" << "pw3" << QStringList{"HallShow"};
    }
    // Only buttons that are not hidden count, each one named by its default action's object name.
    void navigationByRights()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QStringList, visible);
        openDay(at(2026, 3, 10, 8, 0), at(2026, 3, 11, 8, 0));
        TVX_main w;
        w.runLoginDialog = [&](TLogin &d) { d.setTyped(login, password); return true; };
        QVERIFY(w.FormShow());
        QStringList seen;
        for (QToolButton *b : w.navigationButtons())
            if (!b->isHidden())
                seen << b->defaultAction()->objectName();
        QCOMPARE(seen, visible);
        // The menus hold the same actions, so they follow too.
        QCOMPARE(w.action(QStringLiteral("RefShow"))->isVisible(), login == QLatin1String("demo"));
        QCOMPARE(w.action(QStringLiteral("DayAnalize"))->isVisible(), login != QLatin1String("floor"));
    }

    // The login is started by showing the window, so `QTRY_VERIFY` waits for it to finish.
    // Minimising, restoring, hiding and showing again bring more show events, and none of them may
    // start the dialog a second time.
    void loginRunsOnceWhenShown()
    {
        openDay(at(2026, 3, 10, 8, 0), at(2026, 3, 11, 8, 0));
        TVX_main w;
        int runs = 0;
        w.runLoginDialog = [&](TLogin &d) {
            ++runs;
            d.setTyped(QStringLiteral("demo"), QStringLiteral("demo1"));
            return true;
        };
        w.show();
        QTRY_VERIFY(w.loginDone());
        w.showMinimized();
        QCoreApplication::processEvents();
        w.showNormal();
        QCoreApplication::processEvents();
        w.hide();
        w.show();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    // Checks the layout without any login: ten menus, five navigation headers with the first one
    // open, the cash menu's items, the report items hidden and the default tool bar.
    void menusNavigationAndToolBar()
    {
        TVX_main w;
        QStringList menus;
        for (QAction *a : w.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{"Файл", "Вид", "Клиенты", "Персонал", "Столы", "Касса", "Статистика", "Сервис",
                                     "Окно", "Справка"}));
        QStringList headers;
        for (int i = 0; i < w.navigationBar()->count(); ++i)
            headers << w.navigationBar()->itemText(i);
        QCOMPARE(headers, (QStringList{"Столы", "Персонал", "Клиенты", "Касса", "Статистика"}));
        QCOMPARE(w.navigationBar()->currentIndex(), 0);
        QStringList kassa;
        // Index 5 is the sixth menu title in the list just compared, the cash desk menu.
        QMenu *kassaMenu = w.menuBar()->actions().at(5)->menu();
        for (QAction *a : kassaMenu->actions())
            kassa << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(kassa, (QStringList{"Мониторинг кассы", "Операционный день", "Анализ дня", "-", "Отчеты за день",
                                     "Отчеты за период"}));
        // Before a login no report item may be visible; the failure message names the first one
        // that is.
        for (QAction *a : w.reportActions())
            QVERIFY2(!a->isVisible(), qPrintable(a->objectName()));
        // These three names are the default, because `init` removed any saved tool bar file.
        QCOMPARE(w.toolBarActionNames(), (QStringList{"HallShow", "StolTimeShow", "StolCardShow"}));
        // The window actions work only while child windows exist.
        QVERIFY(!w.action(QStringLiteral("WindowCascade"))->isEnabled());
    }

    // A menu, a submenu, the tool bar or a navigation header whose items are all hidden is
    // hidden too, and shown again when another login makes an item visible.
    void emptyGroupsHidden()
    {
        // One window signs in twice, first as the cashier and then as demo, to prove that groups
        // hidden by the first login come back with the second.
        openDay(at(2026, 3, 10, 8, 0), at(2026, 3, 11, 8, 0));
        TVX_main w;
        const auto signInAs = [&w](const QString &login, const QString &password) {
            w.runLoginDialog = [login, password](TLogin &d) {
                d.setTyped(login, password);
                return true;
            };
            QVERIFY(w.FormShow());
        };
        // Counts only menu titles whose menu-bar action is visible.
        const auto shownMenus = [&w] {
            QStringList titles;
            for (QAction *a : w.menuBar()->actions())
                if (a->isVisible())
                    titles << a->text();
            return titles;
        };
        // Reads every header still in the navigation bar; a header with no visible button is
        // expected to be gone from the bar, not just hidden.
        const auto shownHeaders = [&w] {
            QStringList headers;
            for (int i = 0; i < w.navigationBar()->count(); ++i)
                headers << w.navigationBar()->itemText(i);
            return headers;
        };
        QMenu *kassa = w.menuBar()->actions().at(5)->menu();
        // Lists only the visible submenu entries of the cash desk menu.
        const auto shownSubmenus = [kassa] {
            QStringList titles;
            for (QAction *a : kassa->actions())
                if (a->menu() && a->isVisible())
                    titles << a->text();
            return titles;
        };
        signInAs(QStringLiteral("cashier"), QStringLiteral("pw2"));
        // For the cashier, the staff, tables, statistics and service menus have no visible item
        // and are hidden.
        QCOMPARE(shownMenus(), (QStringList{"Файл", "Вид", "Клиенты", "Касса", "Окно", "Справка"}));
        QCOMPARE(shownSubmenus(), QStringList());
        // None of the three default tool bar actions is visible for the cashier, so the whole bar
        // is hidden.
        QVERIFY(w.toolBar()->isHidden());
        // Only the headers with a visible button stay, so the cashier's bar has two items.
        QCOMPARE(shownHeaders(), (QStringList{"Клиенты", "Касса"}));
        // The tool bar item stays ticked: the bar comes back with the first item shown.
        QVERIFY(w.action(QStringLiteral("ToolBarShow"))->isChecked());

        // With the cashier's two headers, index 1 is the cash desk. After demo's login all five
        // headers are back, and the cash desk is at index 3, still open.
        w.navigationBar()->setCurrentIndex(1);
        signInAs(QStringLiteral("demo"), QStringLiteral("demo1"));
        QCOMPARE(shownMenus(), (QStringList{"Файл", "Вид", "Клиенты", "Персонал", "Столы", "Касса", "Статистика",
                                           "Сервис", "Окно", "Справка"}));
        QVERIFY(!w.toolBar()->isHidden());
        QCOMPARE(shownHeaders(), (QStringList{"Столы", "Персонал", "Клиенты", "Касса", "Статистика"}));
        QCOMPARE(w.navigationBar()->currentIndex(), 3); // "Касса" stays open
        // A report item made visible brings its submenu back.
        w.reportActions().last()->setVisible(true);
        QCOMPARE(shownSubmenus(), QStringList{"Отчеты за период"});
        // The item still toggles the bar by hand: the first trigger hides it and the second shows
        // it again.
        w.action(QStringLiteral("ToolBarShow"))->trigger();
        QVERIFY(w.toolBar()->isHidden());
        w.action(QStringLiteral("ToolBarShow"))->trigger();
        QVERIFY(!w.toolBar()->isHidden());
    }

    // On a screen 1024 pixels wide the main window fits, each status panel is at least as
    // wide as its text and the last ones stay in view; with room to spare a panel keeps its
    // designed width.
    void statusPanelsFitTheirTexts()
    {
        // `showSignedIn` fixes the window at 1024x768. The texts below are longer than usual
        // values: a late date, the full period phrase and a full clock time.
        openDay(at(2026, 3, 10, 8, 0), at(2026, 3, 11, 8, 0));
        TVX_main w;
        showSignedIn(w);
        w.setPanelText(TVX_main::PanelUser, QStringLiteral("cashier"));
        w.setPanelText(TVX_main::PanelDay, QStringLiteral("Операционный день: 28.12.2026"));
        w.setPanelText(TVX_main::PanelSmena, QStringLiteral("Смена: Дневная"));
        w.setPanelText(TVX_main::PanelPeriod, QStringLiteral(" Период сбора данных по столам - 12 ч 45 мин"));
        w.setPanelText(TVX_main::PanelReader, QStringLiteral("Картридер выкл"));
        w.setPanelText(TVX_main::PanelDate, QStringLiteral("28.12.2026"));
        w.setPanelText(TVX_main::PanelTime, QStringLiteral("23:59:59"));
        // `clippedTexts` of the status bar must come back empty, meaning no panel's text is
        // shortened. `QTRY_COMPARE` gives the layout time to settle.
        QTRY_COMPARE(clippedTexts(w.statusBar()), QStringList());
        QCOMPARE(w.width(), 1024);
        QLabel *time = nullptr;
        for (QLabel *panel : w.statusBar()->findChildren<QLabel *>()) {
            // The check uses `<`, so no label may reach past the status bar's right edge; the time
            // panel is found on the way.
            QVERIFY2(panel->geometry().right() < w.statusBar()->width(), qPrintable(panel->text()));
            if (panel->text() == QLatin1String("23:59:59"))
                time = panel;
        }
        QVERIFY(time && time->isVisible());
        // At 1600 wide there is room to spare, and the user panel is expected to keep a width of
        // at least 120 pixels.
        w.resize(1600, 768);
        QTRY_COMPARE(w.width(), 1600);
        for (QLabel *panel : w.statusBar()->findChildren<QLabel *>())
            if (panel->text() == QLatin1String("cashier"))
                QTRY_VERIFY(panel->width() >= 120);
    }

    // Each typed character of the password shows as "*".
    void passwordShowsStars()
    {
        // The five characters of "demo1" must display as five stars.
        TLogin dialog;
        dialog.setTyped(QStringLiteral("demo"), QStringLiteral("demo1"));
        auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("Pswd"));
        QVERIFY(password);
        QCOMPARE(password->displayText(), QStringLiteral("*****"));
    }

    // Вид → Настройка...: each command shows whole in either list, wherever it is moved.
    void toolBarSetupShowsWholeCommands()
    {
        // `ParamShow` opens the dialog named "ToolbarSetup", which holds exactly two lists.
        TVX_main w;
        w.action(QStringLiteral("ParamShow"))->trigger();
        auto *setup = w.findChild<QDialog *>(QStringLiteral("ToolbarSetup"));
        QVERIFY(setup && setup->isVisible());
        const QList<QListWidget *> lists = setup->findChildren<QListWidget *>();
        QCOMPARE(lists.size(), 2);
        // `widest` is the largest item width in either list. Each list's viewport must be at least
        // that wide, so a command still fits after it is moved to the other list.
        int widest = 0;
        for (const QListWidget *list : lists)
            widest = std::max(widest, list->sizeHintForColumn(0));
        for (const QListWidget *list : lists)
            QTRY_VERIFY2(list->viewport()->width() >= widest,
                         qPrintable(QStringLiteral("%1 < %2").arg(list->viewport()->width()).arg(widest)));
        setup->close();
    }

    // The inner block destroys the first window before the second is built. The order CardsShow,
    // HallShow can then reach the second window only through what the first one stored in the
    // current folder.
    void toolBarCustomisationIsRestored()
    {
        {
            TVX_main w;
            w.applyToolBar({w.action(QStringLiteral("CardsShow")), w.action(QStringLiteral("HallShow"))}, true);
        }
        TVX_main again;
        QCOMPARE(again.toolBarActionNames(), (QStringList{"CardsShow", "HallShow"}));
    }

    // The same dialog is shown twice: first as a non-modal child window, then modally. The modal
    // run must take it out of its sub-window and show it as the active modal widget.
    void anyFormShowMakesChildModal()
    {
        TVX_main w;
        auto *form = new QDialog;
        QAction *hall = w.action(QStringLiteral("HallShow"));
        w.AnyFormShow(form, false, hall, TVX_main::FormStyle::MdiChild);
        // As a child, the form sits in a `QMdiSubWindow` and takes its title from the action's
        // text. A child window also enables the window actions.
        QVERIFY(qobject_cast<QMdiSubWindow *>(form->parentWidget()));
        QCOMPARE(form->windowTitle(), hall->text());
        QVERIFY(w.action(QStringLiteral("WindowCascade"))->isEnabled());

        bool wasChild = true;
        bool wasModal = false;
        // The single shot runs inside the modal event loop of the second call. It records where
        // the form sits at that moment and then accepts it, so the call returns.
        QTimer::singleShot(0, form, [&] {
            wasChild = qobject_cast<QMdiSubWindow *>(form->parentWidget()) != nullptr;
            wasModal = QApplication::activeModalWidget() == form;
            form->accept();
        });
        // A null action here leaves the earlier title in place, as the check on the title below
        // shows.
        w.AnyFormShow(form, true, nullptr, TVX_main::FormStyle::MdiChild);
        QVERIFY(!wasChild);
        QVERIFY(wasModal);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->windowTitle(), hall->text());
        // The sub-window that held the form is gone once the events have run, so the window list
        // empties.
        QTRY_VERIFY(w.mdiArea()->subWindowList().isEmpty());
        // The form was made without a parent and is no longer inside a sub-window, so the test
        // deletes it itself.
        delete form;
    }

    // A child window opens at its size as made, its designed size, not at the strip its
    // layout of grids suggests.
    void childWindowOpensAtItsMadeSize()
    {
        // Two tables in a vertical layout would suggest their own size hint. The form is resized
        // to 600x500, and the sub-window must come out at exactly that size.
        openDay(at(2026, 3, 10, 8, 0), at(2026, 3, 11, 8, 0));
        TVX_main w;
        showSignedIn(w);
        QWidget *form = new QWidget;
        auto *layout = new QVBoxLayout(form);
        layout->addWidget(new QTableView(form));
        layout->addWidget(new QTableView(form));
        form->resize(600, 500);
        w.AnyFormShow(form, false, nullptr, TVX_main::FormStyle::MdiChild);
        auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        QVERIFY(sub && sub->isVisible());
        QCOMPARE(sub->size(), QSize(600, 500));
    }

    // A window of its own opens right of the navigation bar and under the tool bar, as far
    // as the screen's available area allows: one too tall for the room below moves up,
    // one taller than the area is made as tall as the area.
    void anyFormShowPlacement_data()
    {
        // `extraHeight` 0 gives a 200x100 window. The value 40 makes the window 40 pixels taller
        // than the room from the expected top down to the area's bottom, and 2000 makes it taller
        // than the whole area.
        QTest::addColumn<bool>("navVisible");
        QTest::addColumn<int>("extraHeight"); // beyond the room below the tool bar; 0: a small window
        QTest::newRow("right of the navigation bar") << true << 0;
        QTest::newRow("navigation bar hidden") << false << 0;
        QTest::newRow("too tall for the room below") << true << 40;
        QTest::newRow("taller than the screen") << true << 2000;
    }
    // The expected left edge is the window's x plus 4, plus the navigation panel's width and 1
    // when the panel shows. For example, a window at x 100 with a 200-wide panel gives 100 + 4 +
    // 201 = 305.
    void anyFormShowPlacement()
    {
        QFETCH(bool, navVisible);
        QFETCH(int, extraHeight);
        openDay(at(2026, 3, 10, 8, 0), at(2026, 3, 11, 8, 0));
        TVX_main w;
        w.runLoginDialog = [](TLogin &d) { d.setTyped(QStringLiteral("demo"), QStringLiteral("demo1")); return true; };
        QVERIFY(w.FormShow());
        w.setGeometry(100, 60, 1024, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The panel's visibility is switched through its action, and the events are run so its
        // geometry is current before the edges are computed.
        w.action(QStringLiteral("NavPanelShow"))->setChecked(navVisible);
        QCoreApplication::processEvents();
        QCOMPARE(w.navigationPanel()->isVisible(), navVisible);
        const int expectedLeft = w.x() + 4 + (navVisible ? w.navigationPanel()->width() + 1 : 0);
        const int expectedTop = w.y() + 4 + w.toolBar()->geometry().bottom() + 1 + 48;
        const QRect area = w.screen()->availableGeometry();
        QWidget form;
        // For example, with an area bottom of 767, an expected top of 200 and an extra 40, the
        // window is 767 + 1 − 200 + 40 = 608 tall, 40 more than the 568 rows below its top.
        form.resize(200, extraHeight == 0 ? 100 : area.bottom() + 1 - expectedTop + extraHeight);
        w.AnyFormShow(&form, false, nullptr, TVX_main::FormStyle::Normal);
        QVERIFY(form.isVisible());
        QVERIFY(!qobject_cast<QMdiSubWindow *>(form.parentWidget()));
        QCOMPARE(form.x(), expectedLeft);
        // A small window must sit exactly at the computed top and keep its height. A tall one must
        // fit inside the available area with its frame's bottom on the area's bottom, whether it
        // was moved up or shortened.
        if (extraHeight == 0) {
            QCOMPARE(form.y(), expectedTop);
            QCOMPARE(form.height(), 100);
        } else {
            QVERIFY2(area.contains(form.frameGeometry()), qPrintable(QStringLiteral("%1 tall at %2 in %3 from %4")
                                                                         .arg(form.height())
                                                                         .arg(form.y())
                                                                         .arg(area.top())
                                                                         .arg(area.bottom())));
            QCOMPARE(form.frameGeometry().bottom(), area.bottom());
        }
    }

    // The parameter is read as hours:minutes, so "01:30" shows as 1 h 30 min. A value that does
    // not parse shows as one hour.
    void periodPanel_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("panel");
        QTest::newRow("45 minutes") << "00:45" << " Период сбора данных по столам - 0 ч 45 мин";
        QTest::newRow("an hour and a half") << "01:30" << " Период сбора данных по столам - 1 ч 30 мин";
        QTest::newRow("invalid is an hour") << "полчаса" << " Период сбора данных по столам - 1 ч 0 мин";
    }
    // The second timer is stopped, so only this direct `TimerTimer` call ticks. One tick reads the
    // parameter, clears the first-tick flag and writes today's wall date as dd.MM.yyyy.
    void periodPanel()
    {
        QFETCH(QString, value);
        QFETCH(QString, panel);
        db.setParam(QStringLiteral("TableResultPeriod"), value);
        TVX_main w;
        w.stopSecondTimer();
        w.TimerTimer();
        QCOMPARE(w.panelText(TVX_main::PanelPeriod), panel);
        QVERIFY(!w.firstTickPending());
        QCOMPARE(w.panelText(TVX_main::PanelDate), WallTime::now().date().toString(QStringLiteral("dd.MM.yyyy")));
    }

    // The day ends at 10.03 08:00. At 07:49:00.5 there are 10 min 59.5 s left, shown as 10
    // minutes. At 08:00:00.5 the day has ended and the close runs once; a tick at 08:02 does not
    // close again.
    void minuteTimerClosesDayWithWarningOpen()
    {
        openDay(at(2026, 3, 9, 8, 0), at(2026, 3, 10, 8, 0));
        TVX_main w;
        w.stopSecondTimer();
        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 7, 49, 0, 500));
        signIn(w);
        int closes = 0;
        bool flagsDuringClose = false;
        QList<QDateTime> shiftTicks;
        openers().autoCloseDay = [&] {
            ++closes;
            // Records whether the close runs flagged as a timer close and not as a start-up close.
            flagsDuringClose = Session::current().inAutoClose && !Session::current().startupClose;
        };
        openers().changeSmena = [&](const QDateTime &t, bool) { shiftTicks << t; };
        // The recorder leaves the notice open, as if nobody answered it, so the following ticks
        // run with the warning still on screen.
        messages->closeNotices = false; // nobody answers the warning
        w.TimerDayEndTimer();
        // A notice that leaves the timer running, never a box that would block it.
        QCOMPARE(messages->notices(), QStringList{OperDayServicesText(10)});
        QCOMPARE(messages->blockingTexts(), QStringList());
        // Until the close runs, the day panel still shows the day that began on 09.03.
        QCOMPARE(w.panelText(TVX_main::PanelDay), QStringLiteral("Операционный день: 09.03.2026"));
        QCOMPARE(closes, 0);
        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 8, 0, 0, 500));
        w.TimerDayEndTimer();
        QCOMPARE(closes, 1);
        QVERIFY(flagsDuringClose);
        // The auto-close flag is cleared again once the close returns.
        QVERIFY(!Session::current().inAutoClose);
        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 8, 2, 0, 500));
        w.TimerDayEndTimer();
        QCOMPARE(closes, 1);
        // Each of the three ticks passes the server time to the shift hook, the first one
        // 07:49:00.5. In all, only one message, the notice, was produced.
        QCOMPARE(shiftTicks.size(), 3);
        QCOMPARE(shiftTicks.first(), at(2026, 3, 10, 7, 49, 0, 500));
        QCOMPARE(messages->texts().size(), 1);
    }

    // The warning as the program shows it: modal over the main window, so that no click
    // there buries it, yet only shown, so that the minute timer goes on under it; the next
    // warning takes its place, and the close ends it before it starts.
    void dayEndWarningInFrontWithoutHoldingTheClose()
    {
        // The recorder is dropped and the program's real presenter installed, so the warnings are
        // real `QMessageBox` windows. The close hook notes which boxes are still on screen when
        // the close starts.
        openDay(at(2026, 3, 9, 8, 0), at(2026, 3, 10, 8, 0));
        TVX_main w;
        w.stopSecondTimer();
        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 9, 12, 0));
        signIn(w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        messages.reset();
        MessageBoxes::install();
        auto boxesOnScreen = [] {
            QList<QMessageBox *> boxes;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                    boxes << box;
            return boxes;
        };
        QStringList onScreenAtClose;
        openers().autoCloseDay = [&] {
            for (QMessageBox *box : boxesOnScreen())
                onScreenAtClose << box->text();
        };

        // At 07:39:00.5 the warning says 20 minutes, since 20 min 59.5 s remain.
        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 7, 39, 0, 500));
        // A warning that held the tick would be closed by this, and the test fail.
        bool returned = false;
        // If the tick blocked in the box's own loop, this timer would close the box after 5 s. The
        // flag would then still be unset, and the checks below would fail.
        QTimer::singleShot(5000, &w, [&] {
            if (!returned)
                for (QMessageBox *box : boxesOnScreen())
                    box->close();
        });
        w.TimerDayEndTimer();
        returned = true;
        QCOMPARE(boxesOnScreen().size(), 1);
        // The `QPointer` turns null once the box is destroyed, which the 07:49 tick is expected to
        // cause.
        const QPointer<QMessageBox> first = boxesOnScreen().constFirst();
        QCOMPARE(first->text(), OperDayServicesText(20));
        // The box belongs to the main window, is modal and is the active modal widget, so clicks
        // on the main window cannot bury it.
        QCOMPARE(first->parentWidget(), &w);
        QVERIFY(first->isModal());
        QCOMPARE(QApplication::activeModalWidget(), first.data());

        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 7, 49, 0, 500));
        w.TimerDayEndTimer();
        QCOMPARE(boxesOnScreen().size(), 1);
        QCOMPARE(boxesOnScreen().constFirst()->text(), OperDayServicesText(10));
        // The 10-minute warning has replaced the 20-minute one. `QTRY_VERIFY` waits until the old
        // box is destroyed.
        QTRY_VERIFY(!first);

        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 8, 0, 0, 500));
        w.TimerDayEndTimer();
        // No box was on screen when the close started, and none remains after it.
        QCOMPARE(onScreenAtClose, QStringList());
        QCOMPARE(boxesOnScreen(), QList<QMessageBox *>());
        // Removes the presenter installed above, so later tests are not shown real boxes.
        Messages::setPresenter({});
    }

    // A user of database.ini without rights on the tables: while the start-up's box says so,
    // the status bar's first reading fails at every second's tick, and is logged once.
    void secondTimerLogsALastingFailureOnce()
    {
        // A second data module with its own connection name signs in as a user without table
        // rights. The global `DM` is swapped to it for the inner block and restored afterwards.
        TDM noRights(nullptr, QStringLiteral("norights"));
        ConnectionSettings s;
        s.database = db.filePath();
        s.user = QStringLiteral("NORIGHTS");
        s.password = QStringLiteral("x");
        QVERIFY(noRights.DB_connect(s));
        TDM *const kept = DM;
        DM = &noRights;
        {
            TVX_main w;
            w.stopSecondTimer();
            // `ignoreMessage` expects exactly one matching warning and fails the test if it never
            // comes. Any further "second timer" warning hits `failOnWarning`, so three failing
            // ticks must log only once.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^second timer .*no permission")));
            QTest::failOnWarning(QRegularExpression(QStringLiteral("^second timer")));
            for (int tick = 0; tick < 3; ++tick)
                w.TimerTimer();
            // As long as the reading fails, the first tick counts as still pending.
            QVERIFY(w.firstTickPending());
        }
        // The window is destroyed by the end of the inner block, before the real data module is
        // put back and the extra connection closed.
        DM = kept;
        noRights.ZConnection.close();
    }

    // Before anyone signs in only the clock and the status bar run: no close of an expired
    // day, no shift change, the minute timer not even started.
    void minuteTimerIdleBeforeLogin()
    {
        // The day ended at 10.03 08:00, and the server clock is just past that, so the day has
        // expired before anyone signs in.
        openDay(at(2026, 3, 9, 8, 0), at(2026, 3, 10, 8, 0));
        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 8, 0, 0, 500));
        TVX_main w;
        w.stopSecondTimer();
        QVERIFY(!w.panelText(TVX_main::PanelDay).contains(QStringLiteral("04.08.2006")));
        int closes = 0;
        int shifts = 0;
        openers().autoCloseDay = [&] { ++closes; };
        openers().changeSmena = [&](const QDateTime &, bool) { ++shifts; };
        // A tick of the second timer fills the day panel from CurDay even before a login. The
        // minute timer stays stopped and waits, and a direct minute tick does nothing.
        w.TimerTimer();
        QCOMPARE(w.panelText(TVX_main::PanelDay), QStringLiteral("Операционный день: 09.03.2026"));
        QVERIFY(w.waitingForMinute());
        QVERIFY(!w.dayEndTimer()->isActive());
        w.TimerDayEndTimer();
        QCOMPARE(closes, 0);
        QCOMPARE(shifts, 0);
        QCOMPARE(messages->texts(), QStringList());
        // The login closes the expired day itself; the minute timer starts after it.
        signIn(w);
        QCOMPARE(closes, 1);
        w.TimerTimer();
        QVERIFY(w.dayEndTimer()->isActive());
        QVERIFY(!w.waitingForMinute());
    }

    void staleCurrentDayAtLogin_data()
    {
        QTest::addColumn<bool>("reopenedElsewhere");
        QTest::addColumn<int>("closes");
        QTest::addColumn<QString>("dayPanel");
        QTest::newRow("expired day is closed") << false << 1 << "Операционный день: 10.03.2026";
        QTest::newRow("day already replaced elsewhere") << true << 0 << "Операционный день: 10.03.2026";
    }
    // The day read at start-up ended at 10.03 08:00, and the server says 09:30. In one row another
    // workstation has already put the 10.03 day into CurDay, so the login must see the fresh row
    // and not close again.
    void staleCurrentDayAtLogin()
    {
        QFETCH(bool, reopenedElsewhere);
        QFETCH(int, closes);
        QFETCH(QString, dayPanel);
        const QDateTime oldBegin = at(2026, 3, 9, 8, 0);
        const QDateTime newBegin = at(2026, 3, 10, 8, 0);
        openDay(oldBegin, newBegin); // as read at start-up
        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 9, 30));
        if (reopenedElsewhere) {
            // A separate connection, so the change reaches the database without going through the
            // data module's cached query.
            QSqlDatabase other = db.openConnection(QStringLiteral("other-workstation"));
            Sql::exec(other, QStringLiteral("delete from CurDay"));
            Sql::exec(other, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)"),
                      {{QStringLiteral("B"), newBegin}, {QStringLiteral("E"), newBegin.addDays(1)}});
        }
        TVX_main w;
        int closed = 0;
        bool startupFlags = false;
        openers().autoCloseDay = [&] {
            ++closed;
            startupFlags = Session::current().inAutoClose && Session::current().startupClose;
            // The close replaces the day with the next one.
            DM->curDayDelete(oldBegin);
            DM->curDayInsert(newBegin, newBegin.addDays(1));
        };
        w.runLoginDialog = [](TLogin &d) { d.setTyped(QStringLiteral("demo"), QStringLiteral("demo1")); return true; };
        QVERIFY(w.FormShow());
        QCOMPARE(closed, closes);
        // Both flags are set only in the row where the close runs. Either way they are cleared
        // afterwards, and the panel shows 10.03.2026.
        QCOMPARE(startupFlags, closes > 0);
        QVERIFY(!Session::current().inAutoClose);
        QVERIFY(!Session::current().startupClose);
        QCOMPARE(w.panelText(TVX_main::PanelDay), dayPanel);
    }

    void snapshotTimerWaitsForLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("minute");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("stillWaiting");
        QTest::newRow("right, minute 0 arms") << "demo" << "demo1" << 0 << true << false;
        QTest::newRow("right, minute 17 waits") << "demo" << "demo1" << 17 << false << true;
        QTest::newRow("no right switches off") << "floor" << "pw3" << 0 << false << false;
    }
    // With a one-hour period, the server at 13:00:00.5 arms the snapshot timer and takes one
    // snapshot, while 13:17 keeps waiting. The floor user lacks the right, so the snapshots are
    // switched off without arming.
    void snapshotTimerWaitsForLogin()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, minute);
        QFETCH(bool, armed);
        QFETCH(bool, stillWaiting);
        openDay(at(2026, 3, 10, 8, 0), at(2026, 3, 11, 8, 0));
        db.setParam(QStringLiteral("TableResultPeriod"), QStringLiteral("01:00"));
        TVX_main w;
        w.stopSecondTimer();
        int snapshots = 0;
        openers().stolResultAutoSave = [&] { ++snapshots; };
        TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 13, minute, 0, 500));
        // A tick while the login dialog is still open checks no rights.
        w.TimerDayEndTimer();
        QVERIFY(w.snapshotsUnarmed());
        w.runLoginDialog = [&](TLogin &d) { d.setTyped(login, password); return true; };
        QVERIFY(w.FormShow());
        w.TimerTimer();
        w.TimerDayEndTimer();
        QCOMPARE(w.snapshotsUnarmed(), stillWaiting);
        QCOMPARE(w.snapshotTimer()->isActive(), armed);
        QCOMPARE(snapshots, armed ? 1 : 0);
        if (armed) {
            // Aimed at 14:00:00 on the server's clock, fired once and aimed again at each
            // tick: a tick 2 s late aims at 15:00:00, not an hour after itself.
            QVERIFY(w.snapshotTimer()->isSingleShot());
            // 14:00:00 minus 13:00:00.5 leaves 3,599,500 ms. After the 14:00:02 firing, 15:00:00
            // minus 14:00:02 leaves 3,598,000 ms.
            QCOMPARE(w.snapshotTimer()->interval(), 3599500);
            TestDatabase::setServerTime(DM->ZConnection, at(2026, 3, 10, 14, 0, 2));
            w.TimerStolAutoTimer();
            QCOMPARE(snapshots, 2);
            QCOMPARE(w.snapshotTimer()->interval(), 3598000);
            QVERIFY(w.snapshotTimer()->isActive());
        }
    }

    // Qt's standard buttons and dialogs speak Russian once the program loads Qt's translation.
    void standardDialogsSpeakRussian()
    {
        // The translator comes back null when Qt's translations are missing.
        QTranslator *translator = OrlentaApplication::installQtTranslation();
        QVERIFY2(translator, "Qt's translations are not installed");
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        const QString cancel = box.button(QDialogButtonBox::Cancel)->text();
        // The file dialog's type column, which Qt's own translation leaves in English.
        const QString folder = QFileIconProvider().type(QFileInfo(workDir.path()));
        // The translator is removed and deleted before the comparisons, so a failed comparison
        // cannot leave it installed for later tests.
        QCoreApplication::removeTranslator(translator);
        delete translator;
        QCOMPARE(cancel, QStringLiteral("Отмена"));
        QCOMPARE(folder, QStringLiteral("Папка"));
    }

    // F1 with no program to show the page (offscreen there is none) says where the page lies;
    // without the page, that it is missing.
    void helpWithoutViewerTellsWhereThePageLies()
    {
        // An empty page is created if none exists, so the first trigger finds a file but no
        // viewer. The page is then moved aside for the second trigger and put back before that
        // comparison.
        const QString page = TVX_main::helpFilePath();
        const QString native = QDir::toNativeSeparators(page);
        const QString aside = page + QStringLiteral(".aside");
        QFile::remove(aside);
        // `QFile::open` in write mode creates the empty file; nothing is written to it.
        if (!QFile::exists(page)) {
            QFile f(page);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TVX_main w;
        w.action(QStringLiteral("act_Help"))->trigger();
        QCOMPARE(messages->blockingTexts(),
                 QStringList{"Не найдена программа для просмотра справки.\nСправка находится в файле:\n" + native});
        messages->clear();
        QVERIFY(QFile::rename(page, aside));
        w.action(QStringLiteral("act_Help"))->trigger();
        // The rename back comes before the comparison, so the page is restored even if the message
        // differs.
        QVERIFY(QFile::rename(aside, page));
        QCOMPARE(messages->blockingTexts(), QStringList{"Файл справки не найден:\n" + native});
    }

    // `init` emptied CurDay, so the first trigger refuses with the no-current-day message and
    // never calls the hook.
    void cashDeskNeedsCurrentDay()
    {
        TVX_main w;
        QList<QDateTime> opened;
        openers().kassaShow = [&](QAction *, const QDateTime &b, const QDateTime &e) { opened << b << e; };
        w.action(QStringLiteral("KassaShow"))->trigger();
        QCOMPARE(messages->blockingTexts(), QStringList{"Не установлен текущий операционный день!"});
        QVERIFY(opened.isEmpty());
        // Another workstation opens the day: the action reads it afresh.
        QSqlDatabase other = db.openConnection(QStringLiteral("cash-workstation"));
        Sql::exec(other, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)"),
                  {{QStringLiteral("B"), at(2026, 3, 10, 8, 0)}, {QStringLiteral("E"), at(2026, 3, 11, 8, 0)}});
        w.action(QStringLiteral("KassaShow"))->trigger();
        QCOMPARE(opened, (QList<QDateTime>{at(2026, 3, 10, 8, 0), at(2026, 3, 11, 8, 0)}));
    }

    // With no day in OperDay the analysis does not run. Once a closed day (state 0) of 08.03
    // exists, it runs once with the day query positioned on that day.
    void dayAnalysisNeedsSomeDay()
    {
        TVX_main w;
        int runs = 0;
        openers().dayAnalize = [&](QAction *) { ++runs; };
        w.action(QStringLiteral("CurDayAnalize"))->trigger();
        QCOMPARE(runs, 0);
        Sql::exec(DM->ZConnection, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 0)"),
                  {{QStringLiteral("B"), at(2026, 3, 8, 8, 0)}, {QStringLiteral("E"), at(2026, 3, 9, 8, 0)}});
        w.action(QStringLiteral("CurDayAnalize"))->trigger();
        QCOMPARE(runs, 1);
        QCOMPARE(WallTime::wall(DM->ZQ_OperDay->value(QStringLiteral("DAYBEGIN")).toDateTime()), at(2026, 3, 8, 8, 0));
    }

private:
    // Builds the expected day-end warning for a count of minutes; the tests use 10 and 20.
    static QString OperDayServicesText(int minutes)
    {
        return QStringLiteral("До конца операционного дня осталось %1 минут!\n"
                              "Необходимо до окончания дня закрыть все столы!\n"
                              "Иначе день автоматически закроется с текущими фишками столов")
            .arg(minutes);
    }
    static void signIn(TVX_main &w)
    {
        w.runLoginDialog = [](TLogin &d) { d.setTyped(QStringLiteral("demo"), QStringLiteral("demo1")); return true; };
        QVERIFY(w.FormShow());
    }
    // Signed in and on a screen of 1024x768, the second timer stopped.
    static void showSignedIn(TVX_main &w)
    {
        // The second timer is stopped first, so its ticks cannot overwrite panel texts that a test
        // sets by hand.
        w.stopSecondTimer();
        signIn(w);
        w.resize(1024, 768);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // Writes the day both as the current day and as an open day (state 1) in OperDay. It then
    // refreshes the cached current-day query so the next window reads the new day.
    void openDay(const QDateTime &b, const QDateTime &e)
    {
        DM->curDayInsert(b, e);
        Sql::exec(DM->ZConnection, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)"),
                  {{QStringLiteral("B"), b}, {QStringLiteral("E"), e}});
        DM->ZQ_CurDay->refresh();
    }

    // One database serves the whole test case. `init` clears only the day and log tables, so the
    // users added in `initTestCase` stay.
    TestDatabase db;
    QTemporaryDir workDir;
    // Recreated in `init` and dropped in `cleanup`; the help test swaps it for real boxes for its
    // own duration.
    std::unique_ptr<MessageRecorder> messages;
};

ORLENTA_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
