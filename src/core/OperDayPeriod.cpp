/*
 * Snaps a chosen period to operating days stored in OperDay. For each side it reads every
 * candidate row with one query, then matches the rows in memory against the chosen times, compared
 * as wall-clock values.
 */
#include "OperDayPeriod.h"

#include "Sql.h"
#include "WallTime.h"

OperDayPeriod OperDayPeriod::snap(const QSqlDatabase &db, const QDateTime &beginIn, const QDateTime &endIn)
{
    const QDateTime b = WallTime::wall(beginIn);
    const QDateTime e = WallTime::wall(endIn);
    OperDayPeriod result;

    const auto begins = Sql::rows(db, QStringLiteral("select DAYBEGIN from OperDay where DAYBEGIN between :B and :Last"),
                                  {{QStringLiteral("B"), b}, {QStringLiteral("Last"), b.addDays(Tries - 1)}});
    // Tries begin, begin plus one day and so on up to 30 days later, and the first exact match
    // wins: no day at 08:00 on day D but one at 08:00 on D+1 gives a begin of D+1 08:00.
    for (int i = 0; i < Tries && !result.begin.isValid(); ++i) {
        const QDateTime want = b.addDays(i);
        for (const QVariantMap &row : begins)
            if (WallTime::wall(row.value(QStringLiteral("DAYBEGIN")).toDateTime()) == want) {
                result.begin = want;
                break;
            }
    }
    if (!result.begin.isValid())
        return result;

    const QDateTime lastEnd = e.addDays(1);
    const auto ends = Sql::rows(db,
                                QStringLiteral("select DAYEND, DAYSTATE from OperDay where DAYEND between :First and :E1"),
                                {{QStringLiteral("First"), lastEnd.addDays(-(Tries - 1))}, {QStringLiteral("E1"), lastEnd}});
    bool lastFound = false;
    for (int i = 0; i < Tries && !lastFound; ++i) {
        const QDateTime want = lastEnd.addDays(-i);
        // Every row with the matching end is read, so lastDayOpen is true when any of them has
        // DAYSTATE 1. A match at try i moves the chosen end back i days.
        for (const QVariantMap &row : ends) {
            if (WallTime::wall(row.value(QStringLiteral("DAYEND")).toDateTime()) != want)
                continue;
            lastFound = true;
            result.end = e.addDays(-i);
            result.lastDayOpen = result.lastDayOpen || row.value(QStringLiteral("DAYSTATE")).toInt() == 1;
        }
    }
    // A last day that falls before the first day counts as not found.
    result.found = lastFound && result.begin <= result.end;
    return result;
}
