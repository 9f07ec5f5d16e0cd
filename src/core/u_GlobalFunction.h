#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The database server's present time (the business clock); the workstation's clock when
// the server cannot be asked.
QDateTime GetCurTime();

// The next free code of a table's key column: its maximum plus one, 1 for an empty
// table. Nothing is reserved: the key constraint refuses the second of two simultaneous
// inserts. Only the table and key pairs known to the program are accepted; any other
// pair throws std::invalid_argument. Database errors throw DbError.
int GetNextCode(const QString &tableName, const QString &fieldName);
// The same on a given connection (inside its running transaction).
int GetNextCode(const QSqlDatabase &db, const QString &tableName, const QString &fieldName);
