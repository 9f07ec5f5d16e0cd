#include "SchemaVersion.h"

#include "Sql.h"

int SchemaVersion::read(const QSqlDatabase &db)
{
    // A database of the versions before the mark has no table for it.
    if (Sql::scalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'SCHEMAVERSION'"))
            .toInt()
        == 0)
        return 0;
    return Sql::scalar(db, QStringLiteral("select max(VERSION) from SCHEMAVERSION")).toInt();
}

QString SchemaVersion::refusal(const QSqlDatabase &db)
{
    if (read(db) >= current)
        return {};
    return QStringLiteral("База данных создана более ранней версией программы. "
                          "Обновите её командой orlenta-admin upgrade-db.");
}
