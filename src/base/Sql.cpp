#include "Sql.h"

#include "WallTime.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

DbError::DbError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}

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

QSqlQuery prepareAndRun(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("Нет соединения с базой данных"));
    const ParsedStatement parsed = parseNamedParameters(sql);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(parsed.positionalSql))
        throw DbError(errorText(q.lastError()));
    for (int i = 0; i < parsed.paramOrder.size(); ++i)
        q.bindValue(i, lookupParam(params, parsed.paramOrder.at(i)));
    if (!q.exec())
        throw DbError(errorText(q.lastError()));
    return q;
}

} // namespace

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

int Sql::exec(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = prepareAndRun(db, sql, params);
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

QVariant Sql::scalar(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = prepareAndRun(db, sql, params);
    QVariant v;
    if (q.next())
        v = normalize(q.value(0));
    q.finish();
    return v;
}

QList<QVariantMap> Sql::rows(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = prepareAndRun(db, sql, params);
    QList<QVariantMap> result;
    const QSqlRecord rec = q.record();
    while (q.next()) {
        QVariantMap row;
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toUpper(), normalize(q.value(i)));
        result << row;
    }
    q.finish();
    return result;
}

SqlTransaction::SqlTransaction(const QSqlDatabase &db) : m_db(db)
{
    if (!m_db.transaction())
        throw DbError(errorText(m_db.lastError()));
    m_active = true;
}

SqlTransaction::~SqlTransaction()
{
    if (m_active)
        m_db.rollback();
}

void SqlTransaction::commit()
{
    if (!m_active)
        return;
    m_active = false;
    if (!m_db.commit()) {
        const QString msg = errorText(m_db.lastError());
        m_db.rollback();
        throw DbError(msg);
    }
}
