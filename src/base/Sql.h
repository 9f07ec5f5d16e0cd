#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <stdexcept>

// An error of the database, carrying the server's own message.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Named parameters (":Name") are turned into positional ones here, so one name may appear
// several times and every value is bound, never spliced into the statement text.
struct ParsedStatement
{
    QString positionalSql;  // the statement with every ":Name" replaced by "?"
    QStringList paramOrder; // parameter names in the order of the placeholders
};
ParsedStatement parseNamedParameters(const QString &sql);

// One-off statements on a connection: each runs, is released at once and reports
// failures as DbError. Outside a transaction every statement commits on its own.
namespace Sql {
// Runs a changing statement and answers the number of rows it affected.
int exec(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {});
// Runs a select and answers the first column of its first row (null when no row).
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {});
// Runs a select and answers every row as field name (upper case) -> value.
QList<QVariantMap> rows(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {});
// Values as read from the database: text trimmed of CHAR padding, times as wall-clock values.
QVariant normalize(const QVariant &value);
}

// Several statements of one user operation commit together or not at all. The
// transaction rolls back when it is left without commit().
class SqlTransaction
{
public:
    explicit SqlTransaction(const QSqlDatabase &db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;
    void commit();

private:
    QSqlDatabase m_db;
    bool m_active = false;
};
