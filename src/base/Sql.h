#pragma once
#include "DbError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <exception>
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
// Hears each statement that run() has run on the calling thread, with its parameters, while
// it is set (a benchmark floors a step with the statements the step ran); answers the
// listener it replaces. An empty one hears nothing.
using RunListener = std::function<void(const QString &sql, const QVariantMap &params)>;
RunListener listenToRuns(RunListener listener);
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
// Runs a statement that counts no rows (one that makes, alters or drops a table, an index,
// a trigger, or grants a right): the driver has no count of such a statement to ask for.
void execDdl(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {},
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

namespace Sql {
// A table a write transaction holds from its start (the engine's table reservation), so
// that what it checks there cannot change under it. Held for read by any number of
// transactions at once, none of which may change the table meanwhile; held for write by
// one, once the transactions that held it before have ended. The engine serves the
// transactions that ask for a table in the order they asked: one that holds it for write
// waits only for those before it, and those after it wait for it. A wait for the table
// that reaches lockWaitLimit() throws `whenHeld` (or the engine's error when none is set).
struct Reservation
{
    enum class Hold { None, Read, Write };
    QString table;
    Hold hold = Hold::None;
    std::exception_ptr whenHeld;
    // A transaction holding this needs nothing more to do what `other` asks.
    bool covers(const Reservation &other) const;
};
// Thrown by an operation that must hold a table from its transaction's start (it is no
// std::exception, so no handler of failures takes it for one): Sql::runWrite rolls back
// and runs the operation again holding it.
struct ReservationNeeded
{
    Reservation reservation;
};
// How long a statement of a write transaction waits for another transaction's lock (a
// row, a held table) before it fails: the engine's lock time-out, in every write
// transaction, so a stopped workstation holds nobody for longer.
std::chrono::seconds lockWaitLimit();
void setLockWaitLimit(std::chrono::seconds limit);
}

// Several statements of one user operation commit together or not at all. The
// transaction rolls back when it is left without commit(). A transaction opened while
// another runs on the same connection joins it: the outer one commits or rolls back (one
// that asks to hold a table the outer does not hold throws Sql::ReservationNeeded).
class SqlTransaction
{
public:
    explicit SqlTransaction(const QSqlDatabase &db, const Sql::Reservation &reservation = {});
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;
    void commit();
    // Whether a transaction of the program runs on the connection now.
    static bool isRunning(const QSqlDatabase &db);
    // What the transaction running on the connection holds (Hold::None: nothing, or none runs).
    static Sql::Reservation reservation(const QSqlDatabase &db);
    // Work that must see the transaction's writes committed (a view re-read after them):
    // runs once after the running transaction commits, however often it is asked under
    // the same key meanwhile, and is dropped when that transaction rolls back. Outside a
    // transaction it runs at once. What it throws is logged, never thrown to the writer.
    static void afterCommit(const QSqlDatabase &db, const QString &key, const std::function<void()> &work);

private:
    void end();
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
// How long a write keeps running again while its clashes last; time bounds what the user
// waits, whatever the count of runs.
inline constexpr std::chrono::milliseconds ClashBudget{8000};
// Runs one write operation of a user as one transaction, holding `reservation` from its
// start (or more, when the operation asks for it by ReservationNeeded). When another
// workstation's write clashes with it (DbError::isWriteClash), everything is rolled back
// and the operation runs again from the start, so it takes fresh codes and checks fresh
// data: at once when the other write has committed (an update conflict, a key taken),
// else after a short random pause that grows with each such clash (at most 0.4 s). A run
// begun more than ClashBudget after the first throws its clash. Any other exception rolls
// back and is thrown at once. Inside a running transaction the operation simply joins it
// (the outer run repeats the whole).
void runWrite(const QSqlDatabase &db, const std::function<void()> &operation, OnClash onClash = OnClash::RunAgain,
              const Reservation &reservation = {});
// One changing statement that is a whole write operation of its own (runWrite around
// exec); answers the rows affected.
int write(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {},
           std::source_location where = std::source_location::current());
}

namespace Sql {
// A statement prepared once and run for many rows: the inserts of a batch, a block run
// once per staff member. Its text is taken as it is, with positional parameters ("?"),
// so a block's own ":variables" stay its own. It takes the path of run(): a connection
// lost earlier is opened again first, and a failure is a DbError naming `place` that the
// connection watch hears of.
class Batch
{
public:
    Batch(const QSqlDatabase &db, const QString &sql, const QString &place);
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
    // Runs the statement with the values in the order of its placeholders; answers the
    // rows affected. Throws DbError.
    int run(const QVariantList &values);

private:
    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_sql;
    QString m_place;
};
}
