// Client operations of several workstations at once on the local server: five
// connections run random operations on three clients and two open tables (opened at the
// day's begin); afterwards
// every running total equals what the stored operation rows add up to.
#include "ClientCashRules.h"
#include "DataModule.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "WorkstationThread.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace ClientCash;

namespace {
// Five worker threads save random client operations through Rules against one shared day, each on
// the connection its WorkstationThread hands it. The test then checks that the running totals kept
// on Client and Stoly rows equal sums recomputed from the stored ClCash rows. initTestCase must
// run first: it writes the OperDay row from kDayBegin to kDayEnd, three clients and two tables
// opened at kDayBegin with kTableChips each. Each thread counts its outcomes only in its own slot
// of saved and failed, and those slots are read only after every thread has been waited for.
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const CashDay kToday{0, kDayBegin, kDayEnd};
const int kWorkstations = 5;
const int kOperations = 200;
// Each table's CHIPSUM and OPENCHIPS start at this value, so a table's expected CHIPSUM is this
// minus its net cash drop.
const double kTableChips = 100000;
} // namespace

class TestClientCashServer : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        const QSqlDatabase c = DM->ZConnection;
        Sql::exec(c, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)",
                  {{"B", kDayBegin}, {"E", kDayEnd}});
        for (int i = 1; i <= 3; ++i)
            Sql::exec(c, "insert into Client (CLIENTCODE, NICKNAME, ISACTIVE) values (:C, :N, 1)",
                      {{"C", i}, {"N", QStringLiteral("Клиент %1").arg(i)}});
        for (int t = 1; t <= 2; ++t) {
            Sql::exec(c, "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM) values (:T, :N, 1, 1, :S)",
                      {{"T", t}, {"N", QStringLiteral("Стол %1").arg(t)}, {"S", kTableChips}});
            // The open StolHist row starts at kDayBegin, so every table is open for the whole time
            // the workstations write.
            Sql::exec(c, "insert into StolHist (STOLCODE, STOLOPEN, OPENCHIPS) values (:T, :O, :S)",
                      {{"T", t}, {"O", kDayBegin}, {"S", kTableChips}});
        }
    }

    void racingOperationsKeepEveryTotal()
    {
        std::vector<std::unique_ptr<WorkstationThread>> stations;
        // Both vectors are sized before any thread starts, so they never reallocate while the
        // lambdas hold references; workstation w writes only index w.
        std::vector<int> saved(kWorkstations, 0);
        std::vector<int> failed(kWorkstations, 0);
        for (int w = 0; w < kWorkstations; ++w) {
            stations.push_back(std::make_unique<WorkstationThread>(
                db.target(), QStringLiteral("cashier%1").arg(w), [w, &saved, &failed](QSqlDatabase &c) {
                    // Noon lies inside kToday, which runs from 8:00 to 8:00 the next morning.
                    TestDatabase::setServerTime(c, at(2025, 3, 10, 12));
                    // Seed 1000 + w gives each workstation a fixed sequence on every run, and a
                    // different one from the other workstations.
                    QRandomGenerator rnd(quint32(1000 + w));
                    const Rules rules(c);
                    for (int i = 0; i < kOperations; ++i) {
                        Operation op;
                        op.oper = rnd.bounded(2);
                        op.kind = rnd.bounded(3);
                        op.clientCode = 1 + rnd.bounded(3);
                        op.cashType = rnd.bounded(3);
                        // Only card payments (cashType 1) carry a card name; cash and the third
                        // type leave it empty.
                        if (op.cashType == 1)
                            op.cardName = QStringLiteral("4000-%1").arg(op.clientCode);
                        // About half the operations name no table and so never touch Stoly totals.
                        if (rnd.bounded(2))
                            op.stolCode = 1 + rnd.bounded(2);
                        op.sum = 1 + rnd.bounded(500);
                        // The offset w * kOperations + i gives every operation a distinct time:
                        // workstation 2, operation 5 is 405 s after noon, 12:06:45.
                        op.eventTime = at(2025, 3, 10, 12).addSecs(w * kOperations + i);
                        if (rules.save(kToday, op).ok)
                            ++saved[size_t(w)];
                        else
                            ++failed[size_t(w)];
                    }
                }));
        }
        // All threads are started before any is waited on, so their saves overlap.
        for (auto &s : stations)
            s->start();
        for (auto &s : stations) {
            s->wait();
            // A thread's error is read only after wait() returns, when the thread can no longer
            // change it.
            QVERIFY2(s->error().isEmpty(), qPrintable(s->error()));
        }
        int savedAll = 0;
        for (int w = 0; w < kWorkstations; ++w) {
            QVERIFY2(saved[size_t(w)] > 0, "a workstation saved nothing");
            savedAll += saved[size_t(w)];
        }
        // The threshold is 5 * 200 * 9 / 10 = 900 saved of 1000.
        qInfo() << "saved" << savedAll << "of" << kWorkstations * kOperations;
        // Every operation queues on the day's row: a clash is run again after a growing
        // pause, so cashiers working back to back see almost no failed write.
        QVERIFY2(savedAll >= kWorkstations * kOperations * 9 / 10, "too many operations failed on a write clash");

        const QSqlDatabase c = DM->ZConnection;
        // initTestCase writes no ClCash or ClientHist rows, so each saved operation must leave
        // exactly one row in each table, and no failed one may leave any.
        QCOMPARE(Sql::scalar(c, "select count(*) from ClCash").toInt(), savedAll);
        QCOMPARE(Sql::scalar(c, "select count(*) from ClientHist").toInt(), savedAll);
        // coalesce turns a client with no matching rows into 0 instead of NULL, so the comparisons
        // below still hold for it.
        const auto sum = [](const char *pair) {
            return QStringLiteral("coalesce((select sum(CASHSUM) from ClCash k where k.CLIENTCODE = c.CLIENTCODE "
                                  "and %1), 0)")
                .arg(QString::fromLatin1(pair));
        };
        const QString sale = sum("CLOPCODE = 1 and CSHFLSUBCODE2 = 0");
        const QString buy = sum("CLOPCODE = 0 and CSHFLSUBCODE2 = 0");
        const QList<QVariantMap> clients = Sql::rows(
            c, QStringLiteral("select CDROP, CRESULT, CREDIT, DEBET, %1 as S, %2 as B, %3 as CI, %4 as CR, %5 as DA, "
                              "%6 as DP from Client c order by CLIENTCODE")
                   .arg(sale, buy, sum("CLOPCODE = 0 and CSHFLSUBCODE2 = 1"), sum("CLOPCODE = 1 and CSHFLSUBCODE2 = 1"),
                        sum("CLOPCODE = 1 and CSHFLSUBCODE2 = 2"), sum("CLOPCODE = 0 and CSHFLSUBCODE2 = 2")));
        QCOMPARE(clients.size(), 3);
        // With sales of 300 and purchases of 100 for a client, CDROP must be 300 and CRESULT must
        // be 100 - 300 = -200.
        for (const QVariantMap &r : clients) {
            QCOMPARE(r["CDROP"].toDouble(), r["S"].toDouble());
            QCOMPARE(r["CRESULT"].toDouble(), r["B"].toDouble() - r["S"].toDouble());
            QCOMPARE(r["CREDIT"].toDouble(), r["CI"].toDouble() - r["CR"].toDouble());
            QCOMPARE(r["DEBET"].toDouble(), r["DA"].toDouble() - r["DP"].toDouble());
        }
        // A table's totals: the chip sales and purchases paid in cash at it.
        const QList<QVariantMap> tables = Sql::rows(
            c, "select t.SDROP, t.CHIPSUM, "
               "coalesce((select sum(iif(CLOPCODE = 1, CASHSUM, -CASHSUM)) from ClCash k where k.STOLCODE = t.STOLCODE "
               "and CSHFLSUBCODE2 = 0 and CASHTYPE = 0), 0) as D from Stoly t order by STOLCODE");
        // Only cash payments count at a table: 300 sold and 100 bought back in cash give D = 200,
        // so SDROP is 200 and CHIPSUM is 100000 - 200 = 99800.
        for (const QVariantMap &t : tables) {
            QCOMPARE(t["SDROP"].toDouble(), t["D"].toDouble());
            QCOMPARE(t["CHIPSUM"].toDouble(), kTableChips - t["D"].toDouble());
        }
    }
};

ORLENTA_TEST_MAIN(TestClientCashServer)
#include "tst_clientcash_server.moc"
