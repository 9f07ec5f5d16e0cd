// The drop/result view: the pivot's layout and cells, the list's dataset for the toggles
// and dates, the pickers' filters and held choices, the chart and the printouts' titles.
#include "DataModule.h"
#include "F_FormFilter.h"
#include "F_StolTime.h"
#include "GridPrinter.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "StolTimePivot.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {
// The snapshot days; kDay2 and kDay3 follow kDay1 by one and two days, so a kDay1–kDay2 range
// takes in the first two days and leaves kDay3 out.
const QDateTime kDay1 = at(2025, 3, 10, 8);
const QDateTime kDay2 = at(2025, 3, 11, 8);
const QDateTime kDay3 = at(2025, 3, 12, 8);

// Every event time sits on the same fixed date, so only the hour and minute tell slots apart, and
// those are what the pivot headers and listColumn show.
QDateTime slotAt(int h, int m = 0) { return at(2000, 7, 7, h, m); }
}

class TestStolTime : public QObject
{
    Q_OBJECT
private:
    // initTestCase checks that the database is valid before it connects the data module to it.
    TestDatabase db;
    // Taken from DM->ZConnection, so rows inserted or deleted here are seen by the view's own
    // queries.
    QSqlDatabase conn;
    // Built once in initTestCase and kept for the whole run, so each test starts with the dates,
    // toggles and picks the earlier tests left; tests set back what they change, such as ByTables
    // and AllTime.
    std::unique_ptr<TStolTime> view;

    // Inserts one StolBalHist row under the given table and day, with its event time built by
    // slotAt(hour).
    void snap(int stol, const QDateTime &day, int hour, double result, double drop)
    {
        Sql::exec(conn,
                  "insert into StolBalHist (STOLCODE, DAYBEGIN, EVENTTIME, SRESULT, SDROP) values (:S, :D, :E, :R, :P)",
                  {{"S", stol}, {"D", day}, {"E", slotAt(hour)}, {"R", result}, {"P", drop}});
    }
    // Reads every column of one pivot row as text; a cell the model holds no item for counts as an
    // empty string, so missing cells compare as "".
    QStringList pivotRow(int row) const
    {
        QStringList texts;
        QStandardItemModel *m = view->pivotModel();
        for (int c = 0; c < m->columnCount(); ++c)
            texts << (m->item(row, c) ? m->item(row, c)->text() : QString());
        return texts;
    }
    // before is read only after datesChanged returns, so the rebuild must come later from the
    // event loop; QTRY_COMPARE then spins the loop until exactly one more rebuild has run. A
    // rebuild done inside datesChanged would already be counted in before, and the wait would time
    // out.
    void setDates(const QDate &from, const QDate &to)
    {
        view->DateFrom->setDate(from);
        view->DateTo->setDate(to);
        view->datesChanged();
        const int before = view->rebuilds();
        QTRY_COMPARE(view->rebuilds(), before + 1);
    }
    // Reads one field from whichever dataset the view lists now; EVENTTIME is cut to "HH:mm" so
    // the fixed slot date drops out of the comparison.
    QStringList listColumn(const QString &field) const
    {
        Dataset *ds = view->data()->listDataset();
        QStringList values;
        for (int r = 0; r < ds->rowCount(); ++r)
            values << (field == "EVENTTIME" ? ds->valueAt(r, field).toDateTime().toString("HH:mm")
                                            : ds->valueAt(r, field).toString());
        return values;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        conn = DM->ZConnection;
        // Tables 1 and 2 are active and table 3 ('Z') is not; oneDayPivotAndList shows that the
        // pivot leaves Z out while the list and the chart still count it.
        Sql::exec(conn, "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE) values (1, 'A', 1)");
        Sql::exec(conn, "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE) values (2, 'B', 1)");
        Sql::exec(conn, "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE) values (3, 'Z', 0)");
        // Day 1: 10:00, 11:00 and 13:00 (no 12:00); B has nothing at 13:00.
        snap(1, kDay1, 10, -3500, 12000);
        snap(2, kDay1, 10, 100, 200);
        snap(3, kDay1, 10, 1, 2);
        snap(1, kDay1, 11, 10, 20);
        snap(2, kDay1, 11, 30, 40);
        // A result far beyond the 32-bit range and carrying a half, used to check that amounts are
        // written in full and keep their fraction.
        snap(1, kDay1, 13, 123456789012.5, 5);
        snap(3, kDay1, 13, 7, 8);
        // Day 2: 10:00 and 11:00. Day 3: 13:00 only.
        snap(1, kDay2, 10, 500, 1000);
        snap(2, kDay2, 10, 1, 1);
        snap(2, kDay2, 11, 2, 3);
        snap(1, kDay3, 13, 9, 9);
        // Created only after every snapshot is in, so its first read on kDay1 sees them all.
        view = std::make_unique<TStolTime>();
        view->setDates(kDay1.date());
        view->resize(1100, 600);
        view->show();
    }
    void cleanupTestCase() { view.reset(); }

