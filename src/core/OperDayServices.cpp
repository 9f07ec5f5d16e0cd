/*
 * Operating-day and shift services: checks of the current and closed day on the data module's
 * shared datasets, plus pure decisions for day-end warnings and table-snapshot timing. Alongside
 * these it parses time parameters, builds panel texts, looks up shifts and writes client-history
 * rows. Read failures in the lookups are logged and turned into fixed fallbacks: no shift, an
 * invalid time or a refused change. Client-history writes let open views refresh only after their
 * transaction commits.
 */
#include "OperDayServices.h"

#include "AmountRule.h"
#include "DataModule.h"
#include "Logging.h"
#include "Openers.h"
#include "Sql.h"
#include "WallTime.h"
#include "u_GlobalFunction.h"

#include <QStringList>

namespace {
const QString F_DAYBEGIN = QStringLiteral("DAYBEGIN");
const QString F_DAYEND = QStringLiteral("DAYEND");
constexpr qint64 MsPerMinute = 60 * 1000;
constexpr qint64 MsPerDay = 24 * 60 * MsPerMinute;
constexpr int ClientHistTextLength = 40;

QDateTime wallValue(const QVariant &v) { return WallTime::wall(v.toDateTime()); }

std::optional<bool> dayClosedState(TDM &dm, const QDateTime &t)
{
    // The shared ZQ_IsDayClosed dataset is closed and reopened with the new time on each call.
    // DAYSTATE 0 means closed, a null or other state means open, and no row gives nullopt for the
    // callers to decide.
    Dataset *q = dm.ZQ_IsDayClosed;
    q->close();
    q->setParam(QStringLiteral("CurTime"), t);
    q->open();
    if (q->isEmpty())
        return std::nullopt;
    q->first();
    const QVariant state = q->value(QStringLiteral("DAYSTATE"));
    return !state.isNull() && state.toInt() == 0;
}
} // namespace

