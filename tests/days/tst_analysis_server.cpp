// The day analysis on the local server while another workstation rewrites a day's
// statistics (as "Расчет итогов" does, the day's rows deleted and written again in one
// transaction): every read of the lists shows per-day rows that add up to its sums.
#include "AnalysisFixture.h"
#include "Data_Stat.h"
#include "F_AnalizeDay.h"
#include "Frame_Client_Cash.h"
#include "MessageRecorder.h"
#include "StatFrameData.h"
#include "WorkstationThread.h"

#include <QDateTimeEdit>
#include <QtTest>
#include <atomic>

using namespace AnalysisFixture;

namespace {
double total(const Dataset *ds)
{
    double sum = 0;
    for (int r = 0; r < ds->rowCount(); ++r)
        sum += ds->valueAt(r, QStringLiteral("CDROP")).toDouble() + 1000 * ds->valueAt(r, QStringLiteral("CRESULT")).toDouble();
    return sum;
}
} // namespace

class TestAnalysisServer : public QObject
{
    Q_OBJECT
private:
    TestDatabase tdb{TestDatabase::Mode::Server};

private slots:
    void initTestCase()
    {
        QVERIFY2(tdb.isValid(), qPrintable(tdb.error()));
        QVERIFY(tdb.connectDM());
        fill(DM->ZConnection);
    }

    void rewritesMeetReads()
    {
        TDM_Stat module(DM->ZConnection);
        DM_Stat = &module;
        std::atomic<int> rewrites{0};
        WorkstationThread other(tdb.target(), QStringLiteral("other"), [&rewrites](QSqlDatabase &db) {
            for (int i = 1; i <= 100; ++i) {
                SqlTransaction tx(db);
                for (const char *t : {"Client_Cash", "Client_Bets", "Stol_Result", "Game_Result", "Person_Bets"})
                    Sql::exec(db, QStringLiteral("delete from %1 where DAYBEGIN = :D").arg(QLatin1String(t)),
                              {{QStringLiteral("D"), Day2}});
                // A different number of rows each time, so a read between two statements
                // of another transaction would not add up.
                for (int c = 1; c <= 1 + i % 3; ++c) {
                    stat(db, "Client_Cash", "CLIENTCODE", c, Day2, i, c);
                    stat(db, "Client_Bets", "CLIENTCODE", c, Day2, 2 * i, c);
                    stat(db, "Person_Bets", "PERSCODE", 1 + c % 2, Day2, i, -c);
                }
                stat(db, "Stol_Result", "STOLCODE", 1, Day2, i, i);
                stat(db, "Game_Result", "GAMECODE", 1, Day2, i, 1);
                tx.commit();
                rewrites = i;
            }
        });
        MessageRecorder recorder;
        TAnalizeDay w;
        w.show();
        other.start();
        int reads = 0;
        while (rewrites < 100) {
            // Alternate the period so every change reads afresh.
            const QDateTime end = reads % 2 ? Day3 : Day3.addSecs(1);
            {
                const QSignalBlocker b(w.DateTimePicker2());
                w.DateTimePicker1()->setDateTime(Day1);
                w.DateTimePicker2()->setDateTime(end);
            }
            w.DateTimePicker1Change();
            QTRY_VERIFY(!w.isReading());
            for (int n = 1; n <= 5; ++n) {
                const StatFrameData *d = w.frame(n)->data();
                QVERIFY(d->ZQ_Stat->isOpen());
                QCOMPARE(total(d->ZQ_Stat), total(d->ZQ_StatSum));
            }
            ++reads;
        }
        other.wait();
        QCOMPARE(other.error(), QString());
        QCOMPARE(recorder.texts(), QStringList());
        QVERIFY(reads > 1);
        DM_Stat = nullptr;
    }
};

ORLENTA_TEST_MAIN(TestAnalysisServer)
#include "tst_analysis_server.moc"
