/*
 * Main window: it creates named actions and builds from them the menus, the navigation dock, a
 * configurable toolbar and the status panels, then hides every menu, page or bar that the
 * signed-in user's rights leave empty. On the first show it runs the login, checks the operating
 * day and applies the rights. The second timer then starts the minute timer, which watches the
 * day's end and arms the table snapshots. Other areas reach the window through the shared openers
 * record, filled in offerServices and cleared on destruction. AnyFormShow opens their forms as MDI
 * children or as windows of their own, optionally modal.
 */
#include "F_VX_main.h"

#include "About.h"
#include "DataModule.h"
#include "F_Login.h"
#include "Logging.h"
#include "Messages.h"
#include "OperDayServices.h"
#include "RegisterMainWindow.h"
#include "ScreenPlace.h"
#include "Session.h"
#include "Sql.h"
#include "ToolbarSetup.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"
#include "ui_F_VX_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QScrollArea>
#include <QToolBox>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

namespace {
const QString OpLoginAttempt = QStringLiteral("Попытка входа");
const QString OpLogin = QStringLiteral("Вход");
const QString OpDayError = QStringLiteral("Ошибка операционного дня");
// Dynamic property that keeps a form's window flags from before it was wrapped in an MDI frame, so
// that unwrapping it can restore them with Qt::Window added.
const char *const SavedFlagsProperty = "orlentaWindowFlags";

// One row per action: setRightsVisibility passes object and kind to the rights check and shows the
// action only when they are allowed.
struct RightRule
{
    const char *action;
    const char *object;
    const char *kind;
};
// Which right makes each navigation action visible.
const RightRule RightRules[] = {
    {"HallShow", "VX_Stol", "S"},       {"StolCardShow", "VX_Stol", "U"},   {"StolHistShow", "VX_Stol", "U"},
    {"StolTimeShow", "VX_Stol", "U"},   {"PersTabShow", "VX_PersTab", "S"}, {"PersSmenShow", "VX_PersTab", "S"},
    {"PersonalShow", "VX_Person", "S"}, {"ClientsShow", "VX_Client", "S"},  {"CardsShow", "VX_Card", "S"},
    {"KassaShow", "VX_Kassa", "S"},     {"OperDayShow", "VX_Kassa", "S"},   {"CurDayAnalize", "VX_Stol", "U"},
    {"DayAnalize", "VX_Kassa", "S"},    {"PeriodAnalize", "VX_Stat", "S"},  {"RefShow", "VX_Params", "S"},
    {"Reader", "VX_Params", "U"},
    {"act_StolResults", "VX_Stol", "U"},
};

struct NavGroup
{
    const char *caption;
    QList<const char *> actions;
};
// Built once; the group order is the order of the toolbox pages and of m_navPages. DayAnalize,
// RefShow, Reader and act_StolResults belong to no group, so they get no navigation button and are
// not in m_navActions.
const QList<NavGroup> &navGroups()
{
    static const QList<NavGroup> groups = {
        {"Столы", {"StolCardShow", "HallShow", "StolHistShow", "StolTimeShow"}},
        {"Персонал", {"PersTabShow", "PersSmenShow", "PersonalShow"}},
        {"Клиенты", {"ClientsShow", "CardsShow"}},
        {"Касса", {"KassaShow", "OperDayShow", "CurDayAnalize"}},
        {"Статистика", {"PeriodAnalize"}},
    };
    return groups;
}

// Ends a local loop when the watched window is hidden, closed or destroyed. While it
// watches, Esc and Ctrl+F4 close the window as they close a dialog: without a window
// manager nothing else would.
class ModalWatcher : public QObject
{
public:
    // Both the watcher and the loop are stack locals of AnyFormShow, and the watcher must not
    // outlive the loop it refers to. Destruction of the window also ends the loop, so a form
    // deleted on close cannot leave the loop running.
    ModalWatcher(QWidget *w, QEventLoop &loop) : m_window(w), m_loop(loop)
    {
        w->installEventFilter(this);
        connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    }
    // Returning true swallows the two close keys so the form never sees them; Hide and Close pass
    // on unfiltered so the window still handles them itself.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const QKeyCombination keys = static_cast<QKeyEvent *>(e)->keyCombination();
            if (keys == QKeyCombination(Qt::Key_Escape) || keys == QKeyCombination(Qt::ControlModifier, Qt::Key_F4)) {
                m_window->close();
                return true;
            }
        }
        if (e->type() == QEvent::Hide || e->type() == QEvent::Close)
            m_loop.quit();
        return false;
    }

private:
    QWidget *m_window;
    QEventLoop &m_loop;
};

// A status panel takes its design width when the bar has room and gives it up down to its
// text on a narrow screen, so that the panels on its right stay in view.
class StatusBarPanel : public QLabel
{
public:
    StatusBarPanel(const QString &text, int designWidth, QWidget *parent) : QLabel(text, parent), m_designWidth(designWidth) {}
    // The hint is the wider of the text's own width and the design width. With a design width of
    // 120, a text needing 80 gives 120, and a text needing 150 gives 150.
    QSize sizeHint() const override
    {
        QSize size = QLabel::sizeHint();
        size.setWidth(qMax(size.width(), m_designWidth));
        return size;
    }

private:
    int m_designWidth;
};

// A form is an MDI child exactly when its parent widget is a QMdiSubWindow; a null form gives
// null.
QMdiSubWindow *subWindowOf(QWidget *form)
{
    return form ? qobject_cast<QMdiSubWindow *>(form->parentWidget()) : nullptr;
}
} // namespace

// Order matters: createActions must run first, because navigation, toolbar and menus look actions
// up by name, and hideEmptyGroups needs the toolbar and the toolbox to exist already.
TVX_main::TVX_main(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TVX_main>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("VX_main"));
    // Replaceable runner of the login dialog; FormShow ends the program whenever it returns false
    // or is empty.
    runLoginDialog = [](TLogin &dialog) { return dialog.exec() == QDialog::Accepted; };
    createActions();
    createNavigation();
    createToolBar();
    createMenus();
    createStatusBar();
    createTimers();
    connect(ui->MdiArea, &QMdiArea::subWindowActivated, this, &TVX_main::updateWindowActions);
    updateWindowActions();
    // Rights (at each login) and the cash desk's report items change what is visible.
    for (QAction *a : std::as_const(m_actions))
        connect(a, &QAction::changed, this, &TVX_main::hideEmptyGroups);
    hideEmptyGroups();
}

// The global pointer and the openers are cleared only when they still name this window, so a
// registration made by another main window is left alone.
TVX_main::~TVX_main()
{
    // Child windows still open are hidden while the base class goes; the window actions
    // are not updated any more by then.
    disconnect(ui->MdiArea, nullptr, this, nullptr);
    if (VX_main == this)
        VX_main = nullptr;
    Openers &o = openers();
    if (o.mainWindow == this) {
        o.mainWindow = nullptr;
        o.showForm = nullptr;
        o.mainAction = nullptr;
        o.showDayPanel = nullptr;
        o.showShiftPanel = nullptr;
        o.readerState = nullptr;
    }
}

