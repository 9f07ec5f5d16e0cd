/*
 * Sets each live staff member's on-shift state (Person.PERSTCODE) to 1 or 0, depending on whether
 * DayGraf plans them for a given shift on a given date. SetPersonSmena binds the shift, the day
 * start and the next day start once, then runs both updates in one Sql::runWrite.
 * SetPersonSmenaNow reads the server timestamp and the current operating day's shift, derives the
 * roster date, and passes both to SetPersonSmena.
 */
#include "StaffShift.h"

#include "OperDayServices.h"
#include "Sql.h"
#include "WallTime.h"

namespace {
// DayGraf.PERSCODE may be null: "not exists" keeps such rows from hiding anybody.
const QString Planned = QStringLiteral(
    "exists (select 1 from DayGraf d where d.PERSCODE = p.PERSCODE and d.SMCODE = :s "
    "and d.WORKDATE >= :b and d.WORKDATE < :e)");
} // namespace

void StaffShift::SetPersonSmena(const QSqlDatabase &db, const QDate &workDate, const QVariant &smCode)
{
    // When the date or the shift is missing, all three parameters are null and the exists test
    // matches no row. The first update then sets nobody, and the second resets everyone in state
    // 1.
    const bool any = workDate.isValid() && !smCode.isNull();
    const QVariantMap params{
        {QStringLiteral("s"), any ? QVariant(smCode.toInt()) : QVariant()},
        {QStringLiteral("b"), any ? QVariant(WallTime::make(workDate)) : QVariant()},
        {QStringLiteral("e"), any ? QVariant(WallTime::make(workDate.addDays(1))) : QVariant()}};
    Sql::runWrite(db, [&] {
        // "is distinct from 1" also picks up a null PERSTCODE, which "<> 1" would skip.
        Sql::exec(db,
                  QStringLiteral("update Person p set p.PERSTCODE = 1 where p.ISACTIVE = 1 "
                                 "and p.PERSTCODE is distinct from 1 and ")
                      + Planned,
                  params);
        // Only rows now in state 1 are reset, so staff in any other state keep it.
        Sql::exec(db, QStringLiteral("update Person p set p.PERSTCODE = 0 where p.ISACTIVE = 1 and p.PERSTCODE = 1 and not ")
                          + Planned,
                  params);
    });
}

void StaffShift::SetPersonSmenaNow(const QSqlDatabase &db)
{
    const QDateTime now =
        WallTime::wall(Sql::scalar(db, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime());
    const QList<QVariantMap> current =
        Sql::rows(db, QStringLiteral("select o.SMCODE, s.SMBEGIN from CurDay c "
                                     "join OperDay o on o.DAYBEGIN = c.DAYBEGIN "
                                     "left join smena s on s.SMCODE = o.SMCODE"));
    QVariant smCode;
    QDate workDate;
    // Only a single current-day row with a known shift begin yields a shift. No row, several rows,
    // or a missing smena row leave workDate invalid and smCode null, which unplans everyone.
    if (current.size() == 1 && !current.first().value(QStringLiteral("SMBEGIN")).isNull()) {
        smCode = current.first().value(QStringLiteral("SMCODE"));
        workDate = OperDayServices::shiftRosterDate(
            WallTime::wall(current.first().value(QStringLiteral("SMBEGIN")).toDateTime()), now);
    }
    SetPersonSmena(db, workDate, smCode);
}
