#pragma once
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QTime>

// Business times are wall-clock values: the date and time a person reads on the hall's
// clock, with no zone arithmetic. They are held as QDateTime in Qt::UTC spec so that
// adding a day, comparing two times or counting the minutes between them never moves by
// a summer-time shift. The process runs with TZ=UTC (set by initProcess before Qt starts)
// so that the database driver, which builds local-time values, builds them without zone
// gaps too; the workstation's own clock is read through now(), in the real local zone.
//
// The embedded engine runs inside this process and so reads its clock in UTC as well;
// attachSession() (WallTimeSession.h) gives each session the workstation's zone, and the database's
// getExactTimestamp() turns its clock into the workstation's wall clock with it. A server
// keeps its own clock: the hall's wall clock is the server's.
namespace WallTime {
// Call first thing in main(), before any Qt object exists.
void initProcess();
// The workstation's clock as a wall-clock value, truncated to milliseconds.
QDateTime now();
QDateTime make(const QDate &date, const QTime &time = QTime(0, 0));
// Relabels any QDateTime as a wall-clock value with the same date and time fields.
QDateTime wall(const QDateTime &value);
// Truncates to whole seconds.
QDateTime toSeconds(const QDateTime &value);

// The workstation's zone as the database function reads it: the offset from UTC in
// seconds, then "UTC second of a change,offset after it" for the changes of the coming
// years, separated by ";" and at most 255 characters.
QString zoneSchedule();
// Whether initProcess moved this process (and an embedded engine inside it) to UTC.
bool processInUtc();
}
