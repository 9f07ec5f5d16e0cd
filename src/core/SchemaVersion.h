#pragma once
#include <QSqlDatabase>
#include <QString>

// The mark of the database layout this build reads. create-db writes it and upgrade-db
// raises an earlier database to it; a database without it, or with a lower one, lacks
// tables or indexes that this build's statements name, so the program refuses it at the
// connection instead of failing in the middle of work.
namespace SchemaVersion {

// Raised whenever the program starts to read something an earlier database lacks, and
// upgrade-db taught to add that.
constexpr int current = 1;

// The database's mark; 0 when it has none. Throws DbError when it cannot be read.
int read(const QSqlDatabase &db);
// What the user is told when the database's mark is below current; empty when it is not.
QString refusal(const QSqlDatabase &db);

} // namespace SchemaVersion
