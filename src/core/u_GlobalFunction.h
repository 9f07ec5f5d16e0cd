#pragma once
#include <QDateTime>
#include <QString>

class TDM;

// The database server's present time (the business clock) through the data module's
// ZQ_CurTime; the workstation's clock when the server cannot be asked (logged).
QDateTime GetCurTime(TDM &dm);
// The same through the program's data module DM (the workstation's clock without one).
QDateTime GetCurTime();

// The next free code of a table's key column: its maximum plus one, 1 for an empty
// table. Nothing is reserved: the key constraint refuses the second of two simultaneous
// inserts. Only the table and key pairs known to the program are accepted; any other
// pair throws std::invalid_argument. Database errors throw DbError.
int GetNextCode(const QString &tableName, const QString &fieldName);