namespace OperDayServices {

CurDayCheck checkCurDay(TDM &dm, const QDateTime &t)
{
    Dataset *cur = dm.ZQ_CurDay;
    // An already open dataset is refreshed, so a day opened or closed elsewhere is seen.
    if (cur->isOpen())
        cur->refresh();
    else
        cur->open();
    CurDayCheck check;
    // No current day gives the default check with invalid times.
    if (cur->rowCount() == 0)
        return check;
    // More than one open day gives Several, with the times left invalid.
    if (cur->rowCount() > 1) {
        check.state = CurDayCheck::State::Several;
        return check;
    }
    check.dayBegin = wallValue(cur->valueAt(0, F_DAYBEGIN));
    check.dayEnd = wallValue(cur->valueAt(0, F_DAYEND));
    // Only a day whose end has really passed is expired.
    check.state = check.dayEnd.isValid() && t >= check.dayEnd ? CurDayCheck::State::Expired
                                                              : CurDayCheck::State::Current;
    return check;
}

DayEndDecision dayEndDecision(const QDateTime &now, const QDateTime &dayEnd, bool inAutoClose)
{
    DayEndDecision d;
    if (!now.isValid() || !dayEnd.isValid())
        return d;
    // Whole minutes on either side of the end: 23:30 against a midnight end gives 30, which warns,
    // while 23:35 gives 25 and nothing.
    d.minutes = static_cast<int>(qAbs(now.msecsTo(dayEnd)) / MsPerMinute);
    // Close covers the end itself and up to one minute past it, and never while an automatic close
    // runs on this workstation; at exactly the end Warn is skipped because minutes is 0.
    const bool beforeEnd = now <= dayEnd;
    if (beforeEnd && d.minutes >= 10 && d.minutes <= 60 && d.minutes % 10 == 0)
        d.action = DayEndDecision::Action::Warn;
    else if (now >= dayEnd && d.minutes <= 1 && !inAutoClose)
        d.action = DayEndDecision::Action::Close;
    return d;
}

QString dayEndWarningText(int minutes)
{
    return QStringLiteral("До конца операционного дня осталось %1 минут!\n"
                          "Необходимо до окончания дня закрыть все столы!\n"
                          "Иначе день автоматически закроется с текущими фишками столов")
        .arg(minutes);
}

std::optional<qint64> snapshotArming(const QTime &period, int minuteOfHour)
{
    const int h = period.hour();
    const int mi = period.minute();
    // A period of 0:15 arms at minutes 0, 15, 30 and 45 and answers 900000 ms; a whole-hour period
    // such as 1:00 arms only at minute 0 and answers 3600000 ms.
    const bool now = mi > 0 ? minuteOfHour % mi == 0 : minuteOfHour == 0;
    if (!now)
        return std::nullopt;
    return qint64(h * 60 + mi) * MsPerMinute;
}

std::optional<qint64> snapshotDelay(const QTime &period, const QDateTime &armingMinute, const QDateTime &now)
{
    const qint64 p = qint64(period.hour() * 60 + period.minute()) * MsPerMinute;
    if (p <= 0 || !armingMinute.isValid() || !now.isValid())
        return std::nullopt;
    // A boundary closer than the slack (half the period, at most 30 s) is skipped. With p = 900000
    // and elapsed = 890000, the target 920000 floors to 1, giving 2 x 900000 - 890000 = 910000 ms
    // instead of 10000.
    const qint64 slack = qMin<qint64>(p / 2, 30000);
    const qint64 elapsed = armingMinute.msecsTo(now);
    // The first boundary k x p strictly after elapsed + slack (floor division, also for a
    // clock that reads before the arming minute).
    const qint64 target = elapsed + slack;
    const qint64 floorDiv = target >= 0 ? target / p : -((-target + p - 1) / p);
    return (floorDiv + 1) * p - elapsed;
}

namespace {
QTime parseTimeOfDay(const QString &parameter, const QTime &fallback)
{
    const QString s = parameter.trimmed();
    // Formats are tried in order, so 9:05 and 9:5 both parse; anything unparsable gives the
    // fallback.
    for (const char *format : {"H:mm:ss", "H:mm", "H:m:s", "H:m"}) {
        const QTime t = QTime::fromString(s, QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    return fallback;
}
} // namespace

QTime tableResultPeriod(const QString &parameter) { return parseTimeOfDay(parameter, QTime(1, 0)); }

QTime dayTimeParam(const QString &parameter) { return parseTimeOfDay(parameter, QTime(8, 0)); }

QString shortDate(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QString longTime(const QTime &time) { return time.toString(QStringLiteral("HH:mm:ss")); }

QString dayPanelText(const QDateTime &dayBegin)
{
    return QStringLiteral("Операционный день: ") + shortDate(dayBegin.date());
}

QString noDayPanelText() { return QStringLiteral("День закрыт!"); }

QString periodPanelText(const QTime &period)
{
    return QStringLiteral(" Период сбора данных по столам - %1 ч %2 мин").arg(period.hour()).arg(period.minute());
}

int GetSmena(TDM &dm, const QDateTime &t)
{
    try {
        Dataset *sm = dm.ZQ_Smena;
        if (sm->isOpen())
            sm->refresh();
        else
            sm->open();
        for (int r = 0; r < sm->rowCount(); ++r) {
            const QDateTime begin = wallValue(sm->valueAt(r, QStringLiteral("SMBEGIN")));
            const QDateTime end = wallValue(sm->valueAt(r, QStringLiteral("SMEND")));
            if (!begin.isValid() || !end.isValid())
                continue;
            // The latest occurrence of the shift's begin at or before t, and its own end.
            const qint64 days = qAbs(begin.msecsTo(t)) / MsPerDay;
            // A shift stored from 20:00 on day D to 08:00 on D+1, checked at 03:00 on D+5, lies 4
            // days 7 hours later. It is therefore moved to D+4 20:00 until D+5 08:00 and matches.
            const QDateTime b = begin.addDays(days);
            const QDateTime e = end.addDays(days);
            if (b <= t && t < e) {
                // The dataset is left positioned on the found shift.
                sm->setCurrentRow(r);
                return sm->valueAt(r, QStringLiteral("SMCODE")).toInt();
            }
        }
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("shift lookup failed, no shift assumed"), e);
    }
    // -1 when no shift covers t or the read fails.
    return -1;
}

QDate shiftRosterDate(const QDateTime &storedBegin, const QDateTime &t)
{
    if (!storedBegin.isValid() || !t.isValid())
        return {};
    // The shift began today when the clock is at or past its begin time, else yesterday; a stored
    // begin whose day of month is above 1 moves the result one more day back.
    const QDate began = t.time() >= storedBegin.time() ? t.date() : t.date().addDays(-1);
    return storedBegin.date().day() > 1 ? began.addDays(-1) : began;
}

QDate ShiftWorkDate(TDM &dm, int smCode, const QDateTime &t)
{
    try {
        // Read apart from ZQ_Smena, which stays on the shift GetSmena found.
        const QVariant begin = Sql::scalar(dm.ZConnection, QStringLiteral("select SMBEGIN from smena where SMCODE = :c"),
                                           {{QStringLiteral("c"), smCode}});
        if (!begin.isNull())
            return shiftRosterDate(wallValue(begin), t);
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("shift work date"), e);
    }
    return {};
}

QDateTime GetOperDateTime(TDM &dm)
{
    try {
        Dataset *cur = dm.ZQ_CurDay;
        if (!cur->isOpen() || cur->isEmpty())
            return {};
        // The cursor's row, or the first row when the cursor is past the end.
        const int row = cur->eof() ? 0 : cur->currentRow();
        const QDateTime begin = wallValue(cur->valueAt(row, F_DAYBEGIN));
        const QDateTime end = wallValue(cur->valueAt(row, F_DAYEND));
        if (!begin.isValid() || !end.isValid())
            return {};
        const QTime now = WallTime::toSeconds(GetCurTime(dm)).time();
        // The server clock time goes on the day's begin date when at or after the begin time, else
        // on the end date. For a day running from 08:00 on D to 08:00 on D+1, 10:00 gives D 10:00
        // and 03:00 gives D+1 03:00.
        return WallTime::make(now >= begin.time() ? begin.date() : end.date(), now);
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("operating-day time failed"), e);
        return {};
    }
}

bool IsDayClosed(TDM &dm, const QDateTime &t)
{
    try {
        // No matching day answers not closed; a read failure answers closed, so the caller refuses
        // the change.
        return dayClosedState(dm, t).value_or(false);
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("closed-day check failed, the change is refused"), e);
        return true;
    }
}