void TVX_main::stopSecondTimer() { Timer->stop(); }

// Every lambda captures this; they stay valid only until the destructor clears them again.
void TVX_main::offerServices(Openers &o)
{
    o.mainWindow = this;
    o.showForm = [this](QWidget *form, bool modal, QObject *sender, WindowStyle style) {
        AnyFormShow(form, modal, sender, style);
    };
    o.mainAction = [this](const QString &name) { return action(name); };
    o.showDayPanel = [this](const QString &text) { setPanelText(PanelDay, text); };
    o.showShiftPanel = [this](const QString &text) { setPanelText(PanelSmena, text); };
    o.readerState = [this](const QString &text) { setPanelText(PanelReader, text); };
}

QMdiArea *TVX_main::mdiArea() const { return ui->MdiArea; }

// An unknown name gives a null pointer.
QAction *TVX_main::action(const QString &name) const { return m_actions.value(name); }

// The action belongs to this window; inserting a name twice keeps only the later action in the
// lookup.
QAction *TVX_main::makeAction(const QString &name, const QString &caption, QObject *)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    m_actions.insert(name, a);
    return a;
}

void TVX_main::createActions()
{
    struct Def
    {
        const char *name;
        const char *caption;
        QStyle::StandardPixmap icon;
    };
    static const Def defs[] = {
        {"HallShow", "Столы в зале", QStyle::SP_DesktopIcon},
        {"StolCardShow", "Монитор стола", QStyle::SP_ComputerIcon},
        {"StolHistShow", "История стола", QStyle::SP_FileDialogDetailedView},
        {"StolTimeShow", "Анализ результатов", QStyle::SP_FileDialogInfoView},
        {"PersTabShow", "График по столам", QStyle::SP_FileDialogListView},
        {"PersSmenShow", "График по дням", QStyle::SP_FileDialogContentsView},
        {"PersonalShow", "Реестр персонала", QStyle::SP_DirHomeIcon},
        {"ClientsShow", "Реестр клиентов", QStyle::SP_DirIcon},
        {"CardsShow", "Клубные карточки", QStyle::SP_DriveHDIcon},
        {"KassaShow", "Мониторинг кассы", QStyle::SP_DialogSaveButton},
        {"OperDayShow", "Операционный день", QStyle::SP_BrowserReload},
        {"CurDayAnalize", "Анализ дня", QStyle::SP_FileIcon},
        {"DayAnalize", "Анализ дня", QStyle::SP_FileIcon},
        {"PeriodAnalize", "Анализ периода", QStyle::SP_FileDialogDetailedView},
        {"RefShow", "Справочники", QStyle::SP_DirOpenIcon},
        {"Reader", "Карт-ридер", QStyle::SP_DriveFDIcon},
        {"ParamShow", "Настройка...", QStyle::SP_FileDialogNewFolder},
        {"NavPanelShow", "Панель навигации", QStyle::SP_TitleBarNormalButton},
        {"ToolBarShow", "Панель инструментов", QStyle::SP_TitleBarNormalButton},
        {"FileExit", "Выход", QStyle::SP_DialogCloseButton},
        {"WindowArrange", "Расположить", QStyle::SP_TitleBarMinButton},
        {"WindowCascade", "Каскад", QStyle::SP_TitleBarNormalButton},
        {"WindowTileHorizontal", "Горизонтально", QStyle::SP_ToolBarVerticalExtensionButton},
        {"WindowTileVertical", "Вертикально", QStyle::SP_ToolBarHorizontalExtensionButton},
        {"WindowClose", "Закрыть", QStyle::SP_TitleBarCloseButton},
        {"WindowMinimizeAll", "Закрыть все", QStyle::SP_TitleBarMinButton},
        {"act_Help", "Помощь", QStyle::SP_DialogHelpButton},
        {"About", "О программе...", QStyle::SP_MessageBoxInformation},
        {"act_StolResults", "Итоги за день", QStyle::SP_FileDialogContentsView},
    };
    for (const Def &d : defs) {
        QAction *a = makeAction(QString::fromLatin1(d.name), QString::fromUtf8(d.caption));
        a->setIcon(style()->standardIcon(d.icon));
    }

    // Connects an action's triggered signal to a member slot or to a lambda run in this window's
    // context.
    auto on = [this](const char *name, auto slot) { connect(action(QString::fromLatin1(name)), &QAction::triggered, this, slot); };
    // Each opener is set by its own area; until then the action does nothing.
    auto open = [this](const char *name, std::function<void(QAction *)> Openers::*member) {
        QAction *a = action(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, a, member] {
            if (openers().*member)
                (openers().*member)(a);
        });
    };
    open("HallShow", &Openers::hallShow);
    open("StolCardShow", &Openers::stolCardShow);
    open("StolHistShow", &Openers::stolHistShow);
    open("PersTabShow", &Openers::persTabShow);
    open("PersSmenShow", &Openers::persSmenShow);
    open("PersonalShow", &Openers::personalShow);
    open("ClientsShow", &Openers::clientsShow);
    open("CardsShow", &Openers::cardsShow);
    open("OperDayShow", &Openers::operDayShow);
    open("DayAnalize", &Openers::dayAnalize);
    open("PeriodAnalize", &Openers::periodAnalize);
    open("RefShow", &Openers::refShow);
    open("Reader", &Openers::reader);
    open("act_StolResults", &Openers::stolResults);
    on("StolTimeShow", &TVX_main::StolTimeShowExecute);
    on("KassaShow", &TVX_main::KassaShowExecute);
    on("CurDayAnalize", &TVX_main::CurDayAnalizeExecute);
    on("ParamShow", &TVX_main::showToolbarSetup);
    on("FileExit", &TVX_main::close);
    on("act_Help", &TVX_main::showHelp);
    on("About", &TVX_main::showAbout);
    // An application-wide shortcut, so F1 also works while a form shown as a window of its own is
    // active.
    action(QStringLiteral("act_Help"))->setShortcut(QKeySequence(Qt::Key_F1));
    action(QStringLiteral("act_Help"))->setShortcutContext(Qt::ApplicationShortcut);

    // Both items start checked; their toggled signals drive the dock's visibility and, through
    // hideEmptyGroups, the toolbar's.
    QAction *nav = action(QStringLiteral("NavPanelShow"));
    QAction *bar = action(QStringLiteral("ToolBarShow"));
    nav->setCheckable(true);
    nav->setChecked(true);
    bar->setCheckable(true);
    bar->setChecked(true);

    on("WindowArrange", &TVX_main::arrangeIcons);
    on("WindowCascade", [this] {
        ui->MdiArea->cascadeSubWindows();
        // Cascaded at their sizes, the windows further down the cascade would reach past
        // the work area's right edge, their close buttons out of sight.
        for (QMdiSubWindow *sub : ui->MdiArea->subWindowList())
            if (sub->isVisible() && !sub->isMinimized() && !sub->isMaximized())
                ScreenPlace::placeWindow(sub, sub->pos());
    });
    on("WindowTileHorizontal", [this] { tileWindows(Qt::Horizontal); });
    on("WindowTileVertical", [this] { tileWindows(Qt::Vertical); });
    on("WindowClose", [this] { ui->MdiArea->closeActiveSubWindow(); });
    // Ctrl+F4 closes a child window on every desktop, as the hall's users know it; where the
    // platform's own close keys lack it (X11 has only Ctrl+W) the menu item carries it.
    if (const QKeySequence ctrlF4(Qt::CTRL | Qt::Key_F4); !QKeySequence::keyBindings(QKeySequence::Close).contains(ctrlF4))
        action(QStringLiteral("WindowClose"))->setShortcut(ctrlF4);
    // "Закрыть все" only minimises the child windows; a closed window kept for the run
    // stays closed.
    on("WindowMinimizeAll", [this] {
        for (QMdiSubWindow *sub : ui->MdiArea->subWindowList())
            if (sub->isVisible())
                sub->showMinimized();
    });
    // These items are enabled only while the MDI area holds a child window (see
    // updateWindowActions).
    for (const char *n : {"WindowArrange", "WindowCascade", "WindowTileHorizontal", "WindowTileVertical",
                          "WindowClose", "WindowMinimizeAll"})
        m_windowActions << action(QString::fromLatin1(n));

    // The cash desk's reports: each item runs the cash desk's report action of the same
    // caption in the category named as its submenu and is visible exactly when that action
    // is (bound at start-up); those actions are created hidden and nothing makes them
    // visible, so these items stay hidden too.
    static const QList<QPair<const char *, const char *>> reports = {
        {"RepDayBalance", "Баланс"},         {"RepDayBalanceChange", "Баланс и обмен"},
        {"RepDayExpense", "Ведомость расхода"}, {"RepDayChips", "Фишки на балансе"},
        {"RepDayChange", "Ведомость обмена"}, {"RepDayClients", "Баланс клиентов"},
        {"RepDayCreditors", "Кредиторы"},    {"RepDayCredit", "Кредит"},
        {"RepDayDebtors", "Дебиторы"},       {"RepDayDebet", "Дебет"},
        {"RepDaySaldo", "Сальдо клиентов"},  {"RepPeriodBalance", "Баланс"},
        {"RepPeriodExpense", "Ведомость расхода"}, {"RepPeriodCredit", "Кредит"},
        {"RepPeriodDebet", "Дебет"},         {"RepPeriodChange", "Ведомость обмена"},
    };
    for (const auto &r : reports) {
        QAction *a = makeAction(QString::fromLatin1(r.first), QString::fromUtf8(r.second));
        a->setVisible(false);
        m_reportActions << a;
    }
}

