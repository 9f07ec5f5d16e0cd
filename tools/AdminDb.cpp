#include "AdminDb.h"

#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"

#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>

namespace {
QString quoted(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString runIsql(const QStringList &args, const QByteArray &input = {})
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), args);
    if (!isql.waitForStarted(10000))
        return QStringLiteral("isql-fb не запускается");
    if (!input.isEmpty())
        isql.write(input);
    isql.closeWriteChannel();
    isql.waitForFinished(300000);
    const QString out = QString::fromUtf8(isql.readAll());
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0)
        return out.isEmpty() ? QStringLiteral("isql-fb завершился с ошибкой") : out;
    return {};
}
} // namespace

QString AdminDb::createDatabase(const Target &target, const QString &scriptsDir)
{
    QString create = QStringLiteral("CREATE DATABASE %1 USER %2").arg(quoted(target.database), quoted(target.user));
    if (!target.password.isEmpty())
        create += QStringLiteral(" PASSWORD %1").arg(quoted(target.password));
    create += QStringLiteral(" PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;\n");
    if (QString err = runIsql({QStringLiteral("-q")}, create.toUtf8()); !err.isEmpty())
        return err;
    QStringList auth = {QStringLiteral("-q"), QStringLiteral("-user"), target.user};
    if (!target.password.isEmpty())
        auth << QStringLiteral("-password") << target.password;
    for (const char *script : {"schema.sql", "clock.sql", "fixed_books.sql"}) {
        const QString path = QDir(scriptsDir).filePath(QString::fromLatin1(script));
        if (!QFile::exists(path))
            return QStringLiteral("Нет файла %1").arg(path);
        if (QString err = runIsql(auth + QStringList{target.database, QStringLiteral("-i"), path}); !err.isEmpty())
            return err;
    }
    return {};
}

QSqlDatabase AdminDb::open(const Target &target, const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
    const qsizetype colon = target.database.indexOf(QLatin1Char(':'));
    // "host:path" goes to the server; a plain path (or a drive letter) to the embedded engine.
    if (colon > 1) {
        db.setHostName(target.database.left(colon));
        db.setDatabaseName(target.database.mid(colon + 1));
    } else {
        db.setDatabaseName(target.database);
    }
    db.setUserName(target.user);
    db.setPassword(target.password);
    if (!db.open())
        throw DbError(db.lastError().databaseText().isEmpty() ? db.lastError().text() : db.lastError().databaseText());
    WallTime::attachSession(db);
    return db;
}

void AdminDb::putUser(const QSqlDatabase &db, int userCode, const QString &login, const QString &userName,
                      const QString &password, bool active)
{
    const QString pass = CheckSumStr(password);
    const int isActive = active ? 1 : 0;
    const QString checksum =
        RecordCheckSum({QString::number(userCode), userName, login, pass, QString::number(isActive)});
    Sql::exec(db,
              QStringLiteral("update or insert into Users (USERCODE, USERNAME, LOGIN, PASS, ISACTIVE, CHECKSUM) "
                             "values (:Code, :Name, :Login, :Pass, :Active, :CheckSum) matching (USERCODE)"),
              {{QStringLiteral("Code"), userCode},
               {QStringLiteral("Name"), userName},
               {QStringLiteral("Login"), login},
               {QStringLiteral("Pass"), pass},
               {QStringLiteral("Active"), isActive},
               {QStringLiteral("CheckSum"), checksum}});
}

void AdminDb::addUserRole(const QSqlDatabase &db, int userCode, int roleCode)
{
    Sql::exec(db,
              QStringLiteral("update or insert into UserRoles (USERCODE, ROLECODE) values (:U, :R) "
                             "matching (USERCODE, ROLECODE)"),
              {{QStringLiteral("U"), userCode}, {QStringLiteral("R"), roleCode}});
}

void AdminDb::grant(const QSqlDatabase &db, int roleCode, const QString &objName, const QString &kinds)
{
    const QVariant objCode = Sql::scalar(db, QStringLiteral("select OBJCODE from Object where OBJNAME = :N"),
                                         {{QStringLiteral("N"), objName}});
    if (objCode.isNull())
        throw DbError(QStringLiteral("Нет объекта прав %1").arg(objName));
    const QString k = kinds.toUpper();
    Sql::exec(db,
              QStringLiteral("update or insert into Rights (ROLECODE, OBJCODE, SEL, DEL, INS, UPD) "
                             "values (:R, :O, :S, :D, :I, :U) matching (ROLECODE, OBJCODE)"),
              {{QStringLiteral("R"), roleCode},
               {QStringLiteral("O"), objCode},
               {QStringLiteral("S"), k.contains(QLatin1Char('S')) ? 1 : 0},
               {QStringLiteral("D"), k.contains(QLatin1Char('D')) ? 1 : 0},
               {QStringLiteral("I"), k.contains(QLatin1Char('I')) ? 1 : 0},
               {QStringLiteral("U"), k.contains(QLatin1Char('U')) ? 1 : 0}});
}

void AdminDb::setSysParam(const QSqlDatabase &db, const QString &parClass, const QString &name,
                          const QString &value, const QString &text)
{
    Sql::exec(db,
              QStringLiteral("update or insert into SysParams (SYSPARCLASS, SYSPARNAME, SYSPARVALUE, SYSPARTEXT, "
                             "CHECKSUM) values (:C, :N, :V, :T, :S) matching (SYSPARNAME)"),
              {{QStringLiteral("C"), parClass},
               {QStringLiteral("N"), name},
               {QStringLiteral("V"), value},
               {QStringLiteral("T"), text},
               {QStringLiteral("S"), RecordCheckSum({parClass, name, value, text})}});
}

QStringList AdminDb::objectNames(const QSqlDatabase &db)
{
    QStringList names;
    for (const QVariantMap &row : Sql::rows(db, QStringLiteral("select OBJNAME from Object order by OBJCODE")))
        names << row.value(QStringLiteral("OBJNAME")).toString();
    return names;
}
