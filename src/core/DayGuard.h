#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <stdexcept>

// A write into an operating day and that day's close never pass each other. Inside the
// writer's own transaction the day's OperDay row is locked while it is checked to be
// open; the close updates that row in its transaction. Whichever comes second waits for
// the first and then meets an update conflict, and Sql::runWrite runs it again on fresh
// data: the write is then counted in the day, or refused because the day is closed.
namespace DayGuard {

// The day is missing or closed: nothing may be written into it.
class DayClosed : public std::runtime_error
{
public:
    DayClosed() : std::runtime_error("the operating day is closed") {}
};

// Locks the OperDay row that begins at dayBegin and checks it is open. Must run inside a
// transaction (Sql::runWrite). Throws DayClosed, or DbError.
void lockOpenDay(const QSqlDatabase &db, const QDateTime &dayBegin);
// The same for the day whose begin and end enclose t; answers its DAYBEGIN.
QDateTime lockOpenDayAt(const QSqlDatabase &db, const QDateTime &t);

}
