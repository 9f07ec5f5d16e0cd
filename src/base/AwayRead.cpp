#include "AwayRead.h"

#include "FbConnect.h"

#include "DbError.h"
#include "Logging.h"
#include "Sql.h"
#include "WallTimeSession.h"

#include <QAtomicInteger>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <ibase.h>

namespace Away {

struct Stop::Armed
{
    std::atomic<bool> requested{false};
    std::mutex mutex;
    std::condition_variable disarmed;
    quintptr handle = 0;
    bool raising = false;
};

namespace {
// How often a stopped read that still holds its connection has the cancel raised again.
constexpr auto RaiseAgain = std::chrono::milliseconds(20);

// The engine ends the call under way with an error the reading thread then sees; with no
// call under way it takes none.
void raiseCancel(quintptr dbHandle)
{
    ISC_STATUS_ARRAY status{};
    auto handle = static_cast<isc_db_handle>(dbHandle);
    fb_cancel_operation(status, &handle, fb_cancel_raise);
}

// Raises the cancel now and, from a thread of its own, again until the read disarms.
// Called with the mutex held.
void keepCancelling(const std::shared_ptr<Stop::Armed> &armed)
{
    raiseCancel(armed->handle);
    if (armed->raising)
        return;
    armed->raising = true;
    std::thread([armed] {
        std::unique_lock lock(armed->mutex);
        while (!armed->disarmed.wait_for(lock, RaiseAgain, [&] { return armed->handle == 0; }))
            raiseCancel(armed->handle);
        armed->raising = false;
    }).detach();
}
} // namespace

Stop::Stop() : m_armed(std::make_shared<Armed>()) {}

bool Stop::requested() const { return m_armed->requested.load(); }

void Stop::request()
{
    m_armed->requested = true;
    const std::lock_guard lock(m_armed->mutex);
    if (m_armed->handle != 0)
        keepCancelling(m_armed);
}

void Stop::deliver(const std::function<void()> &post)
{
    const std::lock_guard lock(m_armed->mutex);
    if (!m_armed->requested)
        post();
}

void Stop::setConnection(quintptr dbHandle)
{
    const std::lock_guard lock(m_armed->mutex);
    m_armed->handle = dbHandle;
    if (m_armed->requested && dbHandle != 0)
        keepCancelling(m_armed);
}

void Stop::disarm()
{
    quintptr h = 0;
    {
        // Once the handle is gone no cancel is raised: one raised before is already on its
        // way to the engine, and the disable below takes it back.
        const std::lock_guard lock(m_armed->mutex);
        h = std::exchange(m_armed->handle, 0);
    }
    m_armed->disarmed.notify_all();
    if (h == 0)
        return;
    ISC_STATUS_ARRAY status{};
    auto handle = static_cast<isc_db_handle>(h);
    fb_cancel_operation(status, &handle, fb_cancel_disable);
    fb_cancel_operation(status, &handle, fb_cancel_enable);
}

struct Channel::State
{
    using Clock = std::chrono::steady_clock;
    struct Job
    {
        std::shared_ptr<Stop> stop;
        QVariant clock;
        Work work;
        Failed failed;
        Clock::time_point queued;
    };

