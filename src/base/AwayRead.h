#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class DbError;

// Reads that run away from the window's thread, on a connection of their own: the engine
// may take long before it hands over a first row (a search for text inside a column passes
// every client), and the window must stay alive meanwhile.
namespace Away {

// Tells a read to stop: its thread looks at the flag between rows, and a statement the
// engine is still working on is cancelled on the server (the read then ends with an error
// while the flag is set, which is no failure). Once request() has returned, nothing more
// of the read is delivered.
class Stop
{
public:
    Stop();
    void request();
    bool requested() const;
    // Runs `post` (which hands something to the reader's thread) unless the read was
    // stopped; a request() waits until a post under way is done.
    void deliver(const std::function<void()> &post);

    // The client library's handle of the connection whose statement request() cancels.
    // The engine takes a cancel only while it runs a call of the connection: once stopped,
    // a read that still holds its handle (also one stopped before it was set) has the
    // cancel raised again and again, so the statement it starts, or the one between whose
    // calls it was stopped, is cancelled as soon as it reaches the engine.
    void setConnection(quintptr dbHandle);
    // No cancel is raised any more, and one raised after the engine's work ended is taken
    // back: left pending, it would fail the commit that releases the statement (and the
    // next statement on the connection). Call it before the statement is released.
    void disarm();

    struct Armed;

private:
    std::shared_ptr<Armed> m_armed; // shared with the thread that raises the cancel again
};

// The connection a kind of read away keeps for the session: a clone of a program
// connection (the same database, user, options and time limit) opened in a thread of its
// own when the first read comes, and kept for the later ones; one found ended on the server
// (cut, the server restarted) is opened again for the next read. Reads run one after
// another; one stopped before its turn runs no statement. A connection that cannot open
// within the time limit fails the reads that waited for it (the next read tries again). The
// session gets the workstation's zone and the clock pinned on the program's connection.
class Channel
{
public:
    // `work` runs on the channel's thread with the open connection; it calls stop.disarm()
    // before it releases its statements. It throws DbError; a failure while not stopped
    // goes to `failed` (also when the connection cannot open), called from one of the
    // channel's threads.
    using Work = std::function<void(QSqlDatabase &db, Stop &stop)>;
    using Failed = std::function<void(const DbError &error)>;

    // The channel of the reads of `purpose` over the program connection `source`.
    static std::shared_ptr<Channel> of(const QString &source, const QString &purpose);
    // Queues a read; `clock` is what getExactTimestamp() answers on the source (null: the
    // real clock).
    void run(const std::shared_ptr<Stop> &stop, const QVariant &clock, Work work, Failed failed);

    // The program's end: every read is stopped and every channel's thread told to close its
    // connection and end. Waits at most `waitMs` for them; answers how many threads were left
    // running (a connection still opening, a server that does not answer), abandoned.
    static int endAll(int waitMs);

    struct State;
    explicit Channel(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

} // namespace Away
