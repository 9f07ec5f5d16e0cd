#pragma once
#include "DbError.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <source_location>

// Named parameters (":Name") are turned into positional ones here, so one name may appear
// several times and every value is bound, never spliced into the statement text.
struct ParsedStatement
{
    QString positionalSql;  // the statement with every ":Name" replaced by "?"
    QStringList paramOrder; // parameter names in the order of the placeholders
};
ParsedStatement parseNamedParameters(const QString &sql);

class QSqlError;
class QSqlQuery;

// One-off statements on a connection: each runs, is released at once and reports
// failures as DbError. Outside a transaction every statement commits on its own.
namespace Sql {
// The one path every statement takes (datasets too): prepare, bind every named parameter
// (a name missing from params is bound as null), run forward-only. `place` names the
// caller for the log. Throws DbError. A connection lost earlier is opened again first,
// and a statement that finds it lost tells the user once (ConnectionWatch).
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, const QString &place = {});
// The next row of a select that run() started. Rows are fetched only now, and the server
// may refuse one here (a "with lock" meeting a newer version of the row, a lost
// connection): that throws DbError instead of looking like the end of the rows.
bool fetch(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QString &place = {});
// After next() answered false: a fetch that failed (the server raises some errors only
// while rows are read) throws DbError; the plain end of the rows does not.
void throwIfFetchFailed(const QSqlDatabase &db, const QSqlQuery &q, const QString &sql, const QString &place = {});
// exec, scalar, rows and write name their caller (file, line, function) as the place of
// their DbError.
// Runs a changing statement and answers the number of rows it affected.
int exec(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {},
          std::source_location where = std::source_location::current());
// Runs a select and answers the first column of its first row (null when no row).
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {},
                 std::source_location where = std::source_location::current());
// Runs a select and answers every row as field name (upper case) -> value.
QList<QVariantMap> rows(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {},
                         std::source_location where = std::source_location::current());
// Values as read from the database: text trimmed of CHAR padding, times as wall-clock values.
QVariant normalize(const QVariant &value);
// The error of a statement as thrown: the server's message, its code, the statement.
DbError failure(const QSqlDatabase &db, const QSqlError &error, const QString &sql, const QString &place = {});
// The same error without telling the connection watch: for connections of a thread of
// their own (the watch belongs to the user-interface thread).
DbError errorOf(const QSqlError &error, const QString &sql, const QString &place = {});
// Binds a prepared statement's placeholders to the named parameters (names compared
// ignoring case; one not given is bound as null).
void bindNamed(QSqlQuery &q, const ParsedStatement &statement, const QVariantMap &params);
}

// Several statements of one user operation commit together or not at all. The
// transaction rolls back when it is left without commit(). A transaction opened while
// another runs on the same connection joins it: the outer one commits or rolls back.
class SqlTransaction
{
public:
    explicit SqlTransaction(const QSqlDatabase &db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;
    void commit();
    // Whether a transaction of the program runs on the connection now.
    static bool isRunning(const QSqlDatabase &db);

private:
    QSqlDatabase m_db;
    bool m_active = false;
    bool m_joined = false;
};

namespace Sql {
// What a write does when another workstation's write clashes with it.
enum class OnClash {
    RunAgain, // roll back and run the whole operation again on fresh data
    Fail,     // throw the clash at once: running again cannot cure it (a key the caller chose)
};
// How long a write keeps running again while its clashes last. A busy hall queues every
// write into a day on that day's row, so a count of runs gave up on an unlucky writer;
// time bounds what the user waits instead.
inline constexpr std::chrono::milliseconds ClashBudget{8000};
// Runs one write operation of a user as one transaction. When another workstation's
// write clashes with it (DbError::isWriteClash), everything is rolled back and the
// operation runs again from the start, so it takes fresh codes and checks fresh data,
// after a short random pause that grows with each clash (at most 0.4 s), for as long as
// ClashBudget since the first run allows; then the last clash is thrown. Any other
// exception rolls back and is thrown at once. Inside a running transaction the
// operation simply joins it (the outer run repeats the whole).
void runWrite(const QSqlDatabase &db, const std::function<void()> &operation, OnClash onClash = OnClash::RunAgain);
// One changing statement that is a whole write operation of its own (runWrite around
// exec); answers the rows affected.
int write(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {},
           std::source_location where = std::source_location::current());
}
