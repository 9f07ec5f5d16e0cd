/*
 * Implements the actions of the operating-day list: the list's period, refresh, showing and
 * setting the current day, opening a new day, reopening closed days, a backdated cash desk and
 * which actions are enabled. Each public action clears m_said with take, runs its lower-case
 * worker and returns the worker's result together with the collected messages. Opening a new day
 * and reopening run through Sql::runWrite with OnClash::RunAgain and DayGuard::change(), so their
 * bodies can run more than once. After a write the list is reread and placed on the day acted on,
 * and signals tell the window of period, refresh and current-day changes.
 */
#include "OperDayRules.h"

#include "DataModule.h"
#include "DayMessages.h"
#include "DayGuard.h"
#include "Logging.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "DayFields.h"

#include <stdexcept>

namespace {
using DayFields::kDayBeginColumn;
using DayFields::kDayEndColumn;
// Day state as the code reads it: 1 is an open day, 0 a closed one.
const QString kDayState = QStringLiteral("DAYSTATE");

QString tooManyText(int limit) { return QStringLiteral("Нельзя открыть больше %1 дней!").arg(limit); }

using DayMessages::logDay;

// The current-day row changed under this workstation since it was read, or another
// workstation is closing it: the change is given up, not retried.
class CurDayChanged : public std::runtime_error
{
public:
    CurDayChanged() : std::runtime_error("the current-day row changed meanwhile") {}
};

using DayMessages::step;
using DayMessages::StepFailed;
} // namespace

// Until a preset or the full period is chosen, the period is zero-length at the current wall time.
OperDayRules::OperDayRules(TDM *dm, QObject *parent) : QObject(parent), m_dm(dm)
{
    const QDateTime now = WallTime::now();
    m_period = {now, now};
}

Dataset *OperDayRules::list() const { return m_dm->ZQ_OperDay; }

QSqlDatabase OperDayRules::database() const { return m_dm->ZConnection; }

QString OperDayRules::sysPar(const QString &name) const { return GetSysPar(*m_dm->ZQ_Params, name); }

int OperDayRules::daysLimit() const { return OperDayCalendar::daysLimit(sysPar(QStringLiteral("MaxDaysOpened"))); }

// Server time, not the workstation clock, drives the presets and the new day's date and start
// check.
QDateTime OperDayRules::serverTime() const
{
    const QVariant t = Sql::scalar(database(), QStringLiteral("select getExactTimestamp() from rdb$database"));
    return WallTime::wall(t.toDateTime());
}

// ---- Period of the list ----------------------------------------------------------------

void OperDayRules::setPeriod(const OperDayCalendar::Period &period)
{
    // This only stores the period and signals; the list is not refiltered until FilterDays.
    m_period = period;
    emit periodChanged();
}

// Setting both parameters and then opening rereads the list for from..to. m_period is left as it
// was.
void OperDayRules::setListPeriod(const QDateTime &from, const QDateTime &to)
{
    list()->setParam(QStringLiteral("DayBegin"), from);
    list()->setParam(QStringLiteral("DayEnd"), to);
    list()->open();
}

// The whole range is loaded, then the shown period is taken from the list: the last row's DAYBEGIN
// becomes from and the first row's becomes to.
void OperDayRules::SetFullPeriod()
{
    const OperDayCalendar::Period all = OperDayCalendar::fullRange();
    setListPeriod(all.from, all.to);
    Dataset *days = list();
    // An empty list gives a zero-length period at now.
    if (days->isEmpty()) {
        const QDateTime now = WallTime::now();
        setPeriod({now, now});
    } else {
        setPeriod({WallTime::wall(days->valueAt(days->rowCount() - 1, kDayBeginColumn).toDateTime()),
                   WallTime::wall(days->valueAt(0, kDayBeginColumn).toDateTime())});
    }
}

// The presets only store the period from the server's date; the list follows when FilterDays runs.
void OperDayRules::SetMonthPeriod() { setPeriod(OperDayCalendar::month(serverTime())); }

void OperDayRules::SetQuartPeriod() { setPeriod(OperDayCalendar::quarter(serverTime())); }

void OperDayRules::SetYearPeriod() { setPeriod(OperDayCalendar::year(serverTime())); }

void OperDayRules::FilterDays() { setListPeriod(m_period.from, m_period.to); }

