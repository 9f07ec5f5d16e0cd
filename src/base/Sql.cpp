#include "Sql.h"

#include "ConnectionWatch.h"
#include "Logging.h"
#include "WallTime.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

DbError::DbError(const QString &message, const QString &nativeCode, const QString &statement, const QString &place)
    : std::runtime_error(message.toStdString()),
      m_message(message),
      m_nativeCode(nativeCode),
      m_statement(statement),
      m_place(place)
{
}

QString DbError::details() const
{
    QString out = m_message;
    if (!m_nativeCode.isEmpty())
        out += QStringLiteral(" [code ") + m_nativeCode + QLatin1Char(']');
    if (!m_place.isEmpty())
        out += QStringLiteral(" in ") + m_place;
    if (!m_statement.isEmpty())
        out += QStringLiteral(": ") + m_statement.simplified();
    return out;
}

bool DbError::isWriteClash() const
{
    // The driver gives the SQLCODE as the native code: -803 a unique or primary key taken
    // meanwhile; -913 an update conflict. Its transactions are snapshots that wait for a
    // lock, so a row (also one locked by "with lock") that another transaction changed and
    // committed after this one began is a -913. -901 with a lock conflict text comes from
    // no-wait transactions; the texts cover drivers that give no code.
    if (m_nativeCode == QLatin1String("-803") || m_nativeCode == QLatin1String("-913"))
        return true;
    static const char *const texts[] = {"violation of PRIMARY or UNIQUE KEY", "update conflicts with concurrent update",
                                        "deadlock", "lock conflict on no wait transaction",
                                        "attempt to store duplicate value"};
    for (const char *t : texts)
        if (m_message.contains(QLatin1String(t), Qt::CaseInsensitive))
            return true;
    return false;
}

bool DbError::isConnectionLost() const
{
    static const char *const texts[] = {"connection shutdown", "connection lost", "Error writing data to the connection",
                                        "Error reading data from the connection", "connection rejected",
                                        "Unable to complete network request", "network error", "I/O error",
                                        "Нет соединения с базой данных", "connection is closed", "shutdown"};
    for (const char *t : texts)
        if (m_message.contains(QString::fromUtf8(t), Qt::CaseInsensitive))
            return true;
    return false;
}

ParsedStatement parseNamedParameters(const QString &sql)
{
    ParsedStatement out;
    out.positionalSql.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out.positionalSql += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out.positionalSql += c;
            continue;
        }
        if (c == QLatin1Char(':') && i + 1 < sql.size()
            && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            out.paramOrder << sql.mid(i + 1, j - i - 1);
            out.positionalSql += QLatin1Char('?');
            i = j - 1;
            continue;
        }
        out.positionalSql += c;
    }
    return out;
}

namespace {

QString errorText(const QSqlError &e)
{
    const QString db = e.databaseText();
    return db.isEmpty() ? e.text() : db;
}

QVariant lookupParam(const QVariantMap &params, const QString &name)
{
    auto it = params.constFind(name);
    if (it != params.constEnd())
        return it.value();
    for (auto p = params.constBegin(); p != params.constEnd(); ++p)
        if (p.key().compare(name, Qt::CaseInsensitive) == 0)
            return p.value();
    return {};
}

} // namespace

DbError Sql::errorOf(const QSqlError &e, const QString &sql, const QString &place)
{
    return DbError(errorText(e), e.nativeErrorCode(), sql, place);
}

DbError Sql::failure(const QSqlDatabase &db, const QSqlError &e, const QString &sql, const QString &place)
{
    DbError error = errorOf(e, sql, place);
    ConnectionWatch::noteError(db, error);
    return error;
}

void Sql::bindNamed(QSqlQuery &q, const ParsedStatement &statement, const QVariantMap &params)
{
    for (int i = 0; i < statement.paramOrder.size(); ++i)
        q.bindValue(i, lookupParam(params, statement.paramOrder.at(i)));
}

bool Sql::fetch(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QString &place)
{
    if (q.next())
        return true;
    // The driver answers a refused fetch as "no more rows"; only its error tells them apart.
    throwIfFetchFailed(db, q, sql, place);
    return false;
}

QVariant Sql::normalize(const QVariant &value)
{
    if (value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::QString: {
        QString s = value.toString();
        qsizetype end = s.size();
        while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
            --end;
        s.truncate(end);
        return s;
    }
    case QMetaType::QDateTime:
        return WallTime::wall(value.toDateTime());
    default:
        return value;
    }
}

QSqlQuery Sql::run(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, const QString &place)
{
    ConnectionWatch::reconnectIfLost(db);
    if (!db.isOpen())
        throw DbError(QStringLiteral("Нет соединения с базой данных"), {}, sql, place);
    const ParsedStatement parsed = parseNamedParameters(sql);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(parsed.positionalSql))
        throw failure(db, q.lastError(), sql, place);
    bindNamed(q, parsed, params);
    if (!q.exec())
        throw failure(db, q.lastError(), sql, place);
    return q;
}

