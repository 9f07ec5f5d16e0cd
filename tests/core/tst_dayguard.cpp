// The day guard on the local server. Writes into an operating day share the day: none
// waits for another. A change of the day (its close) waits for the writes under way and
// every later write waits for it, then finds the day as the change left it. No wait
// lasts longer than the lock wait limit: a workstation that stops while it holds the day
// holds the others no longer than that, and they are refused with nothing written.
#include "DayGuard.h"
#include "DriverTransaction.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "WorkstationThread.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <atomic>
#include <csignal>

namespace {
const QDateTime dayBegin = at(2026, 3, 5, 8, 0);
const QDateTime dayEnd = at(2026, 3, 6, 8, 0);
const QDateTime inTheDay = at(2026, 3, 5, 15, 30);
const QString kB = QStringLiteral("b");

// One write into the day: a cash-desk payment in, guarded by the day.
void payIn(const QSqlDatabase &db, double sum)
{
    Sql::runWrite(db, [&] {
        DayGuard::lockOpenDayAt(db, inTheDay);
        Sql::exec(db, QStringLiteral("insert into CashHist (EVENTTIME, CASHVALUE, CSHFLCODE) values (:t, :v, 1)"),
                  {{QStringLiteral("t"), inTheDay}, {QStringLiteral("v"), sum}});
    });
}

double cashIn(const QSqlDatabase &db)
{
    return Sql::scalar(db, QStringLiteral("select coalesce(sum(CASHVALUE), 0) from CashHist where EVENTTIME >= :b "
                                          "and EVENTTIME < :e and CSHFLCODE = 1"),
                       {{kB, dayBegin}, {QStringLiteral("e"), dayEnd}})
        .toDouble();
}

// The day's close as the program makes it: it holds the days alone, sums the day and
// closes its row.
void closeTheDay(const QSqlDatabase &db)
{
    Sql::runWrite(
        db,
        [&] {
            DayGuard::lockOpenDay(db, dayBegin);
            Sql::exec(db, QStringLiteral("update OperDay set DAYSTATE = 0, CASHIN = :s where DAYBEGIN = :b"),
                      {{QStringLiteral("s"), cashIn(db)}, {kB, dayBegin}});
        },
        Sql::OnClash::RunAgain, DayGuard::change());
}

int dayState(const QSqlDatabase &db)
{
    return Sql::scalar(db, QStringLiteral("select DAYSTATE from OperDay where DAYBEGIN = :b"), {{kB, dayBegin}}).toInt();
}

// Another workstation's program, stopped (a machine paused) while its transaction holds
// the days: isql-fb, which holds them as the program's writes and closes do, then SIGSTOP.
class StoppedHolder
{
public:
    StoppedHolder(const AdminDb::Target &target, bool write)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_USER"), target.user);
        env.insert(QStringLiteral("ISC_PASSWORD"), target.password);
        m_isql.setProcessEnvironment(env);
        m_isql.setProcessChannelMode(QProcess::MergedChannels);
        m_isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), target.database});
        m_isql.write(QStringLiteral("set transaction wait reserving OPERDAY for protected %1;\n"
                                    "select 'holding' from rdb$database;\n")
                         .arg(write ? QStringLiteral("write") : QStringLiteral("read"))
                         .toUtf8());
        QDeadlineTimer limit(30000);
        while (!m_output.contains("holding") && !limit.hasExpired() && m_isql.waitForReadyRead(1000))
            m_output += m_isql.readAll();
    }
    ~StoppedHolder() { gone(); }
    bool holding() const { return m_output.contains("holding"); }
    QByteArray output() const { return m_output; }
    void stop() { ::kill(pid_t(m_isql.processId()), SIGSTOP); }
    // Killed: the server drops its attachment, and what it held, once the socket closes.
    void gone()
    {
        if (m_isql.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_isql.processId()), SIGKILL);
        m_isql.waitForFinished(10000);
    }