// ---- Refresh and the current day ---------------------------------------------------------

void OperDayRules::Refresh()
{
    // The updatable datasets; the read-only ones (ZR_) keep what they read.
    QList<Dataset *> updatable;
    // Every updatable dataset is closed before any is reopened.
    for (Dataset *ds : m_dm->datasets())
        if (ds->name().startsWith(QLatin1String("ZQ_")))
            updatable << ds;
    for (Dataset *ds : updatable)
        ds->close();
    for (Dataset *ds : updatable)
        ds->open();
    emit refreshed();
}

DayVerdict<OperDayRules::CurDayRows> OperDayRules::showCurrentDay()
{
    // Drops any messages left over from an earlier action.
    m_said.take();
    return m_said.verdict(lookAtCurrentDay());
}

OperDayRules::CurDayRows OperDayRules::lookAtCurrentDay()
{
    Dataset *cur = m_dm->ZQ_CurDay;
    // A closed CurDay dataset counts as no rows.
    const int rows = cur->isOpen() ? cur->rowCount() : 0;
    if (rows == 0) {
        m_said.refusal(QStringLiteral("Не установлен текущий операционный день!"));
        // An empty QDateTime tells the window there is no current day. With several rows nothing
        // is emitted and the list is not moved.
        emit currentDayShown(QDateTime());
        return CurDayRows::None;
    }
    if (rows > 1) {
        m_said.refusal(QStringLiteral("В таблице текущего дня более 1 записи! Обратитесь к администратору системы!"));
        return CurDayRows::Several;
    }
    const QDateTime begin = WallTime::wall(cur->valueAt(0, kDayBeginColumn).toDateTime());
    list()->locate(kDayBeginColumn, begin);
    emit currentDayShown(begin);
    return CurDayRows::One;
}

void OperDayRules::refreshAndLocate(const QDateTime &dayBegin)
{
    // A failure here becomes an error message instead of an exception, so the failure paths of the
    // actions can call it safely after their own message.
    try {
        Refresh();
        list()->locate(kDayBeginColumn, dayBegin);
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("day list refresh failed"), e);
        m_said.error(e.message());
    }
}

// ---- New day ----------------------------------------------------------------------------

DayVerdict<OperDayRules::NewDay> OperDayRules::OpenDay(const DayRun &run,
                                                       const std::function<std::optional<QDate>()> &chooseDate)
{
    m_said.take();
    return m_said.verdict(openDay(run, chooseDate));
}

