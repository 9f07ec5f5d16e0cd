#pragma once
#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
namespace Ui { class TDayClose; }

// The blocking random wait before the election (milliseconds); a sleep when not set
// (tests replace it).
inline std::function<void(int)> DayCloseWait;

// How long a workstation waits for the leader. Then it clears the current day itself when
// the leader is gone or has ended its close; a leader still at work goes on alone, and the
// dialog here ends.
inline int DayCloseErrorInterval = 180000;

// "Закрытие операционного дня": every workstation shows it while the day it read closes.
// The leader runs the close when it is first shown; every workstation watches CurDay
// and ends the dialog once the row is gone or replaced by a day nobody closes. Made for
// one close and freed after it.
class TDayClose : public QDialog
{
    Q_OBJECT
public:
    // `day`, `dayEnd`: the current day as read before the election; every write of this
    // close is keyed by it, and its tables close inside it.
    TDayClose(const QDateTime &day, const QDateTime &dayEnd, QWidget *parent = nullptr);
    ~TDayClose() override;

    QDateTime day() const { return m_day; }
    QLabel *Label1() const;
    QProgressBar *ProgressBar1() const;
    QPushButton *Button1() const;
    QTimer *TimerWait;
    QTimer *TimerError;

    // The leader's sequence, once per dialog; nothing on a follower but the first stage.
    void FormActivate();
    // Watches CurDay; ends the dialog when the wait is over. On the leader only once its
    // sequence has ended; a sequence that failed to close the day runs again here while
    // the day is still flagged for it and the last resort has not fallen due.
    void TimerWaitTimer();
    // The last resort: the row of this close's day, still flagged, is deleted when its
    // leader has ended its close or is gone. A leader still at work is left to it: the
    // dialog ends with a notice saying so. On a leader whose close failed and waits to
    // run again, the close is given up first.
    void TimerErrorTimer();

    static inline const QString LeftToLeaderText =
        QStringLiteral("Закрытие операционного дня продолжается на другом рабочем месте.");
    // The leader's sequence has run to its end (or was given up).
    bool sequenceDone() const { return m_sequenceDone; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void stage(const QString &text, int progress);
    // The leader's sequence, the first time or again; its mark stays while it runs again.
    void runLeader();
    // False when the day is still open for no table that stays open: to be run again.
    bool leaderSequence();
    // The leader's timers wait for its sequence.
    bool leaderBusy() const;
    // The day is still flagged for this close (true when that cannot be read now).
    bool stillLeading() const;
    // A failed close ends: "Ошибка закрытия дня!", the mark gone, the row left to the last
    // resort.
    void giveUp();

    std::unique_ptr<Ui::TDayClose> ui;
    QDateTime m_day;
    QDateTime m_dayEnd;
    bool m_activated = false;
    bool m_sequenceDone = false;
    // The last resort fell due while the leader's sequence ran.
    bool m_errorDue = false;
    // The leader's sequence failed: the next tick runs it again.
    bool m_runAgain = false;
};

// The dialog while a close runs on this workstation. The session's dayCloseLeader says
// whether this workstation leads the close: cleared when the dialog is made, set by the
// election.
inline TDayClose *DayClose = nullptr;

// The automatic close of the current day on this workstation (the main window's
// autoCloseDay and the operating-day window's "AutoClose"): the random wait, the
// election, the dialog shown modally. Holds the session's inAutoClose for its whole
// run; errors end it silently.
void AutoCloseDay();