// A "-" entry becomes a separator. Menus and submenus whose items are all hidden are hidden later
// by hideEmptyGroups, so a menu like "Касса" remains visible only for a user who may see one of
// its plain items.
void TVX_main::createMenus()
{
    QMenuBar *bar = ui->MainMenu;
    auto menu = [bar](const char *title) { return bar->addMenu(QString::fromUtf8(title)); };
    auto add = [this](QMenu *m, std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (qstrcmp(n, "-") == 0)
                m->addSeparator();
            else
                m->addAction(action(QString::fromLatin1(n)));
        }
    };
    add(menu("Файл"), {"FileExit"});
    add(menu("Вид"), {"NavPanelShow", "ToolBarShow", "ParamShow"});
    add(menu("Клиенты"), {"ClientsShow", "CardsShow"});
    add(menu("Персонал"), {"PersonalShow", "PersSmenShow", "PersTabShow"});
    add(menu("Столы"), {"HallShow", "StolCardShow", "StolHistShow", "-", "StolTimeShow"});
    QMenu *kassa = menu("Касса");
    add(kassa, {"KassaShow", "OperDayShow", "CurDayAnalize", "-"});
    QMenu *day = kassa->addMenu(QStringLiteral("Отчеты за день"));
    add(day, {"RepDayBalance", "RepDayBalanceChange", "RepDayExpense", "RepDayChips", "RepDayChange", "RepDayClients",
              "-", "RepDayCreditors", "RepDayCredit", "RepDayDebtors", "RepDayDebet", "RepDaySaldo"});
    QMenu *period = kassa->addMenu(QStringLiteral("Отчеты за период"));
    add(period, {"RepPeriodBalance", "RepPeriodExpense", "RepPeriodCredit", "RepPeriodDebet", "RepPeriodChange"});
    add(menu("Статистика"), {"PeriodAnalize"});
    add(menu("Сервис"), {"Reader", "RefShow"});
    add(menu("Окно"), {"WindowArrange", "WindowCascade", "WindowTileHorizontal", "WindowTileVertical", "WindowClose",
                       "WindowMinimizeAll"});
    add(menu("Справка"), {"act_Help", "About"});
}

// The dock cannot be moved, floated or closed, and an empty title-bar widget hides its title. Each
// navigation group becomes a toolbox page of tool buttons that take text, icon and trigger from
// their default action. Pages and captions are also kept in m_navPages so hideEmptyGroups can
// remove them and add them back.
void TVX_main::createNavigation()
{
    m_navDock = new QDockWidget(QStringLiteral("Панель навигации"), this);
    m_navDock->setObjectName(QStringLiteral("NavPanel"));
    m_navDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_navDock->setTitleBarWidget(new QWidget(m_navDock));
    m_navBox = new QToolBox(m_navDock);
    m_navBox->setObjectName(QStringLiteral("NavBar"));
    m_navBox->setMinimumWidth(140);
    for (const NavGroup &g : navGroups()) {
        auto *page = new QWidget(m_navBox);
        auto *layout = new QVBoxLayout(page);
        for (const char *n : g.actions) {
            QAction *a = action(QString::fromLatin1(n));
            m_navActions << a;
            auto *b = new QToolButton(page);
            b->setObjectName(QStringLiteral("Nav_") + a->objectName());
            b->setDefaultAction(a);
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            b->setIconSize(QSize(32, 32));
            b->setAutoRaise(true);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // The starting state copies the action; later changes come through the connection
            // below.
            b->setHidden(!a->isVisible());
            // A hidden action hides its button.
            connect(a, &QAction::changed, b, [a, b] { b->setHidden(!a->isVisible()); });
            layout->addWidget(b);
            m_navButtons << b;
        }
        layout->addStretch(1);
        m_navBox->addItem(page, QString::fromUtf8(g.caption));
        m_navPages << NavPage{page, QString::fromUtf8(g.caption)};
    }
    m_navBox->setCurrentIndex(0);
    m_navDock->setWidget(m_navBox);
    addDockWidget(Qt::LeftDockWidgetArea, m_navDock);
    // The dock simply follows the check state of its menu item.
    connect(action(QStringLiteral("NavPanelShow")), &QAction::toggled, m_navDock, &QWidget::setVisible);
}

QList<QToolButton *> TVX_main::navigationButtons() const { return m_navButtons; }