    QString source;
    QString target; // where the source pointed when the channel was made
    QString name; // the clone's connection name
    std::mutex mutex;
    // A read queued, the driver's attachment ended, the program's end: the channel's
    // thread and the attachment's watch wait for it.
    std::condition_variable wake;
    std::condition_variable endedWake;
    std::deque<Job> queue;
    std::optional<Job> current; // the read the channel's thread serves
    // While the driver attaches: since when, and whether the current read was already
    // failed for waiting too long.
    std::optional<Clock::time_point> attachingSince;
    bool currentGivenUp = false;
    bool started = false;
    bool quitting = false;
    bool ended = false;
};

namespace {

std::mutex registryMutex;

// Where a connection points: a channel made before the source was opened elsewhere is not
// reused.
QString targetOf(const QString &source)
{
    const QSqlDatabase db = QSqlDatabase::database(source, false);
    return QStringList{db.hostName(), QString::number(db.port()), db.databaseName(), db.userName(),
                       db.connectOptions()}
        .join(QLatin1Char('\n'));
}

// Stops every read of the channel and tells its thread to close the connection and end.
void quit(Channel::State &s)
{
    {
        const std::lock_guard lock(s.mutex);
        s.quitting = true;
        for (const Channel::State::Job &job : s.queue)
            job.stop->request();
        s.queue.clear();
        if (s.current)
            s.current->stop->request();
    }
    s.wake.notify_all();
}
QHash<QString, std::shared_ptr<Channel::State>> &registry()
{
    static QHash<QString, std::shared_ptr<Channel::State>> channels;
    return channels;
}

// The user is told what failed before the client library's own words.
DbError noConnection(const QString &problem)
{
    return DbError(QStringLiteral("Нет подключения к базе данных: %1").arg(problem), {}, {}, QStringLiteral("connect"));
}

// While the driver attaches (it has no time limit of its own), fails every read that has
// waited `limitS` seconds for it, counted from the read's coming or the attachment's
// start. The attachment goes on: the reads after use the connection if it opens.
void watchAttach(const std::shared_ptr<Channel::State> &state, int limitS)
{
    using Clock = Channel::State::Clock;
    Channel::State &s = *state;
    const auto limit = std::chrono::seconds(limitS);
    const DbError error = noConnection(QStringLiteral("сервер не ответил за %1 с").arg(limitS));
    std::unique_lock lock(s.mutex);
    while (s.attachingSince && !s.quitting) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        const auto isDue = [&](const Channel::State::Job &job) {
            const Clock::time_point at = std::max(job.queued, *s.attachingSince) + limit;
            if (at <= now)
                return !job.stop->requested();
            next = std::min(next, at);
            return false;
        };
        std::vector<Channel::Failed> due;
        if (s.current && !s.currentGivenUp && isDue(*s.current)) {
            s.currentGivenUp = true;
            due.push_back(s.current->failed);
        }
        for (auto it = s.queue.begin(); it != s.queue.end();) {
            if (isDue(*it)) {
                due.push_back(std::move(it->failed));
                it = s.queue.erase(it);
            } else {
                ++it;
            }
        }
        if (!due.empty()) {
            lock.unlock();
            for (const Channel::Failed &failed : due)
                failed(error);
            lock.lock();
        } else if (next == Clock::time_point::max()) {
            s.wake.wait(lock);
        } else {
            s.wake.wait_until(lock, next);
        }
    }
}

// The channel's thread: its connection, opened for the first read and kept.
class Server
{
public:
    explicit Server(std::shared_ptr<Channel::State> state) : m_state(std::move(state)) {}

    void serve()
    {
        Channel::State &s = *m_state;
        while (true) {
            {
                std::unique_lock lock(s.mutex);
                s.wake.wait(lock, [&] { return s.quitting || !s.queue.empty(); });
                if (s.quitting)
                    break;
                s.current = std::move(s.queue.front());
                s.queue.pop_front();
                s.currentGivenUp = false;
            }
            // A read superseded before its turn runs no statement.
            if (!s.current->stop->requested())
                serveOne(*s.current);
            const std::lock_guard lock(s.mutex);
            s.current.reset();
        }
        closeConnection();
        m_db = QSqlDatabase(); // the last handle on the connection, or removing it warns
        QSqlDatabase::removeDatabase(s.name);
        {
            const std::lock_guard lock(s.mutex);
            s.ended = true;
        }
        s.endedWake.notify_all();
    }

private:
    void serveOne(Channel::State::Job &job)
    {
        Stop &stop = *job.stop;
        try {
            if (!open())
                return;
            // Superseded while the connection opened: no statement.
            if (stop.requested())
                return;
            pinClock(job.clock);
            // A stop from now on cancels the statement, also one that came since the look
            // above.
            stop.setConnection(FbConnect::dbHandle(m_db));
            job.work(m_db, stop);
            stop.disarm();
        } catch (const DbError &e) {
            stop.disarm();
            if (stop.requested())
                return; // a statement the server cancelled for the stop is no failure
            // The connection may be what failed: the next read opens it afresh.
            closeConnection();
            job.failed(e);
        }
    }