private:
    QProcess m_isql;
    QByteArray m_output;
};
} // namespace

class TestDayGuard : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase here;  // this workstation
    QSqlDatabase other; // another one, for the statements it makes here on the test's thread

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        here = db.openConnection(QStringLiteral("here"));
        other = db.openConnection(QStringLiteral("other"));
    }

    void init()
    {
        Sql::setLockWaitLimit(std::chrono::seconds(10));
        Sql::exec(here, QStringLiteral("delete from CashHist"));
        Sql::exec(here, QStringLiteral("delete from OperDay"));
        Sql::exec(here, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, :e, 1)"),
                  {{kB, dayBegin}, {QStringLiteral("e"), dayEnd}});
    }

    // Every write transaction waits for a lock at most the limit: the engine knows it.
    void writeTransactionsCarryTheLimit()
    {
        Sql::setLockWaitLimit(std::chrono::seconds(7));
        QVariant limit;
        Sql::runWrite(here, [&] {
            limit = Sql::scalar(here, QStringLiteral("select MON$LOCK_TIMEOUT from MON$TRANSACTIONS "
                                                     "where MON$TRANSACTION_ID = current_transaction"));
        });
        QCOMPARE(limit.toInt(), 7);
    }

    // While this workstation's write into the day is under way, another's goes through
    // at once: they share the day.
    void writesShareTheDay()
    {
        std::atomic<bool> written = false;
        WorkstationThread writer(db.target(), QStringLiteral("writer"), [&](QSqlDatabase &c) {
            payIn(c, 40);
            written = true;
        });
        {
            SqlTransaction write(here, DayGuard::share());
            payIn(here, 60);
            writer.start();
            // Within the lock wait limit, while this write still holds the day.
            QTRY_VERIFY_WITH_TIMEOUT(written, 8000);
            write.commit();
        }
        writer.wait();
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
        QCOMPARE(cashIn(here), 100.0);
    }

    void writeWaitsForTheClose_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::addColumn<bool>("written");
        QTest::newRow("closed meanwhile") << true << false;
        QTest::newRow("close rolled back") << false << true;
    }

    // The other workstation's close holds the day and has closed its row, not yet
    // committed: a write waits for it, then sees the day as it was left.
    void writeWaitsForTheClose()
    {
        QFETCH(bool, commit);
        QFETCH(bool, written);
        QString refusal;
        WorkstationThread writer(db.target(), QStringLiteral("writer"), [&](QSqlDatabase &c) {
            try {
                payIn(c, 100);
            } catch (const DayGuard::DayClosed &e) {
                refusal = e.refusal(QStringLiteral("closed"));
            }
        });
        {
            SqlTransaction close(other, DayGuard::change());
            Sql::exec(other, QStringLiteral("update OperDay set DAYSTATE = 0 where DAYBEGIN = :b"), {{kB, dayBegin}});
            writer.start();
            WAIT_FOR_HELD_START(1);
            if (commit)
                close.commit();
        }
        writer.wait();
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
        QCOMPARE(refusal, written ? QString() : QStringLiteral("closed"));
        QCOMPARE(cashIn(here), written ? 100.0 : 0.0);
    }

    // A close asked for while writes are under way waits for them and counts them; a
    // write asked for after the close waits for the close, though the writes before it
    // still hold the day, and is refused.
    void closeWaitsForTheWritesAndWinsOverLaterOnes()
    {
        WorkstationThread closer(db.target(), QStringLiteral("closer"), [](QSqlDatabase &c) { closeTheDay(c); });
        QString late;
        WorkstationThread later(db.target(), QStringLiteral("later"), [&](QSqlDatabase &c) {
            try {
                payIn(c, 5);
                late = QStringLiteral("written");
            } catch (const DayGuard::DayClosed &e) {
                late = e.refusal(QStringLiteral("closed"));
            }
        });
        {
            SqlTransaction write(here, DayGuard::share());
            payIn(here, 250);
            closer.start();
            WAIT_FOR_HELD_START(1);
            later.start();
            WAIT_FOR_HELD_START(2);
            write.commit();
        }
        closer.wait();
        later.wait();
        QVERIFY2(closer.error().isEmpty(), qPrintable(closer.error()));
        QVERIFY2(later.error().isEmpty(), qPrintable(later.error()));
        const auto row = Sql::rows(here, QStringLiteral("select DAYSTATE, CASHIN from OperDay")).value(0);
        QCOMPARE(row.value(QStringLiteral("DAYSTATE")).toInt(), 0);
        QCOMPARE(row.value(QStringLiteral("CASHIN")).toDouble(), 250.0);
        QCOMPARE(late, QStringLiteral("closed"));
        QCOMPARE(cashIn(here), 250.0);
    }

    void stoppedHolderHoldsNobodyLonger_data()
    {
        QTest::addColumn<bool>("holderCloses");
        QTest::addColumn<bool>("close");
        QTest::newRow("a close stopped, a write waits") << true << false;
        QTest::newRow("a close stopped, a close waits") << true << true;
        QTest::newRow("a write stopped, a close waits") << false << true;
    }

    // A workstation stops while it holds the day: a write or close that waits for it is
    // refused after the lock wait limit, as held elsewhere, with nothing written; once the
    // stopped one is gone, the same goes through.
    void stoppedHolderHoldsNobodyLonger()
    {
        QFETCH(bool, holderCloses);
        QFETCH(bool, close);
        Sql::setLockWaitLimit(std::chrono::seconds(2));
        const auto act = [&](const QSqlDatabase &c) { close ? closeTheDay(c) : payIn(c, 30); };
        QString refusal;
        std::atomic<qint64> waited = -1;
        // Made before the holder, so the holder is gone before the waiter is joined.
        WorkstationThread waiter(db.target(), QStringLiteral("waiter"), [&](QSqlDatabase &c) {
            QElapsedTimer clock;
            clock.start();
            try {
                act(c);
            } catch (const DayGuard::DayClosed &e) {
                refusal = e.refusal(QStringLiteral("closed"));
            }
            waited = clock.elapsed();
        });
        StoppedHolder holder(db.target(), holderCloses);
        QVERIFY2(holder.holding(), holder.output().constData());
        holder.stop();
        waiter.start();
        // A limit on the test only: the refusal comes within the 2 s (the engine counts
        // its lock waits in whole seconds).
        QTRY_VERIFY_WITH_TIMEOUT(waited >= 0, 60000);
        waiter.wait();
        QVERIFY2(waiter.error().isEmpty(), qPrintable(waiter.error()));
        QCOMPARE(refusal, DayGuard::DayHeld::HeldText);
        QVERIFY2(waited >= 500 && waited < 10000, qPrintable(QString::number(waited.load())));
        QCOMPARE(dayState(here), 1);
        QCOMPARE(cashIn(here), 0.0);

        holder.gone();
        // The server lets go of a dead attachment's locks as it notices its socket closed.
        QElapsedTimer clock;
        clock.start();
        for (bool through = false; !through;) {
            try {
                act(here);
                through = true;
            } catch (const DayGuard::DayHeld &) {
                QVERIFY2(clock.elapsed() < 60000, "the stopped workstation's hold outlived it");
            }
        }
        QCOMPARE(dayState(here), close ? 0 : 1);
        QCOMPARE(cashIn(here), close ? 0.0 : 30.0);
    }

    // No day contains the time, or the guard is called outside a write operation.
    void noDayOrNoTransaction()
    {
        Sql::exec(here, QStringLiteral("delete from OperDay"));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, payIn(here, 10));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, DayGuard::lockOpenDay(here, dayBegin));
        QCOMPARE(cashIn(here), 0.0);
    }
};

ORLENTA_TEST_MAIN(TestDayGuard)
#include "tst_dayguard.moc"
