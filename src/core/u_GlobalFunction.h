#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

class TDM;

// The database server's present time (the business clock) through the data module's
// ZQ_CurTime; the workstation's clock when the server cannot be asked (logged).
QDateTime GetCurTime(TDM &dm);
// The same through the program's data module DM (the workstation's clock without one).
QDateTime GetCurTime();

// The next free code of a table's key column: its maximum plus one, 1 for an empty
// table. Nothing is reserved: the key constraint refuses the second of two simultaneous
// inserts, so a writer takes its code inside its Sql::runWrite operation and a clash
// runs it again with a fresh one. Only the table and key pairs known to the program are
// accepted; any other pair throws std::invalid_argument. A code past the largest value
// of the column's type throws DbError, as do database errors.
int GetNextCode(const QString &tableName, const QString &fieldName);
// The same on a given connection (inside that connection's write operation).
int GetNextCode(const QSqlDatabase &db, const QString &tableName, const QString &fieldName);
