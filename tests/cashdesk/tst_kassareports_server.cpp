// The balance-and-exchange report on the local server while another workstation posts
// client operations: every run reads its balance and its exchange list from one moment,
// so the exchange's total always equals the balance's drop.
#include "Data_Kassa.h"
#include "DataModule.h"
#include "F_Kassa.h"
#include "MessageRecorder.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "WorkstationThread.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"

#include <QAction>
#include <QtTest>
#include <atomic>

namespace {
// The day runs 24 hours from D. Server time is set one hour into it.
const QDateTime D = at(2025, 3, 10, 8);
}

class TestKassaReportsServer : public QObject
{
    Q_OBJECT
private:
    // Server mode lets a second connection on another thread write while the desk reads.
    TestDatabase tdb{TestDatabase::Mode::Server};

private slots:
    void initTestCase()
    {
        QVERIFY2(tdb.isValid(), qPrintable(tdb.error()));
        QVERIFY(tdb.connectDM());
        Sql::exec(DM->ZConnection, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH) values (:B, :E, 1, 100)",
                  {{"B", D}, {"E", D.addDays(1)}});
        DM->curDayInsert(D, D.addDays(1), 0);
        DM->ZQ_CurDay->refresh();
        TestDatabase::setServerTime(DM->ZConnection, D.addSecs(3600));
        // Five clients, codes 1 to 5, named 'Клиент ' plus their code.
        for (int c = 1; c <= 5; ++c)
            Sql::exec(DM->ZConnection,
                      "insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE) values (:C, 'n', 'Клиент ' || :C, 1)",
                      {{"C", c}});
        signInAs("SYSDBA");
        DM_Qel = new TDM_Qel(*DM, this);
        DM_Kassa = new TDM_Kassa(this);
        Kassa = new TKassa;
    }
    void cleanupTestCase() { delete Kassa; }

    void exchangeMatchesDrop()
    {
        std::atomic<bool> stop{false};
        std::atomic<int> posted{0};
        WorkstationThread other(tdb.target(), QStringLiteral("other"), [&](QSqlDatabase &db) {
            // For i = 0, 1, 2 the term i % 3 / 2 is 0, 0, 1, so CLOPCODE cycles 1, 1, 0. Every
            // fourth row has subcode 1. Clients cycle 1 to 5, times are one second apart from 60 s
            // past D, and sums run 10 to 16. The loop ends on stop or at 100000 rows.
            for (int i = 0; !stop && i < 100000; ++i) {
                Sql::exec(db,
                          "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHSUM, CASHTYPE) "
                          "values (:O, :S, :C, :T, :V, 0)",
                          {{"O", 1 - i % 3 / 2}, {"S", i % 4 == 3 ? 1 : 0}, {"C", 1 + i % 5},
                           {"T", D.addSecs(60 + i)}, {"V", 10 + i % 7}});
                ++posted;
            }
        });
        int runs = 0;
        QStringList mismatches;
        // Each shown report sums its exchange CASHIN over all rows and compares that, exactly,
        // with the balance's CHIPCLIENTPLUS. Any difference is recorded.
        Kassa->showReport = [&](ReportTemplate &) {
            ++runs;
            const KassaReports *data = Kassa->reportData();
            double exchange = 0;
            for (int r = 0; r < data->ZQ_ChipChange->rowCount(); ++r)
                exchange += data->ZQ_ChipChange->valueAt(r, QStringLiteral("CASHIN")).toDouble();
            const double drop = data->balance().value(QStringLiteral("CHIPCLIENTPLUS")).toDouble();
            if (exchange != drop)
                mismatches << QStringLiteral("%1 != %2").arg(exchange).arg(drop);
        };
        MessageRecorder recorder;
        other.start();
        // The runs start only after 50 rows are posted, so they read a table that is still
        // changing.
        while (posted < 50)
            QThread::msleep(5);
        for (int i = 0; i < 20; ++i)
            Kassa->action(QStringLiteral("ReportBalChange"))->trigger();
        // The writer is stopped and joined before any check. A count above the 50 awaited shows
        // posting went on during the runs.
        stop = true;
        other.wait();
        QCOMPARE(other.error(), QString());
        QCOMPARE(recorder.texts(), QStringList());
        QCOMPARE(runs, 20);
        QCOMPARE(mismatches, QStringList());
        QVERIFY(posted > 50);
    }
};

ORLENTA_TEST_MAIN(TestKassaReportsServer)
#include "tst_kassareports_server.moc"
