#include "DbError.h"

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

bool DbError::isLockTimeout() const
{
    return m_message.contains(QLatin1String("lock time-out on wait transaction"), Qt::CaseInsensitive);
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

QString placeOf(const std::source_location &where)
{
    const QString file = QString::fromUtf8(where.file_name());
    const QString base = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    // The compiler names the whole signature; the qualified name is enough to find it.
    QString function = QString::fromUtf8(where.function_name());
    function.truncate(function.indexOf(QLatin1Char('(')) < 0 ? function.size() : function.indexOf(QLatin1Char('(')));
    function = function.mid(function.lastIndexOf(QLatin1Char(' ')) + 1);
    QString out = base + QLatin1Char(':') + QString::number(where.line());
    if (!function.isEmpty())
        out += QStringLiteral(" (") + function + QLatin1Char(')');
    return out;
}

QString errorMessage(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}
