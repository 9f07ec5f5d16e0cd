#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

class QAction;
class QObject;
class QWidget;

// How a window is shown by the main window's common opener.
enum class WindowStyle { Normal, MdiChild };

// The cash desk's client operations that the client card's "Финансы" bar and its
// "Новая карточка" run on the current client.
struct ClientCashActions
{
    std::function<void()> chipBuy;     // "Купить фишки"
    std::function<void()> chipSell;    // "Продать фишки"
    std::function<void()> creditPlus;  // "Выдать кредит"
    std::function<void()> creditMinus; // "Вернуть кредит"
    std::function<void()> debetPut;    // "Начислить компенсацию"
    std::function<void()> debetMinus;  // "Выплатить компенсацию"
    std::function<void()> ccardAdd;    // "Новая карточка"
};

// The one way from one area to another. Window libraries never link each other, so
// whatever a window needs of another area (a window to open, work to run, a notice to
// give) is a member here; src/app sets them all at start-up. Each does nothing until set:
// callers check before calling.
struct Openers
{
    // ---- Windows opened by the main window's actions; the sender is the action ----
    std::function<void(QAction *)> hallShow;      // floor, child window
    std::function<void(QAction *)> stolCardShow;  // table monitor, modal, only with active tables
    std::function<void(QAction *)> stolHistShow;  // table history, child, only with active tables
    std::function<void(QAction *, const QDate &)> stolTimeShow; // drop/result view, both dates
    std::function<void(QAction *)> persTabShow;   // table roster
    std::function<void(QAction *)> persSmenShow;  // day roster
    std::function<void(QAction *)> personalShow;  // staff register
    std::function<void(QAction *)> clientsShow;   // client register
    std::function<bool(QAction *)> clientPick;    // client picker, modal; true: the current client was chosen
    std::function<bool(int)> clientMonitor;       // client monitor of a client by code; false when not listed
    std::function<void(QAction *)> cardsShow;     // club-card register
    std::function<void(QAction *, const QDateTime &, const QDateTime &)> kassaShow; // cash desk, mode 0
    // The cash desk of an earlier open day (mode 1, "Редактирование кассы задним числом"),
    // modal; the cash-desk data already follows that day.
    std::function<void(const QDateTime &, const QDateTime &)> kassaHistoryShow;
    std::function<void(QAction *)> operDayShow;   // operating days
    std::function<void(QAction *)> dayAnalize;    // analysis of DM.ZQ_OperDay's current day, modal
    std::function<void(QAction *)> periodAnalize; // period analysis, child window
    std::function<void(QAction *)> refShow;       // reference books, modal
    std::function<void(QAction *)> reader;        // card reader settings, modal
    std::function<void()> formClose;              // floor and rosters closing with the main window
    std::function<bool(int)> persCardView;        // staff card of a dealer by code, read-only; false when not listed
    std::function<void(QAction *)> stolResults;   // the tables' report of the present period

    // ---- Windows opened from the windows of other areas ----
    // The table history of a table, modal (the floor's "История стола").
    std::function<void(int stolCode)> stolHistView;
    // The hourly drop/result entry for the tables of a pit, 0: every table (the floor).
    std::function<void(int pitCode)> dropResultEntry;
    // Chips into (7) or off (8) the cash desk's stock through the tables' chip count;
    // true when saved.
    std::function<bool(int kind, const QDateTime &begin, const QDateTime &end, double chipSum, int timeEditable)>
        chipsOper;
    // The cash desk's operations on the current client.
    ClientCashActions clientCash;

    // ---- Work of other areas run by the main window's timers ----
    // The automatic day close (modal; returns when it is over).
    std::function<void()> autoCloseDay;
    // The shift change and the dealer assignment for the server time; `inAutoClose` while
    // an automatic day close runs on this workstation.
    std::function<void(const QDateTime &, bool inAutoClose)> changeSmena;
    std::function<void(const QDateTime &)> changePersTab;
    // One automatic snapshot of the tables.
    std::function<void()> stolResultAutoSave;

    // ---- What the automatic day close needs of the tables and the card reader ----
    // The floor and the table monitor: made when missing, closed when they exist.
    std::function<void()> prepareTables;
    // The floor's "StolRefresh", once after the last table.
    std::function<void()> stolRefresh;
    // The card reader's port closed before the close's dialog and opened again after it.
    std::function<void()> readerClose;
    std::function<void()> readerOpen;

    // ---- Notices ----
    // After each client-history row written, so an open history view can refresh.
    std::function<void()> clientHistWritten;
    // The card reader's state for the status bar.
    std::function<void(const QString &)> readerState;

    // ---- The main window's services to the windows of the areas ----
    // The parent of the long-lived windows; null without a main window.
    QWidget *mainWindow = nullptr;
    // The common opener of every window (a modal one runs to its end).
    std::function<void(QWidget *form, bool modal, QObject *sender, WindowStyle style)> showForm;
    // One of the main window's actions by name; null when there is none.
    std::function<QAction *(const QString &name)> mainAction;
    // The status bar's operating-day and shift panels.
    std::function<void(const QString &)> showDayPanel;
    std::function<void(const QString &)> showShiftPanel;
};

// The program's openers.
inline Openers &openers()
{
    static Openers instance;
    return instance;
}
