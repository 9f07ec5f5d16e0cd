#include "DayGuard.h"

#include "Sql.h"

#include <QVariant>

void DayGuard::lockOpenDay(const QSqlDatabase &db, const QDateTime &dayBegin)
{
    if (!SqlTransaction::isRunning(db))
        throw std::logic_error("the day guard runs inside the writer's transaction");
    // The lock waits for a transaction that changed the row; when that one commits, the
    // row is newer than this transaction's snapshot and the lock fails as an update
    // conflict, so the writer runs again and reads the day as the other left it.
    const auto rows = Sql::rows(db, QStringLiteral("select DAYSTATE from OperDay where DAYBEGIN = :b with lock"),
                                {{QStringLiteral("b"), dayBegin}});
    // Closed is DAYSTATE 0, as for IsDayClosed; no row is no day to write into.
    if (rows.isEmpty())
        throw DayClosed();
    const QVariant state = rows.first().value(QStringLiteral("DAYSTATE"));
    if (!state.isNull() && state.toInt() == 0)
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
