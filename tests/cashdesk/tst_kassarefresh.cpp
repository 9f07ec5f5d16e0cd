// The cash desk's figures and its list of client operations after each kind of change of a
// day longer than a screen: operations written as the desk writes them, a row corrected and
// rows deleted by other means, a switch of the list's kind and a switch of the day. The
// expected figures come from the test's own account of the rows written.
#include "ClientCashRules.h"
#include "DataModule.h"
#include "Data_Kassa.h"
#include "KassaDay.h"
#include "ReadEnd.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>
#include <algorithm>

namespace {
// The day before the current one; since kPastBegin plus one day equals kDayBegin, a row stamped
// exactly at kDayBegin belongs to the current day, not this one.
const QDateTime kPastBegin = at(2025, 3, 9, 8);
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
// STOLCODE given to rows written at a table; only those rows count in the table drop checked
// against SDROP.
constexpr int kTable = 6;

// One ClCash row as the test wrote it.
struct Row
{
    // Goes to CLOPCODE; sumOf pairs 1 with the minus or plus side named in the checks below.
    int oper;
    // Goes to CSHFLSUBCODE2 and picks the list page: 0, 1 or 2.
    int kind;
    QDateTime time;
    double sum;
    bool atTable;
};
} // namespace

class TestKassaRefresh : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    TDM_Kassa *kassa = nullptr;
    // The test's own account of every ClCash row. Each insert, correction or deletion must also
    // change this list, or the expected figures drift from the table.
    QList<Row> rows;
    // List kind last set on the desk; it starts at 0 like the first data rows.
    int kind = 0;

    void exec(const QString &sql, const QVariantMap &params = {}) { Sql::exec(DM->ZConnection, sql, params); }
    void write(const Row &r)
    {
        // INPUTTIME takes the same value as EVENTTIME. A row not at a table gets a null STOLCODE.
        exec("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, STOLCODE, CLIENTCODE, EVENTTIME, INPUTTIME, CASHTYPE, CASHSUM) "
             "values (:O, :K, :S, 1, :T, :T, 0, :M)",
             {{"O", r.oper}, {"K", r.kind}, {"S", r.atTable ? QVariant(kTable) : QVariant()}, {"T", r.time}, {"M", r.sum}});
        rows << r;
    }
    // The day the desk shows, as the operating-day window sets it.
    void showDay(const QDateTime &dayBegin)
    {
        DM->ZQ_CurOperDay->setMaster(nullptr, {});
        // The parameter is set before open, so the open reads the given day.
        DM->ZQ_CurOperDay->setParam("DayBegin", dayBegin);
        DM->ZQ_CurOperDay->open();
    }
    // Uses the half-open window [dayBegin, dayBegin + 1 day). A row at kDayEnd therefore falls in
    // neither shown day, and the 5000 sale written there never counts.
    double sumOf(const QDateTime &dayBegin, int oper, int kind, bool tablesOnly = false) const
    {
        double s = 0;
        for (const Row &r : rows)
            if (r.time >= dayBegin && r.time < dayBegin.addDays(1) && r.oper == oper && r.kind == kind
                && (!tablesOnly || r.atTable))
                s += r.sum;
        return s;
    }
    // The list of one kind of a day as the desk must show it: newest first.
    QStringList listOf(const QDateTime &dayBegin, int kind) const
    {
        QList<Row> day;
        for (const Row &r : rows)
            if (r.time >= dayBegin && r.time < dayBegin.addDays(1) && r.kind == kind)
                day << r;
        std::sort(day.begin(), day.end(), [](const Row &a, const Row &b) { return a.time > b.time; });
        QStringList out;
        for (const Row &r : day)
            out << QStringLiteral("%1 %2 %3").arg(r.time.toString("dd HH:mm:ss")).arg(r.oper).arg(r.sum);
        return out;
    }
    QStringList shown() const
    {
        QStringList out;
        // Walks the rows the dataset holds now, in its own order.
        const Dataset *ds = kassa->ZQ_ChipClient;
        for (int i = 0; i < ds->rowCount(); ++i)
            out << QStringLiteral("%1 %2 %3")
                       .arg(ds->valueAt(i, "EVENTTIME").toDateTime().toString("dd HH:mm:ss"))
                       .arg(ds->valueAt(i, "CLOPCODE").toInt())
                       .arg(ds->valueAt(i, "CASHSUM").toDouble());
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kPastBegin}, {"E", kDayBegin}});
        DM->curDayInsert(kDayBegin, kDayEnd, 0);
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT, CDROP, CRESULT) "
             "values (1, 'Альфа', 'Альфин', 1, 0, 0, 0, 0)");
        exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM, SDROP) values (:S, 'Открыт', 1, 1, 0, 0)",
             {{"S", kTable}});
        exec("insert into StolHist (STOLCODE, STOLOPEN) values (:S, :B)", {{"S", kTable}, {"B", kDayBegin}});
        // Each kind of either day longer than the first screen, a second apart; the rows at
        // the day's end belong to the next one.
        for (int i = 0; i < 600; ++i) {
            // Every third row goes to the past day: 200 rows there and 400 in the current day. For
            // example, i = 5 gives the current day, oper 1, kind 2, time kDayBegin + 65 s, sum 15,
            // not at a table.
            const QDateTime day = i % 3 == 0 ? kPastBegin : kDayBegin;
            write({i % 2, (i / 2) % 3, day.addSecs(60 + i), 10.0 + i, i % 4 == 0});
        }
        // Two edge rows: this one sits on the next day's first second; the one below sits on the
        // current day's first second.
        write({1, 0, kDayEnd, 5000, true});
        write({1, 0, kDayBegin, 7, true});
        // Fixed inside the current day, after the 19:00 operations written by the "operations"
        // row.
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 10, 20));
        showDay(kDayBegin);
        kassa = new TDM_Kassa;
        // The global points at the same object. cleanupTestCase deletes kassa and clears the
        // global.
        DM_Kassa = kassa;
    }

    void figuresAndListFollowEveryChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QDateTime>("dayBegin");
        QTest::addColumn<int>("kind");
        // In this order: each row changes what the next ones find.
        QTest::newRow("the day as written") << "none" << kDayBegin << 0;
        QTest::newRow("operations, as the desk writes them") << "operations" << kDayBegin << 0;
        QTest::newRow("a row corrected: its sum, time and kind") << "correction" << kDayBegin << 0;
        QTest::newRow("rows deleted") << "deletion" << kDayBegin << 0;
        QTest::newRow("page switch to credit") << "page" << kDayBegin << 1;
        QTest::newRow("page switch to compensation") << "page" << kDayBegin << 2;
        QTest::newRow("day change to the day before") << "day" << kPastBegin << 2;
        QTest::newRow("page switch in that day") << "page" << kPastBegin << 0;
        QTest::newRow("back to the current day") << "day" << kDayBegin << 0;
    }

    void figuresAndListFollowEveryChange()
    {
        QFETCH(QString, change);
        QFETCH(QDateTime, dayBegin);
        QFETCH(int, kind);
        if (change == "operations") {
            const ClientCash::Rules rules(DM->ZConnection);
            const ClientCash::CashDay day{0, kDayBegin, kDayEnd};
            const QList<Row> ops = {{1, 0, at(2025, 3, 10, 19), 333, true},
                                    {0, 1, at(2025, 3, 10, 19).addSecs(1), 44, false},
                                    {1, 2, at(2025, 3, 10, 19).addSecs(2), 55, false},
                                    {0, 0, at(2025, 3, 10, 19).addSecs(3), 66, false}};
            for (const Row &r : ops) {
                ClientCash::Operation op;
                op.oper = r.oper;
                op.kind = r.kind;
                op.clientCode = 1;
                op.stolCode = r.atTable ? QVariant(kTable) : QVariant();
                op.sum = r.sum;
                op.eventTime = r.time;
                // Written through the rules as the desk writes them. Each operation joins rows
                // only after save reports ok.
                const ClientCash::Outcome done = rules.save(day, op);
                QVERIFY2(done.ok, qPrintable(done.message));
                rows << r;
            }
        } else if (change == "correction") {
            // The newest chip sale at the table becomes an older, bigger credit return.
            Row *newest = nullptr;
            for (Row &r : rows)
                if (r.oper == 1 && r.kind == 0 && r.atTable && r.time < kDayEnd && (!newest || r.time > newest->time))
                    newest = &r;
            QVERIFY(newest);
            // The row is matched by EVENTTIME, and its time in rows is replaced in step.
            exec("update ClCash set CASHSUM = 1000, CSHFLSUBCODE2 = 1, EVENTTIME = :N where EVENTTIME = :T",
                 {{"N", kDayBegin.addSecs(30)}, {"T", newest->time}});
            *newest = {1, 1, kDayBegin.addSecs(30), 1000, true};
        } else if (change == "deletion") {
            // Removes the 66 return at 19:00:03, the loop row i = 100 (current day, sum 110, at a
            // table) and the 7 sale at kDayBegin.
            for (const QDateTime &t : {at(2025, 3, 10, 19).addSecs(3), kDayBegin.addSecs(60 + 100), kDayBegin})
                exec("delete from ClCash where EVENTTIME = :T", {{"T", t}});
            rows.removeIf([](const Row &r) {
                return r.time == at(2025, 3, 10, 19).addSecs(3) || r.time == kDayBegin.addSecs(60 + 100)
                    || r.time == kDayBegin;
            });
        } else if (change == "day") {
            showDay(dayBegin);
        }
        // Page rows skip refresh below. The list must then follow setChipClientKind alone, while
        // the figures stay from the last refresh.
        if (kind != this->kind || change == "page") {
            this->kind = kind;
            kassa->setChipClientKind(kind);
        }
        if (change != "page")
            kassa->refresh();

        // The count is taken from what readEnd returns for the list, then the rows are compared in
        // order.
        QCOMPARE(readEnd(kassa->ZQ_ChipClient)->rowCount(), listOf(dayBegin, kind).size());
        QCOMPARE(shown(), listOf(dayBegin, kind));
        const KassaDay::Sums s = kassa->sums();
        // The figures cover the whole shown day whatever page is shown. Each is the sum of one
        // oper and kind pair, e.g. debetMinus is oper 1 with kind 2.
        QCOMPARE(s.debetMinus, sumOf(dayBegin, 1, 2));
        QCOMPARE(s.debetPlus, sumOf(dayBegin, 0, 2));
        QCOMPARE(s.creditMinus, sumOf(dayBegin, 1, 1));
        QCOMPARE(s.creditPlus, sumOf(dayBegin, 0, 1));
        QCOMPARE(s.chipClientPlus, sumOf(dayBegin, 1, 0));
        QCOMPARE(s.chipClientMinus, sumOf(dayBegin, 0, 0));
        QCOMPARE(kassa->ZQ_SDropDay->value("SDROP").toDouble(), sumOf(dayBegin, 1, 0, true));
        // Result equals chip sales (oper 1, kind 0) minus chip returns (oper 0, kind 0) of the
        // shown day.
        QCOMPARE(kassa->ZR_Balance->value("Result").toDouble(), sumOf(dayBegin, 1, 0) - sumOf(dayBegin, 0, 0));
    }

    void cleanupTestCase()
    {
        // kassa was made without a parent, so it is deleted here.
        delete kassa;
        DM_Kassa = nullptr;
    }
};

ORLENTA_TEST_MAIN(TestKassaRefresh)
#include "tst_kassarefresh.moc"
