/*
 * Builds a demo hall in a temporary folder by running a bash script with ORLENTA_ADMIN set to the
 * given command, then reads the logins it wrote. connection() loads the folder's security keys and
 * database.ini, and releaseProgram() deletes the global login dialog and data module that signing
 * in created. The constructor sets error() and stops at the first failing step, so callers check
 * error() before using the folder.
 */
#include "DemoFolder.h"

#include "DataModule.h"
#include "F_Login.h"
#include "IniFile.h"
#include "SecuritySettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

DemoFolder::DemoFolder(const QString &script, const QString &adminCommand)
{
    // The script reaches the project's db scripts through the "db" link made here; with no
    // temporary folder or no link nothing runs.
    if (!m_dir.isValid() || !QFile::link(QStringLiteral(ORLENTA_DB_SCRIPTS), m_dir.filePath(QStringLiteral("db")))) {
        m_error = QStringLiteral("no folder for the demo");
        return;
    }
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORLENTA_ADMIN"), adminCommand);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    run.start(QStringLiteral("bash"), {script, m_dir.path()});
    // Waits at most 300000 ms (five minutes); creationMs is taken even on a timeout, and output
    // holds stdout and stderr merged.
    const bool finished = run.waitForFinished(300000);
    creationMs = timer.elapsed();
    output = QString::fromUtf8(run.readAll());
    // A timeout, a crash or a non-zero exit code each count as failure, and the message carries
    // everything the script printed.
    if (!finished || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        m_error = QStringLiteral("the demo script failed: ") + output;
        return;
    }
    QFile login(m_dir.filePath(QStringLiteral("demo/login.txt")));
    if (!login.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("no demo/login.txt");
        return;
    }
    loginText = QString::fromUtf8(login.readAll());
    // Lines with at least three space-separated fields give login → password from the first two
    // fields, so "admin secret role" stores passwords["admin"] = "secret"; lines starting with
    // "Demo" or "Login" are skipped, and a repeated login keeps its last password.
    for (const QString &line : loginText.split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() >= 3 && f.at(0) != QLatin1String("Demo") && f.at(0) != QLatin1String("Login"))
            passwords.insert(f.at(0), f.at(1));
    }
}

ConnectionSettings DemoFolder::connection()
{
    SecuritySettings keys;
    // The keys must be loaded and made current before the ini is read, because read() decodes with
    // keys.userKey and keys.passwordKey; either failure returns default settings with error() set.
    if (const QString problem = keys.load(m_dir.filePath(SecuritySettings::fileName())); !problem.isEmpty()) {
        m_error = problem;
        return {};
    }
    SecuritySettings::setCurrent(keys);
    IniFile ini;
    if (!ini.load(m_dir.filePath(ConnectionSettings::fileName()))) {
        m_error = QStringLiteral("no database.ini");
        return {};
    }
    return ConnectionSettings::read(ini, keys.userKey, keys.passwordKey);
}

// Each global is nulled after deletion, so a second call does nothing; the connection name is
// removed only after DM is deleted, once no handle on it is left.
void DemoFolder::releaseProgram()
{
    delete Login;
    Login = nullptr;
    if (DM) {
        DM->ZConnection.close();
        delete DM;
        DM = nullptr;
        QSqlDatabase::removeDatabase(TDM::connectionName());
    }
}
