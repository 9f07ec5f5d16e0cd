#include "Sql.h"

#include "ConnectionWatch.h"
#include "Logging.h"
#include "RunningTransactions.h"
#include "WallTime.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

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

int Sql::exec(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, std::source_location where)
{
    QSqlQuery q = run(db, sql, params, placeOf(where));
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

QVariant Sql::scalar(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, std::source_location where)
{
    const QString place = placeOf(where);
    QSqlQuery q = run(db, sql, params, place);
    QVariant v;
    if (fetch(db, q, sql, place))
        v = normalize(q.value(0));
    q.finish();
    return v;
}

QList<QVariantMap> Sql::rows(const QSqlDatabase &db, const QString &sql, const QVariantMap &params,
                             std::source_location where)
{
    const QString place = placeOf(where);
    QSqlQuery q = run(db, sql, params, place);
    QList<QVariantMap> result;
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i).toUpper();
    while (fetch(db, q, sql, place)) {
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names.at(i), normalize(q.value(i)));
        result << row;
    }
    q.finish();
    return result;
}

bool SqlTransaction::isRunning(const QSqlDatabase &db) { return RunningTransactions::contains(db.connectionName()); }

SqlTransaction::SqlTransaction(const QSqlDatabase &db) : m_db(db)
{
    if (isRunning(m_db)) {
        m_joined = true;
        return;
    }
    ConnectionWatch::reconnectIfLost(m_db);
    if (!m_db.transaction())
        throw Sql::failure(m_db, m_db.lastError(), {}, QStringLiteral("transaction start"));
    RunningTransactions::insert(m_db.connectionName());
    m_active = true;
}

SqlTransaction::~SqlTransaction()
{
    if (!m_active)
        return;
    RunningTransactions::remove(m_db.connectionName());
    m_db.rollback();
}

void SqlTransaction::commit()
{
    if (!m_active)
        return;
    m_active = false;
    RunningTransactions::remove(m_db.connectionName());
    if (!m_db.commit()) {
        const DbError error = Sql::failure(m_db, m_db.lastError(), {}, QStringLiteral("commit"));
        m_db.rollback();
        throw error;
    }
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

int Sql::write(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, std::source_location where)
{
    int affected = 0;
    runWrite(db, [&] { affected = exec(db, sql, params, where); });
    return affected;
}
