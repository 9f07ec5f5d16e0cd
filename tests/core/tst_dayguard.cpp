// The day guard on the local server: a write into an operating day and a change of that
// day's row by another workstation (the close) never pass each other. Whichever comes
// second waits for the first and then works on what the first left: a write refused in
// a day closed meanwhile, written in a day still open; a close that counts the write.
#include "DayGuard.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "WorkstationThread.h"

#include <QScopeGuard>
#include <QtTest>

namespace {
const QDateTime dayBegin = at(2026, 3, 5, 8, 0);
const QDateTime dayEnd = at(2026, 3, 6, 8, 0);
const QDateTime inTheDay = at(2026, 3, 5, 15, 30);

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
                       {{QStringLiteral("b"), dayBegin}, {QStringLiteral("e"), dayEnd}})
        .toDouble();
}
} // namespace

class TestDayGuard : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase here;  // this workstation
    QSqlDatabase other; // the workstation that closes or changes the day

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        here = db.openConnection(QStringLiteral("here"));
        other = db.openConnection(QStringLiteral("other"));
    }

    void init()
    {
        Sql::exec(here, QStringLiteral("delete from CashHist"));
        Sql::exec(here, QStringLiteral("delete from OperDay"));
        Sql::exec(here, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, :e, 1)"),
                  {{QStringLiteral("b"), dayBegin}, {QStringLiteral("e"), dayEnd}});
    }

    void writeWaitsForTheDaysRow_data()
    {
        QTest::addColumn<int>("stateLeft");
        QTest::addColumn<bool>("commit");
        QTest::addColumn<bool>("written");
        QTest::newRow("closed meanwhile") << 0 << true << false;
        QTest::newRow("changed, still open") << 1 << true << true;
        QTest::newRow("close rolled back") << 0 << false << true;
    }

    // The other workstation has changed the day's row and not committed: the write waits
    // for it, then sees the day as it was left.
    void writeWaitsForTheDaysRow()
    {
        QFETCH(int, stateLeft);
        QFETCH(bool, commit);
        QFETCH(bool, written);
        QVERIFY(other.transaction());
        const auto release = qScopeGuard([this] { other.rollback(); });
        Sql::exec(other, QStringLiteral("update OperDay set DAYSTATE = :s, CASHIN = 0 where DAYBEGIN = :b"),
                  {{QStringLiteral("s"), stateLeft}, {QStringLiteral("b"), dayBegin}});

        bool refused = false;
        WorkstationThread writer(db.target(), QStringLiteral("writer"), [&](QSqlDatabase &c) {
            try {
                payIn(c, 100);
            } catch (const DayGuard::DayClosed &) {
                refused = true;
            }
        });
        writer.start();
        WAIT_FOR_BLOCKED(here, {writer.attachment()}, QStringLiteral("with lock"), 1);
        QVERIFY(commit ? other.commit() : other.rollback());
        writer.wait();
        QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
        QCOMPARE(refused, !written);
        QCOMPARE(cashIn(here), written ? 100.0 : 0.0);
    }

    // The write holds the day first: a close that sums the day and closes its row waits
    // for it and, run again, counts it.
    void closeWaitsForTheWrite()
    {
        WorkstationThread closer(db.target(), QStringLiteral("closer"), [](QSqlDatabase &c) {
            Sql::runWrite(c, [&] {
                const double sum = cashIn(c);
                Sql::exec(c, QStringLiteral("update OperDay set DAYSTATE = 0, CASHIN = :s where DAYBEGIN = :b"),
                          {{QStringLiteral("s"), sum}, {QStringLiteral("b"), dayBegin}});
            });
        });
        {
            SqlTransaction write(here);
            payIn(here, 250);
            closer.start();
            WAIT_FOR_BLOCKED(other, {closer.attachment()}, QStringLiteral("update OperDay"), 1);
            write.commit();
        }
        closer.wait();
        QVERIFY2(closer.error().isEmpty(), qPrintable(closer.error()));
        const auto row = Sql::rows(here, QStringLiteral("select DAYSTATE, CASHIN from OperDay")).value(0);
        QCOMPARE(row.value(QStringLiteral("DAYSTATE")).toInt(), 0);
        QCOMPARE(row.value(QStringLiteral("CASHIN")).toDouble(), 250.0);
        // Once closed, the next write is refused.
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, payIn(here, 10));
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
