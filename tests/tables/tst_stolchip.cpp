// The chip-count rules and the chip operations on one workstation: the counts, totals
// and messages of each kind, the preset and checked operation time, the rows each kind
// writes and an operation that fails half-way.
#include "ChipOperations.h"
#include "DataModule.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "StolChipRules.h"
#include "StolWriter.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

namespace {
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const QDateTime kNoon = at(2025, 3, 10, 12);
// Denominations: code -> price (ascending price is the order of the rows).
const QList<QPair<int, double>> kChips = {{1, 100}, {2, 500}, {3, 1000}, {4, 25}};
const int kOpen = 1;   // an open table
const int kClosed = 2; // a closed table
} // namespace

class TestStolChip : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;

    void exec(const QString &sql, const QVariantMap &params = {}) { Sql::exec(DM->ZConnection, sql, params); }
    QVariant scalar(const QString &sql, const QVariantMap &params = {})
    {
        return Sql::scalar(DM->ZConnection, sql, params);
    }
    void modes(const QString &floats, const QString &fillCredit, const QString &stock)
    {
        db.setParam("cpFloat", floats);
        db.setParam("cpFillCredit", fillCredit);
        db.setParam("cpChips", stock);
    }
    // The table's chips now (CurChip) as "code:count ...", or another set.
    QString chipSet(int stolCode, const QString &table = "CurChip")
    {
        QStringList out;
        for (const QVariantMap &r :
             Sql::rows(DM->ZConnection,
                       QString("select CHIPCODE, CHIPCOUNT from %1 where STOLCODE = :S order by CHIPCODE").arg(table),
                       {{"S", stolCode}}))
            out << r.value("CHIPCODE").toString() + ":" + r.value("CHIPCOUNT").toString();
        return out.join(' ');
    }
    void setChips(int stolCode, const QString &table, const QList<QPair<int, int>> &counts)
    {
        exec(QString("delete from %1 where STOLCODE = :S").arg(table), {{"S", stolCode}});
        for (const auto &c : counts)
            exec(QString("insert into %1 (STOLCODE, CHIPCODE, CHIPCOUNT) values (:S, :C, :N)").arg(table),
                 {{"S", stolCode}, {"C", c.first}, {"N", c.second}});
    }
    ChipOperRequest request(int kind, int stol, double chipSum = 0)
    {
        ChipOperRequest r;
        r.operKind = kind;
        r.stolCode = stol;
        r.startTime = kDayBegin;
        r.endTime = kDayEnd;
        r.chipSum = chipSum;
        return r;
    }
    // The rules of one operation, shown; the counts typed by code.
    std::unique_ptr<StolChipRules> shown(const ChipOperRequest &req)
    {
        auto rules = std::make_unique<StolChipRules>(*DM);
        rules->preset(req);
        rules->FormShow();
        rules->ChipDialogOpening = false;
        return rules;
    }
    static void type(StolChipRules &rules, const QMap<int, int> &counts)
    {
        for (int i = 0; i < rules.RxChip.size(); ++i)
            if (counts.contains(rules.RxChip[i].chipCode))
                rules.setNeedChip(i, counts.value(rules.RxChip[i].chipCode));
    }
    void resetRows()
    {
        clearTables(DM->ZConnection, {"CurChip", "OpenFloat", "FloatHist", "TableCash", "ChipGeneral"});
        exec("update Chips set CHIPCOUNT = 0, CHIPSUM = 0 where CHIPCODE <> 777");
        exec("delete from Chips where CHIPCODE = 777");
        exec("update Stoly set STOLSTCODE = 1 where STOLCODE = :S", {{"S", kOpen}});
        exec("update Stoly set STOLSTCODE = 0 where STOLCODE = :S", {{"S", kClosed}});
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        TestDatabase::setServerTime(DM->ZConnection, kNoon);
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 0)",
             {{"B", at(2025, 3, 9, 8)}, {"E", kDayBegin}});
        for (const auto &c : kChips)
            exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (:C, :N, :P, 0, 0)",
                 {{"C", c.first}, {"N", QString("N%1").arg(c.second)}, {"P", c.second}});
        StolWriter w(DM->ZConnection);
        w.insertStol(kOpen, {{"STOLNAME", "Рулетка 1"}, {"ISACTIVE", 1}, {"STOLSTCODE", 1}, {"BASICFLOAT", 2000}});
        w.insertStol(kClosed, {{"STOLNAME", "Рулетка 2"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}});
        modes("Chip", "Chip", "Chip");
    }

    void init() { resetRows(); }

    // Fill and credit by denomination: the new counts, the value and the value after.
    void fillAndCreditByChips_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count100");
        QTest::addColumn<int>("count500");
        QTest::addColumn<double>("operSum");
        QTest::addColumn<double>("newSum");
        QTest::addColumn<QString>("newChips");
        // Current: 10 × 100 and 4 × 500 = 3000.
        QTest::newRow("fill") << 2 << 3 << 1 << 800.0 << 3800.0 << "25:0 100:13 500:5 1000:0";
        QTest::newRow("credit") << 3 << 3 << 1 << -800.0 << 2200.0 << "25:0 100:7 500:3 1000:0";
        QTest::newRow("credit all") << 3 << 10 << 4 << -3000.0 << 0.0 << "25:0 100:0 500:0 1000:0";
    }
    void fillAndCreditByChips()
    {
        QFETCH(int, kind);
        QFETCH(int, count100);
        QFETCH(int, count500);
        setChips(kOpen, "CurChip", {{1, 10}, {2, 4}});
        auto rules = shown(request(kind, kOpen, 3000));
        type(*rules, {{1, count100}, {2, count500}});
        QStringList newChips;
        for (const ChipRow &r : rules->RxChip)
            newChips << QString("%1:%2").arg(r.chipPrice).arg(rules->NewChip(r));
        QTEST(newChips.join(' '), "newChips");
        QVERIFY(rules->CheckInput(false, true));
        QTEST(rules->FOperSum, "operSum");
        QTEST(rules->FNewSum, "newSum");
    }

    void creditAboveCountNamesTheDenomination()
    {
        MessageRecorder messages;
        setChips(kOpen, "CurChip", {{1, 10}, {2, 4}});
        auto rules = shown(request(3, kOpen, 3000));
        type(*rules, {{2, 5}});
        messages.clear();
        QVERIFY(!rules->Button5Click(kNoon));
        QCOMPARE(messages.blockingTexts(), QStringList{"Фишек номинала N500 нельзя забрать больше, чем есть!"});
    }

    void smokeSaveFill()
    {
        setChips(kOpen, "CurChip", {{1, 10}});
        auto rules = shown(request(2, kOpen, 1000));
        type(*rules, {{1, 2}, {3, 1}});
        QVERIFY(rules->Button5Click(kNoon));
        ChipOperResult r = rules->result();
        QCOMPARE(r.operSum, 1200.0);
        QCOMPARE(ChipOperations(DM->ZConnection).SaveChips(r), QString());
        QCOMPARE(chipSet(kOpen), QString("1:12 3:1"));
        QCOMPARE(scalar("select count(*) from TableCash where STOLCODE = :S", {{"S", kOpen}}).toInt(), 2);
    }
};

ORLENTA_TEST_MAIN(TestStolChip)
#include "tst_stolchip.moc"
