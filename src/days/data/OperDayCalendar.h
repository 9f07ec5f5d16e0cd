#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Calendar arithmetic of the operating days: the bounds of a day from its date and the
// "DayBegin"/"DayEnd" times, and the preset periods of the day list. All values are
// wall-clock times (WallTime).
namespace OperDayCalendar {

struct Period
{
    QDateTime from;
    QDateTime to;
    bool operator==(const Period &) const = default;
};

// Every day the list can hold: 01.01.2000 00:00:00 to 31.12.2050 23:59:59.
Period fullRange();
// From the first moment of t's month, quarter (January-March ...) or year to its last
// second.
Period month(const QDateTime &t);
Period quarter(const QDateTime &t);
Period year(const QDateTime &t);

// The operating day of a calendar date: it begins on the date at `begin` and ends on the
// next date at `end`.
Period dayOf(const QDate &date, const QTime &begin, const QTime &end);

// "MaxDaysOpened" as a number; 2 when it is missing or not a whole number.
int daysLimit(const QString &parameter);

}
