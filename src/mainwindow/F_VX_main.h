#pragma once
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>

#include "Openers.h"

class QAction;
class QActionGroup;
class QDialog;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class QToolBox;
class QToolButton;
class TLogin;
namespace Ui { class TVX_main; }

// The main window "Orlenta": the multiple-document parent with the navigation bar, the
// menus, the tool bar, the status bar and the timers. Showing it the first time runs the
// login. It opens the other windows through AnyFormShow and keeps the workstation in
// step with the operating day.
class TVX_main : public QMainWindow
{
    Q_OBJECT
public:
    using FormStyle = WindowStyle;
    enum StatusPanel { PanelUser = 0, PanelDay, PanelSmena, PanelPeriod, PanelReader, PanelDate, PanelTime, PanelSpare };

    explicit TVX_main(QWidget *parent = nullptr);
    ~TVX_main() override;

    // The common opener of every window.
    void AnyFormShow(QWidget *form, bool modal, QObject *sender, FormStyle style);

    // The login sequence; false when the program has to end (it then ends it).
    bool FormShow();
    // The current-day check at login: may run the automatic close of an expired day.
    void CheckOperDay();

    // Timer handlers (also called directly by tests).
    void FormActivate();
    void TimerTimer();
    void TimerDayEndTimer();
    void TimerStolAutoTimer();

    // Day and shift services for the other windows.
    int GetSmena(const QDateTime &t) const;
    QDateTime GetOperDateTime() const;
    bool IsDayClosed(const QDateTime &t) const;
    bool IsNoDayOrClosed(const QDateTime &t) const;
    void WriteClientHist(int clientCode, int stCode, const QDateTime &eventTime, const QDateTime &inputTime,
                         double cResult, const QString &text) const;

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);

    QAction *action(const QString &name) const;
    QList<QAction *> navigationActions() const { return m_navActions; }
    // The navigation bar's buttons, header by header.
    QToolBox *navigationBar() const { return m_navBox; }
    QDockWidget *navigationPanel() const { return m_navDock; }
    QList<QToolButton *> navigationButtons() const;
    QToolBar *toolBar() const { return m_toolBar; }
    QMdiArea *mdiArea() const;
    // The cash-desk day and period reports, made visible by the cash-desk window.
    QList<QAction *> reportActions() const { return m_reportActions; }

    // The tool bar's buttons as action names; applying stores them in "Toolbar.ini".
    QStringList toolBarActionNames() const;
    void applyToolBar(const QList<QAction *> &actions, bool store);
    static QStringList defaultToolBarActions();
    // Every action the tool bar may carry.
    QList<QAction *> toolBarCandidates() const;

    bool loginDone() const { return m_loginDone; }
    bool programEnded() const { return m_programEnded; }

    // How the login dialog is run: true when confirmed. Tests replace it to type and answer.
    std::function<bool(TLogin &)> runLoginDialog;
    // The help page beside the program.
    static QString helpFilePath();

    // Offers the main window's services (parent, common opener, actions, status panels) to
    // the windows of the areas; they are withdrawn when this window goes.
    void offerServices(Openers &o);

    // The timers as they stand (tests stop the second timer to drive the ticks by hand).
    void stopSecondTimer();
    const QTimer *dayEndTimer() const { return TimerDayEnd; }
    const QTimer *snapshotTimer() const { return TimerStolAuto; }
    // The minute timer waits for the first whole minute after the login.
    bool waitingForMinute() const { return WaitMinute; }
    // The first second's tick has not yet read the status bar's day and period.
    bool firstTickPending() const { return FirstTick; }
    // The snapshots are not armed yet.
    bool snapshotsUnarmed() const { return StolAutoFirst; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool WaitMinute = true;
    bool FirstTick = true;
    bool StolAutoFirst = true;
    QTime TableResultPeriod = QTime(1, 0);
    // The minute the snapshot timer was armed at (server time): the grid it is aimed on.
    QDateTime StolAutoGrid;

    QTimer *Timer;
    QTimer *TimerDayEnd;
    QTimer *TimerStolAuto;

    QAction *makeAction(const QString &name, const QString &caption, QObject *icon = nullptr);
    void createActions();
    // Puts a window lent to a modal showing back into the child-window frame it left.
    void giveBack(QPointer<QWidget> form, QMdiSubWindow *frame, const QString &title, const QIcon &icon);
    // A new child window's frame: keeps its normal place and comes back into the work area.
    void keepInWorkArea(QMdiSubWindow *sub);
    void createMenus();
    void createNavigation();
    void createToolBar();
    void createStatusBar();
    void createTimers();
    void setRightsVisibility();
    // A menu, submenu, the tool bar or a navigation header whose items are all hidden is
    // hidden with them, and shown again when one becomes visible.
    void hideEmptyGroups();
    void endProgram();
    // Status panel 1 from the current-day row as last read.
    void showCurDayPanel();
    // The automatic close of the day; an error that escapes it is logged.
    void runAutoCloseDay();
    // Ends the day's end warning still on screen.
    void endDayEndWarning();
    // Starts the snapshot timer towards the next boundary of StolAutoGrid after now.
    void aimStolAuto(const QDateTime &now);
    void updateWindowActions();
    void tileWindows(Qt::Orientation orientation);
    void arrangeIcons();
    void showToolbarSetup();
    void showHelp();
    void showAbout();

    void KassaShowExecute();
    void CurDayAnalizeExecute();
    void StolTimeShowExecute();

    std::unique_ptr<Ui::TVX_main> ui;
    QHash<QString, QAction *> m_actions;
    QList<QAction *> m_navActions;
    QList<QAction *> m_reportActions;
    QList<QAction *> m_windowActions;
    QToolBox *m_navBox = nullptr;
    QDockWidget *m_navDock = nullptr;
    QToolBar *m_toolBar = nullptr;
    QList<QLabel *> m_panels;
    QList<QToolButton *> m_navButtons;
    struct NavPage
    {
        QWidget *page;
        QString caption;
    };
    QList<NavPage> m_navPages;
    bool m_updatingGroups = false;
    QDialog *m_toolbarSetup = nullptr;
    bool m_loginStarted = false;
    bool m_loginDone = false;
    bool m_programEnded = false;
    // The day's end warning on screen, to be ended by the next one or by the close.
    std::function<void()> m_dayEndWarning;
    // The second timer's failure as last logged.
    QString m_secondTimerFailure;
};

// The main window of the running program.
inline TVX_main *VX_main = nullptr;