OperDayRules::NewDay OperDayRules::openDay(const DayRun &run, const std::function<std::optional<QDate>()> &chooseDate)
{
    int opened = 0;
    QDateTime now;
    try {
        // The open-day count and the parameters are reread, so the limit and the day times reflect
        // changes made by other workstations.
        m_dm->ZQ_OpenedDays->close();
        m_dm->ZQ_OpenedDays->open();
        m_dm->ZQ_Params->close();
        m_dm->ZQ_Params->open();
        opened = m_dm->ZQ_OpenedDays->value(QStringLiteral("DAYCOUNT")).toInt();
        now = serverTime();
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("new day: reading the open days failed"), e);
        m_said.failure(e.message());
        return NewDay::Failed;
    }
    const int limit = daysLimit();
    // With a limit of 2 and two days open, the action is refused before any date is asked for.
    if (opened >= limit) {
        m_said.refusal(tooManyText(limit));
        return NewDay::TooMany;
    }

    // An unattended run takes the server's date.
    QDate date = now.date();
    if (!run.unattended) {
        // Having no chooser or no choice counts as a cancel.
        const std::optional<QDate> chosen = chooseDate ? chooseDate() : std::nullopt;
        if (!chosen)
            return NewDay::Cancelled;
        date = *chosen;
    }
    // The day runs from the date at DayBegin to the next date at DayEnd.
    const OperDayCalendar::Period day =
        OperDayCalendar::dayOf(date, OperDayServices::dayTimeParam(sysPar(QStringLiteral("DayBegin"))),
                               OperDayServices::dayTimeParam(sysPar(QStringLiteral("DayEnd"))));
    // With DayBegin at 10:00 and the server at 09:30 on that date, the day has not begun yet. The
    // attended message is left out when unattended.
    if (now < day.from) {
        m_said.attended(QStringLiteral("Время начала дня еще не наступило!"));
        return NewDay::NotYet;
    }

    // The list shows the days around the new one; the start values and the reopening
    // look at these days, and the list keeps showing them afterwards.
    bool exists = false;
    ReopenRun reopened;
    try {
        // The list window runs from limit+1 days before the day's begin to one day after its end.
        // reopenRun reads its ListEnd from this parameter, so this must happen before the write.
        setListPeriod(day.from.addDays(-(limit + 1)), day.to.addDays(1));
        Sql::runWrite(database(), [&] {
            // Both are reset because runWrite may run this body again after a clash.
            exists = false;
            reopened = {};
            step(QStringLiteral("Ошибка записи!"), [&] {
                // Judged inside the transaction: a day another workstation has just
                // committed is seen when the write helper runs this again.
                exists = Sql::scalar(database(), QStringLiteral("select count(*) from OperDay where DAYBEGIN = :B"),
                                     {{QStringLiteral("B"), day.from}})
                             .toInt()
                    > 0;
                // The new row is inserted closed (DAYSTATE 0); reopenRun is what opens it.
                if (!exists)
                    Sql::exec(database(),
                              QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 0)"),
                              {{QStringLiteral("B"), day.from}, {QStringLiteral("E"), day.to}});
            });
            // For an existing day nothing is written, and the start values and reopening are
            // skipped.
            if (exists)
                return;
            // The start values and the reopening run in the same transaction as the insert, so a
            // failed step undoes the new row too.
            step(QStringLiteral("Ошибка записи начальных данных нового операционного дня!"),
                 [&] { DayStartValues(day.from); });
            step(QStringLiteral("Ошибка при открытии дня!"), [&] { reopened = reopenRun(run.login, day.from, limit); });
        },
                      Sql::OnClash::RunAgain, DayGuard::change());
    } catch (const StepFailed &e) {
        // The step's own message is shown.
        m_said.failure(e.message);
        refreshAndLocate(day.from);
        return NewDay::Failed;
    } catch (const DayGuard::DayHeld &) {
        m_said.failure(DayGuard::DayHeld::HeldText);
        refreshAndLocate(day.from);
        return NewDay::Failed;
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("new day failed"), e);
        m_said.failure(QStringLiteral("Ошибка записи!"));
        refreshAndLocate(day.from);
        return NewDay::Failed;
    }
    // An existing date reports only the attended message, without refreshing the list.
    if (exists) {
        m_said.attended(QStringLiteral("День с такой датой уже есть!"));
        return NewDay::Exists;
    }
    // A new day that the reopening refuses stays, closed.
    if (reopened.result == Reopen::TooMany)
        m_said.refusal(tooManyText(limit));
    refreshAndLocate(day.from);
    // Reopened gives Opened; NoRow, AlreadyOpen and TooMany leave the new day closed.
    return reopened.result == Reopen::Reopened ? NewDay::Opened : NewDay::LeftClosed;
}

void OperDayRules::DayStartValues(const QDateTime &dayBegin)
{
    // Copies the previous day's end balances into this day's start balances.
    Sql::runWrite(
        database(),
        [&] {
        // The previous day is the nearest older one however far back it lies: after a
        // break of some days the desk still carries its cash, chips, debts and credits.
        const QList<QVariantMap> previous =
            Sql::rows(database(),
                      QStringLiteral("select first 1 ENDCASH, ENDCHIP, ENDDEB, ENDCRED from OperDay "
                                     "where DAYBEGIN < :B order by DAYBEGIN desc"),
                      {{QStringLiteral("B"), dayBegin}});
        // With no older day, the start values stay as the insert left them.
        if (previous.isEmpty())
            return;
        const QVariantMap &p = previous.first();
        // A missing or null field reads as 0.
        auto value = [&p](const char *field) { return p.value(QString::fromLatin1(field)).toDouble(); };
        Sql::exec(database(),
                  QStringLiteral("update OperDay set STARTCASH = :Cash, STARTCHIP = :Chip, STARTDEB = :Deb, "
                                 "STARTCRED = :Cred where DAYBEGIN = :B"),
                  {{QStringLiteral("Cash"), value("ENDCASH")},
                   {QStringLiteral("Chip"), value("ENDCHIP")},
                   {QStringLiteral("Deb"), value("ENDDEB")},
                   {QStringLiteral("Cred"), value("ENDCRED")},
                   {QStringLiteral("B"), dayBegin}});
        },
        Sql::OnClash::RunAgain, DayGuard::change());
}

