// Several workstations writing one gaming table's rows on the local server: changes of
// different columns that must not undo each other, running totals that must all count,
// guards that let only one of two equal operations win, and chip sets rewritten as
// wholes. The races run the other workstation in a process of its own.
#include "DataModule.h"
#include "RaceWorkstation.h"
#include "Sql.h"
#include "StolWriter.h"
#include "TableChipWriter.h"
#include "TestDatabase.h"

#include <QtTest>

namespace {
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const int kSteps = 40;
const int kFirstRaceTable = 101;
const int kRaceTables = 30;

// Both add to one table's totals, step by step.
QString addTotals(const QSqlDatabase &db, int side)
{
    StolWriter w(db);
    for (int i = 0; i < kSteps; ++i) {
        w.changeStol(1, {}, {{"CHIPSUM", 1}, {"SRESULT", side == 0 ? 100 : 10000}});
        RaceWorkstation::pause();
    }
    return {};
}

// Both open the same tables in the same order; an opening is the guarded change of the
// table's state and the opening row, as one operation. Answers how many this side won.
QString openTables(const QSqlDatabase &db, int side)
{
    StolWriter w(db);
    int wins = 0;
    for (int t = kFirstRaceTable; t < kFirstRaceTable + kRaceTables; ++t) {
        bool won = false;
        Sql::runWrite(db, [&] {
            StolWriter::Guard closed;
            closed.state = 0;
            won = w.changeStol(t, {{"STOLSTCODE", 1}, {"CHIPSUM", 1000 + side}, {"SFILL", 0}, {"SCREDIT", 0}}, {},
                               closed)
                == 1;
            if (won)
                w.insertOpening(t, at(2025, 3, 10, 10, 0, side), {{"OPENCHIPS", 1000 + side}});
        });
        wins += won ? 1 : 0;
        RaceWorkstation::pause();
    }
    return QString::number(wins);
}

// Both give the same fresh tables their current chips, each a set of its own
// denominations, in the same order.
QString rewriteChips(const QSqlDatabase &db, int side)
{
    TableChipWriter chips(db);
    const TableChipWriter::Counts mine =
        side == 0 ? TableChipWriter::Counts{{1, 10}, {2, 20}} : TableChipWriter::Counts{{3, 30}, {4, 40}, {5, 50}};
    for (int t = kFirstRaceTable; t < kFirstRaceTable + kRaceTables; ++t) {
        chips.replaceCurChips(t, mine);
        RaceWorkstation::pause();
    }
    return {};
}

const QHash<QString, RaceWorkstation::Role> &roles()
{
    static const QHash<QString, RaceWorkstation::Role> r = {{"totals", addTotals},
                                                            {"openings", openTables},
                                                            {"chips", rewriteChips}};
    return r;
}
} // namespace

