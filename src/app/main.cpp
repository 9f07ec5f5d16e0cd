// The program's entry: splash, connection, shared data modules, main window, login and
// the message loop.
#include "Application.h"
#include "AwayRead.h"
#include "DataModule.h"
#include "F_Login.h"
#include "Logging.h"
#include "MessageBoxes.h"
#include "Messages.h"
#include "SecuritySettings.h"
#include "Splash.h"
#include "Sql.h"
#include "StartupModules.h"
#include "TerminationSignals.h"
#include "WallTime.h"

#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {
// How long the end waits for the reads away to close their connections.
constexpr int EndWaitMs = 1000;
} // namespace

int main(int argc, char *argv[])
{
    OrlentaApplication::setRussianSystemLocale();
    WallTime::initProcess();
    OrlentaApplication app(argc, argv);
    OrlentaApplication::setRussianLocale();
    TerminationSignals::install([] {
        if (DM && DM->ZConnection.isOpen()) {
            DM->ZConnection.rollback();
            DM->ZConnection.close();
        }
    });
    OrlentaApplication::installQtTranslation();
    MessageBoxes::install();
    try {
        auto *splash = new Tf_Splash;
        splash->show();
        splash->repaint();
        QApplication::processEvents();

        SecuritySettings security;
        const QString problem = security.load(SecuritySettings::defaultPath());
        if (!problem.isEmpty()) {
            delete splash;
            Messages::error(problem);
            return 1;
        }
        SecuritySettings::setCurrent(security);

        StartupModules modules;
        modules.createMainWindow();

        DM = new TDM(&app);
        Login = new TLogin;
        if (!DM->DB_connect()) {
            delete splash;
            return 1;
        }
        try {
            DM->Init();
        } catch (const DbError &e) {
            // A query that cannot be opened (a table missing from the database) ends the start-up.
            logFailure(lcDb(), QStringLiteral("start-up stopped"), e);
            delete splash;
            Messages::error(e.message());
            return 1;
        }
        modules.createLongLived();

        QThread::msleep(1000); // the splash stays; no messages are processed meanwhile
        delete splash;

        if (!modules.showMainWindow()) {
            std::puts("Соединение с базой данных установлено");
            return 0;
        }
        const int code = app.exec();
        StartupModules::releaseMainWindow();
        // The reads away close their connections; one still opening (a server that holds
        // new attachments) is not waited for, nor is the client library let wait for it at
        // exit: the program's own connection is closed and the process ends at once.
        if (Away::Channel::endAll(EndWaitMs) > 0) {
            if (DM && DM->ZConnection.isOpen()) {
                DM->ZConnection.rollback();
                DM->ZConnection.close();
            }
            std::fflush(nullptr);
            std::_Exit(code);
        }
        return code;
    } catch (const std::exception &e) {
        qCCritical(lcUi) << "the program ends on an error:" << errorDetails(e);
        Messages::error(OrlentaApplication::fatalText());
        return 1;
    } catch (...) {
        qCCritical(lcUi) << "the program ends on an exception of an unknown kind";
        Messages::error(OrlentaApplication::fatalText());
        return 1;
    }
}
