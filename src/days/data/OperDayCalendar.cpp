/*
 * Computes the bounds of operating days and list periods as wall-clock times built with
 * WallTime::make. Month, quarter and year all go through months, which runs from a month's first
 * day to the last second of the last month covered.
 */
#include "OperDayCalendar.h"

#include "WallTime.h"

namespace OperDayCalendar {

namespace {
const QTime LastSecond(23, 59, 59);

Period months(const QDate &first, int count)
{
    const QDate last = first.addMonths(count - 1);
    return {WallTime::make(first), WallTime::make(QDate(last.year(), last.month(), last.daysInMonth()), LastSecond)};
}
} // namespace

Period fullRange() { return {WallTime::make(QDate(2000, 1, 1)), WallTime::make(QDate(2050, 12, 31), LastSecond)}; }

Period month(const QDateTime &t) { return months(QDate(t.date().year(), t.date().month(), 1), 1); }

Period quarter(const QDateTime &t)
{
    // m is the month's place within its quarter. May gives 5 % 3 = 2, so the start goes back one
    // month to April; June gives 0, which is taken as 3.
    const int m = t.date().month() % 3 == 0 ? 3 : t.date().month() % 3;
    return months(QDate(t.date().year(), t.date().month(), 1).addMonths(-(m - 1)), 3);
}

Period year(const QDateTime &t) { return months(QDate(t.date().year(), 1, 1), 12); }

Period dayOf(const QDate &date, const QTime &begin, const QTime &end)
{
    return {WallTime::make(date, begin), WallTime::make(date.addDays(1), end)};
}

int daysLimit(const QString &parameter)
{
    bool ok = false;
    const int limit = parameter.trimmed().toInt(&ok);
    // Only text that is not a whole number falls back to 2; values such as 0 or negatives are
    // answered as they are.
    return ok ? limit : 2;
}

}