namespace {
// Hides a menu (and its submenus) whose items are all hidden; true when it stays visible.
bool showMenuIfFilled(QMenu *menu)
{
    bool any = false;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (QMenu *sub = a->menu())
            any = showMenuIfFilled(sub) || any;
        else
            any = any || a->isVisible();
    }
    menu->menuAction()->setVisible(any);
    return any;
}
} // namespace

// Connected to the changed signal of every action, so a call that arrives while it is still
// running returns at once instead of reentering.
void TVX_main::hideEmptyGroups()
{
    if (m_updatingGroups)
        return;
    m_updatingGroups = true;
    for (QAction *top : ui->MainMenu->actions())
        if (QMenu *menu = top->menu())
            showMenuIfFilled(menu);

    bool toolBarFilled = false;
    for (QAction *a : m_toolBar->actions())
        toolBarFilled = toolBarFilled || (!a->isSeparator() && a->isVisible());
    // The bar appears only with at least one visible non-separator action and with "Панель
    // инструментов" checked; unchecking it goes through here too.
    m_toolBar->setVisible(toolBarFilled && action(QStringLiteral("ToolBarShow"))->isChecked());

    // A header without a visible button leaves the bar; the open page stays open.
    QWidget *open = m_navBox->currentWidget();
    QList<QWidget *> shown;
    for (const NavPage &p : std::as_const(m_navPages)) {
        const QList<QToolButton *> buttons = p.page->findChildren<QToolButton *>();
        if (std::any_of(buttons.begin(), buttons.end(), [](QToolButton *b) { return b->defaultAction()->isVisible(); }))
            shown << p.page;
    }
    // The box is rebuilt only when the visible pages differ in number or order from the pages it
    // holds. Example: a user allowed neither "ClientsShow" nor "CardsShow" gets four shown pages
    // against five in the box, so the box is rebuilt.
    bool same = shown.size() == m_navBox->count();
    for (int i = 0; same && i < shown.size(); ++i)
        same = m_navBox->widget(i) == shown.at(i);
    if (!same) {
        while (m_navBox->count() > 0) {
            // The box frees a removed page's scroll area only later; until then that area
            // would go on sizing the page against the page's new area, without end.
            if (auto *area = qobject_cast<QScrollArea *>(m_navBox->widget(0)->parentWidget()->parentWidget()))
                area->takeWidget();
            m_navBox->removeItem(0);
        }
        // Pages are added back in navGroups order; when the open page is among them it stays
        // current, otherwise the box keeps whatever page it selects itself.
        for (const NavPage &p : std::as_const(m_navPages))
            if (shown.contains(p.page))
                m_navBox->addItem(p.page, p.caption);
        if (shown.contains(open))
            m_navBox->setCurrentWidget(open);
    }
    m_updatingGroups = false;
}