class TestTablesServer : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase one;
    QSqlDatabase two;

    QVariantMap stolRow(int code)
    {
        return Sql::rows(one, "select * from Stoly where STOLCODE = :S", {{"S", code}}).value(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        one = db.openConnection("workstation1");
        two = db.openConnection("workstation2");
        QVERIFY(one.isOpen() && two.isOpen());
        Sql::exec(one, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)",
                  {{"B", kDayBegin}, {"E", kDayEnd}});
        StolWriter w(one);
        for (int t : {1, 2, 3})
            w.insertStol(t, {{"STOLNAME", QString("Стол %1").arg(t)}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}});
        for (int t = kFirstRaceTable; t < kFirstRaceTable + kRaceTables; ++t)
            w.insertStol(t, {{"STOLNAME", QString("Гонка %1").arg(t)}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}});
        Sql::exec(one, "insert into Person (PERSCODE, FIO, ISACTIVE) values (7, 'Крупье', 1)");
    }

    void columnsOfOtherOperationsStay()
    {
        // The dealer assignment on one workstation, the monitor's opening and the floor's
        // move on another, each from what it read before the others wrote.
        StolWriter(one).changeStol(1, {{"PERSCODE", 7}});
        StolWriter(two).changeStol(1, {{"STOLSTCODE", 1}, {"CHIPSUM", 500}, {"SDROP", 0}}, {{"SRESULT", 20}});
        StolWriter(one).changeStol(1, {{"STOLX", 120}, {"STOLY", 80}});
        const QVariantMap row = stolRow(1);
        QCOMPARE(row.value("PERSCODE").toInt(), 7);
        QCOMPARE(row.value("STOLSTCODE").toInt(), 1);
        QCOMPARE(row.value("CHIPSUM").toDouble(), 500.0);
        QCOMPARE(row.value("SRESULT").toDouble(), 20.0);
        QCOMPARE(row.value("STOLX").toInt(), 120);
        QCOMPARE(row.value("STOLNAME").toString(), QString("Стол 1"));
    }

    void totalsOfBothWorkstationsCount()
    {
        // The cash desk sells chips at the table while the monitor records a bet.
        StolWriter(one).changeStol(1, {}, {{"SDROP", 300}, {"CHIPSUM", -300}});
        StolWriter(two).changeStol(1, {}, {{"CHIPSUM", 45}, {"SRESULT", 45}});
        const QVariantMap row = stolRow(1);
        QCOMPARE(row.value("CHIPSUM").toDouble(), 245.0);
        QCOMPARE(row.value("SDROP").toDouble(), 300.0);
        QCOMPARE(row.value("SRESULT").toDouble(), 65.0);
    }

    void secondEndOfAGameChangesNothing()
    {
        const StolWriter::GameKey game{1, 1, at(2025, 3, 10, 10)};
        StolWriter(one).insertGame(game);
        QCOMPARE(StolWriter(two).endGame(game, at(2025, 3, 10, 11), 500, 120), 1);
        QCOMPARE(StolWriter(one).endGame(game, at(2025, 3, 10, 12), 0, 0), 0);
        const QVariantMap row = Sql::rows(one, "select * from Games where STOLCODE = 1").value(0);
        QCOMPARE(row.value("GAMEEND").toDateTime(), at(2025, 3, 10, 11));
        QCOMPARE(row.value("GAMEDROP").toDouble(), 500.0);
        QCOMPARE(row.value("GAMERESULT").toDouble(), 120.0);
    }

    void racingIncrementsAllCount()
    {
        const QVariantMap before = stolRow(1);
        QVERIFY_THROWS_NO_EXCEPTION(RaceWorkstation::run("totals", roles(), one, db.target()));
        const QVariantMap after = stolRow(1);
        QCOMPARE(after.value("CHIPSUM").toDouble() - before.value("CHIPSUM").toDouble(), 2.0 * kSteps);
        QCOMPARE(after.value("SRESULT").toDouble() - before.value("SRESULT").toDouble(), kSteps * 10100.0);
    }

    void racingOpeningsLetOneWin()
    {
        QPair<QString, QString> answers;
        QVERIFY_THROWS_NO_EXCEPTION(answers = RaceWorkstation::run("openings", roles(), one, db.target()));
        QCOMPARE(answers.first.toInt() + answers.second.toInt(), kRaceTables);
        const QList<QVariantMap> rows =
            Sql::rows(one,
                      "select s.STOLCODE, s.STOLSTCODE, s.CHIPSUM, count(h.STOLOPEN) as OPENINGS, max(h.OPENCHIPS) as OPENCHIPS "
                      "from Stoly s left join StolHist h on h.STOLCODE = s.STOLCODE and h.STOLCLOSE is null "
                      "where s.STOLCODE >= :F group by s.STOLCODE, s.STOLSTCODE, s.CHIPSUM",
                      {{"F", kFirstRaceTable}});
        QCOMPARE(rows.size(), kRaceTables);
        for (const QVariantMap &r : rows) {
            QCOMPARE(r.value("STOLSTCODE").toInt(), 1);
            QCOMPARE(r.value("OPENINGS").toInt(), 1);
            // The table's state and its opening come from the same winner.
            QCOMPARE(r.value("OPENCHIPS").toDouble(), r.value("CHIPSUM").toDouble());
        }
    }

    void racingRewritesLeaveOneWholeSet()
    {
        QVERIFY_THROWS_NO_EXCEPTION(RaceWorkstation::run("chips", roles(), one, db.target()));
        const QList<QVariantMap> rows = Sql::rows(
            one,
            "select STOLCODE, list(CHIPCODE || ':' || CHIPCOUNT, ' ') as CHIPSET from (select STOLCODE, CHIPCODE, "
            "CHIPCOUNT from CurChip where STOLCODE >= :F order by STOLCODE, CHIPCODE) group by STOLCODE",
            {{"F", kFirstRaceTable}});
        QCOMPARE(rows.size(), kRaceTables);
        for (const QVariantMap &r : rows) {
            const QString set = r.value("CHIPSET").toString();
            QVERIFY2(set == "1:10 2:20" || set == "3:30 4:40 5:50",
                     qPrintable(r.value("STOLCODE").toString() + ": " + set));
        }
    }
};

ORLENTA_RACE_TEST_MAIN(TestTablesServer, roles())
#include "tst_tables_server.moc"
