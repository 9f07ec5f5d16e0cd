#pragma once
#include "AdminDb.h"
#include "Session.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TDM;

// A fresh hall database for one test group, built from the project's scripts (a copy of
// the run's template, see HallTemplate.h), with the
// test security settings installed. Embedded by default (a file, no server); with
// Mode::Server it lives on the local Firebird server so that several connections and
// real network errors can be tested.
class TestDatabase
{
public:
    enum class Mode { Embedded, Server };
    explicit TestDatabase(Mode mode = Mode::Embedded);
    ~TestDatabase();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    AdminDb::Target target() const { return m_target; }
    QString filePath() const { return m_file; }

    // Makes the global DM and connects it to this database, then opens its datasets. The
    // data module is deleted with the fixture, and the session signed out.
    TDM *connectDM();
    // Another connection of its own (another workstation).
    QSqlDatabase openConnection(const QString &name);

    // Pins what getExactTimestamp() answers on a connection; an invalid time unpins it.
    static void setServerTime(const QSqlDatabase &db, const QDateTime &time);

    // Adds a user with a role granting the given kinds on the given objects.
    void addUser(int code, const QString &login, const QString &password, int role,
                 const QStringList &objectKinds /* "VX_Start:S", ... */, bool active = true);
    void setParam(const QString &name, const QString &value);
    // Writes (or replaces) a Users row as earlier versions did: the password in the
    // checksum form, the user named "Старый", active.
    static void putOldFormUser(const QSqlDatabase &db, int code, const QString &login, const QString &password);

    // The known test security settings (keys and checksum constants).
    static void installTestSecurity();
    // The local server's SYSDBA password (ORLENTA_TEST_FB_PASSWORD, else Debian's file).
    static QString serverPassword();

private:
    Mode m_mode;
    QString m_error;
    QString m_file;
    AdminDb::Target m_target;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_connections;
    TDM *m_dm = nullptr;
};

// Signs a user in on the program's connection (DM) as the login does: the session's
// login, user code and rights. Without a code the session's code stays.
void signInAs(const QString &login, int userCode = Session::current().userCode);
