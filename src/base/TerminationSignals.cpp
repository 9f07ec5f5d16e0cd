/*
 * Turns SIGTERM and SIGINT into a bounded exit. The handler writes the signal number as one byte
 * into a pipe. A detached thread reads it, queues the rollback on the application's thread and
 * ends the process with 128 plus the number, through that queued call or by itself after
 * GraceMilliseconds.
 */
#include "TerminationSignals.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {
// -1 marks the signals as not installed.
int signalPipe[2] = {-1, -1};
std::function<void()> rollBackOnEnd;

extern "C" void onTerminationSignal(int number)
{
    // Only async-signal-safe calls here.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

[[noreturn]] void endProcess(int number)
{
    // No static destructors or exit handlers: the database library's own may wait on the
    // very calls that the signal interrupted.
    ::_exit(128 + number);
}

void watch()
{
    unsigned char number = 0;
    // Retries reads interrupted by a signal. Any other failure ends the watcher thread, not the
    // process.
    while (::read(signalPipe[0], &number, 1) != 1)
        if (errno != EINTR)
            return;
    qCWarning(lcUi) << "ending on signal" << number;
    // Without an application object no rollback runs; the thread only waits out the grace period.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [number] {
            try {
                if (rollBackOnEnd)
                    rollBackOnEnd();
            } catch (const std::exception &e) {
                // Ending all the same: what stays open is rolled back with the attachment.
                logFailure(lcUi(), QStringLiteral("rollback on ending"), e);
            } catch (...) {
                qCWarning(lcUi) << "rollback on ending: an exception of an unknown kind";
            }
            endProcess(number);
        }, Qt::QueuedConnection);
    // The first call to endProcess ends the process; SIGTERM (15) exits with 143.
    std::this_thread::sleep_for(std::chrono::milliseconds(TerminationSignals::GraceMilliseconds));
    qCWarning(lcUi) << "the user-interface thread did not end in time; ending without it";
    endProcess(number);
}
} // namespace

void TerminationSignals::install(std::function<void()> rollBack)
{
    // A second call to install is ignored.
    if (signalPipe[0] >= 0)
        return;
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) {
        qCWarning(lcUi) << "no pipe for the termination signals:" << ::strerror(errno);
        return;
    }
    rollBackOnEnd = std::move(rollBack);
    std::thread(watch).detach();
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT})
        ::sigaction(number, &action, nullptr);
}
