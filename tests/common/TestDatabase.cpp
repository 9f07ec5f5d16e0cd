/*
 * Gives each test a fresh hall database copied from the template. In one mode the database is a
 * file in a temporary folder opened directly; in server mode it is a file in a shared folder
 * reached through the local server. Test security settings are installed first. The DM module and
 * every named connection opened through the object are closed when it goes, and in server mode its
 * file is removed.
 */
#include "TestDatabase.h"

#include "AwayRead.h"
#include "DataModule.h"
#include "HallTemplate.h"
#include "SecuritySettings.h"
#include "Session.h"
#include "Sql.h"
#include "U_Hash.h"
#include "WallTimeSession.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#ifndef ORLENTA_DB_SCRIPTS
#error "ORLENTA_DB_SCRIPTS must name the folder of the database scripts"
#endif

// Sets these settings for the whole process, so checksums and stored credentials written by
// fixtures agree with what the program computes and with the settings ProgramFolder saves.
void TestDatabase::installTestSecurity()
{
    SecuritySettings s;
    s.userKey = QStringLiteral("Kt7#pQ2wLz9");
    s.passwordKey = QStringLiteral("mR4!xV8nBc1");
    s.checkSumPrefix = QStringLiteral("T3stPfx");
    s.checkSumSeparator = QStringLiteral("#|#");
    s.checkSumOffset = 32;
    s.checkSumMultiplier = 31;
    s.checkSumModulus = 9999991;
    SecuritySettings::setCurrent(s);
}

QString TestDatabase::serverPassword()
{
    // The environment variable wins. Otherwise the server's password file is searched for
    // ISC_PASSWORD with or without quotes, so ISC_PASSWORD=abc and ISC_PASSWORD="abc" both give
    // abc. The result is empty when neither source gives a password.
    const QString env = qEnvironmentVariable("ORLENTA_TEST_FB_PASSWORD");
    if (!env.isEmpty())
        return env;
    QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (f.open(QIODevice::ReadOnly)) {
        const QRegularExpression re(QStringLiteral("ISC_PASSWORD=\"?([^\"\\n]*)\"?"));
        const auto m = re.match(QString::fromUtf8(f.readAll()));
        if (m.hasMatch())
            return m.captured(1);
    }
    return {};
}

TestDatabase::TestDatabase(Mode mode) : m_mode(mode)
{
    installTestSecurity();
    if (mode == Mode::Server) {
        // The server runs as its own user: the folder must be open to it.
        const QString base = QStringLiteral("/tmp/orlenta-tests");
        QDir().mkpath(base);
        QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        // A fresh UUID for each database keeps test processes that run at once apart in the shared
        // folder.
        m_file = QDir(base).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".fdb"));
        // Debian's server listens on "localhost", which is ::1 on a machine whose hosts
        // file names it so first, 127.0.0.1 elsewhere: the name finds it either way.
        m_target.database = QStringLiteral("localhost:") + m_file;
        m_target.password = serverPassword();
    } else {
        // The temporary folder is removed with its files when m_dir goes.
        m_dir = std::make_unique<QTemporaryDir>();
        m_file = m_dir->filePath(QStringLiteral("hall.fdb"));
        m_target.database = m_file;
    }
    // Any copy error stays in m_error. The file is copied by its plain path, even in server mode.
    m_error = HallTemplate::copyTo(m_file, QStringLiteral(ORLENTA_DB_SCRIPTS));
}

TestDatabase::~TestDatabase()
{
    // The reads away keep their connections for the session: they close before the
    // database goes.
    Away::Channel::endAll(5000);
    // The session's rights hold the connection that goes now.
    Session::current() = Session();
    // The global DM is cleared together with the module, so no later code reaches a deleted one.
    if (m_dm) {
        m_dm->ZConnection.close();
        delete m_dm;
        m_dm = nullptr;
        DM = nullptr;
        QSqlDatabase::removeDatabase(TDM::connectionName());
    }
    for (const QString &name : m_connections) {
        // false asks for the connection without reopening it, so a closed one stays closed before
        // removal.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    if (m_mode == Mode::Server && !m_file.isEmpty())
        QFile::remove(m_file);
}

TDM *TestDatabase::connectDM()
{
    // The module is made once per object and kept, and Init runs only after a successful connect.
    if (!m_dm) {
        m_dm = new TDM;
        DM = m_dm;
        ConnectionSettings s;
        const qsizetype colon = m_target.database.indexOf(QLatin1Char(':'));
        if (m_mode == Mode::Server) {
            // The target is split at its first colon: localhost:/tmp/orlenta-tests/x.fdb gives
            // host localhost and path /tmp/orlenta-tests/x.fdb.
            s.hostName = m_target.database.left(colon);
            s.database = m_target.database.mid(colon + 1);
        } else {
            s.database = m_target.database;
        }
        s.user = m_target.user;
        s.password = m_target.password;
        if (!m_dm->DB_connect(s))
            return nullptr;
        m_dm->Init();
    }
    return m_dm;
}

QSqlDatabase TestDatabase::openConnection(const QString &name)
{
    m_connections << name;
    return AdminDb::open(m_target, name);
}

void TestDatabase::setServerTime(const QSqlDatabase &db, const QDateTime &time)
{
    // An invalid time passes null; a valid one goes as text with milliseconds.
    WallTime::pinClock(db, time.isValid() ? QVariant(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                                          : QVariant());
}

void TestDatabase::addUser(int code, const QString &login, const QString &password, int role,
                           const QStringList &objectKinds, bool active)
{
    const QString name = QStringLiteral("admin-fixture");
    // addUser and setParam share one admin connection, opened on first use and closed by the
    // destructor.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name) : openConnection(name);
    AdminDb::putUser(db, code, login, QStringLiteral("Пользователь %1").arg(code), password, active,
                     AdminDb::Existing::Replace);
    if (role > 0) {
        AdminDb::addUserRole(db, code, role);
        // Each kind is split at its first colon into kind and rest, so A:B:C grants A with B:C.
        for (const QString &ok : objectKinds)
            AdminDb::grant(db, role, ok.section(QLatin1Char(':'), 0, 0), ok.section(QLatin1Char(':'), 1));
    }
}

void TestDatabase::setParam(const QString &name, const QString &value)
{
    const QString conn = QStringLiteral("admin-fixture");
    QSqlDatabase db = QSqlDatabase::contains(conn) ? QSqlDatabase::database(conn) : openConnection(conn);
    AdminDb::setSysParam(db, QStringLiteral("System"), name, value, QString());
}

void TestDatabase::putOldFormUser(const QSqlDatabase &db, int code, const QString &login, const QString &password)
{
    const QString name = QStringLiteral("Старый");
    const QString pass = CheckSumStr(password);
    // The row is written directly, with its checksum taken over code, name, login, hashed password
    // and the active flag in column order, the same values the statement stores.
    Sql::exec(db,
              QStringLiteral("update or insert into Users (USERCODE, USERNAME, LOGIN, PASS, ISACTIVE, CHECKSUM) "
                             "values (:C, :N, :L, :P, 1, :S) matching (USERCODE)"),
              {{QStringLiteral("C"), code},
               {QStringLiteral("N"), name},
               {QStringLiteral("L"), login},
               {QStringLiteral("P"), pass},
               {QStringLiteral("S"), RecordCheckSum({QString::number(code), name, login, pass, QStringLiteral("1")})}});
}

void signInAs(const QString &login, int userCode)
{
    // Without a DM, the sign-in uses a default, invalid connection.
    Session::current().signIn(DM ? DM->ZConnection : QSqlDatabase(), login, userCode);
}
