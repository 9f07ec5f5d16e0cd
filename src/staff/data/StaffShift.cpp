#include "StaffShift.h"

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
    const bool any = workDate.isValid() && !smCode.isNull();
    const QVariantMap params{
        {QStringLiteral("s"), any ? QVariant(smCode.toInt()) : QVariant()},
        {QStringLiteral("b"), any ? QVariant(WallTime::make(workDate)) : QVariant()},
        {QStringLiteral("e"), any ? QVariant(WallTime::make(workDate.addDays(1))) : QVariant()}};
    Sql::runWrite(db, [&] {
        Sql::exec(db,
                  QStringLiteral("update Person p set p.PERSTCODE = 1 where p.ISACTIVE = 1 "
                                 "and p.PERSTCODE is distinct from 1 and ")
                      + Planned,
                  params);
        Sql::exec(db, QStringLiteral("update Person p set p.PERSTCODE = 0 where p.ISACTIVE = 1 and p.PERSTCODE = 1 and not ")
                          + Planned,
                  params);
    });
}
