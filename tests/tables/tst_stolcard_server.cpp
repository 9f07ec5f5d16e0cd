// Two workstations on one table, on the local server. In the interleaved cases the other
// workstation does its whole operation while this one waits in its chip count, so both
// passed their checks before either committed; the race runs both at once in two
// processes over many tables.
#include "DayGuard.h"
#include "ClientCashRules.h"
#include "DataModule.h"
#include "RaceWorkstation.h"
#include "Sql.h"
#include "StolCardOperations.h"
#include "StolGameOperations.h"
#include "TableChipWriter.h"
#include "StolWriter.h"
#include "TablesFixture.h"
#include "TestDatabase.h"
#include "WorkstationThread.h"

#include <QtTest>

// The table operations acting as user 0.
struct Ops : StolCardOperations
{
    explicit Ops(const QSqlDatabase &db) : StolCardOperations(db, 0) {}
};
using Counter = StolCardOperations::Counter;

namespace {
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const int kFirstRaceTable = 101;
const int kRaceTables = 25;

Counter money(double sum, const QDateTime &t, const std::function<void()> &meanwhile = {})
{
    return [=](const ChipOperRequest &) -> std::optional<ChipOperResult> {
        if (meanwhile)
            meanwhile();
        return counted(sum, t);
    };
}
Counter chips(const TableChipWriter::Counts &counts, double sum, const QDateTime &t,
              const std::function<void()> &meanwhile = {})
{
    return [=](const ChipOperRequest &) -> std::optional<ChipOperResult> {
        if (meanwhile)
            meanwhile();
        return counted(sum, t, counts);
    };
}

// Both workstations open the same tables in the same order, each with its own float.
QString openTables(const QSqlDatabase &db, int side)
{
    TestDatabase::setServerTime(db, at(2025, 3, 10, 10, 0, side));
    int wins = 0;
    for (int t = kFirstRaceTable; t < kFirstRaceTable + kRaceTables; ++t) {
        const Ops::Result r = Ops(db).open(t, chips({{side + 1, 10}}, 1000.0 * (side + 1), at(2025, 3, 10, 10, 0, side),
                                                    [] { RaceWorkstation::pause(); }));
        wins += r.done() ? 1 : 0;
    }
    return QString::number(wins);
}

const QHash<QString, RaceWorkstation::Role> &roles()
{
    static const QHash<QString, RaceWorkstation::Role> r = {{"open", openTables}};
    return r;
}
} // namespace

