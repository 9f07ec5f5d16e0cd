#include "AwayRead.h"

#include "FbConnect.h"

#include "DbError.h"
#include "Sql.h"
#include "WallTimeSession.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <ibase.h>

namespace Away {

void Stop::request()
{
    m_requested = true;
    const QMutexLocker lock(&m_mutex);
    if (m_handle == 0)
        return;
    // The engine ends the fetch under way with an error the reading thread then sees.
    ISC_STATUS_ARRAY status{};
    auto handle = static_cast<isc_db_handle>(m_handle);
    fb_cancel_operation(status, &handle, fb_cancel_raise);
}

void Stop::setConnection(quintptr dbHandle)
{
    const QMutexLocker lock(&m_mutex);
    m_handle = dbHandle;
}

Connection::Connection(const QString &sourceName, const QVariant &pinnedClock, Stop &stop) : m_stop(stop)
{
    static QAtomicInteger<quint64> serial;
    m_name = QStringLiteral("away-%1").arg(serial.fetchAndAddRelaxed(1));
    m_db = QSqlDatabase::cloneDatabase(sourceName, m_name);
    if (!m_db.open()) {
        const DbError e = Sql::errorOf(m_db.lastError(), {}, QStringLiteral("connect"));
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw e;
    }
    WallTime::attachSession(m_db);
    if (!pinnedClock.isNull()) {
        // Straight on the driver: the statement layer's connection watch belongs to the
        // user-interface thread.
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', ?) from rdb$database"));
        q.addBindValue(pinnedClock);
        if (!q.exec() || !q.next()) {
            const DbError e = Sql::errorOf(q.lastError(), q.lastQuery(), QStringLiteral("session clock"));
            q = QSqlQuery();
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw e;
        }
    }
    m_stop.setConnection(FbConnect::dbHandle(m_db));
}

Connection::~Connection()
{
    m_stop.setConnection(0);
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QVariant Connection::pinnedClockOf(const QSqlDatabase &db)
{
    return Sql::scalar(db, QStringLiteral("select rdb$get_context('USER_SESSION', 'ORLENTA_CLOCK') from rdb$database"));
}

Threads::Threads() = default;

Threads::~Threads()
{
    stopAll();
    for (const Run &run : std::as_const(m_runs)) {
        run.thread->wait();
        delete run.thread;
    }
}

std::shared_ptr<Stop> Threads::start(std::function<void(Stop &)> work, std::function<void()> ended)
{
    stopAll();
    Run run;
    run.stop = std::make_shared<Stop>();
    run.thread = QThread::create([work = std::move(work), stop = run.stop] { work(*stop); });
    QThread *thread = run.thread;
    connect(thread, &QThread::finished, this, [this, thread, ended = std::move(ended)] {
        if (ended)
            ended();
        for (int i = 0; i < m_runs.size(); ++i)
            if (m_runs.at(i).thread == thread) {
                m_runs.removeAt(i);
                thread->deleteLater();
                break;
            }
    });
    m_runs << run;
    thread->start();
    return run.stop;
}

void Threads::stopAll()
{
    for (const Run &run : std::as_const(m_runs))
        if (!run.stop->requested())
            run.stop->request();
}

} // namespace Away
