#pragma once
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Reads that run away from the window's thread, on a connection of their own: the engine
// may take long before it hands over a first row (a search for text inside a column passes
// every client), and the window must stay alive meanwhile.
namespace Away {

// Tells a read to stop: its thread looks at the flag between rows, and a statement the
// engine is still working on is cancelled on the server (the read then ends with an error
// while the flag is set, which is no failure).
class Stop
{
public:
    void request();
    bool requested() const { return m_requested.load(); }
    // The client library's handle of the connection whose statement request() cancels
    // (0: none any more).
    void setConnection(quintptr dbHandle);

private:
    std::atomic<bool> m_requested{false};
    QMutex m_mutex;
    quintptr m_handle = 0;
};

// A clone of a program connection (the same database, user and options) opened in the
// thread that uses it. Its session gets the workstation's zone and the clock pinned on the
// program's connection, so getExactTimestamp() answers on it what it answers there.
// Closed and removed when it goes. Throws DbError when it cannot open.
class Connection
{
public:
    Connection(const QString &sourceName, const QVariant &pinnedClock, Stop &stop);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    QSqlDatabase &db() { return m_db; }

    // The clock pinned on a connection (null when none): read on the program's thread
    // before a read starts.
    static QVariant pinnedClockOf(const QSqlDatabase &db);

private:
    QString m_name;
    QSqlDatabase m_db;
    Stop &m_stop;
};

// The threads of one reader, the newest last. A new read tells the older ones to stop;
// each thread is released once it has ended. The destructor stops them all and waits for
// them (at most the end of the statement each is cancelling).
class Threads : public QObject
{
public:
    Threads();
    ~Threads() override;
    // Runs `work` on a thread of its own; `ended` (optional) runs on this thread once that
    // thread has ended. Answers the new read's stop.
    std::shared_ptr<Stop> start(std::function<void(Stop &)> work, std::function<void()> ended = {});
    void stopAll();

private:
    struct Run
    {
        QThread *thread = nullptr;
        std::shared_ptr<Stop> stop;
    };
    QList<Run> m_runs;
};

} // namespace Away
