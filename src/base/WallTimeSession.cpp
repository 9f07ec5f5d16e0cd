#include "WallTimeSession.h"

#include "Logging.h"
#include "Sql.h"
#include "WallTime.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The clock pinned on each connection (by its name).
QMutex clocksMutex;
QHash<QString, QVariant> &pinnedClocks()
{
    static QHash<QString, QVariant> clocks;
    return clocks;
}
} // namespace

void WallTime::attachSession(const QSqlDatabase &db)
{
    {
        const QMutexLocker lock(&clocksMutex);
        pinnedClocks().remove(db.connectionName());
    }
    // Without initProcess the engine already reads the workstation's own zone.
    if (!processInUtc())
        return;
    // Straight on the driver: the connection watch reopens sessions through here.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_WALL_ZONE', ?) from rdb$database"));
    q.addBindValue(zoneSchedule());
    // The engine sets the variable when the row is fetched.
    if (!q.exec() || !q.next())
        qCWarning(lcDb) << "the session does not take the workstation's zone:" << q.lastError().text();
}

void WallTime::pinClock(const QSqlDatabase &db, const QVariant &clock)
{
    Sql::scalar(db, QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', :T) from rdb$database"),
                {{QStringLiteral("T"), clock.isNull() ? QVariant() : clock}});
    const QMutexLocker lock(&clocksMutex);
    if (clock.isNull())
        pinnedClocks().remove(db.connectionName());
    else
        pinnedClocks().insert(db.connectionName(), clock);
}

QVariant WallTime::pinnedClock(const QSqlDatabase &db)
{
    const QMutexLocker lock(&clocksMutex);
    return pinnedClocks().value(db.connectionName());
}
