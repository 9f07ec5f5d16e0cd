/*
 * Row checksums, the audit log, the login and rights checks, and system parameters. CheckSumStr is
 * the one hash beneath the others. RecordCheckSum joins a row's column texts with the configured
 * separator and hashes them. WriteLog hashes its own audit row, and CheckUser and GetSysPar
 * recompute a stored row's checksum before trusting it. The checks reuse a Dataset the caller
 * passes in, so each one closes it and sets its own statement first.
 */
#include "U_Hash.h"

#include "Cp1251.h"
#include "Dataset.h"
#include "Logging.h"
#include "OffThread.h"
#include "PasswordHash.h"
#include "SecuritySettings.h"
#include "Sql.h"
#include "WallTime.h"
#include "u_GlobalConstant.h"

#include <stdexcept>

QString CheckSumStr(const QString &s)
{
    // The prefix, separator and the three constants all come from the deployment's settings, so
    // every checksum depends on them being loaded.
    const SecuritySettings &cfg = SecuritySettings::current();
    const QByteArray t = Cp1251::encode(cfg.checkSumPrefix + s);
    // Each term is exact in 64 bits for any text below this length, so the sum never
    // overflows; the total stays within the modulus and so within 8 digits.
    if (t.size() > 100'000'000)
        throw std::invalid_argument("text too long for a checksum");
    const qint64 k = cfg.checkSumOffset;
    const qint64 m = cfg.checkSumMultiplier;
    const qint64 M = cfg.checkSumModulus;
    if (M < 2)
        throw std::invalid_argument("checksum settings are not loaded");
    qint64 total = 0;
    // Bytes are weighted by their 1-based position, visited from the last to the first. For a
    // two-byte text, the term for i = 2 is added first and then the term for i = 1, each reduced
    // modulo M at once.
    for (qsizetype i = t.size(); i >= 1; --i) {
        const qint64 c = static_cast<unsigned char>(t.at(i - 1));
        total = (total + (c - k) * (static_cast<qint64>(i) + k) * m) % M;
    }
    return QString::number(total);
}

QString RecordCheckSum(const QStringList &values)
{
    const QString sep = SecuritySettings::current().checkSumSeparator;
    // Every value is followed by the separator, the last one included: values "a" and "b" give "a"
    // + sep + "b" + sep. An empty list hashes only the prefix.
    QString joined;
    for (const QString &v : values)
        joined += v + sep;
    return CheckSumStr(joined);
}

QString RecordCheckSum(const Dataset &dataSet, const QStringList &fieldNames, int count)
{
    QStringList values;
    // Only the first count names are used. When the list is shorter than count, the whole list is
    // used.
    for (int i = 0; i < count && i < fieldNames.size(); ++i)
        values << dataSet.text(fieldNames.at(i));
    return RecordCheckSum(values);
}

bool WriteLog(const QSqlDatabase &connection, const QString &login, const QString &subsystem,
              const QString &objName, const QString &operName, const QString &eventType,
              const QString &parName, const QString &parOldValue, const QString &parNewValue)
{
    try {
        // The time is cut to whole seconds, so the stored LOGDATE and the text that is hashed
        // agree to the second.
        const QDateTime logDate = WallTime::toSeconds(WallTime::now());
        const QString sep = SecuritySettings::current().checkSumSeparator;
        // The hashed text puts the event type before the object and operation names, an order that
        // differs from the insert's column list. Anything that re-checks a Logs row has to join
        // the fields in this order.
        const QString joined = logDate.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ')
            + logDate.toString(QStringLiteral("HH:mm:ss")) + sep + login + sep + subsystem + sep + eventType
            + sep + objName + sep + operName + sep + parName + sep + parOldValue + sep + parNewValue + sep;
        Sql::exec(connection,
                  QStringLiteral("insert into Logs (LOGDATE, LOGIN, SUBSYSTEM, OBJNAME, OPERNAME, PARNAME, "
                                 "PAROLDVALUE, PARNEWVALUE, EVENTTYPE, CHECKSUM) values (:LogDate, :Login, "
                                 ":SubSystem, :ObjName, :OperName, :ParName, :ParOldValue, :ParNewValue, "
                                 ":EventType, :CheckSum)"),
                  {{QStringLiteral("LogDate"), logDate},
                   {QStringLiteral("Login"), login},
                   {QStringLiteral("SubSystem"), subsystem},
                   {QStringLiteral("ObjName"), objName},
                   {QStringLiteral("OperName"), operName},
                   {QStringLiteral("ParName"), parName},
                   {QStringLiteral("ParOldValue"), parOldValue},
                   {QStringLiteral("ParNewValue"), parNewValue},
                   {QStringLiteral("EventType"), eventType},
                   {QStringLiteral("CheckSum"), CheckSumStr(joined)}});
        return true;
    } catch (const std::exception &e) {
        logFailure(lcAudit(), QStringLiteral("audit row not written: %1 %2").arg(objName, operName), e);
        return false;
    }
}

QString checkUserSql()
{
    return QStringLiteral("select USERCODE, USERNAME, LOGIN, PASS, ISACTIVE, CHECKSUM from Users "
                          "where LOGIN = :Login");
}

namespace {
const QStringList &userSumFields()
{
    // The order of the five columns is the order they are hashed in. CHECKSUM itself is left out
    // because it holds the result.
    static const QStringList fields = {QStringLiteral("USERCODE"), QStringLiteral("USERNAME"),
                                       QStringLiteral("LOGIN"), QStringLiteral("PASS"), QStringLiteral("ISACTIVE")};
    return fields;
}
} // namespace

