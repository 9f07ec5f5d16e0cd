// The table roster's rules on one workstation: the slot columns of a shift, a night shift
// saved and read back, the slot length of stored rows, the rotation, deleted staff, tables
// renamed or retired before the save, and the closed day.
#include "DayGuard.h"
#include "DataModule.h"
#include "MessageRecorder.h"
#include "StaffFixture.h"
#include "TableRoster.h"
#include "TestDatabase.h"

#include <QtTest>

using namespace StaffFixture;

namespace {
// Tests TableRoster, the grid of table slots for one day and one shift, over the data module's
// connection, always on day D. addDealers stores people together with their day-roster rows.
// setTables replaces the tables. load builds a roster by setting PeriodMin, date and shift before
// LoadTab. stored and slotColumn turn the HGraf table or one slot column into strings for
// comparison. initTestCase adds three positions and five shifts whose lengths divide evenly or
// unevenly into slots. init clears people, rosters, HGraf, operating days and tables before each
// test.
const QDate D(2025, 3, 11);

void addTable(const QSqlDatabase &db, int code, const QString &name, int active = 1)
{
    // STOLSTCODE is always 0. Tables are active unless 0 is passed.
    Sql::exec(db, "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE) values (:c, :n, :a, 0)",
              {{"c", code}, {"n", name}, {"a", active}});
}

// Rows sort by person, then begin. WORKDAY shows only its day number, and begin and end show day
// and time, so a night row after midnight reads "11" for WORKDAY and "12" for its times.
QStringList stored(const QSqlDatabase &db)
{
    QStringList out;
    for (const QVariantMap &r : Sql::rows(db, "select PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND from HGraf "
                                              "order by PERSCODE, TBEGIN"))
        out << QStringLiteral("%1:%2:%3:%4-%5")
                   .arg(r.value("PERSCODE").toString(), r.value("STOLCODE").toString(),
                        r.value("WORKDAY").toDateTime().toString("dd"),
                        r.value("TBEGIN").toDateTime().toString("dd hh:mm"), r.value("TEND").toDateTime().toString("dd hh:mm"));
    return out;
}
} // namespace