// The stored list is read from a file in the current directory, together with the candidate names,
// and the default three actions are used when nothing is returned. Names without an action give
// null, which applyToolBar skips; passing false keeps the file as it is at start-up.
void TVX_main::createToolBar()
{
    m_toolBar = new QToolBar(QStringLiteral("Панель инструментов"), this);
    m_toolBar->setObjectName(QStringLiteral("ActionToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    connect(action(QStringLiteral("ToolBarShow")), &QAction::toggled, this, &TVX_main::hideEmptyGroups);

    QList<QAction *> actions;
    QStringList names = defaultToolBarActions();
    QStringList known;
    for (QAction *a : toolBarCandidates())
        known << a->objectName();
    if (const auto stored = ToolbarStore::load(QDir::current().filePath(ToolbarStore::fileName()), known))
        names = *stored;
    for (const QString &n : names)
        actions << action(n);
    applyToolBar(actions, false);
}

QStringList TVX_main::defaultToolBarActions()
{
    return {QStringLiteral("HallShow"), QStringLiteral("StolTimeShow"), QStringLiteral("StolCardShow")};
}

// Only these actions are offered by the toolbar setup dialog: the navigation buttons' actions plus
// a fixed list of extras.
QList<QAction *> TVX_main::toolBarCandidates() const
{
    QList<QAction *> list = m_navActions;
    for (const char *n : {"RefShow", "Reader", "ParamShow", "act_Help", "About", "FileExit", "act_StolResults"})
        list << action(QString::fromLatin1(n));
    return list;
}

QStringList TVX_main::toolBarActionNames() const
{
    QStringList names;
    for (QAction *a : m_toolBar->actions())
        names << a->objectName();
    return names;
}

// The bar is rebuilt from scratch, so its order is the order given. Storing writes the names
// actually on the bar, which leaves out null entries.
void TVX_main::applyToolBar(const QList<QAction *> &actions, bool store)
{
    m_toolBar->clear();
    for (QAction *a : actions)
        if (a)
            m_toolBar->addAction(a);
    hideEmptyGroups();
    if (store)
        ToolbarStore::save(QDir::current().filePath(ToolbarStore::fileName()), toolBarActionNames());
}

// At most one setup dialog exists at a time. It is non-modal, stays on top and deletes itself on
// close; clearing the pointer on destruction makes the next call build a new dialog from the bar
// as it is then. Each "applied" both applies and stores the list.
void TVX_main::showToolbarSetup()
{
    if (!m_toolbarSetup) {
        QList<QAction *> current;
        for (QAction *a : m_toolBar->actions())
            current << a;
        auto *dlg = new TToolbarSetup(toolBarCandidates(), current, this);
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        connect(dlg, &TToolbarSetup::applied, this, [this](const QList<QAction *> &list) { applyToolBar(list, true); });
        m_toolbarSetup = dlg;
        connect(dlg, &QObject::destroyed, this, [this] { m_toolbarSetup = nullptr; });
    }
    m_toolbarSetup->show();
    m_toolbarSetup->raise();
}

// The position in this list is the panel index used by panelText and setPanelText, so the panel
// constants depend on this order; each number is the panel's design width for StatusBarPanel.
void TVX_main::createStatusBar()
{
    static const QList<QPair<int, const char *>> panels = {
        {120, "User"}, {215, ""}, {120, "Нет смены"},
        {319, " Период сбора данных по столам"}, {96, "Карт-ридер"}, {70, "Дата"}, {64, "Время"}, {50, ""}};
    for (const auto &p : panels) {
        auto *label = new StatusBarPanel(QString::fromUtf8(p.second), p.first, ui->StatusBar);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        ui->StatusBar->addWidget(label);
        m_panels << label;
    }
}

// An index out of range gives an empty string, and in setPanelText it is ignored.
QString TVX_main::panelText(int panel) const
{
    return panel >= 0 && panel < m_panels.size() ? m_panels[panel]->text() : QString();
}

void TVX_main::setPanelText(int panel, const QString &text)
{
    if (panel < 0 || panel >= m_panels.size())
        return;
    m_panels[panel]->setText(text);
}

// The one-second timer starts now. The one-minute timer is started only from TimerTimer, on a
// whole minute after the login. The single-shot snapshot timer gets its real interval from
// aimStolAuto before each start.
void TVX_main::createTimers()
{
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    TimerDayEnd = new QTimer(this);
    TimerDayEnd->setObjectName(QStringLiteral("TimerDayEnd"));
    TimerDayEnd->setInterval(60000);
    TimerStolAuto = new QTimer(this);
    TimerStolAuto->setObjectName(QStringLiteral("TimerStolAuto"));
    TimerStolAuto->setInterval(3600000);
    // Fires once and is aimed again at the next slot boundary after each tick.
    TimerStolAuto->setSingleShot(true);
    TimerStolAuto->setTimerType(Qt::PreciseTimer);
    connect(Timer, &QTimer::timeout, this, &TVX_main::TimerTimer);
    connect(TimerDayEnd, &QTimer::timeout, this, &TVX_main::TimerDayEndTimer);
    connect(TimerStolAuto, &QTimer::timeout, this, &TVX_main::TimerStolAutoTimer);
    Timer->start();
}

// ---- Login -------------------------------------------------------------------------

void TVX_main::showEvent(QShowEvent *event)
{
    // The zero delay runs the login only after this show event has finished and control is back in
    // the event loop, so the dialog opens over a main window already on screen.
    QMainWindow::showEvent(event);
    // Restoring a minimised window shows it again: the login runs on the first show only.
    if (!m_loginStarted) {
        m_loginStarted = true;
        QTimer::singleShot(0, this, [this] { FormShow(); });
    }
}

// Steps in order: dialog, user check, the VX_Start right, user code, session, log, future-day
// check, operating day, rights. Every refusal or exception ends the program and returns false.
// m_loginDone is set only at the very end, so minute-timer work never runs for a half-finished
// login.
bool TVX_main::FormShow()
{
    // Also set here so that a direct call keeps a later first show from starting a second login.
    m_loginStarted = true;
    auto log = [](const QString &login, const QString &operation) {
        if (DM)
            WriteLog(DM->ZConnection, login, LogSubsystem, QString(), operation, QString(), QString(), QString(),
                     QString());
    };
    try {
        if (!DM || !Login)
            throw std::runtime_error("no connection");
        if (!runLoginDialog || !runLoginDialog(*Login)) {
            endProgram();
            return false;
        }
        // The login's checks come first; the hidden lists read on after it.
        const Dataset::ChunkHold hold;
        const QString typed = Login->typedLogin();
        if (!CheckUser(*Login->ZQ_CheckUser, typed, Login->typedPassword())) {
            Messages::error(QStringLiteral("Пользователь не опознан системой"), this);
            // A failed check is logged with an empty login, because the typed name is not a known
            // user.
            log(QString(), OpLoginAttempt);
            endProgram();
            return false;
        }
        if (!UserRights(DM->ZConnection, typed).allows(QStringLiteral("VX_Start"), QStringLiteral("S"))) {
            Messages::error(QStringLiteral("Вы не имеете прав на вход в систему..."), this);
            log(typed, OpLoginAttempt);
            endProgram();
            return false;
        }
        setPanelText(PanelUser, typed);
        DM->ZQ_User->close();
        DM->ZQ_User->setParam(QStringLiteral("Login"), typed);
        DM->ZQ_User->open();
        // A user without a row in ZQ_User signs in with code 0.
        const int userCode = DM->ZQ_User->isEmpty() ? 0 : DM->ZQ_User->value(QStringLiteral("USERCODE")).toInt();
        DM->ZQ_User->close();
        Session::current().signIn(DM->ZConnection, typed, userCode);
        log(Session::current().login, OpLogin);

        // Any row returned for the current time stops the start-up with an operating-day error.
        DM->ZR_FutureDays->close();
        DM->ZR_FutureDays->setParam(QStringLiteral("DayBegin"), GetCurTime());
        DM->ZR_FutureDays->open();
        if (!DM->ZR_FutureDays->isEmpty()) {
            Messages::error(QStringLiteral("Ошибка операционного дня. Запуск системы невозможен!"), this);
            log(Session::current().login, OpDayError);
            endProgram();
            return false;
        }
        CheckOperDay();
        QCoreApplication::processEvents();
        // Showing actions emits their changed signals, which update navigation buttons, menus and
        // toolbar.
        setRightsVisibility();
        m_loginDone = true;
        return true;
    } catch (const DbError &e) {
        logFailure(lcUi(), QStringLiteral("login stopped"), e);
        Messages::error(e.message(), this);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "login stopped", e);
        Messages::error(QString::fromLocal8Bit(e.what()), this);
    }
    endProgram();
    return false;
}

// Only actions listed in RightRules change; all others keep their visibility. Each result depends
// only on the session's rights, so running this again after another login resets every listed
// action.
void TVX_main::setRightsVisibility()
{
    for (const RightRule &r : RightRules)
        action(QString::fromLatin1(r.action))
            ->setVisible(Session::current().rights.allows(QString::fromLatin1(r.object), QString::fromLatin1(r.kind)));
}

// close runs closeEvent, which stops the timers; the queued quit also ends the program once
// control is back in the event loop.
void TVX_main::endProgram()
{
    m_programEnded = true;
    close();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// ---- Operating day -------------------------------------------------------------------

void TVX_main::CheckOperDay()
{
    using State = OperDayServices::CurDayCheck::State;
    try {
        const QDateTime t = GetCurTime();
        // Re-read: another workstation may have closed that day and opened the next.
        const OperDayServices::CurDayCheck check = OperDayServices::checkCurDay(*DM, t);
        if (check.state == State::NoDay) {
            Messages::information(QStringLiteral("Не установлен текущий операционный день!"), this);
            setPanelText(PanelDay, OperDayServices::noDayPanelText());
            return;
        }
        if (check.state == State::Several) {
            Messages::warning(QStringLiteral("В таблице текущего дня более 1 записи! "
                                             "Обратитесь к администратору системы!"),
                              this);
            return;
        }
        Session &session = Session::current();
        if (check.state == State::Expired && !session.inAutoClose) {
            // runAutoCloseDay catches any std::exception from the close, so both flags are reset
            // after it; the refresh then reads the day the close left behind.
            session.inAutoClose = true;
            session.startupClose = true;
            runAutoCloseDay();
            session.inAutoClose = false;
            session.startupClose = false;
            DM->ZQ_CurDay->refresh();
        }
        showCurDayPanel();
        if (openers().changeSmena)
            openers().changeSmena(t, session.inAutoClose);
        if (openers().changePersTab)
            openers().changePersTab(t);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("current-day check at login failed"), e);
        Messages::error(QStringLiteral("Ошибка проверки операционного дня!"), this);
    }
}

// Exactly one row shows that day's beginning, no rows show the no-day text, and several rows leave
// the panel as it is.
void TVX_main::showCurDayPanel()
{
    const Dataset *cur = DM ? DM->ZQ_CurDay : nullptr;
    if (!cur || !cur->isOpen())
        return;
    if (cur->rowCount() == 1)
        setPanelText(PanelDay, OperDayServices::dayPanelText(
                                   WallTime::wall(cur->valueAt(0, QStringLiteral("DAYBEGIN")).toDateTime())));
    else if (cur->isEmpty())
        setPanelText(PanelDay, OperDayServices::noDayPanelText());
}

// Without a registered closer nothing happens; a failure is logged under the timer category only.
void TVX_main::runAutoCloseDay()
{
    // The close shows its own errors; what escapes it is kept from the timer.
    try {
        if (openers().autoCloseDay)
            openers().autoCloseDay();
    } catch (const std::exception &e) {
        logFailure(lcTimer(), QStringLiteral("automatic day close failed"), e);
    }
}

// The date is taken from GetCurTime and the time from the local wall clock; a failure is only
// logged and the panels keep their old text.
void TVX_main::FormActivate()
{
    try {
        setPanelText(PanelDate, OperDayServices::shortDate(GetCurTime().date()));
        setPanelText(PanelTime, OperDayServices::longTime(WallTime::now().time()));
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("status bar date not updated"), e);
    }
}

