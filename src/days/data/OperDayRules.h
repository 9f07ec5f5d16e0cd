#pragma once
#include "DayRun.h"
#include "OperDayCalendar.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <functional>
#include <optional>

class Dataset;
class TDM;

// Which day actions may run for the list's current row.
struct OperDayActionStates
{
    bool closeDay = false;
    bool autoClose = false;
    bool openDayBack = false;
    bool setCurDay = false;
    bool kassaHistory = false;
    bool dayResult = false;
    bool operator==(const OperDayActionStates &) const = default;
};

// The life of the operating days over the data module's connection and its day list
// (DM.ZQ_OperDay): a new day with its opening balances, the reopening of closed days,
// the current day of the whole system, the period of the list and the cash desk of an
// earlier day. The operating-day window and the automatic day close drive it (see
// DayRun) and show what each action answers it has to tell. Each
// operation that writes commits as one transaction; what must stay single (one row per
// day, one current day) is left to the database's keys.
class OperDayRules : public QObject
{
    Q_OBJECT
public:
    enum class NewDay { Opened, LeftClosed, Cancelled, TooMany, NotYet, Exists, Failed };
    enum class Reopen { Reopened, TooMany, AlreadyOpen, Failed, NoRow };
    enum class CurDay { Set, AlreadyCurrent, Closed, Declined, Failed, NoRow };
    enum class CurDayRows { None, One, Several };

    explicit OperDayRules(TDM *dm, QObject *parent = nullptr);

    Dataset *list() const;
    QSqlDatabase database() const;

    // The two period pickers: the first and the last DAYBEGIN the list shows.
    OperDayCalendar::Period period() const { return m_period; }
    void setPeriod(const OperDayCalendar::Period &period);
    // Lists every day and puts the pickers on the oldest and newest (on the workstation's
    // clock without days).
    void SetFullPeriod();
    // The month, quarter or year of the server's present time; the list is not reread.
    void SetMonthPeriod();
    void SetQuartPeriod();
    void SetYearPeriod();
    // Rereads the list for the pickers' period.
    void FilterDays();

    // Rereads every updatable dataset of the data module, in its order. Throws DbError.
    void Refresh();
    // Looks at the current-day rows as last read: tells when there is none or more than
    // one; moves the list to the one. Emits currentDayShown.
    DayVerdict<CurDayRows> showCurrentDay();

    // "Новый день". chooseDate is the new-day dialog (nothing when cancelled); an
    // unattended run takes the server's date without it.
    DayVerdict<NewDay> OpenDay(const DayRun &run, const std::function<std::optional<QDate>()> &chooseDate);
    // Copies the end values of the nearest older day, however far back, into the start
    // values of the day that begins at dayBegin. Joins the caller's transaction. Throws DbError.
    void DayStartValues(const QDateTime &dayBegin);
    // "Открыть день" for the list's current row.
    DayVerdict<Reopen> OpenDayBack(const DayRun &run);
    // "Текущий день" for the list's current row.
    DayVerdict<CurDay> SetCurDay(const DayRun &run);
    // "Открыть кассу": the cash-desk data follows the list's current day (an open one)
    // while showKassa shows the desk, then calcDay rewrites the day's totals; the desk
    // follows the current day again afterwards, whatever happened. False when nothing
    // ran or it failed.
    DayVerdict<bool> KassaHistory(const DayRun &run,
                                  const std::function<void(const QDateTime &, const QDateTime &)> &showKassa,
                                  const std::function<void(const QDateTime &)> &calcDay);

    // The enabling of the day actions for a row of the list.
    static OperDayActionStates statesFor(bool hasRows, int dayState, int curDayRows);
    OperDayActionStates states() const;
    bool hasRows() const;

    // "MaxDaysOpened" as last read.
    int daysLimit() const;
    QDateTime serverTime() const;

signals:
    void periodChanged();
    // The current day the window shows; an invalid time when there is none.
    void currentDayShown(const QDateTime &dayBegin);
    // Refresh has reread the data module.
    void refreshed();

private:
    struct ReopenRun
    {
        Reopen result = Reopen::NoRow;
        int reopened = 0;
    };
    NewDay openDay(const DayRun &run, const std::function<std::optional<QDate>()> &chooseDate);
    Reopen openDayBack(const DayRun &run);
    CurDay setCurDay(const DayRun &run);
    bool kassaHistory(const DayRun &run, const std::function<void(const QDateTime &, const QDateTime &)> &showKassa,
                      const std::function<void(const QDateTime &)> &calcDay);
    CurDayRows lookAtCurrentDay();
    ReopenRun reopenRun(const QString &login, const QDateTime &chosen, int limit);
    void setListPeriod(const QDateTime &from, const QDateTime &to);
    void refreshAndLocate(const QDateTime &dayBegin);
    QString sysPar(const QString &name) const;

    TDM *m_dm;
    OperDayCalendar::Period m_period;
    DaySaid m_said;
};