// ---- Reopening --------------------------------------------------------------------------

OperDayRules::ReopenRun OperDayRules::reopenRun(const QString &login, const QDateTime &chosen, int limit)
{
    // The chosen day and the newer days of the list, as the database holds them now.
    const QList<QVariantMap> days =
        Sql::rows(database(),
                  QStringLiteral("select DAYBEGIN, DAYSTATE from OperDay where DAYBEGIN >= :Chosen "
                                 "and DAYBEGIN <= :ListEnd order by DAYBEGIN"),
                  {{QStringLiteral("Chosen"), chosen}, {QStringLiteral("ListEnd"), list()->param(QStringLiteral("DayEnd"))}});
    // The chosen day must itself be the first row, or the answer is NoRow. days.size() is then the
    // chosen day's position counted from the newest, so a limit of 2 with three rows gives
    // TooMany.
    if (days.isEmpty() || days.first().value(kDayBeginColumn).toDateTime() != chosen)
        return {Reopen::NoRow, 0};
    // Its position in the list, the newest day being 1.
    if (days.size() > limit)
        return {Reopen::TooMany, 0};
    // The first row is the chosen day; if it is open already, nothing changes.
    if (days.first().value(kDayState).toInt() == 1)
        return {Reopen::AlreadyOpen, 0};
    ReopenRun run{Reopen::Reopened, 0};
    // Oldest first, up to the first day found open.
    for (const QVariantMap &d : days) {
        const QDateTime begin = d.value(kDayBeginColumn).toDateTime();
        // The update touches only a closed day. No row changed means the day is open or gone,
        // which ends the run. With D1 and D2 closed and D3 open, D1 and D2 are opened and reopened
        // is 2.
        if (Sql::exec(database(), QStringLiteral("update OperDay set DAYSTATE = 1 where DAYBEGIN = :B and DAYSTATE = 0"),
                      {{QStringLiteral("B"), begin}})
            == 0)
            break;
        // One audit row is written per day opened, with the run's login.
        logDay(database(), login, QStringLiteral("Операционный день"), QStringLiteral("Открыт"), QString(),
               QStringLiteral("Дата"), begin);
        ++run.reopened;
    }
    // When every day turned out open already, the answer is AlreadyOpen.
    if (run.reopened == 0)
        run.result = Reopen::AlreadyOpen;
    return run;
}

DayVerdict<OperDayRules::Reopen> OperDayRules::OpenDayBack(const DayRun &run)
{
    m_said.take();
    return m_said.verdict(openDayBack(run));
}

OperDayRules::Reopen OperDayRules::openDayBack(const DayRun &dayRun)
{
    Dataset *days = list();
    // An empty list or a cursor past the end gives NoRow with no message.
    if (days->isEmpty() || days->eof())
        return Reopen::NoRow;
    const int limit = daysLimit();
    // The day to reopen is the list's current row.
    const QDateTime chosen = WallTime::wall(days->value(kDayBeginColumn).toDateTime());
    ReopenRun run;
    try {
        Sql::runWrite(
            database(), [&] { run = reopenRun(dayRun.login, chosen, limit); }, Sql::OnClash::RunAgain,
            DayGuard::change());
    } catch (const DayGuard::DayHeld &) {
        m_said.failure(DayGuard::DayHeld::HeldText);
        refreshAndLocate(chosen);
        return Reopen::Failed;
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("reopening failed"), e);
        m_said.failure(QStringLiteral("Ошибка при открытии дня!"));
        refreshAndLocate(chosen);
        return Reopen::Failed;
    }
    // TooMany and AlreadyOpen return with a refusal and no refresh. Reopened and NoRow fall
    // through to the refresh.
    switch (run.result) {
    case Reopen::TooMany:
        m_said.refusal(tooManyText(limit));
        return run.result;
    case Reopen::AlreadyOpen:
        m_said.refusal(QStringLiteral("Невозможно открыть незакрытый день!"));
        return run.result;
    default:
        break;
    }
    refreshAndLocate(chosen);
    return run.result;
}

// ---- Current day ------------------------------------------------------------------------

DayVerdict<OperDayRules::CurDay> OperDayRules::SetCurDay(const DayRun &run)
{
    m_said.take();
    return m_said.verdict(setCurDay(run));
}

