/*
 * Applies the rosters to a server time. shiftAt picks the first shift whose window still holds the
 * time; changeSmena compares it with the current operating day's stored shift and, when they
 * differ, writes the shift code and the staff states in one transaction. changePersTab reads the
 * dealers planned at each table from HGraf and updates only the tables whose dealer differs. Each
 * update carries an "is distinct from" guard, so several workstations making the same change at
 * once leave one result.
 */
#include "ShiftChange.h"

#include "DayGuard.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "StaffShift.h"
#include "TableRoster.h"
#include "WallTime.h"

#include <QHash>

namespace ShiftChange {

ShiftAt shiftAt(const QSqlDatabase &db, const QDateTime &t)
{
    TableRoster book(db);
    // Shifts are tried in the order readShifts gives them, and the first one whose window ends
    // after t wins.
    for (const TableRoster::Shift &s : book.readShifts()) {
        // The shift as it last began, on the date the day roster's save uses too.
        const QDate date = OperDayServices::shiftRosterDate(s.smBegin, t);
        // Only the window's end is compared with t; an invalid date from shiftRosterDate skips the
        // shift.
        if (date.isValid() && t < TableRoster::window(s, date).end)
            return {s.code, s.name, date};
    }
    return {};
}

SmenaResult changeSmena(const QSqlDatabase &db, const QDateTime &t, bool inAutoClose)
{
    SmenaResult r;
    const QList<QVariantMap> cur = Sql::rows(
        db, QStringLiteral("select o.DAYBEGIN, o.SMCODE from CurDay c join OperDay o on o.DAYBEGIN = c.DAYBEGIN"));
    // Exactly one current-day row is needed; none or several leaves curDay false and does nothing.
    if (cur.size() != 1)
        return r;
    r.curDay = true;
    r.shift = shiftAt(db, t);
    if (r.shift.code < 0)
        return r;
    const QVariantMap planned{{QStringLiteral("s"), r.shift.code},
                              {QStringLiteral("d"), WallTime::make(r.shift.workDate)},
                              {QStringLiteral("d1"), WallTime::make(r.shift.workDate.addDays(1))}};
    // The half-open range [d, d+1) finds a DayGraf row of the shift at any time on its work date.
    r.hasSchedule = !Sql::rows(db,
                               QStringLiteral("select first 1 1 as X from DayGraf where SMCODE = :s "
                                              "and WORKDATE >= :d and WORKDATE < :d1"),
                               planned)
                         .isEmpty();
    const QVariant old = cur.first().value(QStringLiteral("SMCODE"));
    // A null stored shift always counts as changed.
    r.changed = old.isNull() || old.toInt() != r.shift.code;
    // During an automatic close the result still reports the change and the schedule, but nothing
    // is written.
    if (!r.changed || inAutoClose)
        return r;
    const QDateTime dayBegin = cur.first().value(QStringLiteral("DAYBEGIN")).toDateTime();
    // Every workstation makes this change at the same minute: the guarded update leaves a
    // change already made alone, and a clash runs the whole change again on fresh data.
    Sql::runWrite(db, [&] {
        // written is true only when this call's update changed the row; SetPersonSmena runs in the
        // same transaction either way.
        r.written = Sql::exec(db,
                              QStringLiteral("update OperDay set SMCODE = :s where DAYBEGIN = :b "
                                             "and SMCODE is distinct from :s"),
                              {{QStringLiteral("s"), r.shift.code}, {QStringLiteral("b"), dayBegin}})
            > 0;
        StaffShift::SetPersonSmena(db, r.shift.workDate, r.shift.code);
    },
                  Sql::OnClash::RunAgain, DayGuard::change());
    return r;
}

PersTabResult changePersTab(const QSqlDatabase &db, const QDateTime &t)
{
    PersTabResult r;
    const ShiftAt shift = shiftAt(db, t);
    // Without a shift, the roster day is the calendar date of t.
    const QDate workDay = shift.code >= 0 ? shift.workDate : t.date();
    // The dealers now, in one statement: the roster's rows of the day through its index,
    // each staff member checked by key. Of two dealers planned at one table every
    // workstation takes the same, the lower code.
    const QList<QVariantMap> planned = Sql::rows(
        db,
        QStringLiteral("select h.STOLCODE, min(h.PERSCODE) as DEALER from HGraf h "
                       "where h.WORKDAY = :d and h.TBEGIN <= :t and h.TEND > :t and exists ("
                       "select 1 from Person p join Positions ps on ps.POSCODE = p.POSCODE "
                       "where p.PERSCODE = h.PERSCODE and p.ISACTIVE = 1 and ps.POSDEALER = 1) "
                       "group by h.STOLCODE"),
        {{QStringLiteral("d"), WallTime::make(workDay)}, {QStringLiteral("t"), t}});
    QHash<int, QVariant> dealerAt;
    // HGraf rows with a null STOLCODE are skipped.
    for (const QVariantMap &p : planned)
        if (!p.value(QStringLiteral("STOLCODE")).isNull())
            dealerAt.insert(p.value(QStringLiteral("STOLCODE")).toInt(), p.value(QStringLiteral("DEALER")));
    const QList<QVariantMap> tables =
        Sql::rows(db, QStringLiteral("select STOLCODE, PERSCODE from Stoly where ISACTIVE = 1"));
    QList<QPair<int, QVariant>> changes;
    for (const QVariantMap &table : tables) {
        const int code = table.value(QStringLiteral("STOLCODE")).toInt();
        const QVariant dealer = dealerAt.value(code);
        const QVariant now = table.value(QStringLiteral("PERSCODE"));
        // A table with no dealer planned now clears allStaffed even when it already has no dealer.
        if (dealer.isNull())
            r.allStaffed = false;
        // A change is queued when one side is null and the other is not, or when both are set and
        // differ. For example, table 3 holding person 12 with 15 planned gives (3, 15), and with
        // nobody planned gives (3, null).
        if (dealer.isNull() != now.isNull() || (!dealer.isNull() && dealer.toInt() != now.toInt()))
            changes << qMakePair(code, dealer);
    }
    if (changes.isEmpty())
        return r;
    Sql::runWrite(db, [&] {
        // The count is reset at the start of the body, so a body run again does not add to an
        // earlier attempt's count.
        r.written = 0;
        for (const auto &c : changes)
            r.written += Sql::exec(db,
                                   QStringLiteral("update Stoly set PERSCODE = :p where STOLCODE = :s and ISACTIVE = 1 "
                                                  "and PERSCODE is distinct from :p"),
                                   {{QStringLiteral("p"), c.second.isNull() ? QVariant() : QVariant(c.second.toInt())},
                                    {QStringLiteral("s"), c.first}});
    });
    return r;
}

}
