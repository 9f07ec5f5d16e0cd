/*
 * Runs a race by starting the test executable again with environment variables naming a role and a
 * database. The child connects, prints ready, waits for a line on its standard input, plays side 1
 * and prints answer: or failed:. The parent waits for ready, writes go, plays side 0 on its own
 * connection and then reads the child's answer.
 */
#include "RaceWorkstation.h"

#include "WallTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {
const char *const kRole = "ORLENTA_RACE_ROLE";
const char *const kDatabase = "ORLENTA_RACE_DATABASE";
const char *const kUser = "ORLENTA_RACE_USER";
const char *const kPassword = "ORLENTA_RACE_PASSWORD";
const QString kConnection = QStringLiteral("race-workstation");
} // namespace

int RaceWorkstation::mainIfWorkstation(int argc, char *argv[], const QHash<QString, Role> &roles)
{
    // Only a child started by run has the role variable; -1 sends main on to the ordinary tests.
    const QString roleName = qEnvironmentVariable(kRole);
    if (roleName.isEmpty())
        return -1;
    WallTime::initProcess();
    QCoreApplication app(argc, argv);
    // The block ends every handle on the connection before removeDatabase, which Qt expects to
    // find unused.
    int rc = 0;
    {
        AdminDb::Target target;
        target.database = qEnvironmentVariable(kDatabase);
        target.user = qEnvironmentVariable(kUser);
        target.password = qEnvironmentVariable(kPassword);
        QSqlDatabase db = AdminDb::open(target, kConnection);
        if (!db.isOpen() || !roles.contains(roleName)) {
            std::printf("no connection or no role %s\n", qPrintable(roleName));
            return 3;
        }
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        // The child waits for the parent's go line, so connecting is finished before either side
        // starts its role.
        std::getline(std::cin, go);
        try {
            const QString answer = roles.value(roleName)(db, 1);
            std::printf("answer:%s\n", qPrintable(answer));
        } catch (const std::exception &e) {
            std::printf("failed:%s\n", e.what());
            rc = 1;
        }
        std::fflush(stdout);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    return rc;
}

QPair<QString, QString> RaceWorkstation::run(const QString &roleName, const QHash<QString, Role> &roles,
                                             const QSqlDatabase &db, const AdminDb::Target &target)
{
    if (!roles.contains(roleName))
        throw std::runtime_error("no role " + roleName.toStdString());
    const Role role = roles.value(roleName);
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRole), roleName);
    env.insert(QString::fromLatin1(kDatabase), target.database);
    env.insert(QString::fromLatin1(kUser), target.user);
    env.insert(QString::fromLatin1(kPassword), target.password);
    other.setProcessEnvironment(env);
    // Standard error passes straight through, while standard output is kept for the ready and
    // answer lines.
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(), {});
    if (!other.waitForStarted(30000))
        throw std::runtime_error("the other workstation did not start");
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    // Output is gathered across reads until the ready line arrives. A child that exits first, for
    // example with code 3, or that takes over a minute fails the race with whatever it printed.
    while (!out.contains("ready\n")) {
        if (other.state() == QProcess::NotRunning || waited.elapsed() > 60000)
            throw std::runtime_error("the other workstation did not connect: " + out.toStdString());
        other.waitForReadyRead(1000);
        out += other.readAllStandardOutput();
    }
    other.write("go\n");
    other.waitForBytesWritten(5000);
    QString mine;
    std::string failure;
    // The failure is kept rather than thrown, so the child is still waited for, or killed after
    // five minutes, before the race fails.
    try {
        mine = role(db, 0);
    } catch (const std::exception &e) {
        failure = std::string("this workstation failed: ") + e.what();
    }
    if (!other.waitForFinished(300000))
        other.kill();
    out += other.readAllStandardOutput();
    if (!failure.empty())
        throw std::runtime_error(failure);
    const QString text = QString::fromUtf8(out);
    const qsizetype at = text.indexOf(QStringLiteral("answer:"));
    if (other.exitCode() != 0 || at < 0)
        throw std::runtime_error("the other workstation failed: " + text.toStdString());
    // Seven is the length of answer:, so the output ready then answer:42 gives 42.
    return {mine, text.mid(at + 7).trimmed()};
}

// bounded excludes its upper end, so each pause lasts 0 to 24 ms.
void RaceWorkstation::pause()
{
    // Long enough that a side which met the other's write and waits to run again finds
    // the row free most of the time, even on a busy machine; short enough that the steps
    // of the two sides keep overlapping.
    QThread::msleep(QRandomGenerator::global()->bounded(0, 25));
}
