// One workstation of the hall at the day's end, started by the tests and the benchmark of
// the automatic close: the program as main() assembles it (its modules, windows and
// openers, so the leader makes the floor and the table monitor as the program does), signed
// in, its start-up reads done. It prints "ready", waits for a line on its input ("go", or
// "go <ms since the epoch>" naming the instant of the day's end), runs the automatic close
// and prints its report (AutoCloseHall::parse): "dialog" when a close dialog is made,
// "leading" when its sequence begins, "last-resort" each time its last resort has run,
// "tick" each time its minute timer runs the close again after it left the close to a
// leader at work. Its arguments: AutoCloseHall::arguments.
#include "AutoCloseHall.h"
#include "ConnectionSettings.h"
#include "DataModule.h"
#include "F_DayClose.h"
#include "F_Login.h"
#include "FormStorage.h"
#include "IniFile.h"
#include "Messages.h"
#include "Openers.h"
#include "Pty.h"
#include "Session.h"
#include "Sql.h"
#include "StartupModules.h"
#include "TestDatabase.h"
#include "WallTime.h"
#include "u_Clients.h"
#include "u_Comm.h"
#include "u_DM_Qel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

namespace {
void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    using namespace AutoCloseHall;
    WallTime::initProcess();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    TestDatabase::installTestSecurity();
    // Its layouts and settings of its own, not those beside the program; its card reader
    // on a pseudo-terminal.
    QTemporaryDir dir;
    FormStorage::directoryOverride = dir.path();
    Tf_Clients::settingsFile = dir.filePath(QStringLiteral("Tavrel.ini"));
    Pty reader;
    IniFile ini;
    ini.setValue(QStringLiteral("CARD_READER"), QStringLiteral("EditDevName_Text"), reader.slavePath());
    if (!reader.isValid() || !ini.save(Tf_Comm::settingsFile()))
        return 4;
    ConnectionSettings s;
    const QString database = args.at(2);
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    s.hostName = database.left(colon);
    s.database = database.mid(colon + 1);
    s.user = args.at(3);
    s.password = qEnvironmentVariable("ORLENTA_WORKSTATION_PASSWORD");
    DayCloseErrorInterval = args.at(5).toInt();
    const int stallMs = args.at(6).toInt();

    // Every message, with its kind: the close must never wait for a click.
    Messages::setHandler([](const Messages::Shown &m) {
        QString text = m.text;
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        say((m.kind == Messages::Kind::Notice ? QStringLiteral("notice:") : QStringLiteral("blocking:")) + text);
        return true;
    });
    StartupModules modules;
    modules.createMainWindow();
    DM = new TDM(&app);
    Login = new TLogin;
    if (!DM->DB_connect(s)) {
        say(QStringLiteral("failed:no connection"));
        return 3;
    }
    TestDatabase::setServerTime(DM->ZConnection, serverTime());
    DM->Init();
    modules.createLongLived();
    signInAs(QStringLiteral("admin"));
    // A workstation that has run for a while: the register's list read to its end.
    QDeadlineTimer startUp(120000);
    while (DM_Qel->ZQ_Clients->isReading() && !startUp.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // The program's openers, reported on: the leader's sequence begins with the floor.
    openers().prepareTables = [stallMs, program = openers().prepareTables] {
        say(QStringLiteral("leading"));
        if (stallMs > 0)
            QThread::msleep(stallMs);
        std::string resume;
        if (stallMs == Start::HoldUntilTold)
            std::getline(std::cin, resume);
        if (program)
            program();
    };
    // The dialog exists now: its last resort is reported after each run.
    DayCloseWait = [](int ms) {
        say(QStringLiteral("dialog"));
        QObject::connect(DayClose->TimerError, &QTimer::timeout, DayClose, [] { say(QStringLiteral("last-resort")); });
        QThread::msleep(ms);
    };
    openers().readerClose = [program = openers().readerClose] {
        say(QStringLiteral("reader:closed"));
        if (program)
            program();
    };
    openers().readerOpen = [program = openers().readerOpen] {
        say(QStringLiteral("reader:opened"));
        if (program)
            program();
    };

    say(QStringLiteral("ready"));
    std::string go;
    std::getline(std::cin, go);
    QElapsedTimer clock;
    clock.start();
    // "go <ms since the epoch>": that instant is the day's end, and this workstation's
    // minute timer notices it as the program's does: at the first tick of its second
    // timer after the minute turned, somewhere within the second that follows.
    const QStringList words = QString::fromStdString(go).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qint64 dayEndAt = words.size() > 1 ? words.at(1).toLongLong() : 0;
    if (dayEndAt > 0)
        QThread::msleep(QRandomGenerator::global()->bounded(1000));
    // As the minute timer does: only while the current day has ended, and again at each
    // tick (every half second here) while this workstation has left the close to a leader
    // still at work.
    const auto dayEnded = [] {
        const QVariant end = Sql::scalar(DM->ZConnection, QStringLiteral("select DAYEND from CurDay"));
        return !end.isNull() && WallTime::wall(end.toDateTime()) <= serverTime();
    };
    if (dayEnded())
        openers().autoCloseDay();
    while (Session::current().dayLeftToLeader.isValid() && dayEnded()) {
        QThread::msleep(500);
        say(QStringLiteral("tick"));
        openers().autoCloseDay();
    }
    say(QStringLiteral("role:") + (Session::current().dayCloseLeader ? QStringLiteral("leader") : QStringLiteral("follower")));
    say(QStringLiteral("ended:%1").arg(dayEndAt > 0 ? QDateTime::currentMSecsSinceEpoch() - dayEndAt : clock.elapsed()));
    Messages::clearHandler();
    // The program's own end (its windows storing their layouts) is not part of the close.
    std::fflush(stdout);
    dir.remove();
    std::_Exit(0);
}