void Sql::throwIfFetchFailed(const QSqlDatabase &db, const QSqlQuery &q, const QString &sql, const QString &place)
{
    if (q.lastError().isValid())
        throw failure(db, q.lastError(), sql, place);
}

int Sql::exec(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = run(db, sql, params);
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

QVariant Sql::scalar(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = run(db, sql, params);
    QVariant v;
    if (fetch(db, q, sql))
        v = normalize(q.value(0));
    q.finish();
    return v;
}

QList<QVariantMap> Sql::rows(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = run(db, sql, params);
    QList<QVariantMap> result;
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i).toUpper();
    while (fetch(db, q, sql)) {
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names.at(i), normalize(q.value(i)));
        result << row;
    }
    q.finish();
    return result;
}

namespace {
// Connections with a transaction of the program running. The program uses its one
// connection on the user-interface thread; a test may drive other workstations'
// connections from threads of their own, so the set is guarded.
class RunningSet
{
public:
    bool contains(const QString &name) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_names.contains(name);
    }
    void insert(const QString &name)
    {
        const QMutexLocker lock(&m_mutex);
        m_names.insert(name);
    }
    void remove(const QString &name)
    {
        const QMutexLocker lock(&m_mutex);
        m_names.remove(name);
    }

private:
    mutable QMutex m_mutex;
    QSet<QString> m_names;
};

RunningSet &running()
{
    static RunningSet names;
    return names;
}

// Work waiting for the commit of each connection's running transaction, in the order
// asked, one per key.
class CommitWork
{
public:
    using Work = QList<QPair<QString, std::function<void()>>>;
    void add(const QString &connection, const QString &key, const std::function<void()> &work)
    {
        const QMutexLocker lock(&m_mutex);
        Work &list = m_work[connection];
        for (const auto &w : list)
            if (w.first == key)
                return;
        list.append({key, work});
    }
    Work take(const QString &connection)
    {
        const QMutexLocker lock(&m_mutex);
        return m_work.take(connection);
    }

private:
    QMutex m_mutex;
    QHash<QString, Work> m_work;
};

CommitWork &commitWork()
{
    static CommitWork work;
    return work;
}

void runAfterCommit(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        qCWarning(lcDb) << "work after a commit failed:" << errorDetails(e);
    }
}
} // namespace

bool SqlTransaction::isRunning(const QSqlDatabase &db) { return running().contains(db.connectionName()); }

void SqlTransaction::afterCommit(const QSqlDatabase &db, const QString &key, const std::function<void()> &work)
{
    if (isRunning(db))
        commitWork().add(db.connectionName(), key, work);
    else
        runAfterCommit(work);
}

SqlTransaction::SqlTransaction(const QSqlDatabase &db) : m_db(db)
{
    if (isRunning(m_db)) {
        m_joined = true;
        return;
    }
    ConnectionWatch::reconnectIfLost(m_db);
    if (!m_db.transaction())
        throw Sql::failure(m_db, m_db.lastError(), {}, QStringLiteral("transaction start"));
    running().insert(m_db.connectionName());
    m_active = true;
}

SqlTransaction::~SqlTransaction()
{
    if (!m_active)
        return;
    running().remove(m_db.connectionName());
    commitWork().take(m_db.connectionName());
    m_db.rollback();
}

void SqlTransaction::commit()
{
    if (!m_active)
        return;
    m_active = false;
    running().remove(m_db.connectionName());
    const CommitWork::Work after = commitWork().take(m_db.connectionName());
    if (!m_db.commit()) {
        const DbError error = Sql::failure(m_db, m_db.lastError(), {}, QStringLiteral("commit"));
        m_db.rollback();
        throw error;
    }
    for (const auto &w : after)
        runAfterCommit(w.second);
}

void Sql::runWrite(const QSqlDatabase &db, const std::function<void()> &operation, OnClash onClash)
{
    if (SqlTransaction::isRunning(db)) {
        operation();
        return;
    }
    QElapsedTimer spent;
    spent.start();
    for (int clashes = 1;; ++clashes) {
        try {
            SqlTransaction tx(db);
            operation();
            tx.commit();
            return;
        } catch (const DbError &e) {
            if (!e.isWriteClash() || onClash == OnClash::Fail)
                throw;
            // Rolled back; a short random pause lets the other workstation finish. The
            // pause grows with each clash, so several workstations queued on one row
            // (every write into a day locks the day's row) spread out instead of meeting
            // again.
            const int longest = qMin(40 << qMin(clashes - 1, 4), 400);
            const int pause = QRandomGenerator::global()->bounded(5, longest);
            if (spent.elapsed() + pause > ClashBudget.count()) {
                qCWarning(lcDb) << "write clashes for" << spent.elapsed() << "ms," << clashes << "runs, giving up:"
                                << e.details();
                throw;
            }
            qCInfo(lcDb) << "write clash, running the operation again:" << e.details();
            QThread::msleep(pause);
        }
    }
}

int Sql::write(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    int affected = 0;
    runWrite(db, [&] { affected = exec(db, sql, params); });
    return affected;
}
