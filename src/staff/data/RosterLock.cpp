#include "RosterLock.h"

#include "Sql.h"

void RosterLock::take(const QSqlDatabase &db, Kind kind)
{
    // The row is there in a database made or upgraded by the administration tool; the
    // insert only covers one that lost it.
    Sql::exec(db, QStringLiteral("update or insert into RosterLock (KIND) values (:k) matching (KIND)"),
              {{QStringLiteral("k"), static_cast<int>(kind)}});
}
