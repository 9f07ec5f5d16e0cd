#pragma once
#include "Logging.h"
#include "Sql.h"

#include <QSqlQuery>

// A part of a running transaction that may fail on its own: what it wrote is undone and
// the transaction goes on. Another workstation's clashing write and a lost connection go
// on to the caller (Sql::runWrite runs the whole again).
namespace Savepoint {

// Thrown by the work to undo it without an error of the database.
struct Undo
{
    QString why;
};

// Runs work inside the savepoint `name`; true when what it wrote is kept. A failure is
// logged with `what`.
// A savepoint statement (they affect no rows to count).
inline void statement(const QSqlDatabase &db, const QString &sql)
{
    Sql::run(db, sql, {}).finish();
}

template <typename F>
bool run(const QSqlDatabase &db, const QString &name, const QString &what, F &&work)
{
    statement(db, QStringLiteral("savepoint ") + name);
    try {
        work();
        statement(db, QStringLiteral("release savepoint ") + name);
        return true;
    } catch (const DbError &e) {
        if (e.isWriteClash() || e.isConnectionLost())
            throw;
        qCWarning(lcDb) << what << "undone:" << e.details();
    } catch (const Undo &u) {
        qCWarning(lcDb) << what << "undone:" << u.why;
    }
    statement(db, QStringLiteral("rollback to savepoint ") + name);
    return false;
}

}
