// The administration command of the hall program: creates a database, keeps users,
// roles, rights and system parameters (the program only reads them), and writes the
// connection file and the security settings beside the program. Every argument is
// checked before anything is written; a refused one ends the command with status 2.
#include "AdminArgs.h"
#include "AdminDb.h"
#include "DemoHall.h"
#include "ConnectionSettings.h"
#include "IniFile.h"
#include "SecuritySettings.h"
#include "Sql.h"
#include "WallTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

// The ranges and widths of the columns the arguments go to (db/schema.sql).
constexpr int kMaxSmallInt = 32767; // USERCODE, ROLECODE
// These widths, and the range above, are the largest values AdminArgs::text and AdminArgs::number
// accept for each argument, so a too-long login, name or parameter is refused before the database
// is opened.
constexpr int kLoginWidth = 8;
constexpr int kUserNameWidth = 20;
constexpr int kParNameWidth = 40;
constexpr int kParClassWidth = 40;
constexpr int kParValueWidth = 250;
constexpr int kParTextWidth = 250;

// The exit statuses of the command, as the usage text lists them; main turns an AdminArgs::Refused
// into Refusal and a DbError or std::exception into Failed.
enum Status { Done = 0, Failed = 1, Refusal = 2 };

// Printed to stderr when the command word is missing or unknown, after which run answers Refusal.
void usage()
{
    std::fputs(
        "usage: orlenta-admin [--dir DIR] COMMAND ...\n"
        "  init-security                       write security.ini (random keys) unless it exists\n"
        "  create-db DB                        create a database from the scripts in DIR/db\n"
        "  upgrade-db DB                       bring a database of an earlier version up to date\n"
        "                                      (what this version reads, and its layout mark)\n"
        "  add-user DB CODE LOGIN NAME [--role N] [--inactive] [--replace]\n"
        "                                      add a user; --replace replaces the user of that\n"
        "                                      code; the password is read from stdin\n"
        "  set-password DB LOGIN               set the password of a user anew (read from stdin);\n"
        "                                      this also converts an older checksum-form row\n"
        "  old-passwords DB                    list the users whose password is still in the\n"
        "                                      older checksum form (code, login, name)\n"
        "  grant DB ROLE OBJECT KINDS          give a role kinds (S,I,U,D) on an object or on \"all\"\n"
        "  set-param DB NAME VALUE [--class C] [--text T]\n"
        "  seed-demo DB                        fill a new database with the demo hall (DIR/db/demo.sql)\n"
        "                                      and its operating days around the present time\n"
        "  write-ini --database PATH [--host H] [--port N] [--user U]\n"
        "                                      write database.ini; the password comes from\n"
        "                                      ORLENTA_DB_PASSWORD\n"
        "DB is a file path (embedded engine) or host:path. The database user and password come\n"
        "from ORLENTA_DB_USER (default SYSDBA) and ORLENTA_DB_PASSWORD. DIR defaults to the\n"
        "folder of this command, where the program looks for its files.\n"
        "Exit status: 0 done, 2 refused (bad arguments; nothing written), 1 failed.\n",
        stderr);
}

// The database path comes from the argument, the credentials from the environment: the user is
// SYSDBA when ORLENTA_DB_USER is unset, and the password is empty when ORLENTA_DB_PASSWORD is
// unset.
AdminDb::Target target(const QString &database)
{
    AdminDb::Target t;
    t.database = database;
    t.user = qEnvironmentVariable("ORLENTA_DB_USER", QStringLiteral("SYSDBA"));
    t.password = qEnvironmentVariable("ORLENTA_DB_PASSWORD");
    return t;
}

// Prints the text with the command's prefix and answers the status, so a caller can end with
// return fail(...); the status is Failed unless one is given.
int fail(const QString &text, Status status = Failed)
{
    std::fprintf(stderr, "orlenta-admin: %s\n", text.toUtf8().constData());
    return status;
}

// A settings file that could not be written (a full disk, no rights) is left as it was.
int notWritten(const QString &path)
{
    return fail(QStringLiteral("cannot write %1; the file is left as it was").arg(path));
}

