#include "DayGuard.h"

#include "Sql.h"

#include <QVariant>

namespace {
QVariant lockedState(const QSqlDatabase &db, const QString &where, const QVariantMap &params)
{
    if (!SqlTransaction::isRunning(db))
        throw std::logic_error("the day guard runs inside the writer's transaction");
    return Sql::scalar(db, QStringLiteral("select DAYSTATE from OperDay where ") + where + QStringLiteral(" with lock"),
                       params);
}
} // namespace

void DayGuard::lockOpenDay(const QSqlDatabase &db, const QDateTime &dayBegin)
{
    const QVariant state = lockedState(db, QStringLiteral("DAYBEGIN = :b"), {{QStringLiteral("b"), dayBegin}});
    if (state.isNull() || state.toInt() != 1)
        throw DayClosed();
}

QDateTime DayGuard::lockOpenDayAt(const QSqlDatabase &db, const QDateTime &t)
{
    // The begin is found first, then its row is locked by key (a lock takes one row).
    const QVariant begin = Sql::scalar(
        db, QStringLiteral("select max(DAYBEGIN) from OperDay where DAYBEGIN <= :t and (DAYEND is null or DAYEND > :t)"),
        {{QStringLiteral("t"), t}});
    if (begin.isNull())
        throw DayClosed();
    lockOpenDay(db, begin.toDateTime());
    return begin.toDateTime();
}