void TVX_main::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

// Runs every second. The first-tick block clears FirstTick only after it succeeds, so a failed
// read is retried on the next tick. The minute timer starts on the first tick at second 0 after
// the login, so its later ticks fall near whole minutes, and WaitMinute makes it start only once.
void TVX_main::TimerTimer()
{
    const QDateTime now = WallTime::now();
    setPanelText(PanelDate, OperDayServices::shortDate(now.date()));
    setPanelText(PanelTime, OperDayServices::longTime(now.time()));
    const bool connected = DM && DM->ZConnection.isOpen();
    try {
        if (FirstTick && connected) {
            // The status bar only: the day as read at start-up and the snapshot period.
            showCurDayPanel();
            DM->ZQ_Params->refresh();
            TableResultPeriod =
                OperDayServices::tableResultPeriod(GetSysPar(*DM->ZQ_Params, QStringLiteral("TableResultPeriod")));
            setPanelText(PanelPeriod, OperDayServices::periodPanelText(TableResultPeriod));
            FirstTick = false;
        }
        // The minute timer's work (the day's end, shifts, dealers, snapshots) needs a
        // signed-in user: it starts only after the login.
        if (WaitMinute && m_loginDone && connected && GetCurTime().time().second() == 0) {
            TimerDayEnd->start();
            WaitMinute = false;
        }
        // A successful tick forgets the last failure, so the same failure coming back later is
        // logged again.
        m_secondTimerFailure.clear();
    } catch (const std::exception &e) {
        // A failure that lasts (a user without rights on the tables) is logged once, not
        // at every second's tick.
        const QString details = errorDetails(e);
        if (details != m_secondTimerFailure)
            logFailure(lcTimer(), QStringLiteral("second timer"), e);
        m_secondTimerFailure = details;
    }
}

// Does nothing before the login. Each tick refreshes the current day, updates the panel, then
// warns or closes the day as dayEndDecision says and passes the time to the shift and schedule
// openers. Then, once only, it arms the table snapshots.
void TVX_main::TimerDayEndTimer()
{
    using Action = OperDayServices::DayEndDecision::Action;
    if (!DM || !m_loginDone)
        return;
    QDateTime t;
    try {
        t = GetCurTime();
        Dataset *cur = DM->ZQ_CurDay;
        cur->refresh();
        if (!cur->isEmpty()) {
            const QDateTime dayBegin = WallTime::wall(cur->valueAt(0, QStringLiteral("DAYBEGIN")).toDateTime());
            const QDateTime dayEnd = WallTime::wall(cur->valueAt(0, QStringLiteral("DAYEND")).toDateTime());
            setPanelText(PanelDay, OperDayServices::dayPanelText(dayBegin));
            // The current operating day's row follows the current day when bound to it;
            // otherwise it is read for the current day and left as it is bound.
            if (!DM->ZQ_CurOperDay->master()) {
                DM->ZQ_CurOperDay->setParam(QStringLiteral("DayBegin"), dayBegin);
                DM->ZQ_CurOperDay->refresh();
            }
            Session &session = Session::current();
            const auto decision = OperDayServices::dayEndDecision(t, dayEnd, session.inAutoClose);
            if (decision.action == Action::Warn) {
                // Modal over this window, so that no click buries it, yet only shown: this
                // timer goes on ticking to close the day at its end. It takes the place of
                // an earlier warning left open.
                endDayEndWarning();
                // The stored closer takes the notice away again, either on the next warning or on
                // the close.
                m_dayEndWarning = Messages::notifyOver(this, OperDayServices::dayEndWarningText(decision.minutes));
            } else if (decision.action == Action::Close) {
                // The close has the screen to itself: a warning left open goes.
                endDayEndWarning();
                session.inAutoClose = true;
                runAutoCloseDay();
                session.inAutoClose = false;
            }
            if (openers().changeSmena)
                openers().changeSmena(t, session.inAutoClose);
            if (openers().changePersTab)
                openers().changePersTab(t);
        } else {
            setPanelText(PanelDay, OperDayServices::noDayPanelText());
        }
    } catch (const std::exception &e) {
        logFailure(lcTimer(), QStringLiteral("minute timer"), e);
    }

    // Arming waits until a minute tick whose time reading succeeded; t stays invalid when
    // GetCurTime throws.
    if (!StolAutoFirst || !t.isValid())
        return;
    try {
        // Without this right arming is given up for the rest of the run. An empty arming result
        // leaves StolAutoFirst set, so arming is tried again next minute.
        if (!Session::current().rights.allows(QStringLiteral("VX_StolAuto"), QStringLiteral("I"))) {
            StolAutoFirst = false;
            return;
        }
        const auto interval = OperDayServices::snapshotArming(TableResultPeriod, t.time().minute());
        if (!interval)
            return;
        // For an interval of 60000 or more the grid starts at the current minute with seconds cut
        // off. Example: t = 10:37:00.2 gives a grid at 10:37:00, and aimStolAuto aims the timer
        // from there. A shorter interval aims no timer, and only the single save below runs.
        if (*interval >= 60000) {
            StolAutoGrid = WallTime::toSeconds(t);
            StolAutoGrid.setTime(QTime(t.time().hour(), t.time().minute()));
            aimStolAuto(t);
        }
        StolAutoFirst = false;
        if (openers().stolResultAutoSave)
            openers().stolResultAutoSave();
    } catch (const std::exception &e) {
        logFailure(lcTimer(), QStringLiteral("arming the table snapshots"), e);
    }
}

// The member is cleared before the closer runs, so each closer is called at most once, even if
// closing leads back here.
void TVX_main::endDayEndWarning()
{
    if (m_dayEndWarning)
        std::exchange(m_dayEndWarning, nullptr)();
}

// An empty delay leaves the single-shot timer stopped, which ends the snapshots until something
// aims it again.
void TVX_main::aimStolAuto(const QDateTime &now)
{
    const auto delay = OperDayServices::snapshotDelay(TableResultPeriod, StolAutoGrid, now);
    if (!delay)
        return;
    TimerStolAuto->setInterval(static_cast<int>(*delay));
    TimerStolAuto->start();
}

// The next shot is aimed before the save, so an exception from the save leaves the schedule
// running.
void TVX_main::TimerStolAutoTimer()
{
    try {
        aimStolAuto(GetCurTime());
        if (openers().stolResultAutoSave)
            openers().stolResultAutoSave();
    } catch (const std::exception &e) {
        logFailure(lcTimer(), QStringLiteral("table snapshot"), e);
    }
}

