#pragma once
// Another workstation for tests of writes that meet: a thread with a connection of its
// own (a connection belongs to the thread that opened it), and a way to see that its
// statement waits on a lock held by another connection.
#include "AdminDb.h"
#include "DriverTransaction.h"
#include "Sql.h"

#include <QSemaphore>
#include <QSqlDatabase>
#include <QStringList>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>

class WorkstationThread
{
public:
    // The work runs on the thread once the connection is open; what it throws is kept
    // in error().
    WorkstationThread(const AdminDb::Target &target, const QString &name, std::function<void(QSqlDatabase &)> work)
        : m_target(target), m_name(name), m_work(std::move(work))
    {
    }
    ~WorkstationThread() { wait(); }
    WorkstationThread(const WorkstationThread &) = delete;
    WorkstationThread &operator=(const WorkstationThread &) = delete;

    // Starts the thread and returns once its connection is open.
    void start()
    {
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
        m_opened.acquire();
    }
    void wait()
    {
        if (m_thread)
            m_thread->wait();
    }
    // The server's id of the thread's attachment (MON$ATTACHMENT_ID).
    qint64 attachment() const { return m_attachment; }
    QString error() const { return m_error; }

private:
    void run()
    {
        try {
            QSqlDatabase db = AdminDb::open(m_target, m_name);
            m_attachment = Sql::scalar(db, QStringLiteral("select current_connection from rdb$database")).toLongLong();
            m_opened.release();
            try {
                m_work(db);
            } catch (const DbError &e) {
                m_error = e.details();
            } catch (const std::exception &e) {
                m_error = QString::fromUtf8(e.what());
            }
            db.close();
        } catch (const DbError &e) {
            m_error = e.details();
            m_opened.release();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    AdminDb::Target m_target;
    QString m_name;
    std::function<void(QSqlDatabase &)> m_work;
    std::unique_ptr<QThread> m_thread;
    QSemaphore m_opened;
    std::atomic<qint64> m_attachment{0};
    QString m_error;
};

// How many statements of the given attachments run now whose text contains `text`
// (a statement waiting for another transaction's lock stays running). The observer runs
// no transaction of its own: the monitoring tables hold still within one.
inline int runningStatements(const QSqlDatabase &observer, const QList<qint64> &attachments, const QString &text)
{
    QStringList marks;
    QVariantMap params{{QStringLiteral("text"), text}};
    for (int i = 0; i < attachments.size(); ++i) {
        marks << QStringLiteral(":a%1").arg(i);
        params.insert(QStringLiteral("a%1").arg(i), attachments.at(i));
    }
    return Sql::scalar(observer,
                       QStringLiteral("select count(*) from MON$STATEMENTS where MON$STATE = 1 "
                                      "and MON$ATTACHMENT_ID in (%1) and MON$SQL_TEXT containing :text")
                           .arg(marks.join(QStringLiteral(", "))),
                       params)
        .toInt();
}

// Waits until `count` write transactions of this test wait to start: each asks for a
// table (the days) that another transaction holds. The limit only keeps a broken test
// from hanging.
#define WAIT_FOR_HELD_START(count) QTRY_COMPARE_WITH_TIMEOUT(DriverTransaction::startsUnderWay(), count, 120000)

// Waits until `count` statements of the workstations wait (the test's own transaction
// holds what they need); the limit only keeps a broken test from hanging.
#define WAIT_FOR_BLOCKED(observer, attachments, text, count)                                                        \
    QTRY_COMPARE_WITH_TIMEOUT(runningStatements(observer, attachments, text), count, 120000)
