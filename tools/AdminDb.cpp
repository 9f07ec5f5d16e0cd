#include "AdminDb.h"

#include "FolderLock.h"
#include "Sql.h"
#include "PasswordHash.h"
#include "SchemaVersion.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "WallTimeSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <stdexcept>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>

namespace {
QString quoted(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Runs isql-fb; the database user and password go through its environment, never its
// command line (which every local user can read while it runs).
QString runIsql(const AdminDb::Target &target, const QStringList &args, const QByteArray &input = {})
{
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), target.user);
    if (target.password.isEmpty())
        env.remove(QStringLiteral("ISC_PASSWORD"));
    else
        env.insert(QStringLiteral("ISC_PASSWORD"), target.password);
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), args);
    if (!isql.waitForStarted(10000))
        return QStringLiteral("isql-fb не запускается");
    if (!input.isEmpty())
        isql.write(input);
    isql.closeWriteChannel();
    if (!isql.waitForFinished(target.isqlSeconds * 1000) && isql.state() != QProcess::NotRunning) {
        // Waiting on a lock or on a server that went quiet: stopped, and the run failed.
        isql.kill();
        isql.waitForFinished(10000);
        const QString out = QString::fromUtf8(isql.readAll()).trimmed();
        return QStringLiteral("isql-fb не завершился за %1 с и остановлен").arg(target.isqlSeconds)
            + (out.isEmpty() ? QString() : QStringLiteral(":\n") + out);
    }
    const QString out = QString::fromUtf8(isql.readAll());
    if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0)
        return out.isEmpty() ? QStringLiteral("isql-fb завершился с ошибкой") : out;
    return {};
}

// The row checksum of a Users row, over its columns as the login check reads them.
QString userRowSum(const QVariant &code, const QString &name, const QString &login, const QString &pass,
                   const QVariant &active)
{
    return RecordCheckSum({code.toString(), name, login, pass, active.toString()});
}