OperDayRules::CurDay OperDayRules::setCurDay(const DayRun &run)
{
    Dataset *days = list();
    Dataset *cur = m_dm->ZQ_CurDay;
    if (days->isEmpty() || days->eof())
        return CurDay::NoRow;
    const QDateTime chosen = WallTime::wall(days->value(kDayBeginColumn).toDateTime());
    const QDateTime chosenEnd = WallTime::wall(days->value(kDayEndColumn).toDateTime());
    // The open state comes from the list as last read. A DayGuard::DayClosed raised during the
    // write below still turns into the Closed refusal.
    const bool chosenOpen = days->value(kDayState).toInt() == 1;
    try {
        cur->close();
        cur->open();
        // A CurDay row on the chosen day means AlreadyCurrent, which is checked before the day's
        // state.
        for (int r = 0; r < cur->rowCount(); ++r) {
            if (WallTime::wall(cur->valueAt(r, kDayBeginColumn).toDateTime()) == chosen) {
                m_said.refusal(QStringLiteral("Этот день уже текущий!"));
                return CurDay::AlreadyCurrent;
            }
        }
        if (!chosenOpen) {
            m_said.refusal(QStringLiteral("Невозможно закрытый день сделать текущим!"));
            return CurDay::Closed;
        }
        // An unattended run counts as confirmed.
        if (!run.confirmed(QStringLiteral("День станет текущим для всей системы! Изменить текущий день?")))
            return CurDay::Declined;

        // The row to replace, as read now; the replacement happens only while the table
        // still holds exactly that and nobody is closing it.
        cur->refresh();
        // found is null when CurDay held no row.
        const QVariant found = cur->isEmpty() ? QVariant() : cur->valueAt(0, kDayBeginColumn);
        // Unlike the other writes here, this one passes no clash option or guard to runWrite.
        Sql::runWrite(database(), [&] {
            // CurDay is reread inside the transaction. Any difference in count or begin from what
            // was found gives up the change.
            const QList<QVariantMap> now = Sql::rows(database(), QStringLiteral("select DAYBEGIN from CurDay"));
            if (now.size() != (found.isNull() ? 0 : 1)
                || (!found.isNull() && now.first().value(kDayBeginColumn).toDateTime() != found.toDateTime()))
                throw CurDayChanged();
            // Only a row whose READY is 0 or null is deleted. When no row is deleted, the row is
            // treated as changed or being closed.
            if (!found.isNull()
                && Sql::exec(database(),
                             QStringLiteral("delete from CurDay where DAYBEGIN = :B and coalesce(READY, 0) = 0"),
                             {{QStringLiteral("B"), found}})
                    == 0)
                throw CurDayChanged();
            DayGuard::lockOpenDay(database(), chosen);
            // The single-row index refuses a second row: of two workstations doing this at
            // once, the later insert fails and its rerun finds the other's row above.
            m_dm->curDayInsert(chosen, chosenEnd);
            logDay(database(), run.login, QStringLiteral("Текущий день"), QStringLiteral("Установлен"), QString(),
                   QStringLiteral("Дата"), chosen);
        });
    } catch (const DayGuard::DayClosed &e) {
        m_said.refusal(e.refusal(QStringLiteral("Невозможно закрытый день сделать текущим!")));
        return CurDay::Closed;
    } catch (const CurDayChanged &e) {
        logFailure(lcDb(), "current day not set", e);
        m_said.failure(QStringLiteral("Ошибка установки текущего дня!"));
        refreshAndLocate(chosen);
        return CurDay::Failed;
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("current day not set"), e);
        m_said.failure(QStringLiteral("Ошибка установки текущего дня!"));
        refreshAndLocate(chosen);
        return CurDay::Failed;
    }

    try {
        cur->refresh();
        // The list is reread and placed on the new current day. A failure here is only logged, and
        // the answer stays Set.
        days->close();
        days->open();
        days->locate(kDayBeginColumn, chosen);
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("day list refresh failed"), e);
    }
    emit currentDayShown(chosen);
    m_said.attended(QStringLiteral("Установлен новый текущий операционный день!"));
    return CurDay::Set;
}

// ---- Cash desk of an earlier day ----------------------------------------------------------