class TestStolCardServer : public QObject, protected TablesFixture
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase one;
    QSqlDatabase two;

    void openTable(int t, double sum)
    {
        QVERIFY(Ops(one).open(t, money(sum, at(2025, 3, 10, 10))).done());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        one = db.openConnection("workstation1");
        useConnection(one);
        two = db.openConnection("workstation2");
        for (const QSqlDatabase &c : {one, two})
            TestDatabase::setServerTime(c, at(2025, 3, 10, 10));
        Sql::exec(one, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)",
                  {{"B", kDayBegin}, {"E", kDayEnd}});
        Sql::exec(one, "insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)", {{"B", kDayBegin}, {"E", kDayEnd}});
        Sql::exec(one, "insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE) values (1, '100', 100)");
        Sql::exec(one, "insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE) values (2, '200', 200)");
        Sql::exec(one, "insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка')");
        Sql::exec(one, "insert into Client (CLIENTCODE, NICKNAME, ISACTIVE) values (1, 'Игрок', 1)");
        StolWriter w(one);
        for (int t = 1; t <= 16; ++t) {
            w.insertStol(t, {{"STOLNAME", QString("Стол %1").arg(t)}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}});
            w.allowGame(t, 1);
        }
        for (int t = kFirstRaceTable; t < kFirstRaceTable + kRaceTables; ++t)
            w.insertStol(t, {{"STOLNAME", QString("Гонка %1").arg(t)}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}});
    }

    void twoOpensMakeOneOpening()
    {
        Ops::Result other;
        const Ops::Result mine = Ops(one).open(1, chips({{1, 10}}, 1000, at(2025, 3, 10, 10), [&] {
            other = Ops(two).open(1, chips({{2, 5}}, 1000, at(2025, 3, 10, 10, 0, 5)));
        }));
        QVERIFY(other.done());
        QVERIFY(!mine.done());
        QCOMPARE(mine.message, Ops::alreadyOpenText());
        QCOMPARE(count("select count(*) from StolHist where STOLCODE = :S", 1), 1);
        // The loser's chips are nowhere: the table holds the winner's set only.
        QCOMPARE(count("select count(*) from FloatHist where STOLCODE = :S and CHIPCODE = 1", 1), 0);
        QCOMPARE(count("select count(*) from CurChip where STOLCODE = :S and CHIPCODE = 1", 1), 0);
        QCOMPARE(count("select CHIPCOUNT from CurChip where STOLCODE = :S and CHIPCODE = 2", 1), 5);
    }

    void closeAfterAFillMeanwhileCountsIt()
    {
        openTable(2, 1000);
        QVERIFY(Ops(one).close(2, money(1500, at(2025, 3, 10, 12), [&] {
                        QVERIFY(Ops(two).fill(2, money(400, at(2025, 3, 10, 11))).done());
                    }))
                    .done());
        const QVariantMap o = Sql::rows(one, "select * from StolHist where STOLCODE = 2").value(0);
        QCOMPARE(o.value("SFILL").toDouble(), 400.0);
        QCOMPARE(o.value("SRESULT").toDouble(), 100.0);
        QCOMPARE(stol(2).value("STOLSTCODE").toInt(), 0);
    }

    void fillAfterACloseMeanwhileWritesNothing()
    {
        openTable(3, 1000);
        const Ops::Result r = Ops(one).fill(3, money(400, at(2025, 3, 10, 11), [&] {
            QVERIFY(Ops(two).close(3, money(900, at(2025, 3, 10, 10, 30))).done());
        }));
        QVERIFY(!r.done());
        QCOMPARE(r.message, Ops::alreadyClosedText());
        QCOMPARE(count("select count(*) from TableCash where STOLCODE = :S", 3), 0);
        const QVariantMap s = stol(3);
        QCOMPARE(s.value("CHIPSUM").toDouble(), 900.0);
        QCOMPARE(s.value("SFILL").toDouble(), 0.0);
    }

    void fillAndCashDeskBothCount()
    {
        openTable(4, 1000);
        QVERIFY(Ops(one).fill(4, money(500, at(2025, 3, 10, 11), [&] {
                        // The cash desk sells chips at the table meanwhile.
                        StolWriter(two).changeStol(4, {}, {{"SDROP", 300}, {"CHIPSUM", 300}});
                    }))
                    .done());
        const QVariantMap s = stol(4);
        QCOMPARE(s.value("CHIPSUM").toDouble(), 1800.0);
        QCOMPARE(s.value("SDROP").toDouble(), 300.0);
        QCOMPARE(s.value("SFILL").toDouble(), 500.0);
    }

    // Another workstation opens and closes the table while this one counts its opening
    // float: an opening at the count's time would overlap the one just closed, also when
    // that closed in the very second this one opens (the second is the closed one's).
    void openingOverlappingOneClosedMeanwhileRefused_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<QDateTime>("closed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("closed later") << 5 << at(2025, 3, 10, 10, 0, 10)
                                      << QStringLiteral("Стол уже закрывался позже: 10.03.2025 10:00:10");
        QTest::newRow("closed in the same second") << 11 << at(2025, 3, 10, 10)
                                                   << QStringLiteral("Стол уже закрывался в эту же секунду: 10.03.2025 10:00:00");
    }
    void openingOverlappingOneClosedMeanwhileRefused()
    {
        QFETCH(int, t);
        QFETCH(QDateTime, closed);
        QFETCH(QString, refusal);
        const Ops::Result r = Ops(one).open(t, money(1000, at(2025, 3, 10, 10), [&] {
            QVERIFY(Ops(two).open(t, money(800, at(2025, 3, 10, 9, 59, 50))).done());
            QVERIFY(Ops(two).fill(t, money(100, closed)).done());
            QVERIFY(Ops(two).close(t, money(900, closed)).done());
        }));
        QCOMPARE(r.message, refusal);
        QCOMPARE(count("select count(*) from StolHist where STOLCODE = :S", t), 1);
        QCOMPARE(stol(t).value("STOLSTCODE").toInt(), 0);
        QCOMPARE(stol(t).value("CHIPSUM").toDouble(), 900.0);
        const QStringList faults = spanFaults(t);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }

    // The close's time is set when its count begins (11:00); what another workstation
    // writes at the table after that time while the count is open would lie outside the
    // opening the close ends. The close refuses and writes nothing; closed again later, it
    // counts it. The cash desk's rows come through its own writer: a chip sale counts in
    // the drop, a buy-back only in the table's chips, both are held to the opening.
    void closeBeforeRowsWrittenMeanwhileRefused_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<double>("fill");
        QTest::addColumn<double>("credit");
        QTest::addColumn<double>("drop");
        QTest::newRow("fill") << 6 << "fill" << 400.0 << 0.0 << 0.0;
        QTest::newRow("credit") << 7 << "credit" << 0.0 << 300.0 << 0.0;
        QTest::newRow("chips sold at the table") << 8 << "sale" << 0.0 << 0.0 << 250.0;
        QTest::newRow("chips bought back at the table") << 12 << "buy-back" << 0.0 << 0.0 << 0.0;
        QTest::newRow("a game started and ended") << 9 << "game" << 0.0 << 0.0 << 0.0;
    }

    void closeBeforeRowsWrittenMeanwhileRefused()
    {
        QFETCH(int, t);
        QFETCH(QString, meanwhile);
        QFETCH(double, fill);
        QFETCH(double, credit);
        QFETCH(double, drop);
        openTable(t, 1000);
        const QDateTime later = at(2025, 3, 10, 11, 0, 30);
        TestDatabase::setServerTime(two, later);
        const auto write = [&] {
            if (meanwhile == "fill") {
                QVERIFY(Ops(two).fill(t, money(fill, later)).done());
            } else if (meanwhile == "credit") {
                QVERIFY(Ops(two).credit(t, money(credit, later)).done());
            } else if (meanwhile == "sale" || meanwhile == "buy-back") {
                ClientCash::Operation op;
                op.oper = meanwhile == "sale" ? 1 : 0;
                op.clientCode = 1;
                op.stolCode = t;
                op.sum = 250;
                op.eventTime = later;
                const ClientCash::Outcome saved = ClientCash::Rules(two).save({0, kDayBegin, kDayEnd}, op);
                QVERIFY2(saved.ok, qPrintable(saved.message));
            } else {
                QVERIFY(StolGameOperations(two).start(t, {}).done());
                TestDatabase::setServerTime(two, later.addSecs(30));
                QVERIFY(StolGameOperations(two).stop(t, {}).done());
            }
        };
        const Ops::Result r = Ops(one).close(t, money(1500, at(2025, 3, 10, 11), write));
        QCOMPARE(r.message, Ops::laterRowsText());
        QCOMPARE(stol(t).value("STOLSTCODE").toInt(), 1);
        QCOMPARE(count("select count(*) from StolHist where STOLCODE = :S and STOLCLOSE is null", t), 1);

        QVERIFY(Ops(one).close(t, money(1500, at(2025, 3, 10, 11, 2))).done());
        const QVariantMap o = Sql::rows(one, "select * from StolHist where STOLCODE = :S", {{"S", t}}).value(0);
        QCOMPARE(o.value("STOLCLOSE").toDateTime(), at(2025, 3, 10, 11, 2));
        QCOMPARE(o.value("SFILL").toDouble(), fill);
        QCOMPARE(o.value("SCREDIT").toDouble(), credit);
        QCOMPARE(o.value("SDROP").toDouble(), drop);
        QCOMPARE(o.value("SRESULT").toDouble(), 500 + credit - fill);
        const QStringList faults = spanFaults(t);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }

    // A fill or a buy-back holds the day and the table while the close waits on them; when
    // it commits, the close runs again on fresh data with its time as preset, finds the row
    // after it and refuses rather than count it.
    void closeRunAgainAfterALaterRowRefused_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<QString>("row");
        QTest::newRow("fill") << 10 << "fill";
        QTest::newRow("buy-back") << 13 << "buy-back";
    }
    void closeRunAgainAfterALaterRowRefused()
    {
        QFETCH(int, t);
        QFETCH(QString, row);
        openTable(t, 1000);
        SqlTransaction held(two, DayGuard::share());
        TestDatabase::setServerTime(two, at(2025, 3, 10, 11, 0, 30));
        if (row == "fill") {
            QVERIFY(Ops(two).fill(t, money(400, at(2025, 3, 10, 11, 0, 30))).done());
        } else {
            ClientCash::Operation op;
            op.clientCode = 1;
            op.stolCode = t;
            op.sum = 400;
            op.eventTime = at(2025, 3, 10, 11, 0, 30);
            QVERIFY(ClientCash::Rules(two).save({0, kDayBegin, kDayEnd}, op).ok);
        }
        Ops::Result closed;
        WorkstationThread closer(db.target(), "closer", [&](QSqlDatabase &c) {
            TestDatabase::setServerTime(c, at(2025, 3, 10, 11));
            closed = Ops(c).close(t, money(1500, at(2025, 3, 10, 11)));
        });
        closer.start();
        WAIT_FOR_BLOCKED(one, {closer.attachment()}, "update Stoly", 1);
        held.commit();
        closer.wait();
        QVERIFY2(closer.error().isEmpty(), qPrintable(closer.error()));
        QCOMPARE(closed.message, Ops::laterRowsText());
        QCOMPARE(stol(t).value("STOLSTCODE").toInt(), 1);
        QCOMPARE(stol(t).value("SFILL").toDouble(), row == "fill" ? 400.0 : 0.0);
        QCOMPARE(stol(t).value("CHIPSUM").toDouble(), 1400.0);
        QCOMPARE(count("select count(*) from StolHist where STOLCODE = :S and STOLCLOSE is null", t), 1);
    }

    // A cash-desk row at a table keeps the time its dialog confirmed; when the table was
    // closed meanwhile, or closed and opened again after that time, the row would lie in no
    // opening or in the one closed already: it is refused and nothing is written.
    void cashRowOutsideItsOpeningRefused_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<int>("cashType");
        QTest::newRow("closed") << 14 << false << 0;
        QTest::newRow("closed and opened again") << 15 << true << 0;
        QTest::newRow("closed, paid by card") << 16 << false << 1;
    }
    void cashRowOutsideItsOpeningRefused()
    {
        QFETCH(int, t);
        QFETCH(bool, reopened);
        QFETCH(int, cashType);
        openTable(t, 1000);
        const QDateTime confirmed = at(2025, 3, 10, 11, 30);
        TestDatabase::setServerTime(two, confirmed);
        QVERIFY(Ops(two).close(t, money(1000, confirmed)).done());
        if (reopened) {
            TestDatabase::setServerTime(two, confirmed.addSecs(1));
            QVERIFY(Ops(two).open(t, money(1000, confirmed.addSecs(1))).done());
        }
        const double clientDrop = Sql::scalar(one, "select coalesce(CDROP, 0) from Client where CLIENTCODE = 1").toDouble();
        ClientCash::Operation op;
        op.oper = 1;
        op.clientCode = 1;
        op.stolCode = t;
        op.cashType = cashType;
        op.sum = 300;
        op.eventTime = confirmed;
        const ClientCash::Outcome saved = ClientCash::Rules(one).save({0, kDayBegin, kDayEnd}, op);
        QVERIFY(!saved.ok);
        QCOMPARE(saved.message, StolCardOperations::alreadyClosedText());
        QCOMPARE(rowsOf("ClCash", t), 0);
        QCOMPARE(Sql::scalar(one, "select coalesce(CDROP, 0) from Client where CLIENTCODE = 1").toDouble(), clientDrop);
        QCOMPARE(stol(t).value("SDROP").toDouble(), 0.0);
        QCOMPARE(stol(t).value("CHIPSUM").toDouble(), 1000.0);
    }

    void racingOpensLeaveOneWholeOpening()
    {
        QPair<QString, QString> answers;
        QVERIFY_THROWS_NO_EXCEPTION(answers = RaceWorkstation::run("open", roles(), one, db.target()));
        QCOMPARE(answers.first.toInt() + answers.second.toInt(), kRaceTables);
        const QList<QVariantMap> rows = Sql::rows(
            one,
            "select s.STOLCODE, s.CHIPSUM, h.OPENCHIPS, (select count(*) from StolHist x where x.STOLCODE = s.STOLCODE) "
            "as OPENINGS, (select list(c.CHIPCODE || ':' || c.CHIPCOUNT) from CurChip c where c.STOLCODE = s.STOLCODE) "
            "as CHIPSET, (select count(*) from FloatHist f where f.STOLCODE = s.STOLCODE) as FLOATS "
            "from Stoly s join StolHist h on h.STOLCODE = s.STOLCODE where s.STOLCODE >= :F",
            {{"F", kFirstRaceTable}});
        QCOMPARE(rows.size(), kRaceTables);
        for (const QVariantMap &r : rows) {
            QCOMPARE(r.value("OPENINGS").toInt(), 1);
            QCOMPARE(r.value("FLOATS").toInt(), 1);
            // Table, opening and chips all come from the same winner.
            QCOMPARE(r.value("OPENCHIPS").toDouble(), r.value("CHIPSUM").toDouble());
            const QString expected = r.value("CHIPSUM").toDouble() == 1000.0 ? "1:10" : "2:10";
            QCOMPARE(r.value("CHIPSET").toString(), expected);
        }
    }
};

ORLENTA_RACE_TEST_MAIN(TestStolCardServer, roles())
#include "tst_stolcard_server.moc"