// Runs work on a connection of its own, closed again before the answer (the embedded
// engine lets one process at a time have the file). Answers an empty text, else the error.
template<typename Work>
QString onConnection(const AdminDb::Target &target, const QString &name, Work work)
{
    QString error;
    try {
        QSqlDatabase db = AdminDb::open(target, name);
        work(db);
        db.close();
    } catch (const DbError &e) {
        error = e.message();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

QString runScripts(const AdminDb::Target &target, const QString &scriptsDir, const QStringList &scripts)
{
    for (const QString &script : scripts) {
        const QString path = QDir(scriptsDir).filePath(script);
        if (!QFile::exists(path))
            return QStringLiteral("Нет файла %1").arg(path);
        if (QString err = runIsql(target, {QStringLiteral("-q"), target.database, QStringLiteral("-i"), path});
            !err.isEmpty())
            return err;
    }
    return {};
}
} // namespace

QString AdminDb::createDatabase(const Target &target, const QString &scriptsDir)
{
    // A creation that fails (a full disk, a broken script) leaves no database behind, so that
    // the next run can make it. Once the create statement has made the database, the server
    // drops it (the file is the server's). A create statement that fails partway leaves a
    // file that no engine can open, so nothing drops it: this machine's file that this run
    // made is removed, and one on another machine is named for its administrator.
    const bool onServer = isOnServer(target.database);
    const QString file = fileOnThisMachine(target.database);
    // Another run that creates a database in the folder waits until this run's create
    // statement has ended: a file that is there after a failed create statement and was
    // not before is then this run's own, never the other's new database.
    std::optional<FolderLock> creating;
    if (!file.isEmpty())
        creating.emplace(QFileInfo(file).absolutePath());
    const bool existed = !file.isEmpty() && QFileInfo::exists(file);
    const auto failed = [&](QString err, bool created) {
        bool left = false;
        if (onServer && created)
            left = !runIsql(target, {QStringLiteral("-q")},
                            QStringLiteral("CONNECT %1;\nDROP DATABASE;\n").arg(quoted(target.database)).toUtf8())
                        .isEmpty();
        else if (!file.isEmpty())
            left = !existed && QFileInfo::exists(file) && !QFile::remove(file);
        else
            // The server made the file unless making it failed ("open O_CREAT": one was there).
            left = err.contains(QLatin1String("I/O error")) && !err.contains(QLatin1String("O_CREAT"));
        if (left)
            err += QStringLiteral("\nWhat this run made of %1 cannot be dropped; remove that file on its machine "
                                  "before creating the database again.")
                       .arg(target.database);
        return err;
    };
    // The statement goes through standard input, so its password stays off the command line.
    QString create = QStringLiteral("CREATE DATABASE %1 USER %2").arg(quoted(target.database), quoted(target.user));
    if (!target.password.isEmpty())
        create += QStringLiteral(" PASSWORD %1").arg(quoted(target.password));
    create += QStringLiteral(" PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;\n");
    if (QString err = runIsql(target, {QStringLiteral("-q")}, create.toUtf8()); !err.isEmpty())
        return failed(err, false);
    // The database is there: another run's create statement now fails on it.
    creating.reset();
    if (QString err = runScripts(target, scriptsDir, creationScripts()); !err.isEmpty())
        return failed(err, true);
    // The mark last: a database that it marks is whole.
    if (QString err = onConnection(target, QStringLiteral("admin-create"), [](const QSqlDatabase &db) { markSchema(db); });
        !err.isEmpty())
        return failed(err, true);
    return {};
}

QString AdminDb::fileOnThisMachine(const QString &database)
{
    if (!isOnServer(database))
        return database;
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    const QString path = database.mid(colon + 1);
    // "host" or "host/port"; an alias names no file.
    const QByteArray host = database.left(colon).section(QLatin1Char('/'), 0, 0).toUtf8();
    if (!QDir::isAbsolutePath(path))
        return {};
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, nullptr, &found) != 0)
        return {};
    bool loopback = false;
    for (const addrinfo *a = found; a && !loopback; a = a->ai_next) {
        if (a->ai_family == AF_INET)
            loopback = (ntohl(reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr.s_addr) >> 24) == 127;
        else if (a->ai_family == AF_INET6)
            loopback = IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr);
    }
    ::freeaddrinfo(found);
    return loopback ? path : QString();
}

bool AdminDb::isOnServer(const QString &database)
{
    // "host:path"; a colon at the second place is a drive letter.
    return database.indexOf(QLatin1Char(':')) > 1;
}

QStringList AdminDb::creationScripts()
{
    return {QStringLiteral("schema.sql"), QStringLiteral("clock.sql"), QStringLiteral("fixed_books.sql")};
}

QString AdminDb::upgradeDatabase(const Target &target, const QString &scriptsDir)
{
    if (QString err = runScripts(target, scriptsDir, {QStringLiteral("clock.sql")}); !err.isEmpty())
        return err;
    return onConnection(target, QStringLiteral("admin-upgrade"), [](const QSqlDatabase &db) {
        widenPasswordColumn(db);
        addRosterLock(db);
        addRegisterIndexes(db);
        addCashDeskIndexes(db);
        addLiveClientsCount(db);
        // The mark last: a run that failed before it leaves the database refused.
        markSchema(db);
    });
}