bool CheckUser(Dataset &query, const QString &login, const QString &password)
{
    try {
        // The caller's dataset may hold another statement, so it is closed before the new
        // statement and parameter are set.
        query.close();
        query.setSql(checkUserSql());
        query.setParam(QStringLiteral("Login"), login);
        query.open();
        // Zero rows refuse an unknown login, and two or more refuse a duplicated one.
        if (query.rowCount() != 1)
            return false;
        query.first();
        // The login is compared again in the program, exactly and case-sensitively, whatever the
        // server's comparison in the where clause allowed. An inactive row or a row whose checksum
        // no longer matches its five columns is refused before any password is looked at.
        if (query.text(QStringLiteral("LOGIN")) != login || query.value(QStringLiteral("ISACTIVE")).toInt() != 1
            || query.text(QStringLiteral("CHECKSUM")) != RecordCheckSum(query, userSumFields(), 5))
            return false;
        const QString stored = query.text(QStringLiteral("PASS"));
        // The slow hash runs beside the event loop: the windows go on meanwhile.
        if (PasswordHash::isHashed(stored))
            return runOffThread([&password, &stored] { return PasswordHash::matches(password, stored); });
        // The older form accepts some other texts too; rewriting the row with what was
        // typed would lock the owner out after a slip, so only a new password converts it.
        if (stored != CheckSumStr(password))
            return false;
        qCWarning(lcDb).noquote() << QStringLiteral("login of \"%1\" through a password in the older checksum form; "
                                                    "orlenta-admin set-password converts it")
                                         .arg(login);
        return true;
    } catch (const std::exception &e) {
        // The user hears only that the login failed; the cause (the server gone, say) is logged.
        logFailure(lcDb(), QStringLiteral("login of \"%1\" not checked").arg(login), e);
        return false;
    } catch (...) {
        qCWarning(lcDb) << "login of" << login << "not checked: an exception of an unknown kind";
        return false;
    }
}

QString checkRightSql(const QString &kind)
{
    // The kind picks its column from this fixed list; nothing else reaches the text.
    static const QHash<QString, QString> columns = {{QStringLiteral("S"), QStringLiteral("SEL")},
                                                    {QStringLiteral("D"), QStringLiteral("DEL")},
                                                    {QStringLiteral("I"), QStringLiteral("INS")},
                                                    {QStringLiteral("U"), QStringLiteral("UPD")}};
    // The kind is matched case-sensitively, so "s" or an unknown kind gives an empty statement.
    const QString column = columns.value(kind);
    if (column.isEmpty())
        return {};
    // The statement has one row for each role of the user that grants the kind on the named
    // object.
    return QStringLiteral(
               "select UserRoles.USERCODE, UserRoles.ROLECODE, UserRoles.CHECKSUM as CheckSumRoles, "
               "Object.CHECKSUM as CheckSumObject, Rights.CHECKSUM as CheckSumRights, Object.OBJCODE, "
               "Object.OBJNAME, Object.OBJTEXT, Object.OBJRIGHTS, Rights.SEL, Rights.DEL, Rights.INS, "
               "Rights.UPD, Users.LOGIN "
               "from Users join UserRoles on Users.USERCODE = UserRoles.USERCODE "
               "join Rights on UserRoles.ROLECODE = Rights.ROLECODE "
               "join Object on Object.OBJCODE = Rights.OBJCODE "
               "where Rights.%1 = 1 and Users.LOGIN = :Login and Object.OBJNAME = :ObjName")
        .arg(column);
}

bool CheckRightOrThrow(Dataset &query, const QString &login, const QString &objName, const QString &kind)
{
    // Closing comes first even when the kind is refused, so the dataset never keeps an earlier
    // check's rows.
    query.close();
    const QString sql = checkRightSql(kind);
    // An unknown kind is refused without asking the database.
    if (sql.isEmpty())
        return false;
    query.setSql(sql);
    query.setParam(QStringLiteral("Login"), login);
    query.setParam(QStringLiteral("ObjName"), objName);
    query.open();
    // Any row grants the right; several granting roles still give a single true.
    return !query.isEmpty();
}

bool CheckRight(Dataset &query, const QString &login, const QString &objName, const QString &kind)
{
    // Only std::exception is turned into a logged refusal here; the OrThrow variant leaves it to
    // the caller.
    try {
        return CheckRightOrThrow(query, login, objName, kind);
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("rights check failed, refused: %1 %2").arg(objName, kind), e);
        return false;
    }
}

QString GetSysPar(Dataset &dataSet, const QString &parName)
{
    try {
        // A dataset that is already open is searched as it stands, so values changed since it was
        // read are not seen until the caller re-reads it.
        if (!dataSet.isOpen())
            dataSet.open();
        // A linear pass over the rows; the first row whose name matches, ignoring case, decides
        // the result, and later duplicates are never looked at.
        for (int r = 0; r < dataSet.rowCount(); ++r) {
            if (dataSet.textAt(r, QStringLiteral("SYSPARNAME")).compare(parName, Qt::CaseInsensitive) != 0)
                continue;
            // The matched row becomes current because RecordCheckSum reads the current row, and it
            // stays current after the return.
            dataSet.setCurrentRow(r);
            const QString expected = RecordCheckSum(
                dataSet,
                {QStringLiteral("SYSPARCLASS"), QStringLiteral("SYSPARNAME"), QStringLiteral("SYSPARVALUE"),
                 QStringLiteral("SYSPARTEXT")},
                4);
            // A checksum mismatch gives the same empty text as a missing parameter, so the caller
            // cannot tell the two apart.
            return dataSet.text(QStringLiteral("CHECKSUM")) == expected ? dataSet.text(QStringLiteral("SYSPARVALUE"))
                                                                        : QString();
        }
    } catch (const std::exception &e) {
        // A failed read is logged and likewise answers empty.
        logFailure(lcDb(), QStringLiteral("system parameter %1 not read").arg(parName), e);
    }
    return {};
}
