/*
 * Opens Firebird connections in two steps: probe() attaches once through the client library, with
 * a connect time limit in the parameter buffer, and detaches at once. Only when that gives no
 * error does attach() let the Qt driver open the connection, which has no limit of its own. The
 * role and the time limit are taken from the connection options by optionValue(). ping() and
 * dbHandle() work on the driver's handle of an already open connection, and every error comes back
 * as text, with empty text meaning success.
 */
#include "FbConnect.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QVariant>
#include <ibase.h>

namespace {

// Scans the ';'-separated options for name=value, matching the name without regard to case; the
// first match wins and empty text means absent. For
// "ISC_DPB_CONNECT_TIMEOUT=30;ISC_DPB_SQL_ROLE_NAME=R" and the timeout name it answers "30".
QString optionValue(const QSqlDatabase &db, const QString &name)
{
    // The driver ignores options it does not know, so ours travel with the connection.
    for (const QString &opt : db.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = opt.indexOf(QLatin1Char('='));
        // eq > 0 skips an option that has no name before its '='.
        if (eq > 0 && opt.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return opt.mid(eq + 1).trimmed();
    }
    return {};
}

void addText(QByteArray &dpb, char item, const QByteArray &value)
{
    // The length travels in one byte, so a value longer than 255 bytes is cut to its first 255.
    const QByteArray v = value.left(255);
    dpb.append(item);
    dpb.append(static_cast<char>(v.size()));
    dpb.append(v);
}

void addInt(QByteArray &dpb, char item, qint32 value)
{
    // The item, the length 4, then the value; 15 is written as the bytes 0F 00 00 00.
    dpb.append(item);
    dpb.append(char(4));
    for (int i = 0; i < 4; ++i) // the client library's byte order: least significant first
        dpb.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

QString statusText(const ISC_STATUS *status)
{
    QStringList parts;
    const ISC_STATUS *vector = status;
    char buf[512];
    // Each call writes one message and moves vector on through the status vector, until it answers
    // 0.
    while (fb_interpret(buf, sizeof buf, &vector) > 0)
        parts << QString::fromUtf8(buf);
    return parts.join(QStringLiteral(" - "));
}

} // namespace

namespace FbConnect {

int timeoutSeconds(const QSqlDatabase &db)
{
    bool ok = false;
    const int seconds = optionValue(db, QStringLiteral("ISC_DPB_CONNECT_TIMEOUT")).toInt(&ok);
    // A missing, non-numeric, zero or negative value falls back to DefaultTimeoutSeconds.
    return ok && seconds > 0 ? seconds : DefaultTimeoutSeconds;
}

QString probe(const QString &host, int port, const QString &database, const QString &user,
              const QString &password, const QString &role, int timeoutSeconds)
{
    QString target = host;
    // Port 3050 is left out of the name, and any other port follows the host after a slash: "srv",
    // 3051 and "/db/a.fdb" give "srv/3051:/db/a.fdb".
    if (port > 0 && port != 3050)
        target += QLatin1Char('/') + QString::number(port);
    const QByteArray name = (target + QLatin1Char(':') + database).toUtf8();

    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    addText(dpb, isc_dpb_user_name, user.toUtf8());
    addText(dpb, isc_dpb_password, password.toUtf8());
    addText(dpb, isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
    if (!role.isEmpty())
        addText(dpb, isc_dpb_sql_role_name, role.toUtf8());
    addInt(dpb, isc_dpb_connect_timeout, timeoutSeconds);

    ISC_STATUS_ARRAY status = {};
    isc_db_handle handle = 0;
    // A nonzero result means the attach failed and its status becomes the answer. On success the
    // handle is used only to detach, and the detach status is not looked at.
    if (isc_attach_database(status, static_cast<short>(name.size()), name.constData(), &handle,
                            static_cast<short>(dpb.size()), dpb.constData())) {
        return statusText(status);
    }
    ISC_STATUS_ARRAY ignored = {};
    isc_detach_database(ignored, &handle);
    return {};
}

QString probe(const QSqlDatabase &db)
{
    // No host means the embedded engine, which has no server to wait for, so nothing is probed.
    if (db.hostName().isEmpty())
        return {};
    return probe(db.hostName(), db.port(), db.databaseName(), db.userName(), db.password(),
                 optionValue(db, QStringLiteral("ISC_DPB_SQL_ROLE_NAME")), timeoutSeconds(db));
}

QString open(QSqlDatabase &db)
{
    const QString problem = probe(db);
    return problem.isEmpty() ? attach(db) : problem;
}

QString attach(QSqlDatabase &db)
{
    if (db.open())
        return {};
    const QSqlError e = db.lastError();
    const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    // The driver's database text is preferred; when neither text is present, a fixed message is
    // answered.
    return text.isEmpty() ? QStringLiteral("Нет соединения с базой данных") : text;
}

QString ping(const QSqlDatabase &db)
{
    // A handle of 0 means the driver holds no attachment, and the engine is not asked.
    auto handle = static_cast<isc_db_handle>(dbHandle(db));
    if (handle == 0)
        return QStringLiteral("Нет соединения с базой данных");
    ISC_STATUS_ARRAY status = {};
    if (fb_ping(status, &handle))
        return statusText(status);
    return {};
}

quintptr dbHandle(const QSqlDatabase &db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    // The variant's type must be as wide as isc_db_handle before its bytes are read as one;
    // otherwise the answer is 0.
    if (!h.isValid() || h.metaType().sizeOf() != sizeof(isc_db_handle))
        return 0;
    return *static_cast<const isc_db_handle *>(h.constData());
}
}