int AdminDb::columnLength(const QSqlDatabase &db, const QString &table, const QString &column)
{
    return Sql::scalar(db,
                       QStringLiteral("select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf "
                                      "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                      "where rf.RDB$RELATION_NAME = :T and rf.RDB$FIELD_NAME = :C"),
                       {{QStringLiteral("T"), table.toUpper()}, {QStringLiteral("C"), column.toUpper()}})
        .toInt();
}

int AdminDb::passwordColumnLength(const QSqlDatabase &db)
{
    return columnLength(db, QStringLiteral("USERS"), QStringLiteral("PASS"));
}

bool AdminDb::widenPasswordColumn(const QSqlDatabase &db)
{
    if (passwordColumnLength(db) >= PasswordHash::maxLength)
        return false;
    Sql::execDdl(db, QStringLiteral("alter table USERS alter column PASS type varchar(%1)").arg(PasswordHash::maxLength));
    return true;
}

bool AdminDb::addRosterLock(const QSqlDatabase &db)
{
    if (Sql::scalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'ROSTERLOCK'"))
            .toInt()
        > 0)
        return false;
    // As schema.sql and fixed_books.sql make it.
    Sql::execDdl(db, QStringLiteral("create table ROSTERLOCK (KIND smallint not null, "
                                    "constraint PK_ROSTERLOCK primary key (KIND))"));
    for (int kind : {1, 2})
        Sql::exec(db, QStringLiteral("insert into ROSTERLOCK (KIND) values (:k)"), {{QStringLiteral("k"), kind}});
    return true;
}

QList<QPair<QString, QString>> AdminDb::registerIndexes()
{
    QList<QPair<QString, QString>> indexes;
    for (const char *column : {"FIO", "NICKNAME", "SEX", "BITHDAY", "DEBET", "CREDIT", "BONUS", "CDROP", "CRESULT",
                               "REGDATE", "ADRES", "PHONE", "PASSPORT", "ID", "WORKPLACE", "CAR", "HARACTER",
                               "CLUBMEMBER", "BETMIN", "BETMAX", "LOOSEMAX", "WINMAX", "LOVEGAME", "PLAYSYSTEM",
                               "STCODE", "CLIENTTCODE", "GAMECODE"}) {
        const QString c = QString::fromLatin1(column);
        indexes.append({QStringLiteral("IX_CLIENT_") + c, QStringLiteral("create index IX_CLIENT_%1 on CLIENT (%1)").arg(c)});
        indexes.append({QStringLiteral("IXD_CLIENT_") + c,
                        QStringLiteral("create descending index IXD_CLIENT_%1 on CLIENT (%1)").arg(c)});
    }
    // The visits still open, by arrival: the register's count of the day.
    indexes.append({QStringLiteral("IX_CLIENTINOUT_OPEN"),
                    QStringLiteral("create index IX_CLIENTINOUT_OPEN on CLIENTINOUT (CLIENTOUT, CLIENTIN)")});
    // The reference books the register sorts by name.
    const QList<QPair<const char *, const char *>> books = {
        {"CLIENTSTATE", "STATENAME"}, {"CLIENTTYPE", "CLIENTTNAME"}, {"TGAME", "GAMENAME"}};
    for (const auto &[table, column] : books) {
        const QString t = QString::fromLatin1(table);
        const QString c = QString::fromLatin1(column);
        indexes.append({QStringLiteral("IX_%1_NAME").arg(t), QStringLiteral("create index IX_%1_NAME on %1 (%2)").arg(t, c)});
        indexes.append({QStringLiteral("IXD_%1_NAME").arg(t),
                        QStringLiteral("create descending index IXD_%1_NAME on %1 (%2)").arg(t, c)});
    }
    return indexes;
}

namespace {
int addMissingIndexes(const QSqlDatabase &db, const QList<QPair<QString, QString>> &indexes)
{
    int added = 0;
    for (const auto &[name, create] : indexes) {
        if (Sql::scalar(db, QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = :N"),
                        {{QStringLiteral("N"), name}})
                .toInt()
            > 0)
            continue;
        Sql::execDdl(db, create);
        ++added;
    }
    return added;
}
} // namespace

int AdminDb::addRegisterIndexes(const QSqlDatabase &db) { return addMissingIndexes(db, registerIndexes()); }

QList<QPair<QString, QString>> AdminDb::cashDeskIndexes()
{
    // The day's client operations of one kind, newest first (the desk's lists).
    return {{QStringLiteral("IXD_CLCASH_KIND_TIME"),
             QStringLiteral("create descending index IXD_CLCASH_KIND_TIME on CLCASH (CSHFLSUBCODE2, EVENTTIME, INPUTTIME)")}};
}

int AdminDb::addCashDeskIndexes(const QSqlDatabase &db) { return addMissingIndexes(db, cashDeskIndexes()); }

QStringList AdminDb::liveClientsCount()
{
    return {QStringLiteral("create table CLIENTSLIVE (LIVE integer not null)"),
            QStringLiteral("create trigger CLIENT_LIVE for CLIENT after insert or update or delete as "
                           "declare D integer; "
                           "begin "
                           "  D = iif(new.ISACTIVE = 1, 1, 0) - iif(old.ISACTIVE = 1, 1, 0); "
                           "  if (D <> 0) then update CLIENTSLIVE set LIVE = LIVE + :D; "
                           "end")};
}

bool AdminDb::addLiveClientsCount(const QSqlDatabase &db)
{
    if (Sql::scalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'CLIENTSLIVE'"))
            .toInt()
        > 0)
        return false;
    // As they stand: the trigger's variables (":D") are no parameters.
    for (const QString &statement : liveClientsCount()) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw DbError(q.lastError().text(), {}, statement);
    }
    // Counted once here (the upgrade runs while no workstation works); the trigger keeps it.
    Sql::exec(db, QStringLiteral("insert into CLIENTSLIVE (LIVE) select count(*) from CLIENT where ISACTIVE = 1"));
    return true;
}

