/*
 * Computes snapshot slots as times of day on one fixed date, and reads and writes StolBalHist rows
 * keyed by table, operating day and slot. The automatic path, writeAuto, reads the current day
 * inside its transaction, locks it and inserts only the rows that are missing. The manual path
 * reads entries for a dialog, checks for stored rows with hasStored, and then replaces or inserts
 * them with writeManual. Both writes lock the day, so a close cannot pass them, and both stamp
 * their rows with the server time cut to seconds.
 */
#include "StolSnapshots.h"

#include "AmountRule.h"
#include "DayGuard.h"
#include "Sql.h"
#include "WallTime.h"

namespace {
constexpr int MinutesPerDay = 24 * 60;

int minuteOfDay(const QTime &t) { return t.hour() * 60 + t.minute(); }

// Hours wrap modulo 24, so minute 1500 gives 1:00.
QTime fromMinute(int m) { return QTime((m / 60) % 24, m % 60); }
}

QDate StolSnapshots::slotDate() { return QDate(2000, 7, 7); }

// Seconds and milliseconds are dropped, so 14:37:52 on any date becomes 14:37 on the fixed date.
QDateTime StolSnapshots::slotOf(const QTime &t) { return WallTime::make(slotDate(), QTime(t.hour(), t.minute())); }

QDateTime StolSnapshots::slotOf(const QDateTime &t) { return slotOf(t.time()); }

// An invalid period falls back to 60 minutes. A valid one counts its hours and minutes, so 0:15
// gives 15.
int StolSnapshots::periodMinutes(const QTime &period) { return period.isValid() ? minuteOfDay(period) : 60; }

QTime StolSnapshots::dialogSlot(const QTime &now, const QTime &period)
{
    const int p = periodMinutes(period);
    // Only the minutes past the hour are rounded down, so slots start again at each full hour.
    // With a 15-minute period 14:47 gives 14:45; with a period of 60 minutes or more, any time
    // gives hh:00.
    const int sinceHour = now.minute();
    const int whole = p > 0 ? sinceHour / p * p : 0;
    return fromMinute(now.hour() * 60 + whole);
}

QTime StolSnapshots::stepSlot(const QTime &slot, const QTime &period, bool up)
{
    // The period is first reduced modulo a day. Adding a day before the second modulo keeps a
    // negative minute in range, because % keeps the sign of the dividend: 0:15 stepped down by 30
    // gives -15, which becomes 1425, that is 23:45.
    const int p = periodMinutes(period) % MinutesPerDay;
    const int m = minuteOfDay(slot) + (up ? p : -p);
    return fromMinute(((m % MinutesPerDay) + MinutesPerDay) % MinutesPerDay);
}

QString StolSnapshots::slotText(const QTime &slot) { return slot.toString(QStringLiteral("H:mm")); }

