#pragma once
#include "ConnectionSettings.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>

// The demo hall as the run command makes it: scripts/create-demo.sh run in a program
// folder of its own (with the project's db/ linked in), the logins it printed and kept,
// and the connection it wrote.
class DemoFolder
{
public:
    // Runs the script with the given administration command; error() says what failed.
    DemoFolder(const QString &script, const QString &adminCommand);

    QString error() const { return m_error; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString path() const { return m_dir.path(); }
    // What the script printed, and how long it ran.
    QString output;
    qint64 creationMs = 0;
    // demo/login.txt as written, and the password of each login in it.
    QString loginText;
    QMap<QString, QString> passwords;

    // Makes the deployment's keys current and reads database.ini with them, as the
    // program does before it connects; error() says what failed.
    ConnectionSettings connection();

    // Releases what signing in to the demo made: the login dialog and the program's
    // data module with its connection.
    static void releaseProgram();

private:
    QTemporaryDir m_dir;
    QString m_error;
};