class TestTableRoster : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;

    // A roster of D and a shift, loaded.
    std::unique_ptr<TableRoster> load(int smCode, int periodMin = 20)
    {
        auto r = std::make_unique<TableRoster>(c);
        // Set before LoadTab. slotLengthOfStoredRows shows that LoadTab may replace it with the
        // slot length of stored rows.
        r->PeriodMin = periodMin;
        r->setDate(D);
        r->readShifts();
        r->setShift(smCode);
        r->LoadTab();
        return r;
    }
    // Dealers 1..n (names "Крупье 01" ...) planned on D in a shift.
    void addDealers(int first, int n, int smCode, int posCode = 1)
    {
        for (int i = first; i < first + n; ++i) {
            // Numbers are zero-padded to two digits, so person 3 is named "Сотрудник 03".
            // PERSTCODE is 0 for each.
            addPerson(c, {{"PERSCODE", i}, {"FIO", QStringLiteral("Сотрудник %1").arg(i, 2, 10, QChar('0'))},
                          {"POSCODE", posCode}, {"PERSTCODE", 0}});
            addRoster(c, i, D, smCode);
        }
    }
    void setTables(int n)
    {
        // Clearing first makes the table count exactly n, with codes 1..n.
        clearTables(c, {"Stoly"});
        for (int i = 1; i <= n; ++i)
            addTable(c, i, QStringLiteral("Стол %1").arg(i));
    }
    // The table names of one slot, in staff row order ("-" for a resting row).
    static QStringList slotColumn(const TableRoster &r, int slot)
    {
        QStringList out;
        for (int row = 0; row < r.rowCount(); ++row)
            out << (r.cell(row, slot).isEmpty() ? QStringLiteral("-") : r.cell(row, slot).name);
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        addPosition(c, 1, "Крупье", 1);
        addPosition(c, 2, "Инспектор", 2);
        addPosition(c, 3, "Кассир", 0);
        addShift(c, 1, "Дневная", QTime(8, 0), QTime(20, 0));
        addShift(c, 2, "Ночная", QTime(20, 0), QTime(8, 0));
        addShift(c, 3, "Длинная", QTime(8, 0), QTime(20, 30));
        addShift(c, 4, "Поздняя", QTime(20, 0), QTime(8, 30));
        // Shifts 3 and 4 end 30 minutes past the hour and shift 5 ends ten minutes before it, so
        // their lengths do not divide evenly into slots.
        addShift(c, 5, "Короткая", QTime(8, 0), QTime(19, 50));
    }

    void init() { clearTables(c, {"Person", "DayGraf", "HGraf", "OperDay", "Stoly"}); }

    void slotColumns_data()
    {
        QTest::addColumn<int>("smCode");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QDateTime>("lastEnd");
        // Slot counts round up. 720 minutes by 20 gives 36. 750 by 20 gives 37.5, so 38 columns,
        // the last starting 20:20 and cut to end at 20:30. 720 by 25 gives 28.8, so 29, the last
        // starting 8:00 + 28 x 25 = 19:40. By 15 it is 48, the last starting 19:45.
        QTest::newRow("08-20 by 20") << 1 << 20 << 36 << "8:00" << "19:40" << at(2025, 3, 11, 20, 0);
        QTest::newRow("20-08 by 20") << 2 << 20 << 36 << "20:00" << "7:40" << at(2025, 3, 12, 8, 0);
        QTest::newRow("08-20:30 by 20") << 3 << 20 << 38 << "8:00" << "20:20" << at(2025, 3, 11, 20, 30);
        QTest::newRow("20-08:30 by 20") << 4 << 20 << 38 << "20:00" << "8:20" << at(2025, 3, 12, 8, 30);
        QTest::newRow("08-20 by 25") << 1 << 25 << 29 << "8:00" << "19:40" << at(2025, 3, 11, 20, 0);
        QTest::newRow("08-20 by 15") << 1 << 15 << 48 << "8:00" << "19:45" << at(2025, 3, 11, 20, 0);
    }
    void slotColumns()
    {
        QFETCH(int, smCode);
        QFETCH(int, period);
        QFETCH(int, columns);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QDateTime, lastEnd);
        const auto r = load(smCode, period);
        QCOMPARE(r->slotCount(), columns);
        QCOMPARE(TableRoster::slotName(r->slotBegin(0).time()), first);
        const int lastSlot = r->slotCount() - 1;
        QCOMPARE(TableRoster::slotName(r->slotBegin(lastSlot).time()), last);
        // The last slot ends at the shift's end even when it is shorter than the period. The night
        // shift's slots end on the next day.
        QCOMPARE(r->slotEnd(lastSlot), lastEnd);
        // No column starts at or after the shift's end.
        QVERIFY(r->slotBegin(lastSlot) < r->shiftEnd());
        QCOMPARE(r->shiftBegin(), r->slotBegin(0));
        // Minutes below ten are not padded.
        QCOMPARE(TableRoster::slotName(QTime(10, 5)), QString("10:5"));
    }

    void nightShiftSavedAndReloaded()
    {
        setTables(2);
        addDealers(1, 2, 2);
        auto r = load(2);
        QCOMPARE(r->rowCount(), 2);
        const int midnight = 12; // 20:00 + 12 x 20 minutes
        QCOMPARE(TableRoster::slotName(r->slotBegin(midnight).time()), QString("0:00"));
        // setCell takes a row, a slot and a table code. Slot 12 begins on the next day.
        r->setCell(0, midnight, 1);
        r->setCell(1, r->slotCount() - 1, 2);
        r->setCell(1, 0, 2);
        // Two 20-minute slots are shown as hours:minutes.
        QCOMPARE(r->days(1), QString("0:40"));
        r->save();
        // All three rows keep WORKDAY on day 11, even the two whose times fall on the 12th.
        QCOMPARE(stored(c), (QStringList{"1:1:11:12 00:00-12 00:20", "2:2:11:11 20:00-11 20:20",
                                         "2:2:11:12 07:40-12 08:00"}));
        const auto again = load(2);
        // RosterInDb reads 1 once the shift has stored rows.
        QCOMPARE(again->RosterInDb, 1);
        QCOMPARE(again->cell(0, midnight).name, QString("Стол 1"));
        QCOMPARE(again->cell(1, again->slotCount() - 1).name, QString("Стол 2"));
        QCOMPARE(again->cell(1, 0).name, QString("Стол 2"));
        QCOMPARE(again->days(0), QString("0:20"));
    }

    void slotLengthOfStoredRows()
    {
        setTables(1);
        // Shift 5 runs from 8:00 to 19:50. At 15 minutes that is 710 / 15 = 47.3, so 48 slots, the
        // last lasting 5 minutes.
        addDealers(1, 3, 5);
        // 15-minute rows of the shift to 19:50, the short last slot first, in no order.
        auto row = [&](int p, const QDateTime &b, const QDateTime &e) {
            Sql::exec(c, "insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (:p, 1, :d, :b, :e)",
                      {{"p", p}, {"d", WallTime::make(D)}, {"b", b}, {"e", e}});
        };
        row(1, at(2025, 3, 11, 19, 45), at(2025, 3, 11, 19, 50));
        row(2, at(2025, 3, 11, 19, 45), at(2025, 3, 11, 19, 50));
        row(3, at(2025, 3, 11, 8, 15), at(2025, 3, 11, 8, 30));
        row(1, at(2025, 3, 11, 8, 0), at(2025, 3, 11, 8, 15));
        row(2, at(2025, 3, 11, 9, 30), at(2025, 3, 11, 9, 45));
        auto r = load(5);
        // The load asked for 20, but the stored rows give 15, even though the first row inserted
        // lasts only 5 minutes.
        QCOMPARE(r->PeriodMin, 15);
        QCOMPARE(r->slotCount(), 48);
        QCOMPARE(r->cell(r->rowOf(3), 1).name, QString("Стол 1")); // 8:15
        // Slot 6 begins at 8:00 + 6 x 15 = 9:30.
        QCOMPARE(r->cell(r->rowOf(2), 6).name, QString("Стол 1")); // 9:30
        QCOMPARE(r->cell(r->rowOf(1), 47).name, QString("Стол 1")); // 19:45
        QCOMPARE(r->slotEnd(47), at(2025, 3, 11, 19, 50));
        // Saved again, the rows keep their lengths.
        const QStringList before = stored(c);
        // Setting and then clearing a cell marks a change, so the save rewrites the rows. They
        // come back with the same 15- and 5-minute lengths.
        r->setCell(r->rowOf(3), 2, 1);
        r->setCell(r->rowOf(3), 2, {});
        r->save();
        QCOMPARE(stored(c), before);
        // Rows too short to give a length leave the length as it was.
        clearTables(c, {"HGraf"});
        // A 2-minute row. When loaded with 30, the length stays 30.
        row(1, at(2025, 3, 11, 8, 0), at(2025, 3, 11, 8, 2));
        r = load(5, 30);
        QCOMPARE(r->PeriodMin, 30);
    }

    void rotation_data()
    {
        QTest::addColumn<int>("dealers");
        QTest::addColumn<int>("tables");
        QTest::addColumn<QList<QStringList>>("grid");
        // Each inner list is one slot, across the staff rows. With 5 dealers at 4 tables, one
        // dealer rests in each slot, and the tables move one row down per slot.
        QTest::newRow("5 dealers at 4 tables")
            << 5 << 4
            << QList<QStringList>{{"Стол 1", "Стол 2", "Стол 3", "Стол 4", "-"},
                                  {"-", "Стол 1", "Стол 2", "Стол 3", "Стол 4"},
                                  {"Стол 4", "-", "Стол 1", "Стол 2", "Стол 3"},
                                  {"Стол 3", "Стол 4", "-", "Стол 1", "Стол 2"}};
        QTest::newRow("6 dealers at 3 tables")
            << 6 << 3
            << QList<QStringList>{{"Стол 1", "Стол 2", "Стол 3", "-", "-", "-"},
                                  {"-", "-", "-", "Стол 1", "Стол 2", "Стол 3"},
                                  {"Стол 2", "Стол 3", "Стол 1", "-", "-", "-"},
                                  {"-", "-", "-", "Стол 2", "Стол 3", "Стол 1"},
                                  {"Стол 3", "Стол 1", "Стол 2", "-", "-", "-"}};
    }
    void rotation()
    {
        QFETCH(int, dealers);
        QFETCH(int, tables);
        QFETCH(QList<QStringList>, grid);
        setTables(tables);
        addDealers(1, dealers, 1);
        auto r = load(1);
        // An empty list means Generate reported no position it could not staff.
        QCOMPARE(r->Generate(), QStringList());
        for (int s = 0; s < grid.size(); ++s)
            QCOMPARE(slotColumn(*r, s), grid.at(s));
        for (int s = 0; s < r->slotCount(); ++s)
            QCOMPARE(int(slotColumn(*r, s).count("-")), dealers - tables);
    }

    void tooFewDealersLeavesThemEmptyAndRotatesPositions()
    {
        setTables(2);
        addDealers(1, 2, 1);
        addDealers(3, 3, 1, 2); // inspectors
        auto r = load(1);
        // Two dealers at two tables leave none to rest, so Generate names the dealer position and
        // leaves their rows empty.
        QCOMPARE(r->Generate(), QStringList{"Крупье"});
        for (int row : {r->rowOf(1), r->rowOf(2)})
            for (int s = 0; s < r->slotCount(); ++s)
                QVERIFY(r->cell(row, s).isEmpty());
        // The three inspector rows rotate over the two tables, with one row resting in each slot.
        QCOMPARE(slotColumn(*r, 0), (QStringList{"-", "-", "Стол 1", "Стол 2", "-"}));
        QCOMPARE(slotColumn(*r, 1), (QStringList{"-", "-", "-", "Стол 1", "Стол 2"}));
    }

    void rotationFillsWholeHourSlotsOnly()
    {
        setTables(1);
        addDealers(1, 2, 1);
        auto r = load(1, 25);
        // At 25 minutes, slot 27 begins at 8:00 + 27 x 25 = 19:15 and gets the table. Slot 28,
        // 19:40 to 20:00, is left empty on both rows.
        QCOMPARE(r->slotCount(), 29);
        r->Generate();
        QCOMPARE(int(slotColumn(*r, 27).count("Стол 1")), 1);
        QCOMPARE(slotColumn(*r, 28), (QStringList{"-", "-"}));
        // A shift ending past the hour: the rotation stops at the last column.
        addRoster(c, 1, D, 3);
        addRoster(c, 2, D, 3);
        r = load(3, 20);
        r->Generate();
        // 13 hours and 38 slots. The last slot (20:20 to 20:30) still gets the table.
        QCOMPARE(r->ShiftHours, 13);
        QCOMPARE(r->slotCount(), 38);
        QCOMPARE(int(slotColumn(*r, 37).count("Стол 1")), 1);
    }

    void deletedAndDismissedStaffNeverPlanned()
    {
        setTables(1);
        addDealers(1, 3, 1);
        // Person 2 is marked deleted and person 3 is dismissed before D. Person 4 is added
        // afterwards.
        Sql::exec(c, "update Person set ISACTIVE = 0 where PERSCODE = 2");
        Sql::exec(c, "update Person set FIREDATE = :d where PERSCODE = 3", {{"d", at(2025, 1, 1)}});
        addDealers(4, 1, 1);
        auto r = load(1);
        QCOMPARE(r->rowCount(), 2);
        QCOMPARE(r->rowOf(2), -1);
        QCOMPARE(r->rowOf(3), -1);
        // Only the two live dealers, 1 and 4, take part in the rotation.
        QCOMPARE(r->readRotationStaff(1, 0), (QList<int>{1, 4}));
        QCOMPARE(r->Generate(), QStringList());
        r->save();
        QCOMPARE(Sql::scalar(c, "select count(*) from HGraf where PERSCODE in (2, 3)").toInt(), 0);
    }

    void renamedAndRetiredTablesKeepTheirRows()
    {
        setTables(2);
        addDealers(1, 2, 1);
        auto r = load(1);
        r->setCell(0, 0, 1);
        r->setCell(1, 0, 2);
        // The table changes happen after the grid was filled and before the save.
        Sql::exec(c, "update Stoly set STOLNAME = 'Рулетка' where STOLCODE = 1");
        Sql::exec(c, "update Stoly set ISACTIVE = 0 where STOLCODE = 2");
        r->save();
        // Both rows are stored with their table codes; none loses its table.
        QCOMPARE(Sql::scalar(c, "select count(*) from HGraf where STOLCODE is null").toInt(), 0);
        QCOMPARE(stored(c), (QStringList{"1:1:11:11 08:00-11 08:20", "2:2:11:11 08:00-11 08:20"}));
        // Read back, the renamed table shows its new name; the retired one is not shown.
        const auto again = load(1);
        QCOMPARE(again->cell(0, 0).name, QString("Рулетка"));
        // On reload, the retired table's cell shows empty.
        QVERIFY(again->cell(1, 0).isEmpty());
    }

    void closedDayRefusesTheSave()
    {
        setTables(1);
        addDealers(1, 1, 1);
        // The operating day runs from 8:00 on D to 8:00 the next day and is stored open (state 1).
        addDay(c, at(2025, 3, 11, 8), at(2025, 3, 12, 8), 1);
        auto r = load(1);
        QVERIFY(!r->isClosed());
        r->setCell(0, 0, 1);
        Sql::exec(c, "update OperDay set DAYSTATE = 0");
        // isClosed reflects the state change made after the load.
        QVERIFY(r->isClosed());
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, r->save());
        // Deleting the grid is refused on a closed day as well.
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, r->DelTab());
        QCOMPARE(stored(c), QStringList());
        // Reopened, the same grid saves.
        Sql::exec(c, "update OperDay set DAYSTATE = 1");
        r->save();
        QCOMPARE(int(stored(c).size()), 1);
    }
};

ORLENTA_TEST_MAIN(TestTableRoster)
#include "tst_tableroster.moc"
