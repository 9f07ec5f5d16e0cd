#pragma once
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Runs a long computation that touches no database and no widget (a password hash) on a
// thread of its own and answers its result; meanwhile this thread's event loop goes on
// (painting, timers, chunked reads), so the windows never freeze for it. Input is held
// back until it ends: nothing the user does may pass the work it waits for. What the work
// throws is thrown here.
template <typename Work> std::invoke_result_t<Work> runOffThread(Work work)
{
    std::optional<std::invoke_result_t<Work>> result;
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // Queued: a thread done before the loop runs still ends it.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}