    // Slot counts against the number of blocks and slots per block: 8 fit in one block, 9 give two
    // blocks of 5, 24 give three of 8, and 0 gives no blocks.
    void blocks_data()
    {
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("perBlock");
        QTest::newRow("0") << 0 << 0 << 0;
        QTest::newRow("1") << 1 << 1 << 1;
        QTest::newRow("8") << 8 << 1 << 8;
        QTest::newRow("9") << 9 << 2 << 5;
        QTest::newRow("24") << 24 << 3 << 8;
    }
    void blocks()
    {
        QFETCH(int, slotCount);
        QFETCH(int, blocks);
        QFETCH(int, perBlock);
        const auto l = StolTimePivot::layout(slotCount);
        QCOMPARE(l.blocks, blocks);
        QCOMPARE(l.perBlock, perBlock);
    }

    // Amounts are written with no exponent and no group separators: 1e15 comes out as sixteen
    // digits, and 0.25 keeps its fraction.
    void amountsAreWhole()
    {
        QCOMPARE(StolTimePivot::cellText(-3500, 12000), QString("-3500 / 12000"));
        QCOMPARE(StolTimePivot::amount(123456789012.5), QString("123456789012.5"));
        QCOMPARE(StolTimePivot::amount(1e15), QString("1000000000000000"));
        QCOMPARE(StolTimePivot::amount(0.25), QString("0.25"));
    }

    // Nine hourly slots from 8:00 to 16:00 with a single snapshot for table A at 16:00; the rows
    // come in two blocks of three (header, A, total).
    void nineSlotsMakeTwoBlocks()
    {
        QList<QDateTime> slotTimes;
        for (int h = 0; h < 9; ++h)
            slotTimes << slotAt(h + 8);
        const auto rows = StolTimePivot::build(slotTimes, {{1, "A"}}, {{1, slotAt(16), 5, 1}});
        QCOMPARE(rows.size(), 6);
        // Hours as the long time form writes them, without a leading zero.
        QCOMPARE(rows[0].periods, QStringList({"8:00", "9:00", "10:00", "11:00", "12:00"}));
        // rows[3] is the second block's header; its five columns hold the last four slots plus an
        // empty fifth one.
        QCOMPARE(rows[3].blockId, 2);
        QCOMPARE(rows[3].periods, QStringList({"13:00", "14:00", "15:00", "16:00", ""}));
        // Table A's row shows only the slot that has a snapshot, while the total row below it
        // writes "0 / 0" for the other slots.
        QCOMPARE(rows[4].periods, QStringList({"", "", "", "1 / 5", ""}));
        QCOMPARE(rows[5].periods, QStringList({"0 / 0", "0 / 0", "0 / 0", "1 / 5", ""}));
    }

    // A single day lists from ZQ_StolTime with one row per snapshot, Z included; the pivot has a
    // tables column, one column per slot (10:00, 11:00 and 13:00), and rows for the header, A, B
    // and the total.
    void oneDayPivotAndList()
    {
        QCOMPARE(view->data()->listDataset(), view->data()->ZQ_StolTime);
        QCOMPARE(listColumn("STOLNAME"), QStringList({"A", "B", "Z", "A", "B", "A", "Z"}));
        QCOMPARE(view->pivotModel()->columnCount(), 4);
        QCOMPARE(view->pivotModel()->headerData(0, Qt::Horizontal).toString(), QString("Столы"));
        QCOMPARE(view->pivotModel()->headerData(1, Qt::Horizontal).toString(), QString("result / drop"));
        QCOMPARE(view->pivotModel()->rowCount(), 4);
        QCOMPARE(pivotRow(0), QStringList({"", "10:00", "11:00", "13:00"}));
        QCOMPARE(pivotRow(1), QStringList({"A", "-3500 / 12000", "10 / 20", "123456789012.5 / 5"}));
        QCOMPARE(pivotRow(2), QStringList({"B", "100 / 200", "30 / 40", ""}));
        // The total leaves inactive Z out: at 10:00, -3500 + 100 = -3400 and 12000 + 200 = 12200.
        // The negative total is painted red.
        QCOMPARE(pivotRow(3), QStringList({"ИТОГО", "-3400 / 12200", "40 / 60", "123456789012.5 / 5"}));
        QCOMPARE(view->pivotModel()->item(3, 1)->foreground().color(), QColor(255, 0, 0));
        QVERIFY(view->pivotModel()->item(0, 1)->font().bold());
        // The chart: sums per slot, the inactive table counted.
        auto *series = qobject_cast<QBarSeries *>(view->chart()->series().value(0));
        QVERIFY(series);
        QCOMPARE(series->barSets().at(0)->label(), QString("Result"));
        // The chart does count Z: at 10:00, -3500 + 100 + 1 = -3399; the second bar set at 13:00
        // is the drop sum 5 + 8 = 13.
        QCOMPARE(series->barSets().at(0)->at(0), -3399.0);
        QCOMPARE(series->barSets().at(1)->at(2), 13.0);
    }

