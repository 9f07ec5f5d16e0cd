#include "DayGuard.h"

#include <QVariant>

namespace {
const QString kDays = QStringLiteral("OPERDAY");

void require(const QSqlDatabase &db, const Sql::Reservation &reservation)
{
    if (!SqlTransaction::isRunning(db))
        throw std::logic_error("the day guard runs inside the writer's transaction");
    if (!SqlTransaction::reservation(db).covers(reservation))
        throw Sql::ReservationNeeded{reservation};
}
} // namespace

Sql::Reservation DayGuard::share()
{
    return {kDays, Sql::Reservation::Hold::Read, std::make_exception_ptr(DayHeld())};
}

Sql::Reservation DayGuard::change()
{
    return {kDays, Sql::Reservation::Hold::Write, std::make_exception_ptr(DayHeld())};
}

QString DayGuard::refusalOr(const std::exception &e, const QString &otherwise)
{
    return dynamic_cast<const DayHeld *>(&e) ? DayHeld::HeldText : otherwise;
}

void DayGuard::holdForChange(const QSqlDatabase &db) { require(db, change()); }

void DayGuard::lockOpenDay(const QSqlDatabase &db, const QDateTime &dayBegin)
{
    require(db, share());
    // The transaction's snapshot began once it held the days: a close that ended before
    // is seen here, and none can begin before this transaction ends.
    const auto rows = Sql::rows(db, QStringLiteral("select DAYSTATE from OperDay where DAYBEGIN = :b"),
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
    require(db, share());
    const QVariant begin = Sql::scalar(
        db, QStringLiteral("select max(DAYBEGIN) from OperDay where DAYBEGIN <= :t and (DAYEND is null or DAYEND > :t)"),
        {{QStringLiteral("t"), t}});
    if (begin.isNull())
        throw DayClosed();
    lockOpenDay(db, begin.toDateTime());
    return begin.toDateTime();
}