namespace {
// Puts the cash desk's day back on what it followed before, also when the work failed.
class CashDayRestore
{
public:
    // The master and the DayBegin parameter are captured before any change, so the destructor can
    // put them back.
    explicit CashDayRestore(Dataset *curOperDay)
        : m_ds(curOperDay), m_master(curOperDay->master()), m_param(curOperDay->param(QStringLiteral("DayBegin")))
    {
    }
    ~CashDayRestore()
    {
        try {
            // Relinks to the saved master, taking DayBegin from the master's current row when it
            // has one, else from the saved parameter.
            m_ds->setMaster(m_master, {{QStringLiteral("DayBegin"), kDayBeginColumn}});
            m_ds->setParam(QStringLiteral("DayBegin"),
                           m_master && !m_master->eof() ? m_master->value(kDayBeginColumn) : m_param);
            m_ds->close();
            m_ds->open();
        } catch (const std::exception &e) {
            logFailure(lcDb(), "cash-desk day not reread", e);
        }
    }

private:
    Dataset *m_ds;
    Dataset *m_master;
    QVariant m_param;
};
} // namespace

DayVerdict<bool> OperDayRules::KassaHistory(const DayRun &run,
                                            const std::function<void(const QDateTime &, const QDateTime &)> &showKassa,
                                            const std::function<void(const QDateTime &)> &calcDay)
{
    m_said.take();
    return m_said.verdict(kassaHistory(run, showKassa, calcDay));
}

bool OperDayRules::kassaHistory(const DayRun &run,
                                const std::function<void(const QDateTime &, const QDateTime &)> &showKassa,
                                const std::function<void(const QDateTime &)> &calcDay)
{
    Dataset *days = list();
    // Only an open day on the list's current row can have its cash desk opened backdated.
    if (days->isEmpty() || days->eof() || days->value(kDayState).toInt() != 1)
        return false;
    const QDateTime begin = WallTime::wall(days->value(kDayBeginColumn).toDateTime());
    const QDateTime end = WallTime::wall(days->value(kDayEndColumn).toDateTime());
    try {
        // restore is declared before anything changes, so its destructor runs on every way out of
        // the try, whether it returns true or throws.
        CashDayRestore restore(m_dm->ZQ_CurOperDay);
        Dataset *cashDay = m_dm->ZQ_CurOperDay;
        // The cash desk's day follows the list's row while the callbacks run.
        cashDay->setMaster(days, {{QStringLiteral("DayBegin"), kDayBeginColumn}});
        cashDay->setParam(QStringLiteral("DayBegin"), begin);
        cashDay->close();
        cashDay->open();
        logDay(database(), run.login, QStringLiteral("Касса"), QStringLiteral("Открыта"), QStringLiteral("Задним числом"),
               QStringLiteral("День"), begin);
        if (showKassa)
            showKassa(begin, end);
        if (calcDay)
            calcDay(begin);
        return true;
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("backdated cash desk failed"), e);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "backdated cash desk failed", e);
    }
    // This point is reached only after one of the caught failures.
    m_said.error(QStringLiteral("Ошибка открытия кассы!"));
    return false;
}

// ---- Enabling ---------------------------------------------------------------------------

OperDayActionStates OperDayRules::statesFor(bool hasRows, int dayState, int curDayRows)
{
    // statesFor depends only on its arguments. hasRows true, state 1 and one CurDay row enable
    // everything except setCurDay.
    const bool open = hasRows && dayState == 1;
    OperDayActionStates s;
    s.closeDay = open;
    s.autoClose = open;
    // Reopening is enabled only for a closed day.
    s.openDayBack = hasRows && dayState == 0;
    s.setCurDay = open && curDayRows == 0;
    s.kassaHistory = open;
    s.dayResult = open;
    return s;
}

bool OperDayRules::hasRows() const { return list()->isOpen() && !list()->isEmpty(); }

OperDayActionStates OperDayRules::states() const
{
    // A list cursor past the end counts as having no rows.
    const bool rows = hasRows() && !list()->eof();
    const int state = rows ? list()->value(kDayState).toInt() : 0;
    // A closed CurDay dataset counts as no rows, which leaves setCurDay enabled for an open day.
    const int curRows = m_dm->ZQ_CurDay->isOpen() ? m_dm->ZQ_CurDay->rowCount() : 0;
    return statesFor(rows, state, curRows);
}
