#include "WallTimeSession.h"

#include "Logging.h"
#include "WallTime.h"

#include <QSqlError>
#include <QSqlQuery>

void WallTime::attachSession(const QSqlDatabase &db)
{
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
