// The administration command as an administrator runs it: every bad argument is refused
// with status 2 and leaves the database and the files as they were; good ones write what
// they say; the database password never shows on a command line; an older database is
// brought up to date.
#include "AdminDb.h"
#include "DataModule.h"
#include "FullDisk.h"
#include "MessageRecorder.h"
#include "SchemaVersion.h"
#include "Dataset.h"
#include "PasswordHash.h"
#include "SecuritySettings.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "U_Hash.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#ifndef ORLENTA_ADMIN_COMMAND
#error "ORLENTA_ADMIN_COMMAND must name the built administration command"
#endif


// The login's user check, on the program's connection.
std::unique_ptr<Dataset> userQuery()
{
    auto query = std::make_unique<Dataset>(QStringLiteral("ZQ_CheckUser"));
    query->setDatabase(DM->ZConnection);
    return query;
}

// Indexes the upgrade adds: name -> create statement.
using Indexes = QList<QPair<QString, QString>>;

class TestAdmin : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QTemporaryDir dir;

    struct Result
    {
        int status = -1;
        QString error;
        QString output;
    };

    // Starts the command on the program folder `folder` (the test's own unless given).
    void start(QProcess &p, const QStringList &args, const QByteArray &input, const QString &path = {},
               const QString &folder = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORLENTA_DB_USER"), QStringLiteral("SYSDBA"));
        env.insert(QStringLiteral("ORLENTA_DB_PASSWORD"), TestDatabase::serverPassword());
        if (!path.isEmpty())
            env.insert(QStringLiteral("PATH"), path);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORLENTA_ADMIN_COMMAND),
                QStringList{QStringLiteral("--dir"), folder.isEmpty() ? dir.path() : folder} + args);
        if (!p.waitForStarted())
            return;
        p.write(input);
        p.closeWriteChannel();
    }
    static Result finished(QProcess &p)
    {
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError()),
                QString::fromUtf8(p.readAllStandardOutput())};
    }
    Result admin(const QStringList &args, const QByteArray &input = "Secret1\n", const QString &path = {},
                 const QString &folder = {})
    {
        QProcess p;
        start(p, args, input, path, folder);
        return finished(p);
    }
    // Runs upgrade-db: empty when it is done and says nothing on its error output (no
    // warning of the database driver either), else its status and what it said.
    QString upgrade(const QString &database)
    {
        const Result r = admin({QStringLiteral("upgrade-db"), database});
        return r.status == 0 && r.error.isEmpty() ? QString() : QStringLiteral("status %1: %2").arg(r.status).arg(r.error);
    }

    QString database() const { return db.target().database; }

    // Everything the command may write: the rows it keeps and the connection file.
    QString snapshot()
    {
        QString out;
        for (const char *sql : {"select * from Users order by USERCODE", "select * from UserRoles order by 1, 2",
                                "select * from Rights order by 1, 2", "select * from SysParams order by 2"})
            for (const QVariantMap &row : Sql::rows(DM->ZConnection, QString::fromLatin1(sql)))
                for (auto it = row.begin(); it != row.end(); ++it)
                    out += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
        out += QFile::exists(dir.filePath(ConnectionSettings::fileName())) ? QStringLiteral("ini") : QString();
        return out;
    }

    bool login(const QString &user, const QString &password)
    {
        return CheckUser(*userQuery(), user, password);
    }

    // The program's connection to a database ("localhost:/path"), as main() makes it before
    // anything reads: the one message it shows when it refuses the database, else empty.
    static QString refusalAtConnection(const QString &database)
    {
        MessageRecorder messages;
        bool connected = false;
        {
            TDM probe(nullptr, QStringLiteral("probe"));
            ConnectionSettings s;
            s.hostName = database.section(QLatin1Char(':'), 0, 0);
            s.database = database.section(QLatin1Char(':'), 1);
            s.password = TestDatabase::serverPassword();
            connected = probe.DB_connect(s);
            // A refused database is left closed.
            if (connected != probe.ZConnection.isOpen())
                return QStringLiteral("connection open: %1").arg(probe.ZConnection.isOpen());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        if (connected != messages.blockingTexts().isEmpty() || messages.blockingTexts().size() > 1)
            return QStringLiteral("connected: %1, messages: %2").arg(connected).arg(messages.texts().join(QLatin1Char('|')));
        return connected ? QString() : messages.blockingTexts().first();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        QVERIFY(SecuritySettings::current().save(dir.filePath(SecuritySettings::fileName())));
        QVERIFY(QFile::link(QStringLiteral(ORLENTA_DB_SCRIPTS), dir.filePath(QStringLiteral("db"))));
        db.addUser(1, QStringLiteral("admin"), QStringLiteral("Admin1"), 1, {QStringLiteral("VX_Start:S")});
        db.setParam(QStringLiteral("DayBegin"), QStringLiteral("08:00"));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("reason");
        const QString d = database();
        const QByteArray pw = "Secret1\n";
        auto add = [&](const char *name, const QStringList &args, const QString &reason, const QByteArray &in) {
            QTest::newRow(name) << args << in << reason;
        };
        const QString addUser = QStringLiteral("add-user");
        add("user code past its column", {addUser, d, "70001", "newbie", "Новичок"}, "outside 1..32767", pw);
        add("user code not a number", {addUser, d, "abc", "newbie", "Новичок"}, "not a whole number", pw);
        add("user code zero", {addUser, d, "0", "newbie", "Новичок"}, "outside 1..32767", pw);
        add("user code taken", {addUser, d, "1", "newbie", "Новичок"}, "--replace", pw);
        add("login of another user", {addUser, d, "2", "admin", "Новичок"}, "belongs to user 1", pw);
        add("login longer than its column", {addUser, d, "2", "newcomer1", "Новичок"}, "longer than 8", pw);
        add("name longer than its column", {addUser, d, "2", "newbie", QString(21, QChar(0x44F))}, "longer than 20",
            pw);
        add("role not a number", {addUser, d, "2", "newbie", "Новичок", "--role", "abc"}, "not a whole number", pw);
        add("role past its column", {addUser, d, "2", "newbie", "Новичок", "--role", "40000"}, "outside", pw);
        add("role without a value", {addUser, d, "2", "newbie", "Новичок", "--role"}, "needs a value", pw);
        add("unknown option", {addUser, d, "2", "newbie", "Новичок", "--rol", "2"}, "unknown option --rol", pw);
        add("empty password", {addUser, d, "2", "newbie", "Новичок"}, "password", "\n");
        add("no password at all", {addUser, d, "2", "newbie", "Новичок"}, "password", "");
        add("argument missing", {addUser, d, "2", "newbie"}, "4 arguments expected", pw);
        add("password for an unknown login", {"set-password", d, "nobody"}, "no user has login", pw);
        add("empty new password", {"set-password", d, "admin"}, "password", "\n");
        add("login of a new password too long", {"set-password", d, "administr"}, "longer than 8", pw);
        add("list with a stray argument", {"old-passwords", d, "admin"}, "1 arguments expected", pw);
        add("unknown kind", {"grant", d, "1", "VX_Stol", "X"}, "S, I, U, D", pw);
        add("a known and an unknown kind", {"grant", d, "1", "VX_Stol", "SX"}, "S, I, U, D", pw);
        add("unknown rights object", {"grant", d, "1", "VX_Nothing", "S"}, "no rights object", pw);
        add("role of a grant past its column", {"grant", d, "70000", "VX_Stol", "S"}, "outside", pw);
        add("parameter name longer than its column", {"set-param", d, QString(41, QLatin1Char('p')), "1"},
            "longer than 40", pw);
        add("parameter value missing", {"set-param", d, "DayBegin"}, "3 arguments expected", pw);
        add("port not a number", {"write-ini", "--database", d, "--port", "abc"}, "not a whole number", pw);
        add("port past its range", {"write-ini", "--database", d, "--port", "70000"}, "outside 1..65535", pw);
        add("stray argument", {"write-ini", "--database", d, "extra"}, "0 arguments expected", pw);
        add("unknown command", {"frobnicate", d}, "usage", pw);
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, reason);
        const QString before = snapshot();
        const Result r = admin(args, input);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.error.contains(reason), qPrintable(r.error));
        QCOMPARE(snapshot(), before);
    }

    void acceptedCommandsWrite()
    {
        Result r = admin({QStringLiteral("add-user"), database(), QStringLiteral("2"), QStringLiteral("newbie"),
                          QStringLiteral("Новичок"), QStringLiteral("--role"), QStringLiteral("2")},
                         "Az\n");
        QCOMPARE(r.status, 0);
        r = admin({QStringLiteral("grant"), database(), QStringLiteral("2"), QStringLiteral("all"),
                   QStringLiteral("siud")});
        QCOMPARE(r.status, 0);
        QVERIFY(login(QStringLiteral("newbie"), QStringLiteral("Az")));
        QVERIFY(!login(QStringLiteral("newbie"), QStringLiteral("jR")));
        QVERIFY(UserRights(DM->ZConnection, QStringLiteral("newbie")).allows(QStringLiteral("VX_Kassa"),
                           QStringLiteral("D")));
        // Asked to, it replaces the user of a code.
        r = admin({QStringLiteral("add-user"), database(), QStringLiteral("2"), QStringLiteral("newbie"),
                   QStringLiteral("Новичок"), QStringLiteral("--replace"), QStringLiteral("--inactive")},
                  "Other2\n");
        QCOMPARE(r.status, 0);
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select ISACTIVE from Users where USERCODE = 2")).toInt(),
                 0);
        r = admin({QStringLiteral("add-user"), database(), QStringLiteral("2"), QStringLiteral("newbie"),
                   QStringLiteral("Новичок"), QStringLiteral("--replace")},
                  "Other2\n");
        QCOMPARE(r.status, 0);
        QVERIFY(!login(QStringLiteral("newbie"), QStringLiteral("Az")));
        QVERIFY(login(QStringLiteral("newbie"), QStringLiteral("Other2")));
        r = admin({QStringLiteral("write-ini"), QStringLiteral("--database"), QStringLiteral("/srv/hall.fdb"),
                   QStringLiteral("--port"), QStringLiteral("3051")});
        QCOMPARE(r.status, 0);
        QVERIFY(QFile::exists(dir.filePath(ConnectionSettings::fileName())));
    }

    void setPasswordConvertsAnOlderRow()
    {
        auto stored = [] {
            return Sql::scalar(DM->ZConnection, QStringLiteral("select PASS from Users where USERCODE = 20")).toString();
        };
        TestDatabase::putOldFormUser(DM->ZConnection, 20, QStringLiteral("legacy"), QStringLiteral("Az"));
        TestDatabase::putOldFormUser(DM->ZConnection, 21, QStringLiteral("relic"), QStringLiteral("Bx"));
        Result r = admin({QStringLiteral("old-passwords"), database()});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.output, QStringLiteral("20\tlegacy\tСтарый\n21\trelic\tСтарый\n"));

        r = admin({QStringLiteral("set-password"), database(), QStringLiteral("legacy")}, "Az\n");
        QCOMPARE(r.status, 0);
        QVERIFY(PasswordHash::isHashed(stored()));
        // The texts that the older form let through no longer get in; the password does.
        QVERIFY(!login(QStringLiteral("legacy"), QStringLiteral("jR")));
        QVERIFY(!login(QStringLiteral("legacy"), QStringLiteral("Az ")));
        QVERIFY(login(QStringLiteral("legacy"), QStringLiteral("Az")));
        r = admin({QStringLiteral("old-passwords"), database()});
        QCOMPARE(r.output, QStringLiteral("21\trelic\tСтарый\n"));

        // A row changed outside the program is not signed anew by a new password.
        Sql::exec(DM->ZConnection, QStringLiteral("update Users set ISACTIVE = 1, USERNAME = 'Чужой' "
                                                  "where USERCODE = 21"));
        const QString before = snapshot();
        r = admin({QStringLiteral("set-password"), database(), QStringLiteral("relic")}, "New1\n");
        QCOMPARE(r.status, 2);
        QVERIFY2(r.error.contains(QStringLiteral("checksum")), qPrintable(r.error));
        QCOMPARE(snapshot(), before);
        QVERIFY(!login(QStringLiteral("relic"), QStringLiteral("New1")));
    }

    void createDbKeepsThePasswordOffTheCommandLine()
    {
        // isql-fb is run through a recorder of its command lines, then the real one.
        const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        QVERIFY(!isql.isEmpty());
        QTemporaryDir bin;
        const QString log = bin.filePath(QStringLiteral("calls.txt"));
        QFile wrapper(bin.filePath(QStringLiteral("isql-fb")));
        QVERIFY(wrapper.open(QIODevice::WriteOnly));
        wrapper.write(QStringLiteral("#!/bin/sh\nprintf '%s | %s\\n' \"$*\" \"${ISC_PASSWORD:+password in env}\" >> '%1'\n"
                                     "exec '%2' \"$@\"\n")
                          .arg(log, isql)
                          .toUtf8());
        wrapper.close();
        wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        const QString file = QStringLiteral("/tmp/orlenta-tests/admin-%1.fdb").arg(QCoreApplication::applicationPid());
        const Result r = admin({QStringLiteral("create-db"), QStringLiteral("localhost:") + file}, {},
                               bin.path() + QStringLiteral(":") + qEnvironmentVariable("PATH"));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString calls = QString::fromUtf8(f.readAll());
        const QString refused = refusalAtConnection(QStringLiteral("localhost:") + file);
        QFile::remove(file);
        QCOMPARE(r.status, 0);
        // What it made is marked as this build's, so the program accepts it.
        QCOMPARE(refused, QString());
        // The create statement (on standard input), the tables, the clock, the fixed books.
        QCOMPARE(calls.count(QLatin1Char('\n')), 4);
        QVERIFY2(!calls.contains(TestDatabase::serverPassword()), qPrintable(calls));
        QCOMPARE(calls.count(QStringLiteral("password in env")), 4);
    }

    // On a full disk the settings files are not written: status 1 and the reason, an old
    // database.ini byte for byte, no empty security.ini (which a later run would take as made).
    void settingsOntoAFullDiskAreLeftAsTheyWere()
    {
        FullDisk disk;
        if (!disk.isValid())
            QSKIP(qPrintable(disk.error()));
        const QString withFiles = disk.filePath(QStringLiteral("hall"));
        const QString empty = disk.filePath(QStringLiteral("new"));
        QVERIFY(QDir().mkdir(withFiles) && QDir().mkdir(empty));
        QVERIFY(SecuritySettings::current().save(QDir(withFiles).filePath(SecuritySettings::fileName())));
        const QString ini = QDir(withFiles).filePath(ConnectionSettings::fileName());
        const QByteArray old = "[CONNECTION]\r\nZConnection_Database=/srv/old.fdb\r\n";
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(old), old.size());
        }
        QVERIFY(disk.fill());

        Result r = admin({QStringLiteral("write-ini"), QStringLiteral("--database"), QStringLiteral("/srv/hall.fdb")},
                         {}, {}, withFiles);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.error, QStringLiteral("orlenta-admin: cannot write %1; the file is left as it was\n").arg(ini));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        QCOMPARE(QDir(withFiles).entryList(QDir::Files).size(), 2);

        r = admin({QStringLiteral("init-security")}, {}, {}, empty);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.error.contains(QStringLiteral("cannot write ") + QDir(empty).filePath(SecuritySettings::fileName())),
                 qPrintable(r.error));
        QCOMPARE(QDir(empty).entryList(QDir::Files), QStringList());
    }

    // A creation that fails leaves no database, so that the next run can make it: on a full
    // disk, and when a script fails, with the embedded engine and on the server.
    void failedCreateDbLeavesNoDatabase_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("brokenScript");
        QTest::addColumn<QString>("error");
        QTest::newRow("full disk, embedded") << "full disk" << false << "No space left on device";
        // The server cannot open what its failed create statement left: the file is removed.
        QTest::newRow("full disk, server") << "full disk on the server" << false << "No space left on device";
        // The create statement succeeds and the tables fill the disk: the server drops it.
        QTest::newRow("disk filled by the tables, embedded") << "small disk" << false << "No space left on device";
        QTest::newRow("disk filled by the tables, server") << "small disk on the server" << false
                                                           << "No space left on device";
        QTest::newRow("broken script, embedded") << "folder" << true << "Unexpected end of command";
        QTest::newRow("broken script, server") << "server" << true << "Unexpected end of command";
    }
    void failedCreateDbLeavesNoDatabase()
    {
        QFETCH(QString, place);
        QFETCH(bool, brokenScript);
        QFETCH(QString, error);
        std::unique_ptr<FullDisk> disk;
        QTemporaryDir folder;
        QString file = folder.filePath(QStringLiteral("hall.fdb"));
        const bool onServer = place.contains(QLatin1String("server"));
        if (place.contains(QLatin1String("disk"))) {
            // A new database takes some 1.4 MB: the small disk holds it, not its tables.
            disk = std::make_unique<FullDisk>(place.startsWith(QLatin1String("small")) ? 2000 : 300);
            if (!disk->isValid())
                QSKIP(qPrintable(disk->error()));
            if (place.startsWith(QLatin1String("full")))
                QVERIFY(disk->fill());
            file = disk->filePath(QStringLiteral("hall.fdb"));
        } else if (onServer) {
            file = QStringLiteral("/tmp/orlenta-tests/admin-broken-%1.fdb").arg(QCoreApplication::applicationPid());
        }
        // A program folder whose table script fails halfway, after its first table.
        QTemporaryDir broken;
        if (brokenScript) {
            QVERIFY(QDir(broken.path()).mkdir(QStringLiteral("db")));
            QFile script(broken.filePath(QStringLiteral("db/schema.sql")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("SET BAIL ON;\nCREATE TABLE FIRST_ONE (A INTEGER);\nCREATE TABLE BROKEN (;\n");
        }
        const QString database = onServer ? QStringLiteral("localhost:") + file : file;
        for (int run = 0; run < 2; ++run) {
            const Result r = admin({QStringLiteral("create-db"), database}, {}, {}, brokenScript ? broken.path() : QString());
            QCOMPARE(r.status, 1);
            QVERIFY2(r.error.startsWith(QStringLiteral("orlenta-admin: database %1 not created:\n").arg(database)),
                     qPrintable(r.error));
            // The second run meets the same cause, not the remains of the first.
            QVERIFY2(r.error.contains(error), qPrintable(r.error));
            QVERIFY(!QFile::exists(file));
        }
    }

    // Two create-db runs on one path at once: one makes the database, the other fails and
    // leaves that database whole, whichever step of the first its own create meets.
    void createDbRunsAtOnce_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("embedded") << false;
        QTest::newRow("server") << true;
    }
    void createDbRunsAtOnce()
    {
        QFETCH(bool, onServer);
        for (int round = 0; round < 3; ++round) {
            // A folder the server may write into.
            const QString file = QStringLiteral("/tmp/orlenta-tests/admin-twice-%1-%2.fdb")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(round);
            QFile::remove(file);
            AdminDb::Target target = db.target();
            target.database = onServer ? QStringLiteral("localhost:") + file : file;
            QProcess first, second;
            start(first, {QStringLiteral("create-db"), target.database}, {});
            start(second, {QStringLiteral("create-db"), target.database}, {});
            const Result a = finished(first);
            const Result b = finished(second);
            QCOMPARE(QList<int>({a.status, b.status}).count(0), 1);
            QVERIFY2(QFile::exists(file), qPrintable(a.error + b.error));
            int mark = 0;
            const QString error = [&] {
                QString err;
                try {
                    QSqlDatabase made = AdminDb::open(target, QStringLiteral("made twice"));
                    mark = SchemaVersion::read(made);
                    made.close();
                } catch (const DbError &e) {
                    err = e.message();
                }
                QSqlDatabase::removeDatabase(QStringLiteral("made twice"));
                return err;
            }();
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(mark, SchemaVersion::current);
            QVERIFY(QFile::remove(file));
        }
    }

    // The demo hall goes only into a new database: on one with a hall the command says so
    // and writes nothing.
    void seedDemoRefusesAHall()
    {
        Sql::exec(DM->ZConnection, QStringLiteral("insert into Pits (PITCODE, PITNAME) values (1, 'Зал')"));
        const Result r = admin({QStringLiteral("seed-demo"), database()});
        Sql::exec(DM->ZConnection, QStringLiteral("delete from Pits"));
        QVERIFY2(r.status == 2, qPrintable(r.error));
        QCOMPARE(r.error, QStringLiteral("orlenta-admin: the database %1 is not empty: the demo hall goes into a new "
                                         "database (create-db)\n")
                              .arg(database()));
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from TGame")).toInt(), 0);
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from OperDay")).toInt(), 0);
    }

    void upgradeDbWidensTheOlderPasswordColumn()
    {
        // A database of the earlier layout: a password column of 12 characters holding
        // the checksum form, and no lock table of the roster saves.
        TestDatabase old{TestDatabase::Mode::Server};
        QVERIFY2(old.isValid(), qPrintable(old.error()));
        QSqlDatabase c = old.openConnection(QStringLiteral("older"));
        Sql::execDdl(c, QStringLiteral("drop table USERS"));
        Sql::execDdl(c, QStringLiteral("create table USERS (USERCODE smallint not null primary key, "
                                       "USERNAME varchar(20), LOGIN varchar(8), PASS varchar(12), ISACTIVE smallint, "
                                       "CHECKSUM varchar(12))"));
        Sql::execDdl(c, QStringLiteral("drop table ROSTERLOCK")); // nor the roster saves' lock rows
        TestDatabase::putOldFormUser(c, 1, QStringLiteral("old"), QStringLiteral("Az"));
        const QString pass = CheckSumStr(QStringLiteral("Az"));
        Dataset q(QStringLiteral("q"), checkUserSql());
        q.setDatabase(c);
        auto stored = [&] { return Sql::scalar(c, QStringLiteral("select PASS from USERS")).toString(); };

        // The login still works and leaves the row as it was.
        QVERIFY(CheckUser(q, QStringLiteral("old"), QStringLiteral("Az")));
        QCOMPARE(stored(), pass);

        const QString upgraded = upgrade(old.target().database);
        QVERIFY2(upgraded.isEmpty(), qPrintable(upgraded));
        QCOMPARE(AdminDb::passwordColumnLength(c), PasswordHash::maxLength);
        QCOMPARE(Sql::scalar(c, QStringLiteral("select count(*) from ROSTERLOCK where KIND in (1, 2)")).toInt(), 2);
        // Workstations start again on the upgraded schema: their statements are prepared anew.
        q.forgetPrepared();
        // A login leaves the row in the older form; a new password converts it.
        QVERIFY(CheckUser(q, QStringLiteral("old"), QStringLiteral("Az")));
        QCOMPARE(stored(), pass);
        const Result r = admin({QStringLiteral("set-password"), old.target().database, QStringLiteral("old")}, "Az\n");
        QCOMPARE(r.status, 0);
        QVERIFY(PasswordHash::isHashed(stored()));
        QVERIFY(CheckUser(q, QStringLiteral("old"), QStringLiteral("Az")));
        QVERIFY(!CheckUser(q, QStringLiteral("old"), QStringLiteral("jR")));
    }

    void upgradeDbAddsTheIndexesOnce_data()
    {
        QTest::addColumn<Indexes>("indexes");
        QTest::newRow("client register") << AdminDb::registerIndexes();
        QTest::newRow("cash desk") << AdminDb::cashDeskIndexes();
    }

    void upgradeDbAddsTheIndexesOnce()
    {
        QFETCH(const Indexes, indexes);
        TestDatabase older{TestDatabase::Mode::Server};
        QVERIFY2(older.isValid(), qPrintable(older.error()));
        QSqlDatabase c = older.openConnection(QStringLiteral("older indexes"));
        const auto present = [&] {
            int n = 0;
            for (const auto &index : indexes)
                n += Sql::scalar(c, QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = :N"),
                                 {{QStringLiteral("N"), index.first}})
                         .toInt();
            return n;
        };
        const auto everyIndex = [&] {
            return Sql::scalar(c, QStringLiteral("select count(*) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0"))
                .toInt();
        };
        // A new database has every one of them; one of an earlier version has none.
        QVERIFY(!indexes.isEmpty());
        QCOMPARE(present(), indexes.size());
        const int all = everyIndex();
        for (const auto &index : indexes)
            Sql::execDdl(c, QStringLiteral("drop index ") + index.first);
        QCOMPARE(present(), 0);

        for (int run = 0; run < 2; ++run) {
            const QString upgraded = upgrade(older.target().database);
            QVERIFY2(upgraded.isEmpty(), qPrintable(upgraded));
            QCOMPARE(present(), indexes.size());
            QCOMPARE(everyIndex(), all);
        }
    }

    // A database of an earlier version gets the kept count of live clients, counted from
    // its clients and kept from then on; a second run changes nothing.
    void upgradeDbAddsTheLiveClientCountOnce()
    {
        TestDatabase older{TestDatabase::Mode::Server};
        QVERIFY2(older.isValid(), qPrintable(older.error()));
        QSqlDatabase c = older.openConnection(QStringLiteral("older count"));
        Sql::execDdl(c, QStringLiteral("drop trigger CLIENT_LIVE"));
        Sql::execDdl(c, QStringLiteral("drop table CLIENTSLIVE"));
        for (int code = 1; code <= 4; ++code)
            Sql::exec(c, QStringLiteral("insert into Client (CLIENTCODE, ISACTIVE) values (:c, :a)"),
                      {{QStringLiteral("c"), code}, {QStringLiteral("a"), code == 4 ? 0 : 1}});
        // Workstations start again on the upgraded schema: each look is a new connection.
        const auto live = [&](int look) {
            const QSqlDatabase after = older.openConnection(QStringLiteral("after upgrade %1").arg(look));
            return Sql::scalar(after, QStringLiteral("select list(LIVE) from CLIENTSLIVE")).toString();
        };
        for (int run = 0; run < 2; ++run) {
            const QString upgraded = upgrade(older.target().database);
            QVERIFY2(upgraded.isEmpty(), qPrintable(upgraded));
            QCOMPARE(live(run), QStringLiteral("3"));
        }
        const QSqlDatabase after = older.openConnection(QStringLiteral("a workstation"));
        Sql::exec(after, QStringLiteral("update Client set ISACTIVE = 1 where CLIENTCODE = 4"));
        QCOMPARE(live(2), QStringLiteral("4"));
    }

    // The program refuses a database that lacks what it reads at its connection, before
    // anything reads; upgrade-db gives the database that and the mark, and then it is taken.
    // A later build's mark is taken as it is and stays.
    void anEarlierDatabaseIsRefusedUntilUpgraded_data()
    {
        QTest::addColumn<int>("mark"); // -1: an earlier version's database, without the mark
        QTest::addColumn<bool>("refused");
        QTest::newRow("earlier version, no mark") << -1 << true;
        QTest::newRow("older mark") << SchemaVersion::current - 1 << true;
        QTest::newRow("later build's mark") << SchemaVersion::current + 1 << false;
    }
    void anEarlierDatabaseIsRefusedUntilUpgraded()
    {
        QFETCH(int, mark);
        QFETCH(bool, refused);
        TestDatabase older{TestDatabase::Mode::Server};
        QVERIFY2(older.isValid(), qPrintable(older.error()));
        QSqlDatabase c = older.openConnection(QStringLiteral("older layout"));
        QCOMPARE(SchemaVersion::read(c), SchemaVersion::current);
        if (mark < 0) {
            // Made before the cash desk's index, the kept count of live clients and the mark.
            Sql::execDdl(c, QStringLiteral("drop index IXD_CLCASH_KIND_TIME"));
            Sql::execDdl(c, QStringLiteral("drop trigger CLIENT_LIVE"));
            Sql::execDdl(c, QStringLiteral("drop table CLIENTSLIVE"));
            Sql::execDdl(c, QStringLiteral("drop table SCHEMAVERSION"));
            Sql::exec(c, QStringLiteral("insert into Client (CLIENTCODE, ISACTIVE) values (1, 1)"));
        } else {
            Sql::exec(c, QStringLiteral("update SCHEMAVERSION set VERSION = :V"), {{QStringLiteral("V"), mark}});
        }
        const QString refusal = QStringLiteral("База данных создана более ранней версией программы. "
                                               "Обновите её командой orlenta-admin upgrade-db.");
        QCOMPARE(refusalAtConnection(older.target().database), refused ? refusal : QString());

        const QString upgraded = upgrade(older.target().database);
        QVERIFY2(upgraded.isEmpty(), qPrintable(upgraded));
        QCOMPARE(refusalAtConnection(older.target().database), QString());
        // What the desk and the register read is there; a later mark is not lowered.
        const QSqlDatabase after = older.openConnection(QStringLiteral("upgraded"));
        QCOMPARE(SchemaVersion::read(after), std::max(mark, SchemaVersion::current));
        QCOMPARE(Sql::scalar(after, QStringLiteral("select count(*) from SCHEMAVERSION")).toInt(), 1);
        QCOMPARE(Sql::scalar(after, QStringLiteral("select count(*) from ClCash where CSHFLSUBCODE2 = 0 "
                                                   "plan (ClCash index (IXD_CLCASH_KIND_TIME))"))
                     .toInt(),
                 0);
        QCOMPARE(Sql::scalar(after, QStringLiteral("select LIVE from CLIENTSLIVE")).toInt(), mark < 0 ? 1 : 0);
    }

    // An isql-fb run past its time limit (here one that waits on a row another workstation
    // holds) is stopped and is a failure with its own message; it leaves no attachment.
    void scriptPastItsTimeLimitFails()
    {
        QTemporaryDir scripts;
        const QString script = scripts.filePath(QStringLiteral("wait.sql"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("SET BAIL ON;\nUPDATE ROSTERLOCK SET KIND = KIND WHERE KIND = 1;\nCOMMIT;\n");
        }
        const QSqlDatabase watch = db.openConnection(QStringLiteral("watch"));
        const auto isqlAttachments = [&] {
            return Sql::scalar(watch, QStringLiteral("select count(*) from MON$ATTACHMENTS "
                                                     "where MON$REMOTE_PROCESS containing 'isql'"))
                .toInt();
        };
        QCOMPARE(isqlAttachments(), 0);
        const QSqlDatabase holder = db.openConnection(QStringLiteral("holder"));
        {
            SqlTransaction held(holder);
            Sql::exec(holder, QStringLiteral("update ROSTERLOCK set KIND = KIND where KIND = 1"));
            AdminDb::Target target = db.target();
            target.isqlSeconds = 5;
            const QString error = AdminDb::runScript(target, script);
            QVERIFY2(error.startsWith(QStringLiteral("isql-fb не завершился за 5 с и остановлен")), qPrintable(error));
        }
        QTRY_COMPARE_WITH_TIMEOUT(isqlAttachments(), 0, 30000);
        QCOMPARE(Sql::scalar(watch, QStringLiteral("select count(*) from ROSTERLOCK")).toInt(), 2);
    }
};

ORLENTA_TEST_MAIN(TestAdmin)
#include "tst_admin.moc"