    // A two-day range lists from ZQ_StolTimeSum, one row per table and slot, summed across the
    // days.
    void twoDaysSumTheSlots()
    {
        setDates(kDay1.date(), kDay2.date());
        QCOMPARE(view->data()->listDataset(), view->data()->ZQ_StolTimeSum);
        QCOMPARE(listColumn("STOLNAME"), QStringList({"A", "B", "Z", "A", "B", "A", "Z"}));
        QCOMPARE(listColumn("SRESULT").first(), QString("-3000"));
        // A at 10:00: -3500 + 500 = -3000 and 12000 + 1000 = 13000; B at 11:00: 30 + 2 = 32 and 40
        // + 3 = 43.
        QCOMPARE(pivotRow(1), QStringList({"A", "-3000 / 13000", "10 / 20", "123456789012.5 / 5"}));
        QCOMPARE(pivotRow(2), QStringList({"B", "101 / 201", "32 / 43", ""}));
        // With ByTables off, the list comes from ZQ_TimeSum, one row per slot across all tables.
        view->ByTables->setChecked(false);
        QCOMPARE(view->data()->listDataset(), view->data()->ZQ_TimeSum);
        QCOMPARE(listColumn("EVENTTIME"), QStringList({"10:00", "11:00", "13:00"}));
        view->ByTables->setChecked(true);
    }

    // Picking table B narrows the list and the chart to B's two summed slots, yet the pivot keeps
    // its cells and the rebuild count stays the same.
    void filtersChangeListAndChartNotPivot()
    {
        setDates(kDay1.date(), kDay2.date());
        const QStringList pivotBefore = pivotRow(2);
        const int rebuilds = view->rebuilds();
        QVERIFY(!view->stolPickerShown());
        view->AllStol->setChecked(false);
        QVERIFY(view->stolPickerShown());
        // Pick table B in the pick list.
        TStolTime::runPickList = [] {
            FormFilter->DBGrid1CellClick(FormFilter->findChild<QTableView *>()->model()->index(1, 0));
        };
        // A QPointer turns null once the axis it watches is deleted; this is how the check below
        // sees that the old axis was freed.
        const QPointer<QAbstractAxis> earlierAxis = view->chart()->axes().value(0);
        QVERIFY(earlierAxis);
        view->pickStol();
        QCOMPARE(view->StolPicker->text(), QString("B"));
        QCOMPARE(listColumn("STOLNAME"), QStringList({"B", "B"}));
        QVERIFY2(!earlierAxis, "a rebuild frees the axes it replaces");
        auto *series = qobject_cast<QBarSeries *>(view->chart()->series().value(0));
        QCOMPARE(series->barSets().at(0)->count(), 2);
        // B's summed result at 11:00, 30 + 2 = 32.
        QCOMPARE(series->barSets().at(0)->at(1), 32.0);
        QCOMPARE(view->rebuilds(), rebuilds);
        QCOMPARE(pivotRow(2), pivotBefore);
        view->AllStol->setChecked(true);
        QCOMPARE(listColumn("STOLNAME").size(), 7);
    }

    // With ByTables off, the last SDROP is the summed drop at 13:00, which is 5 + 8 = 13 on day 1.
    // Adding B's drop of 6 on day 2 makes it 19, and the view sees that only because each toggle
    // reads the data again.
    void toggleReadsAfresh()
    {
        // The lists of sums come from the range's one read: each toggle reads it again.
        setDates(kDay1.date(), kDay2.date());
        view->ByTables->setChecked(false);
        QCOMPARE(listColumn("SDROP").last(), QString("13"));
        snap(2, kDay2, 13, 5, 6);
        view->ByTables->setChecked(true);
        QCOMPARE(listColumn("STOLNAME"), QStringList({"A", "B", "Z", "A", "B", "A", "B", "Z"}));
        view->ByTables->setChecked(false);
        QCOMPARE(listColumn("SDROP").last(), QString("19"));
        // This removes only the snapshot added above, since that is B's one row at 13:00, and the
        // list is back to seven rows.
        Sql::exec(conn, "delete from StolBalHist where STOLCODE = 2 and EVENTTIME = :E", {{"E", slotAt(13)}});
        view->ByTables->setChecked(true);
        QCOMPARE(listColumn("STOLNAME"), QStringList({"A", "B", "Z", "A", "B", "A", "Z"}));
    }