QDateTime StolSnapshots::serverTime(const QSqlDatabase &db)
{
    return WallTime::wall(
        Sql::scalar(db, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime());
}

QVariant StolSnapshots::currentDayBegin(const QSqlDatabase &db)
{
    const QVariant v = Sql::scalar(db, QStringLiteral("select DAYBEGIN from CurDay"));
    return v.isNull() ? QVariant() : QVariant(WallTime::wall(v.toDateTime()));
}

QList<int> StolSnapshots::activeTablesOfPit(const QSqlDatabase &db, int pitCode)
{
    QList<int> codes;
    const auto rows = Sql::rows(db,
                                QStringLiteral("select STOLCODE from Stoly where ISACTIVE = 1 "
                                               "and (:Pit = 0 or PITCODE = :Pit) order by STOLNAME"),
                                {{QStringLiteral("Pit"), pitCode}});
    for (const QVariantMap &r : rows)
        codes << r.value(QStringLiteral("STOLCODE")).toInt();
    return codes;
}

int StolSnapshots::writeAuto(const QSqlDatabase &db, const QDateTime &slot)
{
    int written = 0;
    Sql::runWrite(db, [&] {
        written = 0;
        // Read inside the lambda, so each re-run takes a fresh input time and a fresh current day.
        const QDateTime input = WallTime::toSeconds(serverTime(db));
        const QVariant day = currentDayBegin(db);
        if (day.isNull())
            return;
        try {
            // A closed current day ends the run with 0 rows written rather than with an error.
            DayGuard::lockOpenDay(db, day.toDateTime());
        } catch (const DayGuard::DayClosed &) {
            return;
        }
        // The not-exists test keeps any row already stored for the table, day and slot, whether it
        // was written automatically or by hand.
        written = Sql::exec(db,
                            QStringLiteral("insert into StolBalHist (STOLCODE, DAYBEGIN, EVENTTIME, INPUTTIME, SRESULT, SDROP) "
                                           "select s.STOLCODE, :Day, :Slot, :Input, s.SRESULT, s.SDROP from Stoly s "
                                           "where s.ISACTIVE = 1 and not exists (select 1 from StolBalHist h "
                                           "where h.STOLCODE = s.STOLCODE and h.DAYBEGIN = :Day and h.EVENTTIME = :Slot)"),
                            {{QStringLiteral("Day"), day}, {QStringLiteral("Slot"), slot}, {QStringLiteral("Input"), input}});
    });
    return written;
}

QList<StolSnapshots::Entry> StolSnapshots::readEntries(const QSqlDatabase &db, const QDateTime &dayBegin,
                                                       const QDateTime &slot, const QList<int> &stolCodes)
{
    const auto rows = Sql::rows(
        db,
        QStringLiteral("select s.STOLCODE, s.STOLNAME, s.SDROP, s.SRESULT, h.STOLCODE as HCODE, h.SDROP as HDROP, "
                       "h.SRESULT as HRESULT from Stoly s left join StolBalHist h on h.STOLCODE = s.STOLCODE "
                       "and h.DAYBEGIN = :Day and h.EVENTTIME = :Slot where s.ISACTIVE = 1 order by s.STOLNAME"),
        {{QStringLiteral("Day"), dayBegin}, {QStringLiteral("Slot"), slot}});
    QList<Entry> entries;
    for (const QVariantMap &r : rows) {
        Entry e;
        e.stolCode = r.value(QStringLiteral("STOLCODE")).toInt();
        // The query returns every active table, and this filter keeps only the listed ones, in the
        // query's name order. A listed table that is inactive yields no entry.
        if (!stolCodes.contains(e.stolCode))
            continue;
        e.name = r.value(QStringLiteral("STOLNAME")).toString();
        // HCODE is non-null only when the left join found a stored row. In that case the stored
        // drop and result are used; otherwise the table's present SDROP and SRESULT are used.
        e.stored = !r.value(QStringLiteral("HCODE")).isNull();
        e.drop = r.value(e.stored ? QStringLiteral("HDROP") : QStringLiteral("SDROP")).toDouble();
        e.result = r.value(e.stored ? QStringLiteral("HRESULT") : QStringLiteral("SRESULT")).toDouble();
        entries << e;
    }
    return entries;
}

bool StolSnapshots::hasStored(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &slot,
                              const QList<int> &stolCodes)
{
    const auto rows = Sql::rows(db,
                                QStringLiteral("select STOLCODE from StolBalHist where DAYBEGIN = :Day and EVENTTIME = :Slot"),
                                {{QStringLiteral("Day"), dayBegin}, {QStringLiteral("Slot"), slot}});
    for (const QVariantMap &r : rows)
        if (stolCodes.contains(r.value(QStringLiteral("STOLCODE")).toInt()))
            return true;
    return false;
}

void StolSnapshots::writeManual(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &slot,
                                const QList<Entry> &entries)
{
    Sql::runWrite(db, [&] {
        // A closed day throws before anything is written. Any throw, such as an amount refused by
        // AmountRule, rolls back the rows already written in this run.
        DayGuard::lockOpenDay(db, dayBegin);
        // One input time is taken for the whole entry, after the day lock.
        const QDateTime input = WallTime::toSeconds(serverTime(db));
        for (const Entry &e : entries)
            Sql::exec(db,
                      QStringLiteral("update or insert into StolBalHist (STOLCODE, DAYBEGIN, EVENTTIME, INPUTTIME, "
                                     "SRESULT, SDROP) values (:Stol, :Day, :Slot, :Input, :Result, :Drop) "
                                     "matching (STOLCODE, DAYBEGIN, EVENTTIME)"),
                      {{QStringLiteral("Stol"), e.stolCode},
                       {QStringLiteral("Day"), dayBegin},
                       {QStringLiteral("Slot"), slot},
                       {QStringLiteral("Input"), input},
                       {QStringLiteral("Result"), AmountRule::checkedTotal(e.result)},
                       {QStringLiteral("Drop"), AmountRule::checkedTotal(e.drop)}});
    });
}
