// The administration command of the hall program: creates a database, keeps users,
// roles, rights and system parameters (the program only reads them), and writes the
// connection file and the security settings beside the program.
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

void usage()
{
    std::fputs(
        "usage: orlenta-admin [--dir DIR] COMMAND ...\n"
        "  init-security                       write security.ini (random keys) unless it exists\n"
        "  create-db DB                        create a database from the scripts in DIR/db\n"
        "  add-user DB CODE LOGIN NAME [--role N] [--inactive]\n"
        "                                      add or replace a user; the password is read from stdin\n"
        "  grant DB ROLE OBJECT KINDS          give a role kinds (S,I,U,D) on an object or on \"all\"\n"
        "  set-param DB NAME VALUE [--class C] [--text T]\n"
        "  seed-demo DB                        fill a new database with the demo hall (DIR/db/demo.sql)\n"
        "                                      and its operating days around the present time\n"
        "  write-ini --database PATH [--host H] [--port N] [--user U]\n"
        "                                      write database.ini; the password comes from\n"
        "                                      ORLENTA_DB_PASSWORD\n"
        "DB is a file path (embedded engine) or host:path. The database user and password come\n"
        "from ORLENTA_DB_USER (default SYSDBA) and ORLENTA_DB_PASSWORD. DIR defaults to the\n"
        "folder of this command, where the program looks for its files.\n",
        stderr);
}

QString option(QStringList &args, const QString &name, const QString &fallback = {})
{
    const qsizetype i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        return fallback;
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

bool flag(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

AdminDb::Target target(const QString &database)
{
    AdminDb::Target t;
    t.database = database;
    t.user = qEnvironmentVariable("ORLENTA_DB_USER", QStringLiteral("SYSDBA"));
    t.password = qEnvironmentVariable("ORLENTA_DB_PASSWORD");
    return t;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return 1;
}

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

int run(QStringList args)
{
    const QString dir = option(args, QStringLiteral("--dir"), QCoreApplication::applicationDirPath());
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString command = args.takeFirst();

    if (command == QLatin1String("init-security")) {
        const QString path = QDir(dir).filePath(SecuritySettings::fileName());
        if (QFile::exists(path))
            return 0;
        return SecuritySettings::generate().save(path) ? 0 : fail(QStringLiteral("cannot write ") + path);
    }

    if (command == QLatin1String("write-ini")) {
        if (!loadSecurity(dir))
            return 1;
        ConnectionSettings c;
        c.database = option(args, QStringLiteral("--database"));
        c.hostName = option(args, QStringLiteral("--host"));
        c.port = option(args, QStringLiteral("--port"), QStringLiteral("3050")).toInt();
        c.user = option(args, QStringLiteral("--user"), QStringLiteral("SYSDBA"));
        c.password = qEnvironmentVariable("ORLENTA_DB_PASSWORD");
        if (c.database.isEmpty()) {
            usage();
            return 2;
        }
        IniFile ini;
        const SecuritySettings &keys = SecuritySettings::current();
        c.write(ini, keys.userKey, keys.passwordKey);
        const QString path = QDir(dir).filePath(ConnectionSettings::fileName());
        return ini.save(path, true) ? 0 : fail(QStringLiteral("cannot write ") + path);
    }

    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString database = args.takeFirst();

    if (command == QLatin1String("create-db")) {
        const QString err = AdminDb::createDatabase(target(database), QDir(dir).filePath(QStringLiteral("db")));
        return err.isEmpty() ? 0 : fail(err);
    }

    if (!loadSecurity(dir))
        return 1;
    if (command == QLatin1String("seed-demo")) {
        // The script runs before this command attaches: the embedded engine lets one
        // process at a time have the file.
        if (const QString err = DemoHall::fillHall(target(database), QDir(dir).filePath(QStringLiteral("db")));
            !err.isEmpty())
            return fail(err);
        const DemoHall::Placed placed =
            DemoHall::placeInTime(AdminDb::open(target(database), QStringLiteral("admin")));
        std::printf("Current operating day: %s - %s\n",
                    qPrintable(placed.dayBegin.toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                    qPrintable(placed.dayEnd.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        return 0;
    }
    QSqlDatabase db = AdminDb::open(target(database), QStringLiteral("admin"));

    if (command == QLatin1String("add-user") && args.size() >= 3) {
        const int role = option(args, QStringLiteral("--role"), QStringLiteral("0")).toInt();
        const bool inactive = flag(args, QStringLiteral("--inactive"));
        QTextStream in(stdin);
        const QString password = in.readLine();
        const int code = args.at(0).toInt();
        AdminDb::putUser(db, code, args.at(1), args.at(2), password, !inactive);
        if (role > 0)
            AdminDb::addUserRole(db, code, role);
        return 0;
    }
    if (command == QLatin1String("grant") && args.size() >= 3) {
        const int role = args.at(0).toInt();
        const QStringList objects = args.at(1) == QLatin1String("all") ? AdminDb::objectNames(db)
                                                                       : QStringList{args.at(1)};
        for (const QString &obj : objects)
            AdminDb::grant(db, role, obj, args.at(2));
        return 0;
    }
    if (command == QLatin1String("set-param") && args.size() >= 2) {
        const QString cls = option(args, QStringLiteral("--class"), QStringLiteral("System"));
        const QString text = option(args, QStringLiteral("--text"));
        AdminDb::setSysParam(db, cls, args.at(0), args.at(1), text);
        return 0;
    }
    usage();
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    QCoreApplication app(argc, argv);
    try {
        QStringList args = app.arguments();
        args.removeFirst();
        return run(args);
    } catch (const DbError &e) {
        return fail(e.message());
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