// Without a data module: shift -1, an invalid time, and every day counted as closed.
int TVX_main::GetSmena(const QDateTime &t) const { return DM ? OperDayServices::GetSmena(*DM, t) : -1; }

QDateTime TVX_main::GetOperDateTime() const { return DM ? OperDayServices::GetOperDateTime(*DM) : QDateTime(); }

bool TVX_main::IsDayClosed(const QDateTime &t) const { return !DM || OperDayServices::IsDayClosed(*DM, t); }

bool TVX_main::IsNoDayOrClosed(const QDateTime &t) const { return !DM || OperDayServices::IsNoDayOrClosed(*DM, t); }

void TVX_main::WriteClientHist(int clientCode, int stCode, const QDateTime &eventTime, const QDateTime &inputTime,
                               double cResult, const QString &text) const
{
    if (DM)
        OperDayServices::WriteClientHist(DM->ZConnection, clientCode, stCode, eventTime, inputTime, cResult, text);
}

// ---- Actions ---------------------------------------------------------------------------

void TVX_main::StolTimeShowExecute()
{
    QDate date = WallTime::now().date();
    try {
        Dataset *cod = DM ? DM->ZQ_CurOperDay : nullptr;
        const bool hasCurDay = DM && DM->ZQ_CurDay->isOpen() && !DM->ZQ_CurDay->isEmpty();
        if (hasCurDay && cod && cod->isOpen() && !cod->isEmpty())
            date = WallTime::wall(cod->value(QStringLiteral("DAYBEGIN")).toDateTime()).date();
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("date of the current day not read, today is used"), e);
    }
    if (openers().stolTimeShow)
        openers().stolTimeShow(action(QStringLiteral("StolTimeShow")), date);
}

void TVX_main::KassaShowExecute()
{
    // Closed and reopened rather than refreshed, so the begin and end passed on are those just
    // read.
    Dataset *cur = DM->ZQ_CurDay;
    cur->close();
    cur->open();
    if (cur->isEmpty()) {
        Messages::information(QStringLiteral("Не установлен текущий операционный день!"), this);
        return;
    }
    const QDateTime begin = WallTime::wall(cur->valueAt(0, QStringLiteral("DAYBEGIN")).toDateTime());
    const QDateTime end = WallTime::wall(cur->valueAt(0, QStringLiteral("DAYEND")).toDateTime());
    if (openers().kassaShow)
        openers().kassaShow(action(QStringLiteral("KassaShow")), begin, end);
}

// Opens or refreshes the list of operating days and moves to the row of the current day, or to the
// first row when there is no current day or it is not found. DayAnalize is then triggered when
// there is a current day or at least one day in the list.
void TVX_main::CurDayAnalizeExecute()
{
    Dataset *days = DM->ZQ_OperDay;
    if (days->isOpen())
        days->refresh();
    else
        days->open();
    const bool hasCurDay = DM->ZQ_CurDay->isOpen() && !DM->ZQ_CurDay->isEmpty();
    if (!hasCurDay || !days->locate(QStringLiteral("DAYBEGIN"), DM->ZQ_CurDay->valueAt(0, QStringLiteral("DAYBEGIN"))))
        days->first();
    if (hasCurDay || !days->isEmpty())
        action(QStringLiteral("DayAnalize"))->trigger();
}

// ---- Child windows -----------------------------------------------------------------------

void TVX_main::AnyFormShow(QWidget *form, bool modal, QObject *sender, FormStyle style)
{
    if (!form)
        return;
    if (auto *a = qobject_cast<QAction *>(sender)) {
        form->setWindowIcon(a->icon());
        form->setWindowTitle(a->text());
    }
    QMdiSubWindow *sub = subWindowOf(form);
    const FormStyle current = sub ? FormStyle::MdiChild : FormStyle::Normal;
    if (modal && style == FormStyle::MdiChild) {
        // A child window cannot be modal.
        form->hide();
        if (sub)
            sub->hide();
        style = FormStyle::Normal;
    } else if (current != style && style == FormStyle::MdiChild) {
        // Hidden before it is reparented into a frame, so it does not flash on screen at its old
        // place.
        form->hide();
    }
    // A child window on screen lent to a modal showing goes back into its frame afterwards,
    // as it was; its frame waits hidden meanwhile.
    QPointer<QMdiSubWindow> lentFrom;
    QString lentTitle;
    QIcon lentIcon;

    if (style == FormStyle::MdiChild && !sub) {
        // The flags are saved before setWidget changes them, so unwrapping can restore them.
        form->setProperty(SavedFlagsProperty, static_cast<int>(form->windowFlags()));
        // The frame takes the window's size as made, its designed size, rather than what
        // its layout merely suggests (a strip for a window of grids); fitted to the work
        // area once shown.
        sub = new QMdiSubWindow(ui->MdiArea->viewport());
        // A window kept for the run survives its frame's close: the frame only hides.
        sub->setAttribute(Qt::WA_DeleteOnClose, form->testAttribute(Qt::WA_DeleteOnClose));
        sub->setWidget(form);
        sub->resize(form->size());
        ui->MdiArea->addSubWindow(sub);
        sub->setWindowIcon(form->windowIcon());
        keepInWorkArea(sub);
    } else if (style == FormStyle::Normal && !sub && !form->isWindow()) {
        // Made as a child of the main window: shown on its own it is a window of its own,
        // never a bare widget inside the main window.
        form->setParent(this, form->windowFlags() | Qt::Window);
    } else if (style == FormStyle::Normal && sub) {
        if (modal && sub->isVisible()) {
            lentFrom = sub;
            lentTitle = form->windowTitle();
            lentIcon = form->windowIcon();
        }
        const QVariant saved = form->property(SavedFlagsProperty);
        // Example: a form that was never wrapped gets plain Qt::Window; a wrapped one gets its
        // saved flags with Qt::Window added.
        const Qt::WindowFlags flags = saved.isValid() ? Qt::WindowFlags(saved.toInt()) | Qt::Window : Qt::Window;
        sub->hide();
        // The form is taken out of the frame before being reparented, so deleting the frame later
        // cannot take the form with it.
        sub->setWidget(nullptr);
        form->setParent(this, flags);
        // A lent frame is kept in the area, hidden, for giveBack; any other frame is removed and
        // deleted later.
        if (!lentFrom) {
            ui->MdiArea->removeSubWindow(sub);
            sub->deleteLater();
        }
        sub = nullptr;
    }
    if (sub && sub->isMinimized())
        sub->showNormal();
    if (form->isMinimized())
        form->showNormal();

    if (style == FormStyle::Normal) {
        // Example: a visible dock 150 wide and a toolbar at y 20 with height 30 place the form at
        // x() + 155, y() + 102.
        const int navWidth = m_navDock->isHidden() ? 0 : m_navDock->width() + 1;
        const int toolBottom = m_toolBar->isHidden() ? 0 : m_toolBar->y() + m_toolBar->height();
        ScreenPlace::placeWindow(form, QPoint(x() + navWidth + 4, y() + 4 + toolBottom + 48), this);
    }

    if (modal) {
        const QPointer<QWidget> shown(form);
        // Hidden first, because a change of modality takes effect only when the window is shown
        // again.
        form->hide();
        // A dialog runs its own exec; any other form becomes application-modal and a local loop
        // runs until ModalWatcher sees it hidden, closed or destroyed. The guard restores
        // non-modal only if the form still exists.
        if (auto *dialog = qobject_cast<QDialog *>(form)) {
            dialog->exec();
        } else {
            QEventLoop loop;
            ModalWatcher watcher(form, loop);
            QPointer<QWidget> guard(form);
            form->setWindowModality(Qt::ApplicationModal);
            form->show();
            // Active as a dialog is, so that its keys reach it.
            form->raise();
            form->activateWindow();
            loop.exec();
            if (guard)
                guard->setWindowModality(Qt::NonModal);
        }
        if (lentFrom)
            giveBack(shown, lentFrom, lentTitle, lentIcon);
    } else if (sub) {
        sub->show();
        form->show();
        // Into the work area as it is now, with its close button in view, as a window of
        // its own is kept on its screen; shown, it has taken its stored or designed size.
        if (!sub->isMaximized() && !sub->isMinimized())
            ScreenPlace::placeWindow(sub, sub->pos());
        ui->MdiArea->setActiveSubWindow(sub);
    } else {
        form->show();
        form->raise();
        form->activateWindow();
    }
    // A frame may have been added or removed, so the window items are enabled or disabled again.
    updateWindowActions();
}

