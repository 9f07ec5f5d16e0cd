// Two workstations on the local server close the same day at the same moment: the day
// is closed once, with one audit row and one set of statistics.
#include "DataModule.h"
#include "DayCloseRules.h"
#include "DayFixture.h"
#include "MessageRecorder.h"
#include "OperDayRules.h"
#include "StatFixture.h"
#include "WorkstationThread.h"

#include <QtTest>

using namespace DayFixture;

// Runs on the server-mode test database. Each round rebuilds the day and races two unattended
// closes of it.
class TestDayCloseServer : public QObject
{
    Q_OBJECT
    TestDatabase m_db{TestDatabase::Mode::Server};
    QSqlDatabase db() const { return DM->ZConnection; }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
        QVERIFY(m_db.connectDM());
    }

    // Three identical rows repeat the race, each a fresh chance for the two closes to overlap.
    void twoCloseAtOnce_data()
    {
        QTest::addColumn<int>("round");
        for (int i = 0; i < 3; ++i)
            QTest::newRow(qPrintable(QStringLiteral("round %1").arg(i))) << i;
    }
    void twoCloseAtOnce()
    {
        // Each round starts from empty tables and rebuilds the statistics data, the open day and
        // its current-day row.
        clearTables(db(), QStringList{"GameHist", "Games", "StolHist", "ClCash", "Client", "Stoly", "Person", "TGame"}
                              + StatFixture::statTables());
        clear(db());
        StatFixture::fill(db());
        addDay(db(), StatFixture::Day.date(), 1);
        setCurDay(db(), StatFixture::Day);
        MessageRecorder recorder;
        // The other thread releases ready once its own objects and rules are built. This thread
        // then releases go, and both call closeDays with as little gap as the two semaphores
        // allow.
        QSemaphore ready, go;
        DayCloseRules::CloseRun otherRun;
        // The thread works on its own connection, builds its own TDM on that connection's name and
        // passes no statistics object, the same as this side does.
        WorkstationThread other(m_db.target(), QStringLiteral("other"), [&](QSqlDatabase &c) {
            TDM dm(nullptr, c.connectionName());
            dm.Init();
            dm.ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), StatFixture::Day);
            DayCloseRules rules(&dm, nullptr);
            ready.release();
            go.acquire();
            otherRun = rules.closeDays(DayFixture::unattended());
        });
        other.start();
        // This side's list is refreshed and placed on the day only now, after the day was written.
        DM->ZQ_OperDay->refresh();
        QVERIFY(DM->ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), StatFixture::Day));
        DM->ZQ_CurDay->refresh();
        DayCloseRules rules(DM, nullptr);
        ready.acquire();
        go.release();
        const DayCloseRules::CloseRun run = rules.closeDays(DayFixture::unattended());
        other.wait();
        // Any failure the thread recorded would show here as a non-empty string.
        QCOMPARE(other.error(), QString());
        QCOMPARE(int(run.result), int(DayCloseRules::Close::Closed));
        QCOMPARE(int(otherRun.result), int(DayCloseRules::Close::Closed));
        // Both report Closed, but only one of them lists the day as closed by it.
        QCOMPARE(run.closed.size() + otherRun.closed.size(), 1);
        QCOMPARE(audit(db()).size(), 1);
        QCOMPARE(dayState(db(), StatFixture::Day), 0);
        QCOMPARE(curDays(db()), QList<QDateTime>());
        // The statistics are written once; a second write would change client 1's 170 or client
        // 2's 40, or add rows.
        QCOMPARE(StatFixture::rows(db(), "Client_Bets", "CLIENTCODE, CDROP", StatFixture::Day),
                 (QStringList{"1|170", "2|40"}));
        QCOMPARE(StatFixture::rows(db(), "Client_Game_Person", "CLIENTCODE", StatFixture::Day).size(), 3);
        QCOMPARE(recorder.texts(), QStringList());
    }
};

ORLENTA_TEST_MAIN(TestDayCloseServer)
#include "tst_dayclose_server.moc"
