// Table snapshots of several workstations on the local server: five taking one slot at
// once, the manual entry against the automatic snapshot in both orders, and a manual
// write refused on its last row.
#include "DataModule.h"
#include "F_StolResult.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "StolSnapshots.h"
#include "StolWriter.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "WorkstationThread.h"

#include <QStandardItemModel>
#include <QtTest>
#include <atomic>

namespace {
const QDateTime kDay = at(2025, 3, 10, 8);
// Twenty active, open tables in pit 1; table t has drop t*100 and result t*10, so the last one's
// drop is 2000.
const int kTables = 20;
QDateTime slotAt(int h, int m) { return StolSnapshots::slotOf(QTime(h, m)); }
}

class TestSnapshotsServer : public QObject
{
    Q_OBJECT
private:
    // Runs against the local server, so separate connections are separate sessions that can race.
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase one;
    // A second session standing for another workstation; one is the data module's.
    QSqlDatabase two;

    // Always read through one, after the other sessions have written.
    QList<QVariantMap> snapshots(const QDateTime &slot)
    {
        return Sql::rows(one,
                         "select STOLCODE, SDROP, SRESULT from StolBalHist where DAYBEGIN = :D and EVENTTIME = :E "
                         "order by STOLCODE",
                         {{"D", kDay}, {"E", slot}});
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        one = DM->ZConnection;
        two = db.openConnection("workstation2");
        Sql::exec(one, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)",
                  {{"B", kDay}, {"E", kDay.addDays(1)}});
        Sql::exec(one, "insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)", {{"B", kDay}, {"E", kDay.addDays(1)}});
        StolWriter w(one);
        // Names are zero-padded, T01 to T20.
        for (int t = 1; t <= kTables; ++t)
            w.insertStol(t, {{"STOLNAME", QString("T%1").arg(t, 2, 10, QChar('0'))}, {"ISACTIVE", 1},
                             {"STOLSTCODE", 1}, {"SDROP", t * 100}, {"SRESULT", t * 10}, {"PITCODE", 1}});
    }

    void fiveWorkstationsTakeOneSlot()
    {
        const QDateTime slot = slotAt(10, 0);
        // Each thread spins until go is set, so the five writeAuto calls start as close together
        // as possible.
        std::atomic<bool> go{false};
        std::atomic<int> written{0};
        std::vector<std::unique_ptr<WorkstationThread>> stations;
        for (int i = 0; i < 5; ++i) {
            stations.push_back(std::make_unique<WorkstationThread>(db.target(), QString("auto%1").arg(i),
                                                                   [&](QSqlDatabase &c) {
                                                                       while (!go)
                                                                           QThread::yieldCurrentThread();
                                                                       // Each thread has its own connection from
                                                                       // db.target() and adds the count it wrote.
                                                                       written += StolSnapshots::writeAuto(c, slot);
                                                                   }));
            stations.back()->start();
        }
        go = true;
        for (auto &s : stations) {
            s->wait();
            QVERIFY2(s->error().isEmpty(), qPrintable(s->error()));
        }
        // Twenty in all across five stations: each table written by exactly one of them, none
        // failing.
        QCOMPARE(written.load(), kTables);
        const auto rows = snapshots(slot);
        QCOMPARE(rows.size(), kTables);
        QCOMPARE(rows.last().value("SDROP").toDouble(), kTables * 100.0);
    }

    void manualAgainstAutomatic_data()
    {
        QTest::addColumn<bool>("manualFirst");
        QTest::newRow("automatic, then manual") << false;
        QTest::newRow("manual, then automatic") << true;
    }
    void manualAgainstAutomatic()
    {
        QFETCH(bool, manualFirst);
        // Each order uses its own slot, since nothing clears StolBalHist between the data rows.
        const QDateTime slot = manualFirst ? slotAt(11, 0) : slotAt(12, 0);
        const QList<StolSnapshots::Entry> manual = {{1, "T01", 5, -5, false}, {2, "T02", 6, -6, false}};
        if (manualFirst) {
            StolSnapshots::writeManual(two, kDay, slot, manual);
            // The automatic write skips the two tables with manual rows and writes the other 18.
            QCOMPARE(StolSnapshots::writeAuto(one, slot), kTables - 2);
        } else {
            QCOMPARE(StolSnapshots::writeAuto(one, slot), kTables);
            // The manual write replaces the automatic rows of T01 and T02 rather than adding to
            // them.
            StolSnapshots::writeManual(two, kDay, slot, manual);
        }
        const auto rows = snapshots(slot);
        // Either order ends with one row per table, manual values on T01 and T02, automatic ones
        // from T03 on.
        QCOMPARE(rows.size(), kTables);
        QCOMPARE(rows[0].value("SDROP").toDouble(), 5.0);
        QCOMPARE(rows[1].value("SRESULT").toDouble(), -6.0);
        QCOMPARE(rows[2].value("SDROP").toDouble(), 300.0);
    }

    void refusedLastRowWritesNothing()
    {
        // The server refuses the dialog's last row: the rows before it are not written
        // either, the automatic rows stay, the user is told and the dialog wrote nothing.
        const QDateTime slot = slotAt(13, 0);
        // Automatic rows for all twenty first, written from the second session.
        QCOMPARE(StolSnapshots::writeAuto(two, slot), kTables);
        Sql::exec(one, "create exception E_REFUSED 'refused'");
        // A Firebird trigger failing any insert or update with a drop of 666.
        Sql::exec(one, "create trigger TR_REFUSE for StolBalHist before insert or update as begin "
                       "if (new.SDROP = 666) then exception E_REFUSED; end");
        TestDatabase::setServerTime(one, at(2025, 3, 10, 13, 20));
        MessageRecorder messages;
        runStolResult = [](TStolResult &d) {
            d.show();
            QStandardItemModel *m = d.model();
            for (int r = 0; r < m->rowCount(); ++r)
                m->item(r, 1)->setData(r == m->rowCount() - 1 ? 666.0 : 1.0, Qt::EditRole);
            d.Button1Click();
            d.hide();
            return d.result();
        };
        QVERIFY(!DropResultEntry({1, 2, 3}, nullptr));
        runStolResult = nullptr;
        QCOMPARE(messages.blockingTexts().last(), QString("Ошибка записи в базу данных!"));
        const auto rows = snapshots(slot);
        QCOMPARE(rows.size(), kTables);
        // T01 to T03 keep their automatic drops 100, 200, 300: the rows before the refused one
        // were not written either.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rows[i].value("SDROP").toDouble(), (i + 1) * 100.0);
    }
};

ORLENTA_TEST_MAIN(TestSnapshotsServer)
#include "tst_snapshots_server.moc"