void TVX_main::keepInWorkArea(QMdiSubWindow *sub)
{
    // Placement is rechecked only when the window leaves the minimised or maximised state for the
    // normal one.
    ScreenPlace::keepNormalPlace(sub);
    // Back from an icon or from maximised, a window takes the work area as it is now, as
    // at its opening: the place it comes back to may be wider than the area.
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [sub](Qt::WindowStates before, Qt::WindowStates now) {
        const Qt::WindowStates away = Qt::WindowMinimized | Qt::WindowMaximized;
        if ((before & away) && !(now & away))
            ScreenPlace::placeWindow(sub, sub->pos());
    });
}

// The modal show gave the form the sender's title and icon, so the ones it had in the frame are
// restored before it goes back. A deleted form, or one left visible, means the frame is removed
// and deleted instead.
void TVX_main::giveBack(QPointer<QWidget> form, QMdiSubWindow *frame, const QString &title, const QIcon &icon)
{
    if (!form || form->isVisible()) {
        // Gone, or kept on screen by whoever showed it: the frame has nothing to hold.
        ui->MdiArea->removeSubWindow(frame);
        frame->deleteLater();
        return;
    }
    form->setWindowTitle(title);
    form->setWindowIcon(icon);
    frame->setWidget(form);
    form->show();
    frame->show();
    ui->MdiArea->setActiveSubWindow(frame);
}

void TVX_main::updateWindowActions()
{
    const bool any = !ui->MdiArea->subWindowList().isEmpty();
    for (QAction *a : m_windowActions)
        a->setEnabled(any);
}

// Only visible, non-minimised windows take part, and maximised ones are restored first. Example: a
// viewport 900 high and 4 windows tiled horizontally gives each window 225, at y 0, 225, 450 and
// 675. The remainder of the division stays empty, e.g. 1 pixel for a height of 901.
void TVX_main::tileWindows(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> list;
    for (QMdiSubWindow *sub : ui->MdiArea->subWindowList())
        if (sub->isVisible() && !sub->isMinimized())
            list << sub;
    if (list.isEmpty())
        return;
    const QRect area = ui->MdiArea->viewport()->rect();
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i) {
        if (list[i]->isMaximized())
            list[i]->showNormal();
        // Horizontal: one above the other, full width; vertical: side by side, full height.
        if (orientation == Qt::Horizontal) {
            const int h = area.height() / n;
            list[i]->setGeometry(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            list[i]->setGeometry(i * w, 0, w, area.height());
        }
    }
}

// Minimised windows go in rows from the left, with their bottom edge on the viewport's bottom; a
// window that would pass the right edge starts a new row above, unless the row is empty. Example:
// width 500 and icons 160 wide give three per row at x 0, 160 and 320.
void TVX_main::arrangeIcons()
{
    const QRect area = ui->MdiArea->viewport()->rect();
    int x = 0;
    int y = area.bottom();
    for (QMdiSubWindow *sub : ui->MdiArea->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        const QSize s = sub->size();
        if (x > 0 && x + s.width() > area.width()) {
            x = 0;
            y -= s.height();
        }
        sub->move(x, y - s.height() + 1);
        x += s.width();
    }
}

// ---- Help, about, close ------------------------------------------------------------------

QString TVX_main::helpFilePath()
{
    // The help page lies next to the executable, not in the current directory.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Orlenta.html"));
}

// A missing file gives a warning with its path. When no viewer opens the page, the user is told
// the path instead, so it can be opened by hand.
void TVX_main::showHelp()
{
    const QString path = QDir::toNativeSeparators(helpFilePath());
    if (!QFileInfo::exists(helpFilePath())) {
        qCWarning(lcUi) << "help page missing:" << path;
        Messages::warning(QStringLiteral("Файл справки не найден:\n") + path, this);
        return;
    }
    // Without a program that shows web pages (no desktop, no browser) the user is told where
    // the page lies, so that it can be opened by hand.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(helpFilePath()))) {
        qCWarning(lcUi) << "no viewer for the help page:" << path;
        Messages::information(QStringLiteral("Не найдена программа для просмотра справки.\n"
                                             "Справка находится в файле:\n")
                                  + path,
                              this);
    }
}

// One box is created on first use as a child of this window; it is sized and centred over the main
// window at each showing.
void TVX_main::showAbout()
{
    if (!AboutBox)
        AboutBox = new TAboutBox(this);
    AboutBox->adjustSize();
    AboutBox->move(geometry().center() - AboutBox->rect().center());
    AboutBox->exec();
}

void TVX_main::closeEvent(QCloseEvent *event)
{
    // The timers stop first, so no tick can run against forms being closed.
    Timer->stop();
    TimerDayEnd->stop();
    TimerStolAuto->stop();
    try {
        if (openers().formClose)
            openers().formClose();
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("closing the child windows"), e);
    }
    // The registers still open keep their places measured on their frames: the frames go
    // with this window before the windows inside them, which could then measure only
    // themselves.
    for (QMdiSubWindow *sub : ui->MdiArea->subWindowList())
        if (auto *form = qobject_cast<RegisterMainWindow *>(sub->widget())) {
            // Each window has its own try, so one failure still lets the rest store their layouts.
            try {
                form->storeLayout();
            } catch (const std::exception &e) {
                logFailure(lcUi(), QStringLiteral("layout of a child window not stored"), e);
            }
        }
    event->accept();
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, also while a notice (a window of its own)
    // is still on screen.
    QCoreApplication::quit();
}
