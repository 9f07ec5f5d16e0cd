#pragma once
#include "DayRun.h"
#include "RegisterMainWindow.h"

#include <QDateTime>
#include <functional>
#include <memory>

class DatasetModel;
class DayChart;
class DayCloseRules;
class OperDayRules;
class QCheckBox;
class QDateTimeEdit;
class QMenu;
class QProgressBar;
class QTableView;
class TNewDay;
namespace Ui { class TOperDay; }

// "Операционный день": the list of operating days with its period, its chart and the
// actions of the days' life (new day, reopening, the current day, the cash desk of an
// earlier day), the close and totals of a day, the automatic close and the day analysis.
// A child window of the main window, released when closed; the automatic day close also
// makes it without showing it and runs its actions unattended (setUnattended). The rules
// behind the actions live in OperDayRules; the window shows what they answer.
class TOperDay : public RegisterMainWindow
{
    Q_OBJECT
public:
    explicit TOperDay(QWidget *parent = nullptr);
    ~TOperDay() override;

    OperDayRules *rules() const { return m_rules; }
    QAction *action(const QString &name) const;
    QTableView *grid() const;
    DayChart *chart() const;
    QCheckBox *CheckBox1() const;
    QDateTimeEdit *DateTimePicker1() const;
    QDateTimeEdit *DateTimePicker2() const;
    QMenu *PopupMenu1() const { return m_popup; }
    // Shown while the close or the day totals run.
    QProgressBar *ProgressBar1() const;
    // The texts of the status strip.
    QString curDayText() const;
    bool noCurDayShown() const;
    QString openedDaysText() const;

    // Refresh, the current day, the rights and (not in the automatic mode) the month.
    void FormShow();
    // Applies "Все дни" or the chosen preset, then the filter.
    void CheckBox1Click();
    // Enables the day actions for the list's current row.
    void DS_OperDayDataChange();
    QString reportTitle() const;

    // The new-day dialog as run; tests replace it to choose and answer.
    std::function<bool(TNewDay &)> runNewDayDialog;

    // The close and the day totals behind "Закрыть день" and "Расчет итогов".
    DayCloseRules *closeRules() const { return m_close; }
    // Rewrites the totals of a day; true when they were written.
    bool CalcDay(const QDateTime &dayBegin);

    // The automatic day close runs the actions: no question, no new-day dialog, messages
    // as notices.
    // electedDay: the automatic close's day (DayRun::electedDay).
    void setUnattended(bool unattended, const QDateTime &electedDay = {})
    {
        m_unattended = unattended;
        m_electedDay = unattended ? electedDay : QDateTime();
    }
    bool unattended() const { return m_unattended; }

protected:
    void shown() override;

private:
    void FormCreate();
    // The signed-in user running the actions, attended or not.
    DayRun dayRun() const;
    void showMessages(const QList<DayMessage> &messages) const;
    void RefrashExecute();
    void OpenDayExecute();
    void OpenDayBackExecute();
    void SetCurDayExecute();
    void KassaHistoryExecute();
    void SetGridExecute();
    void ReportOperDayExecute();
    void act_GraphicExecute(bool checked);
    void CloseDayExecute();
    void AutoCloseExecute();
    void DayAnalizeExecute();
    void act_DayResultExecute();

    void setupGrid();
    void setupActions();
    void showPeriod();
    void pickerChanged();
    void showCurDay();
    void showOpenedDays();
    void showCurrentRow();
    // The hourglass, the progress bar and a still list around a long run.
    void runBusy(const std::function<void()> &work);
    // Runs work started by the user; a database error is shown with its own text.
    void guarded(const std::function<void()> &work);

    std::unique_ptr<Ui::TOperDay> ui;
    OperDayRules *m_rules;
    DayCloseRules *m_close;
    bool m_unattended = false;
    QDateTime m_electedDay;
    DatasetModel *m_model;
    QMenu *m_popup;
    QSize m_designSize;
};

// The operating-day window while it exists.
inline TOperDay *OperDay = nullptr;