    // The time pick list's row 1 is 11:00. Over days 1–2, both A and B have an 11:00 row, but
    // summed by slot there is just one.
    void chosenSlotIsHeld()
    {
        setDates(kDay1.date(), kDay2.date());
        QVERIFY(!view->timePickerShown());
        view->AllTime->setChecked(false);
        QVERIFY(view->timePickerShown());
        TStolTime::runPickList = [] {
            FormFilter->DBGrid1CellClick(FormFilter->findChild<QTableView *>()->model()->index(1, 0));
        };
        view->pickTime();
        QCOMPARE(view->TimePicker->text(), QString("11:00"));
        QCOMPARE(listColumn("EVENTTIME"), QStringList({"11:00", "11:00"}));
        // A toggle, a date change and a rebuild keep 11:00.
        view->ByTables->setChecked(false);
        QCOMPARE(listColumn("EVENTTIME"), QStringList({"11:00"}));
        view->ByTables->setChecked(true);
        setDates(kDay2.date(), kDay2.date());
        QCOMPARE(view->TimePicker->text(), QString("11:00"));
        // On day 2 only B has an 11:00 snapshot.
        QCOMPARE(listColumn("STOLNAME"), QStringList({"B"}));
        view->RefreshExecute();
        QCOMPARE(view->TimePicker->text(), QString("11:00"));
        // A range without 11:00: the first slot, and the list follows it.
        setDates(kDay3.date(), kDay3.date());
        QCOMPARE(view->TimePicker->text(), QString("13:00"));
        QCOMPARE(listColumn("STOLNAME"), QStringList({"A"}));
        view->AllTime->setChecked(true);
        TStolTime::runPickList = nullptr;
    }

    // A range with no snapshots leaves the pivot with only its tables column and no rows, and the
    // list empty.
    void emptyRangeEmptiesThePivot()
    {
        setDates(QDate(2024, 1, 1), QDate(2024, 1, 2));
        QCOMPARE(view->pivotModel()->columnCount(), 1);
        QCOMPARE(view->pivotModel()->rowCount(), 0);
        QCOMPARE(view->data()->listDataset()->rowCount(), 0);
        setDates(kDay2.date(), kDay2.date());
        // On day 2, A has a snapshot at 10:00 but none at 11:00, so its last cell is empty.
        QCOMPARE(pivotRow(1), QStringList({"A", "500 / 1000", ""}));
    }

    // The edits change eight times with no datesChanged call from the test; the view still
    // rebuilds just once, and the 600 ms wait shows that no second rebuild follows. The range it
    // settles on is the last date set.
    void dateTypedDigitByDigitRebuildsOnce()
    {
        const int before = view->rebuilds();
        for (int d : {1, 11, 12, 10}) {
            view->DateFrom->setDate(QDate(2025, 3, d));
            view->DateTo->setDate(QDate(2025, 3, d));
        }
        QTRY_COMPARE(view->rebuilds(), before + 1);
        QTest::qWait(600);
        QCOMPARE(view->rebuilds(), before + 1);
        QCOMPARE(view->data()->from(), QDate(2025, 3, 10));
    }

    // The stub stands in for the print preview and collects each printout's title and left margin;
    // both printouts must be portrait.
    void printTitles()
    {
        QStringList titles;
        QList<double> margins;
        TStolTime::runPreview = [&](GridPrinter &p) {
            titles << p.title();
            margins << p.pageLayout().margins(QPageLayout::Millimeter).left();
            QCOMPARE(p.orientation(), QPageLayout::Portrait);
        };
        setDates(kDay1.date(), kDay1.date());
        view->PrintList->trigger();
        setDates(kDay1.date(), kDay2.date());
        view->PrintReport->trigger();
        TStolTime::runPreview = nullptr;
        QCOMPARE(titles, QStringList({"Данные по столам за 10.03.2025",
                                      "Данные по столам в период с 10.03.2025 по 11.03.2025"}));
        // The list printout has a 30 mm left margin, and the report has 10 mm.
        QCOMPARE(margins, QList<double>({30, 10}));
    }
};

ORLENTA_TEST_MAIN(TestStolTime)
#include "tst_stoltime.moc"
