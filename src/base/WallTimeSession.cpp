#include "WallTimeSession.h"

#include "Logging.h"
#include "Sql.h"
#include "WallTime.h"

void WallTime::attachSession(const QSqlDatabase &db)
{
    // Without initProcess the engine already reads the workstation's own zone.
    if (!processInUtc())
        return;
    try {
        Sql::scalar(db,
                    QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_WALL_ZONE', :Zone) "
                                   "from rdb$database"),
                    {{QStringLiteral("Zone"), zoneSchedule()}});
    } catch (const DbError &e) {
        qCWarning(lcDb) << "the session does not take the workstation's zone:" << e.details();
    }
}