bool IsNoDayOrClosed(TDM &dm, const QDateTime &t)
{
    try {
        // Unlike IsDayClosed, a time with no matching day also counts as closed.
        return dayClosedState(dm, t).value_or(true);
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("closed-day check failed, the change is refused"), e);
        return true;
    }
}

void InsertClientHist(const QSqlDatabase &db, int clientCode, int stCode, const QDateTime &eventTime,
                      const QDateTime &inputTime, double cResult, const QString &text)
{
    // The column holds 40 characters; a longer text is cut rather than losing the row.
    const QString stored = text.left(ClientHistTextLength);
    // A zero amount, an empty text and an invalid input time are stored as NULL.
    Sql::exec(db,
              QStringLiteral("insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME, INPUTTIME, CRESULT, TEXT) "
                             "values (:ClientCode, :StCode, :EventTime, :InputTime, :CResult, :Text)"),
              {{QStringLiteral("ClientCode"), clientCode},
               {QStringLiteral("StCode"), stCode},
               {QStringLiteral("EventTime"), eventTime},
               {QStringLiteral("InputTime"), inputTime.isValid() ? QVariant(inputTime) : QVariant()},
               {QStringLiteral("CResult"), cResult != 0.0 ? QVariant(AmountRule::checked(cResult)) : QVariant()},
               {QStringLiteral("Text"), stored.isEmpty() ? QVariant() : QVariant(stored)}});
}

void ClientHistWritten()
{
    try {
        // Nothing happens until the application sets this opener, and an exception from a view's
        // refresh is logged instead of passed on.
        if (openers().clientHistWritten)
            openers().clientHistWritten();
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("client history not re-read after a write"), e);
    }
}

void WriteClientHist(const QSqlDatabase &db, int clientCode, int stCode, const QDateTime &eventTime,
                     const QDateTime &inputTime, double cResult, const QString &text)
{
    try {
        // A failed insert is logged to the audit category and not rethrown, so the caller's
        // operation goes on without the history row.
        InsertClientHist(db, clientCode, stCode, eventTime, inputTime, cResult, text);
    } catch (const std::exception &e) {
        logFailure(lcAudit(), QStringLiteral("client history row not written, client %1 event %2").arg(clientCode).arg(stCode),
                   e);
        return;
    }
    // Inside a write the views re-read once, after its commit, whatever number of rows
    // it adds: before it they would show rows that may yet roll back.
    SqlTransaction::afterCommit(db, QStringLiteral("client history written"), ClientHistWritten);
}

} // namespace OperDayServices
