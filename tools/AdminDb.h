#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Administration of a hall database: everything the program itself only reads (users,
// roles, rights, system parameters) and the creation of a database from the scripts.
namespace AdminDb {

struct Target
{
    QString database; // a file path (embedded engine) or host:path
    QString user = QStringLiteral("SYSDBA");
    QString password;
    // How long one isql-fb run may take; one that runs longer is stopped and fails.
    int isqlSeconds = 300;
};

// Creates the database with the WIN1251 character set, runs the table script, the clock
// function and the fixed books from scriptsDir and marks it with this build's layout
// (SchemaVersion). Answers an empty text on success, else the error; a failed creation
// leaves no database.
QString createDatabase(const Target &target, const QString &scriptsDir);
// Whether a database name is "host:path" on a server rather than a file of the embedded engine.
bool isOnServer(const QString &database);
// The file of a database as this machine sees it: the path of the embedded engine's, or of
// one on this machine's own server ("localhost:/srv/hall.fdb"); empty for another machine's
// server or an alias.
QString fileOnThisMachine(const QString &database);
// The scripts createDatabase runs, in their order.
QStringList creationScripts();
// Runs one SQL script on the database with isql. Answers an empty text on success, else the error.
QString runScript(const Target &target, const QString &path);
// Brings a database made by an earlier version up to date: replaces the clock function,
// widens the password column, adds the roster saves' lock table, the client register's and
// the cash desk's indexes and the kept count of live clients, and then marks it with this
// build's layout (SchemaVersion). Answers an empty text on success, else the error.
QString upgradeDatabase(const Target &target, const QString &scriptsDir);
// The declared length in characters of a text column (0 when there is no such column).
int columnLength(const QSqlDatabase &db, const QString &table, const QString &column);
// The width of Users.PASS, and its widening to hold a salted hash (false: wide already).
int passwordColumnLength(const QSqlDatabase &db);
bool widenPasswordColumn(const QSqlDatabase &db);
// Creates RosterLock with its rows when the database has no such table (false: it had).
bool addRosterLock(const QSqlDatabase &db);
// The client register's indexes (name -> create statement), as schema.sql makes them: each
// column it sorts by, both ways, so its first rows come along an index.
QList<QPair<QString, QString>> registerIndexes();
// Creates those of them the database lacks; answers how many it created.
int addRegisterIndexes(const QSqlDatabase &db);
// The cash desk's indexes added since (name -> create statement), as schema.sql makes them.
QList<QPair<QString, QString>> cashDeskIndexes();
// Creates those of them the database lacks; answers how many it created.
int addCashDeskIndexes(const QSqlDatabase &db);
// The kept count of live clients, as schema.sql makes it: its table and the trigger on
// CLIENT that keeps it (statements in order).
QStringList liveClientsCount();
// Creates them and counts the clients when the database has no such table (false: it had).
bool addLiveClientsCount(const QSqlDatabase &db);

// Marks the database with this build's layout, adding the mark's table when it has none;
// a later build's mark stays.
void markSchema(const QSqlDatabase &db);
// The mark's table, as schema.sql makes it.
QString schemaVersionTable();

// Opens a connection under its own name (closed when the name is removed).
QSqlDatabase open(const Target &target, const QString &connectionName);

// Adds a user, or replaces the row of its code, with the password's salted hash and the
// row checksum of the current security settings. An empty password is refused
// (std::invalid_argument); without Replace a code already taken fails on the key.
enum class Existing { Refuse, Replace };
void putUser(const QSqlDatabase &db, int userCode, const QString &login, const QString &userName,
             const QString &password, bool active, Existing existing);
// Sets the password of the user with this login anew (the salted hash, the row checksum
// over it), which also converts a row still in the older checksum form. Throws
// AdminDb::Refusal when no single unchanged row has that login, DbError when the row
// changed meanwhile.
struct Refusal
{
    QString reason;
};
void setPassword(const QSqlDatabase &db, const QString &login, const QString &password);
// The users whose password is still in the older checksum form, to be set anew.
struct OldFormUser
{
    int code = 0;
    QString login;
    QString name;
};
QList<OldFormUser> oldFormUsers(const QSqlDatabase &db);
void addUserRole(const QSqlDatabase &db, int userCode, int roleCode);
// Grants kinds (letters of "SIUD") on a rights object to a role; other kinds are revoked.
void grant(const QSqlDatabase &db, int roleCode, const QString &objName, const QString &kinds);
// One or more letters of S, I, U, D, in either case.
bool isKinds(const QString &kinds);
// Adds or replaces a system parameter with its row checksum.
void setSysParam(const QSqlDatabase &db, const QString &parClass, const QString &name, const QString &value,
                 const QString &text);
// Names of every rights object.
QStringList objectNames(const QSqlDatabase &db);

}
