#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

// The operating-day and shift rules of the workstation, kept apart from the main window
// so they can be checked directly: the current-day check at login, the decision of the
// minute timer, the shift lookup, the business clock, the closed-day tests and the
// client-history writer. They read through the datasets of the data module they are given
// (the windows pass DM).
class TDM;

namespace OperDayServices {

// The current-day row as re-read now.
struct CurDayCheck
{
    enum class State { NoDay, Several, Current, Expired };
    State state = State::NoDay;
    QDateTime dayBegin;
    QDateTime dayEnd;
};
// Re-reads ZQ_CurDay (another workstation may have closed a day and opened the next
// since start-up) and judges the row against the server time t. Throws DbError.
CurDayCheck checkCurDay(TDM &dm, const QDateTime &t);

// What one tick of the minute timer does about the day's end.
struct DayEndDecision
{
    enum class Action { None, Warn, Close };
    Action action = Action::None;
    int minutes = 0; // whole minutes between the tick and the day's end
};
// Warnings at 60, 50 ... 10 minutes before the end; the automatic close at 0 or 1 minute
// after it, unless one already runs here. A later tick leaves the close to the others.
DayEndDecision dayEndDecision(const QDateTime &now, const QDateTime &dayEnd, bool inAutoClose);
QString dayEndWarningText(int minutes);

// The snapshot timer is armed at the first minute that is a multiple of the period's
// minutes (minute 0 for a whole-hour period). Answers the timer interval in ms when this
// minute arms it, nothing when it has to wait.
std::optional<qint64> snapshotArming(const QTime &period, int minuteOfHour);
// The armed snapshot timer fires once and is aimed again after each tick: at the next
// boundary of its grid (the arming minute plus whole periods) as the server clock `now`
// reads, so the slots never creep away from the minute however the workstation's clock
// runs. A tick that comes a little early or late is not taken again: the boundary aimed at
// lies more than half a period (at most 30 s) after now. Answers the delay in ms; nothing
// for a period of 0.
std::optional<qint64> snapshotDelay(const QTime &period, const QDateTime &armingMinute, const QDateTime &now);

// "TableResultPeriod" as a time of day; 01:00 when missing or not a valid time.
QTime tableResultPeriod(const QString &parameter);
// "DayBegin" or "DayEnd" as a time of day ("9:00", "09:00", "09:00:00"); 08:00 when
// missing or not a valid time.
QTime dayTimeParam(const QString &parameter);

// Status bar texts.
QString dayPanelText(const QDateTime &dayBegin);
QString noDayPanelText();
QString periodPanelText(const QTime &period);
QString shortDate(const QDate &date);
QString longTime(const QTime &time);

// The code of the shift that contains t (the first in begin order), or -1; -1 on error.
// ZQ_Smena is left on the shift found.
int GetSmena(TDM &dm, const QDateTime &t);
// The roster date of shift smCode as it last began at or before t: a night shift that began
// yesterday evening is still yesterday's shift after midnight, and the rosters plan it on
// that date. Invalid for an unknown shift or on error.
QDate ShiftWorkDate(TDM &dm, int smCode, const QDateTime &t);
// The same for a shift whose begin is stored as `storedBegin`: a begin stored on the second
// base date ("next day") falls on the day after the roster date it is planned on.
QDate shiftRosterDate(const QDateTime &storedBegin, const QDateTime &t);
// The server's present time placed on the current operating day; invalid (the "zero"
// time) without a current day or on error.
QDateTime GetOperDateTime(TDM &dm);
// True when the operating day containing t is closed; false when no day contains t;
// true when the database cannot be asked.
bool IsDayClosed(TDM &dm, const QDateTime &t);
// As IsDayClosed, but also true when no operating day contains t.
bool IsNoDayOrClosed(TDM &dm, const QDateTime &t);

// Appends one ClientHist row. A zero result, an empty text and an invalid input time are
// stored as null. Errors are logged, not raised: the caller's own operation stands.
// Inside a running transaction the row commits or rolls back with the operation that wrote it,
// and the history views re-read once after that commit (not once per row, never before it).
void WriteClientHist(const QSqlDatabase &db, int clientCode, int stCode, const QDateTime &eventTime,
                     const QDateTime &inputTime, double cResult, const QString &text);
// The same row for a caller whose operation fails without it: throws DbError. Call
// ClientHistWritten() once the operation is committed.
void InsertClientHist(const QSqlDatabase &db, int clientCode, int stCode, const QDateTime &eventTime,
                      const QDateTime &inputTime, double cResult, const QString &text);
void ClientHistWritten();

}