    // Opens the connection, or makes sure the one kept still lives. Throws DbError; answers
    // false when the read was told meanwhile that the connection did not open in time.
    bool open()
    {
        if (m_db.isOpen()) {
            const QString lost = FbConnect::ping(m_db);
            if (lost.isEmpty())
                return true;
            // Ended on the server, or the server restarted meanwhile: opened again for
            // this read, as the program's own connection is for its next statement.
            qCWarning(lcDb) << "connection" << m_state->name << "lost, opened again:" << lost;
            m_db.close();
        }
        if (!m_db.isValid())
            m_db = QSqlDatabase::cloneDatabase(m_state->source, m_state->name);
        // With the program's own time limit: a server that does not answer fails the read.
        QString problem = FbConnect::probe(m_db);
        bool givenUp = false;
        if (problem.isEmpty())
            problem = attach(givenUp);
        if (!problem.isEmpty()) {
            m_db.close();
            if (!givenUp)
                throw noConnection(problem);
            qCWarning(lcDb) << "connection" << m_state->name << "did not open:" << problem;
            return false;
        }
        WallTime::attachSession(m_db);
        m_clockSet = false;
        return !givenUp;
    }

    // The driver's attachment, under the watch when it goes to a server: one that let the
    // probe in may still hold it.
    QString attach(bool &givenUp)
    {
        Channel::State &s = *m_state;
        if (!m_db.hostName().isEmpty()) {
            {
                const std::lock_guard lock(s.mutex);
                s.attachingSince = Channel::State::Clock::now();
            }
            std::thread(watchAttach, m_state, FbConnect::timeoutSeconds(m_db)).detach();
        }
        const QString problem = FbConnect::attach(m_db);
        {
            const std::lock_guard lock(s.mutex);
            s.attachingSince.reset();
            givenUp = s.currentGivenUp;
        }
        s.wake.notify_all();
        return problem;
    }

    // Straight on the driver: the statement layer's connection watch belongs to the
    // user-interface thread.
    void pinClock(const QVariant &clock)
    {
        if (m_clockSet && m_clock == clock)
            return;
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', ?) from rdb$database"));
        q.addBindValue(clock.isNull() ? QVariant(QMetaType::fromType<QString>()) : clock);
        if (!q.exec() || !q.next())
            throw Sql::errorOf(q.lastError(), q.lastQuery(), QStringLiteral("session clock"));
        m_clock = clock;
        m_clockSet = true;
    }

    void closeConnection()
    {
        if (m_db.isOpen())
            m_db.close();
    }

    std::shared_ptr<Channel::State> m_state;
    QSqlDatabase m_db;
    QVariant m_clock;
    bool m_clockSet = false;
};

} // namespace

std::shared_ptr<Channel> Channel::of(const QString &source, const QString &purpose)
{
    static QAtomicInteger<quint64> serial;
    const QString key = source + QLatin1Char('\n') + purpose;
    const QString target = targetOf(source);
    const std::lock_guard lock(registryMutex);
    std::shared_ptr<State> &state = registry()[key];
    if (state && state->target != target) {
        quit(*state);
        state.reset();
    }
    if (!state) {
        state = std::make_shared<State>();
        state->source = source;
        state->target = target;
        state->name = QStringLiteral("away-%1-%2").arg(purpose).arg(serial.fetchAndAddRelaxed(1));
    }
    return std::make_shared<Channel>(state);
}

void Channel::run(const std::shared_ptr<Stop> &stop, const QVariant &clock, Work work, Failed failed)
{
    State &s = *m_state;
    {
        const std::lock_guard lock(s.mutex);
        if (s.quitting) {
            stop->request();
            return;
        }
        s.queue.push_back({stop, clock, std::move(work), std::move(failed), State::Clock::now()});
        if (!s.started) {
            s.started = true;
            // Never joined: the program's end does not wait for a connection that is still
            // opening (endAll).
            std::thread([state = m_state] { Server(state).serve(); }).detach();
        }
    }
    // The thread, or the watch of an attachment under way.
    s.wake.notify_all();
}

int Channel::endAll(int waitMs)
{
    QList<std::shared_ptr<State>> states;
    {
        const std::lock_guard lock(registryMutex);
        states = registry().values();
        registry().clear();
    }
    for (const std::shared_ptr<State> &s : std::as_const(states))
        quit(*s);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int left = 0;
    for (const std::shared_ptr<State> &s : std::as_const(states)) {
        std::unique_lock lock(s->mutex);
        if (s->started && !s->endedWake.wait_until(lock, deadline, [&] { return s->ended; })) {
            ++left;
            qCWarning(lcDb) << "a read away's connection did not close in time; it is left behind:" << s->name;
        }
    }
    return left;
}

} // namespace Away
