// Workstations whose writes meet on the local server: three of them adding to one book
// and changing one client's totals at once. In every round a fourth holds the key or row
// they need until all three wait on it, so each of them meets a clash at least once and
// must run its whole operation again; once the fourth lets go they meet each other.
// Codes never pass their column's range.
#include "ClientRegisterWriter.h"
#include "ClientWriter.h"
#include "DataModule.h"
#include "RefBooks.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "WorkstationThread.h"
#include "u_GlobalFunction.h"

#include <QScopeGuard>
#include <QtTest>
#include <memory>
#include <vector>

namespace {
const int Workstations = 3;
const int Rounds = 5;
} // namespace

class TestWriteClash : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase holder; // the fourth workstation

    // One round: the holder runs `hold` in a transaction it keeps open; the workstations
    // start `operation` (one each) and, once all of them wait on the holder (a running
    // statement containing `waitsIn`), the holder commits and the workstations finish.
    // Every operation thus clashes, and after the holder only with the others of the
    // round, so each is done within a few runs however slow the machine.
    void clashRound(int round, const std::function<void(QSqlDatabase &)> &hold, const QString &waitsIn,
                    const std::function<void(QSqlDatabase &, int ws)> &operation)
    {
        std::vector<std::unique_ptr<WorkstationThread>> threads;
        // Whatever fails below, the holder lets the workstations go (rolls back) before
        // they are joined.
        SqlTransaction held(holder);
        hold(holder);
        QList<qint64> attachments;
        for (int ws = 0; ws < Workstations; ++ws) {
            threads.push_back(std::make_unique<WorkstationThread>(
                db.target(), QStringLiteral("ws%1-%2").arg(round).arg(ws),
                [ws, operation](QSqlDatabase &c) { operation(c, ws); }));
            threads.back()->start();
            attachments << threads.back()->attachment();
        }
        WAIT_FOR_BLOCKED(DM->ZConnection, attachments, waitsIn, Workstations);
        held.commit();
        for (auto &t : threads) {
            t->wait();
            QVERIFY2(t->error().isEmpty(), qPrintable(t->error()));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        holder = db.openConnection(QStringLiteral("holder"));
    }

    // Every insert is done, each under the code it answered, the codes one after another.
    void threeWorkstationsAddToOneBook()
    {
        const RefBookDef &pits = RefBooks::book(RefBookId::Pit);
        QMutex mutex;
        QMap<QString, int> answered;
        for (int round = 0; round < Rounds; ++round) {
            // The holder takes the free code: every workstation reads the same one and
            // waits on the key.
            clashRound(
                round,
                [&](QSqlDatabase &h) {
                    RefBookStore::insert(h, pits, {{QStringLiteral("PITNAME"), QStringLiteral("held%1").arg(round)}});
                },
                QStringLiteral("insert into PITS"),
                [&](QSqlDatabase &c, int ws) {
                    const QString name = QStringLiteral("w%1-%2").arg(round).arg(ws);
                    const int code = RefBookStore::insert(c, pits, {{QStringLiteral("PITNAME"), name}});
                    const QMutexLocker lock(&mutex);
                    answered.insert(name, code);
                });
            if (QTest::currentTestFailed())
                return;
        }
        const auto rows = Sql::rows(DM->ZConnection, QStringLiteral("select PITCODE, PITNAME from Pits order by PITCODE"));
        QCOMPARE(rows.size(), Rounds * (Workstations + 1));
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).value(QStringLiteral("PITCODE")).toInt(), i + 1);
            const QString name = rows.at(i).value(QStringLiteral("PITNAME")).toString();
            if (!name.startsWith(QStringLiteral("held")))
                QCOMPARE(answered.value(name), i + 1);
        }
        QCOMPARE(answered.size(), Rounds * Workstations);
    }

    // Every increment is counted: the totals are the sums of all of them.
    void threeWorkstationsAddToOneTotal()
    {
        ClientWriter(DM->ZConnection)
            .insert({{QStringLiteral("CLIENTCODE"), 1}, {QStringLiteral("FIO"), QStringLiteral("Клиент")},
                     {QStringLiteral("ISACTIVE"), 1}, {QStringLiteral("CREDIT"), 5}});
        std::atomic<int> changed{0};
        for (int round = 0; round < Rounds; ++round) {
            clashRound(
                round,
                [](QSqlDatabase &h) { ClientWriter(h).addTotals(1, {.credit = 1000}); },
                QStringLiteral("update Client"),
                [&](QSqlDatabase &c, int) {
                    changed += ClientWriter(c).addTotals(1, {.drop = 10, .result = -4, .credit = 1, .debet = 2});
                });
            if (QTest::currentTestFailed())
                return;
        }
        const int n = Rounds * Workstations;
        QCOMPARE(changed.load(), n);
        const auto row = Sql::rows(DM->ZConnection,
                                   QStringLiteral("select CDROP, CRESULT, CREDIT, DEBET from Client where CLIENTCODE = 1"))
                             .value(0);
        QCOMPARE(row.value(QStringLiteral("CDROP")).toDouble(), 10.0 * n);
        QCOMPARE(row.value(QStringLiteral("CRESULT")).toDouble(), -4.0 * n);
        QCOMPARE(row.value(QStringLiteral("CREDIT")).toDouble(), 5.0 + 1000 * Rounds + n);
        QCOMPARE(row.value(QStringLiteral("DEBET")).toDouble(), 2.0 * n);
    }

    // New clients and deleted ones meet on the kept count of live clients: each operation
    // runs again and every one of them is counted.
    void threeWorkstationsAddAndDeleteClients()
    {
        Sql::exec(DM->ZConnection, QStringLiteral("delete from Client"));
        for (int code = 1; code <= Rounds; ++code)
            ClientRegisterWriter(DM->ZConnection, QStringLiteral("admin"), 1)
                .add({{QStringLiteral("FIO"), QStringLiteral("Старый %1").arg(code)}});
        for (int round = 0; round < Rounds; ++round) {
            clashRound(
                round,
                [round](QSqlDatabase &h) {
                    ClientRegisterWriter(h, QStringLiteral("admin"), 1)
                        .add({{QStringLiteral("FIO"), QStringLiteral("Держит %1").arg(round)}});
                },
                QStringLiteral("CLIENT"),
                [round](QSqlDatabase &c, int ws) {
                    ClientRegisterWriter writer(c, QStringLiteral("admin"), 1);
                    // One of the three deletes an old client, the others add.
                    if (ws == 0) {
                        if (!writer.remove(round + 1, QStringLiteral("Старый")))
                            throw std::runtime_error("the old client was not deleted");
                    } else
                        writer.add({{QStringLiteral("FIO"), QStringLiteral("Новый %1-%2").arg(round).arg(ws)}});
                });
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from Client where ISACTIVE = 1")).toInt(),
                 Rounds * Workstations);
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select LIVE from ClientsLive")).toInt(),
                 Rounds * Workstations);
        Sql::exec(DM->ZConnection, QStringLiteral("delete from Client"));
    }

    // Another workstation changes the row again each time this one has begun, as a busy
    // hall's writers pass one another on a day's row, more often than pauses between the
    // runs would fit into the budget (60 growing pauses come to about 11 s): the write
    // still goes through once the clashes stop, and its whole operation ran once more per
    // clash. (Not many more: each clash is four round trips to the server, and a loaded
    // machine must fit them all into the budget.)
    void longClashStillWrites()
    {
        ClientWriter(DM->ZConnection).insert({{QStringLiteral("CLIENTCODE"), 3}, {QStringLiteral("FIO"), QStringLiteral("Клиент")}});
        const int clashes = 60;
        int runs = 0;
        QVERIFY_THROWS_NO_EXCEPTION(Sql::runWrite(DM->ZConnection, [&] {
            if (++runs <= clashes)
                ClientWriter(holder).addTotals(3, {.credit = 1}); // committed after this run began
            ClientWriter(DM->ZConnection).addTotals(3, {.credit = 100});
        }));
        QCOMPARE(runs, clashes + 1);
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select CREDIT from Client where CLIENTCODE = 3")).toDouble(),
                 clashes + 100.0);
    }

    // A writer waits in line behind another that holds the row for longer than the whole
    // budget (a long close): once the other is through, its run follows, and it writes.
    // A clash that lasts beyond the budget run after run is given up with the clash.
    void budgetBoundsTheClashesNotTheWait()
    {
        // The wait here is longer than the budget, and must not meet the lock wait limit
        // however slow the machine.
        Sql::setLockWaitLimit(std::chrono::seconds(60));
        const auto limit = qScopeGuard([] { Sql::setLockWaitLimit(std::chrono::seconds(10)); });
        ClientWriter(DM->ZConnection).insert({{QStringLiteral("CLIENTCODE"), 5}, {QStringLiteral("FIO"), QStringLiteral("Клиент")}});
        int runs = 0;
        {
            SqlTransaction held(holder);
            ClientWriter(holder).addTotals(5, {.credit = 1});
            WorkstationThread writer(db.target(), QStringLiteral("queued"), [&](QSqlDatabase &c) {
                Sql::runWrite(c, [&] {
                    ++runs;
                    ClientWriter(c).addTotals(5, {.credit = 100});
                });
            });
            writer.start();
            WAIT_FOR_BLOCKED(DM->ZConnection, {writer.attachment()}, QStringLiteral("update Client"), 1);
            QTest::qWait(int(Sql::ClashBudget.count()) + 500);
            held.commit();
            writer.wait();
            QVERIFY2(writer.error().isEmpty(), qPrintable(writer.error()));
        }
        QCOMPARE(runs, 2);
        const QString credit = QStringLiteral("select CREDIT from Client where CLIENTCODE = 5");
        QCOMPARE(Sql::scalar(DM->ZConnection, credit).toDouble(), 101.0);

        QElapsedTimer spent;
        spent.start();
        runs = 0;
        try {
            Sql::runWrite(DM->ZConnection, [&] {
                ++runs;
                ClientWriter(holder).addTotals(5, {.credit = 1}); // committed after this run began
                ClientWriter(DM->ZConnection).addTotals(5, {.credit = 100});
            });
            QFAIL("a clash without end was written");
        } catch (const DbError &e) {
            QVERIFY2(e.isWriteClash(), qPrintable(e.details()));
        }
        QVERIFY(spent.elapsed() >= Sql::ClashBudget.count());
        QVERIFY(spent.elapsed() < Sql::ClashBudget.count() + 5000);
        // Only the other workstation's changes stayed.
        QCOMPARE(Sql::scalar(DM->ZConnection, credit).toDouble(), 101.0 + runs);
    }

    // What is not a clash fails at once, and so does a clash that running again cannot
    // cure (a key the caller chose): one run, nothing written.
    void otherFailuresAtOnce_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("onClash");
        QTest::newRow("a column too narrow") << "insert into Client (CLIENTCODE, NICKNAME) values (4, '" + QString(300, 'x')
                                                 + "')"
                                             << int(Sql::OnClash::RunAgain);
        QTest::newRow("a chosen key taken") << "insert into Client (CLIENTCODE, FIO) values (3, 'Второй')"
                                            << int(Sql::OnClash::Fail);
    }

    void otherFailuresAtOnce()
    {
        QFETCH(QString, sql);
        QFETCH(int, onClash);
        int runs = 0;
        QVERIFY_THROWS_EXCEPTION(DbError, Sql::runWrite(
                                              DM->ZConnection,
                                              [&] {
                                                  ++runs;
                                                  Sql::exec(DM->ZConnection, sql);
                                              },
                                              Sql::OnClash(onClash)));
        QCOMPARE(runs, 1);
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from Client where CLIENTCODE in (3, 4)"))
                     .toInt(),
                 1);
    }

    // A book whose SMALLINT codes are used up refuses the next row rather than storing a
    // code the driver would wrap into another; the same for an INTEGER key.
    void codePastItsColumnRefused()
    {
        Sql::exec(DM->ZConnection, QStringLiteral("delete from Pits"));
        Sql::exec(DM->ZConnection, QStringLiteral("insert into Pits (PITCODE, PITNAME) values (32767, 'last')"));
        QVERIFY_THROWS_EXCEPTION(DbError, GetNextCode(QStringLiteral("Pits"), QStringLiteral("PITCODE")));
        try {
            RefBookStore::insert(DM->ZConnection, RefBooks::book(RefBookId::Pit), {{QStringLiteral("PITNAME"), "x"}});
            QFAIL("a code past the column was taken");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("32767")), qPrintable(e.message()));
        }
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from Pits")).toInt(), 1);

        ClientWriter clients(DM->ZConnection);
        clients.insert({{QStringLiteral("CLIENTCODE"), 2147483646}, {QStringLiteral("FIO"), QStringLiteral("Предпоследний")}});
        QCOMPARE(clients.insert({{QStringLiteral("FIO"), QStringLiteral("Последний")}}), 2147483647);
        QVERIFY_THROWS_EXCEPTION(DbError, clients.insert({{QStringLiteral("FIO"), QStringLiteral("Лишний")}}));
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from Client where CLIENTCODE >= 2147483646"))
                     .toInt(),
                 2);
    }
};

ORLENTA_TEST_MAIN(TestWriteClash)
#include "tst_writeclash.moc"