// Loads security.ini from the program folder and makes it the current settings, which writeIni
// then reads for its keys; on a problem it prints it with a hint and answers false, and the caller
// returns Failed. Every command that writes users, rights, parameters, database.ini or the demo
// calls it, after its arguments are checked.
bool loadSecurity(const QString &dir)
{
    SecuritySettings s;
    const QString problem = s.load(QDir(dir).filePath(SecuritySettings::fileName()));
    if (!problem.isEmpty()) {
        fail(problem + QStringLiteral(" (run init-security first)"));
        return false;
    }
    SecuritySettings::setCurrent(s);
    return true;
}

// The handle lives in its own block so that it is gone before removeDatabase drops the named
// connection, since Qt warns when a connection is removed while a handle still uses it; closing it
// also lets go of the database file before fillHall runs the script.
bool hallIsEmpty(const QString &database)
{
    const QString name = QStringLiteral("admin-check");
    bool empty = false;
    {
        QSqlDatabase db = AdminDb::open(target(database), name);
        empty = DemoHall::isEmptyHall(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return empty;
}

// Both codes are parsed as 1 to 32767, the range of a small integer column; 0 is never accepted,
// which lets addUser use 0 for no role.
int userCode(const QString &text) { return AdminArgs::number(text, QStringLiteral("user code"), 1, kMaxSmallInt); }
int roleCode(const QString &text) { return AdminArgs::number(text, QStringLiteral("role"), 1, kMaxSmallInt); }

// Options are taken before positional(0), and the password comes only from ORLENTA_DB_PASSWORD,
// never from an argument; the port defaults to the text 3050 and must be 1 to 65535.
int writeIni(const QString &dir, AdminArgs &args)
{
    ConnectionSettings c;
    c.database = AdminArgs::text(args.option(QStringLiteral("--database")), QStringLiteral("--database"), 1000, true);
    c.hostName = args.option(QStringLiteral("--host"));
    c.port = AdminArgs::number(args.option(QStringLiteral("--port"), QStringLiteral("3050")), QStringLiteral("port"),
                               1, 65535);
    c.user = AdminArgs::text(args.option(QStringLiteral("--user"), QStringLiteral("SYSDBA")), QStringLiteral("user"),
                             1000, true);
    args.positional(0);
    c.password = qEnvironmentVariable("ORLENTA_DB_PASSWORD");
    // Loaded only after every argument has passed, so a bad argument ends with status 2 even where
    // security.ini is absent.
    if (!loadSecurity(dir))
        return Failed;
    IniFile ini;
    const SecuritySettings &keys = SecuritySettings::current();
    // The user and password are written with the keys of the current security settings.
    c.write(ini, keys.userKey, keys.passwordKey);
    const QString path = QDir(dir).filePath(ConnectionSettings::fileName());
    return ini.save(path, true) ? Done : notWritten(path);
}

// The new password, from the first line of standard input (never an argument, which
// every local user can read while the command runs).
QString readPassword()
{
    QTextStream in(stdin);
    const QString password = in.readLine();
    if (password.isEmpty())
        throw AdminArgs::Refused{QStringLiteral("the password (read from stdin) is empty")};
    return password;
}

// Every argument and the password are checked before security is loaded or the database is opened;
// a role of 0 means --role was not given and no role is added.
int addUser(const QString &dir, AdminArgs &args)
{
    const QString roleText = args.option(QStringLiteral("--role"));
    const bool inactive = args.flag(QStringLiteral("--inactive"));
    const bool replace = args.flag(QStringLiteral("--replace"));
    const QStringList p = args.positional(4);
    const int code = userCode(p.at(1));
    const QString login = AdminArgs::text(p.at(2), QStringLiteral("login"), kLoginWidth, true);
    const QString name = AdminArgs::text(p.at(3), QStringLiteral("name"), kUserNameWidth, false);
    const int role = roleText.isNull() ? 0 : roleCode(roleText);
    const QString password = readPassword();
    if (!loadSecurity(dir))
        return Failed;

    QSqlDatabase db = AdminDb::open(target(p.at(0)), QStringLiteral("admin"));
    // Example: if user code 5 already has the login "anna" and --replace is absent, the command is
    // refused with "user code 5 is taken (login "anna")".
    const QVariant existing = Sql::scalar(db, QStringLiteral("select LOGIN from Users where USERCODE = :C"),
                                          {{QStringLiteral("C"), code}});
    if (!existing.isNull() && !replace)
        throw AdminArgs::Refused{
            QStringLiteral("user code %1 is taken (login \"%2\"); --replace replaces that user")
                .arg(code)
                .arg(existing.toString())};
    // Two rows with one login lock both users out of the program.
    const QVariant twin = Sql::scalar(db, QStringLiteral("select first 1 USERCODE from Users where LOGIN = :L "
                                                         "and USERCODE <> :C"),
                                      {{QStringLiteral("L"), login}, {QStringLiteral("C"), code}});
    if (!twin.isNull())
        throw AdminArgs::Refused{QStringLiteral("login \"%1\" belongs to user %2").arg(login, twin.toString())};

    AdminDb::widenPasswordColumn(db);
    try {
        Sql::runWrite(db, [&] {
            AdminDb::putUser(db, code, login, name, password, !inactive,
                             replace ? AdminDb::Existing::Replace : AdminDb::Existing::Refuse);
            if (role > 0)
                AdminDb::addUserRole(db, code, role);
        }, Sql::OnClash::Fail);
    } catch (const DbError &e) {
        // The code was free at the check, so a write clash without --replace means another process
        // took it in between; that becomes a refusal (status 2). With --replace the DbError goes
        // on to main and the status is 1.
        if (!replace && e.isWriteClash())
            throw AdminArgs::Refused{QStringLiteral("user code %1 was taken meanwhile").arg(code)};
        throw;
    }
    return Done;
}

// The user is found by login; a refusal from AdminDb::setPassword, such as an unknown login, is
// turned into AdminArgs::Refused so the command ends with status 2.
int setPassword(const QString &dir, AdminArgs &args)
{
    const QStringList p = args.positional(2);
    const QString login = AdminArgs::text(p.at(1), QStringLiteral("login"), kLoginWidth, true);
    const QString password = readPassword();
    if (!loadSecurity(dir))
        return Failed;
    QSqlDatabase db = AdminDb::open(target(p.at(0)), QStringLiteral("admin"));
    AdminDb::widenPasswordColumn(db);
    try {
        AdminDb::setPassword(db, login, password);
    } catch (const AdminDb::Refusal &r) {
        throw AdminArgs::Refused{r.reason};
    }
    return Done;
}

// Reads only, so security settings are not loaded; each user goes on one tab-separated line of
// code, login and name.
int listOldPasswords(AdminArgs &args)
{
    const QStringList p = args.positional(1);
    QSqlDatabase db = AdminDb::open(target(p.at(0)), QStringLiteral("admin"));
    QTextStream out(stdout);
    for (const AdminDb::OldFormUser &u : AdminDb::oldFormUsers(db))
        out << u.code << '\t' << u.login << '\t' << u.name << '\n';
    return Done;
}

int grant(const QString &dir, AdminArgs &args)
{
    const QStringList p = args.positional(4);
    const int role = roleCode(p.at(1));
    const QString kinds = p.at(3);
    // The kinds are checked before anything is opened; the object name can only be checked against
    // the database's own list, after it is open.
    if (!AdminDb::isKinds(kinds))
        throw AdminArgs::Refused{QStringLiteral("kinds \"%1\": one or more of S, I, U, D").arg(kinds)};
    if (!loadSecurity(dir))
        return Failed;
    QSqlDatabase db = AdminDb::open(target(p.at(0)), QStringLiteral("admin"));
    const QStringList known = AdminDb::objectNames(db);
    const bool all = p.at(2) == QLatin1String("all");
    if (!all && !known.contains(p.at(2)))
        throw AdminArgs::Refused{QStringLiteral("no rights object \"%1\" (known: %2, or all)")
                                     .arg(p.at(2), known.join(QLatin1String(", ")))};
    Sql::runWrite(db, [&] {
        // "all" expands to every object name the database knows; all grants are made in one
        // runWrite call.
        for (const QString &obj : all ? known : QStringList{p.at(2)})
            AdminDb::grant(db, role, obj, kinds);
    });
    return Done;
}

// The class defaults to System, and --text may be absent or empty.
int setParam(const QString &dir, AdminArgs &args)
{
    const QString cls = AdminArgs::text(args.option(QStringLiteral("--class"), QStringLiteral("System")),
                                        QStringLiteral("class"), kParClassWidth, false);
    const QString text = AdminArgs::text(args.option(QStringLiteral("--text")), QStringLiteral("text"),
                                         kParTextWidth, false);
    const QStringList p = args.positional(3);
    const QString name = AdminArgs::text(p.at(1), QStringLiteral("parameter name"), kParNameWidth, true);
    const QString value = AdminArgs::text(p.at(2), QStringLiteral("value"), kParValueWidth, false);
    if (!loadSecurity(dir))
        return Failed;
    QSqlDatabase db = AdminDb::open(target(p.at(0)), QStringLiteral("admin"));
    AdminDb::setSysParam(db, cls, name, value, text);
    return Done;
}

// --dir is taken before the command word and defaults to the folder of the executable; the SQL
// scripts are always read from its db subfolder.
int run(const QStringList &all)
{
    AdminArgs args(all);
    const QString dir = args.option(QStringLiteral("--dir"), QCoreApplication::applicationDirPath());
    const QString command = args.takeFirst();
    const QString scripts = QDir(dir).filePath(QStringLiteral("db"));

    if (command == QLatin1String("init-security")) {
        args.positional(0);
        const QString path = QDir(dir).filePath(SecuritySettings::fileName());
        // An existing security.ini is never replaced, so its keys are kept, and the command still
        // counts as done.
        if (QFile::exists(path))
            return Done;
        return SecuritySettings::generate().save(path) ? Done : notWritten(path);
    }
    if (command == QLatin1String("write-ini"))
        return writeIni(dir, args);
    // create-db and upgrade-db load no security settings; an error text from AdminDb means failure
    // (status 1).
    if (command == QLatin1String("create-db")) {
        const QString database = args.positional(1).at(0);
        const QString err = AdminDb::createDatabase(target(database), scripts);
        return err.isEmpty() ? Done : fail(QStringLiteral("database %1 not created:\n").arg(database) + err);
    }
    if (command == QLatin1String("upgrade-db")) {
        const QString err = AdminDb::upgradeDatabase(target(args.positional(1).at(0)), scripts);
        return err.isEmpty() ? Done : fail(err);
    }
    // The order is fixed: check that the hall is empty, run demo.sql, then place the operating
    // days in time on a new connection. A database that is not empty is refused before anything is
    // written.
    if (command == QLatin1String("seed-demo")) {
        const QString database = args.positional(1).at(0);
        if (!loadSecurity(dir))
            return Failed;
        // The script runs when this command has let go of the file: the embedded engine
        // lets one process at a time have it.
        if (!hallIsEmpty(database))
            throw AdminArgs::Refused{
                QStringLiteral("the database %1 is not empty: the demo hall goes into a new database (create-db)")
                    .arg(database)};
        if (const QString err = DemoHall::fillHall(target(database), scripts); !err.isEmpty())
            return fail(err);
        // placeInTime works on a connection opened just for it, after fillHall has finished with
        // the file.
        const DemoHall::Placed placed =
            DemoHall::placeInTime(AdminDb::open(target(database), QStringLiteral("admin")));
        // Prints the bounds of the current operating day the demo was placed in.
        std::printf("Current operating day: %s - %s\n",
                    qPrintable(placed.dayBegin.toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                    qPrintable(placed.dayEnd.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        return Done;
    }
    if (command == QLatin1String("add-user"))
        return addUser(dir, args);
    if (command == QLatin1String("set-password"))
        return setPassword(dir, args);
    if (command == QLatin1String("old-passwords"))
        return listOldPasswords(args);
    if (command == QLatin1String("grant"))
        return grant(dir, args);
    if (command == QLatin1String("set-param"))
        return setParam(dir, args);
    usage();
    return Refusal;
}

} // namespace

// WallTime::initProcess is called before the application object is built.
int main(int argc, char *argv[])
{
    WallTime::initProcess();
    QCoreApplication app(argc, argv);
    try {
        QStringList args = app.arguments();
        // The first argument is the program's own path and is dropped before the command is
        // parsed.
        args.removeFirst();
        return run(args);
    } catch (const AdminArgs::Refused &r) {
        return fail(r.reason, Refusal);
    } catch (const DbError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