void AdminDb::markSchema(const QSqlDatabase &db)
{
    if (Sql::scalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'SCHEMAVERSION'"))
            .toInt()
        == 0) {
        Sql::execDdl(db, schemaVersionTable());
        // Read at every connection, before the user's rights are known.
        Sql::execDdl(db, QStringLiteral("grant select on SCHEMAVERSION to public"));
    }
    const QVariantMap mark{{QStringLiteral("V"), SchemaVersion::current}};
    // A mark of a later build stays: this one does not know what that build added.
    if (Sql::write(db, QStringLiteral("update SCHEMAVERSION set VERSION = :V where VERSION < :V"), mark) == 0
        && Sql::scalar(db, QStringLiteral("select count(*) from SCHEMAVERSION")).toInt() == 0)
        Sql::exec(db, QStringLiteral("insert into SCHEMAVERSION (VERSION) values (:V)"), mark);
}

QString AdminDb::schemaVersionTable()
{
    return QStringLiteral("create table SCHEMAVERSION (VERSION integer not null)");
}

QString AdminDb::runScript(const Target &target, const QString &path)
{
    const QFileInfo file(path);
    return runScripts(target, file.absolutePath(), {file.fileName()});
}

QSqlDatabase AdminDb::open(const Target &target, const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
    const qsizetype colon = target.database.indexOf(QLatin1Char(':'));
    // "host:path" goes to the server; a plain path (or a drive letter) to the embedded engine.
    if (isOnServer(target.database)) {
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
                      const QString &password, bool active, Existing existing)
{
    if (password.isEmpty())
        throw std::invalid_argument("a user needs a password");
    const QString pass = PasswordHash::make(password);
    if (pass.isEmpty())
        throw std::runtime_error("the password cannot be hashed");
    const int isActive = active ? 1 : 0;
    const QString checksum = userRowSum(userCode, userName, login, pass, isActive);
    // Without replace a plain insert: the key refuses a code taken meanwhile.
    const QString sql = existing == Existing::Replace
        ? QStringLiteral("update or insert into Users (USERCODE, USERNAME, LOGIN, PASS, ISACTIVE, CHECKSUM) "
                         "values (:Code, :Name, :Login, :Pass, :Active, :CheckSum) matching (USERCODE)")
        : QStringLiteral("insert into Users (USERCODE, USERNAME, LOGIN, PASS, ISACTIVE, CHECKSUM) "
                         "values (:Code, :Name, :Login, :Pass, :Active, :CheckSum)");
    Sql::exec(db, sql,
              {{QStringLiteral("Code"), userCode},
               {QStringLiteral("Name"), userName},
               {QStringLiteral("Login"), login},
               {QStringLiteral("Pass"), pass},
               {QStringLiteral("Active"), isActive},
               {QStringLiteral("CheckSum"), checksum}});
}

void AdminDb::setPassword(const QSqlDatabase &db, const QString &login, const QString &password)
{
    if (password.isEmpty())
        throw std::invalid_argument("a user needs a password");
    const QList<QVariantMap> rows =
        Sql::rows(db, QStringLiteral("select USERCODE, USERNAME, LOGIN, PASS, ISACTIVE, CHECKSUM from Users "
                                     "where LOGIN = :L"),
                  {{QStringLiteral("L"), login}});
    if (rows.isEmpty())
        throw Refusal{QStringLiteral("no user has login \"%1\"").arg(login)};
    if (rows.size() > 1)
        throw Refusal{QStringLiteral("login \"%1\" belongs to %2 users; add-user --replace gives each its own")
                          .arg(login)
                          .arg(rows.size())};
    const QVariantMap &row = rows.first();
    const QVariant code = row.value(QStringLiteral("USERCODE"));
    const QString name = row.value(QStringLiteral("USERNAME")).toString();
    const QVariant active = row.value(QStringLiteral("ISACTIVE"));
    const QString oldSum = row.value(QStringLiteral("CHECKSUM")).toString();
    // Signing a row that was changed outside the program would make that change valid.
    if (oldSum != userRowSum(code, name, login, row.value(QStringLiteral("PASS")).toString(), active))
        throw Refusal{QStringLiteral("the row of login \"%1\" does not match its checksum; add-user --replace "
                                     "writes it anew")
                          .arg(login)};
    const QString pass = PasswordHash::make(password);
    if (pass.isEmpty())
        throw std::runtime_error("the password cannot be hashed");
    // Guarded by the checksum just checked: a row changed meanwhile stays as it is.
    const int written = Sql::write(db,
                                   QStringLiteral("update Users set PASS = :Pass, CHECKSUM = :Sum "
                                                  "where USERCODE = :Code and CHECKSUM = :OldSum"),
                                   {{QStringLiteral("Pass"), pass},
                                    {QStringLiteral("Sum"), userRowSum(code, name, login, pass, active)},
                                    {QStringLiteral("Code"), code},
                                    {QStringLiteral("OldSum"), oldSum}});
    if (written != 1)
        throw DbError(QStringLiteral("the user of login \"%1\" was changed meanwhile; run the command again")
                          .arg(login));
}

QList<AdminDb::OldFormUser> AdminDb::oldFormUsers(const QSqlDatabase &db)
{
    QList<OldFormUser> out;
    for (const QVariantMap &row :
         Sql::rows(db, QStringLiteral("select USERCODE, LOGIN, USERNAME, PASS from Users order by USERCODE"))) {
        if (PasswordHash::isHashed(row.value(QStringLiteral("PASS")).toString()))
            continue;
        out.append({row.value(QStringLiteral("USERCODE")).toInt(), row.value(QStringLiteral("LOGIN")).toString(),
                    row.value(QStringLiteral("USERNAME")).toString()});
    }
    return out;
}

void AdminDb::addUserRole(const QSqlDatabase &db, int userCode, int roleCode)
{
    Sql::exec(db,
              QStringLiteral("update or insert into UserRoles (USERCODE, ROLECODE) values (:U, :R) "
                             "matching (USERCODE, ROLECODE)"),
              {{QStringLiteral("U"), userCode}, {QStringLiteral("R"), roleCode}});
}

bool AdminDb::isKinds(const QString &kinds)
{
    if (kinds.isEmpty())
        return false;
    for (const QChar c : kinds)
        if (!QStringLiteral("SIUDsiud").contains(c))
            return false;
    return true;
}

void AdminDb::grant(const QSqlDatabase &db, int roleCode, const QString &objName, const QString &kinds)
{
    const QVariant objCode = Sql::scalar(db, QStringLiteral("select OBJCODE from Object where OBJNAME = :N"),
                                         {{QStringLiteral("N"), objName}});
    if (objCode.isNull())
        throw DbError(QStringLiteral("Нет объекта прав %1").arg(objName));
    if (!isKinds(kinds))
        throw std::invalid_argument("a kind of right is one of S, I, U, D");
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
