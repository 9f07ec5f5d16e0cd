// The cash desk's data: the balance of a day as a function of its sums and opening
// balances, the day's sums and lists as the module reads them (the day half open, names
// that are gone, the stock counted in money), the day without an OperDay row, the
// tables' figures of a past and of the current day, the report queries and the rows
// the cash desk writes.
#include "DataModule.h"
#include "Data_Kassa.h"
#include "DayGuard.h"
#include "KassaDay.h"
#include "KassaWriter.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

namespace {
// Tests the cash desk's day figures at three levels: the pure KassaDay::compute over opening
// balances and sums, the TDM_Kassa datasets read from a seeded database, and the KassaWriter that
// writes rows. initTestCase seeds three OperDay rows: a closed older day, a past day, and the
// current day with its opening balances. It then adds client operations, stock moves and desk
// money placed on and just outside the current day's bounds, and builds the TDM_Kassa that the
// later slots share. Those slots depend on each other's rows: the 40 of desk money added in
// balanceFollowsEveryReRead is listed in listsOfTheDay. Slots that switch the shown day or a list
// mode switch it back.
const QDateTime kPastBegin = at(2025, 3, 9, 8);
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);

// The opening balances used by the table of cases.
KassaDay::Start start()
{
    KassaDay::Start s;
    // These starts give the empty day a SaldoEnd of 300 - 200 = 100 and a BalanceEnd of 1000 +
    // 5000 = 6000.
    s.cash = 1000;
    s.deb = 200;
    s.cred = 300;
    s.chip = 5000;
    return s;
}

// The balance of a day without any operation from start().
QVariantMap emptyDay()
{
    // With no operation every end equals its start; BalanceEnd is CashEnd plus ChipEnd, and
    // SaldoEnd is CredEnd less DebEnd.
    return {{"NalCashEnd", 1000}, {"CashIn", 0},     {"CashOut", 0},     {"CashFlow", 0},   {"CashEnd", 1000},
            {"DebEnd", 200},      {"DebFlow", 0},    {"CredEnd", 300},   {"SaldoIn", 0},    {"SaldoOut", 0},
            {"SaldoEnd", 100},    {"SaldoFlow", 0},  {"BalanceIn", 0},   {"BalanceOut", 0}, {"BalanceFlow", 0},
            {"ChipFlow", 0},      {"ChipEnd", 5000}, {"BalanceEnd", 6000}, {"Result", 0}};
}
} // namespace

// Registration lets a QTest data column carry KassaDay::Sums.
Q_DECLARE_METATYPE(KassaDay::Sums)

class TestKassa : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    // Created in initTestCase and deleted in cleanupTestCase; DM_Kassa points at the same object.
    TDM_Kassa *kassa = nullptr;

    void exec(const QString &sql, const QVariantMap &params = {}) { Sql::exec(DM->ZConnection, sql, params); }
    // Every row belongs to client 1 and is paid in cash (CASHTYPE 0); omitted stol and pers bind
    // an empty QVariant.
    void clCash(int op, int kind, const QDateTime &t, double sum, const QVariant &stol = {}, const QVariant &pers = {},
                const QDateTime &input = {})
    {
        exec("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, STOLCODE, PERSCODE, CLIENTCODE, EVENTTIME, INPUTTIME, "
             "CASHTYPE, CASHSUM) values (:O, :K, :S, :P, 1, :T, :I, 0, :M)",
             {{"O", op}, {"K", kind}, {"S", stol}, {"P", pers}, {"T", t}, {"I", input}, {"M", sum}});
    }
    void chipMove(int sub, int flow, int chip, const QDateTime &t, int count, double sum)
    {
        exec("insert into ChipGeneral (CHSUBCODE, CHFLOWCODE, CHIPCODE, USERCODE, EVENTTIME, CHIPCOUNT, CHIPSUM) "
             "values (:B, :F, :C, 1, :T, :N, :M)",
             {{"B", sub}, {"F", flow}, {"C", chip}, {"T", t}, {"N", count}, {"M", sum}});
    }
    // INPUTTIME is bound to the same :T, so a row's input time equals its event time; user 1 is
    // the only row in Users.
    void money(int flow, int article, const QDateTime &t, double value, int user = 1)
    {
        exec("insert into CashHist (EVENTTIME, CASHVALUE, INPUTTIME, CSHFLCODE, CSHFLSUBCODE, USERCODE) "
             "values (:T, :V, :T, :F, :A, :U)",
             {{"T", t}, {"V", value}, {"F", flow}, {"A", article}, {"U", user}});
    }
    // Returns the field's text for every row in dataset order, so the comparisons also check
    // order.
    QStringList column(Dataset *ds, const QString &field)
    {
        QStringList out;
        for (int r = 0; r < ds->rowCount(); ++r)
            out << ds->textAt(r, field);
        return out;
    }
    // Makes the operating day that begins at dayBegin the cash desk's day, as the
    // operating-day window does for an earlier day.
    void showDay(const QDateTime &dayBegin)
    {
        // With the master link cut, DayBegin comes from the param alone; showCurrentDay restores
        // the link.
        DM->ZQ_CurOperDay->setMaster(nullptr, {});
        DM->ZQ_CurOperDay->setParam("DayBegin", dayBegin);
        DM->ZQ_CurOperDay->open();
        kassa->refresh();
    }
    void showCurrentDay()
    {
        // Relinks DayBegin to ZQ_CurDay's DAYBEGIN and rereads both, so the cash desk follows the
        // current day again.
        DM->ZQ_CurOperDay->setMaster(DM->ZQ_CurDay, {{"DayBegin", "DAYBEGIN"}});
        DM->ZQ_CurDay->refresh();
        kassa->refresh();
    }

private slots:
    void balance_data()
    {
        QTest::addColumn<KassaDay::Sums>("sums");
        QTest::addColumn<QVariantMap>("moved"); // the fields that differ from the empty day
        KassaDay::Sums s;
        QTest::newRow("empty day: ends are starts") << s << QVariantMap();
        // Each row starts from empty sums, so it moves only the sum or sums named in it.
        s = {};
        s.debetMinus = 50;
        // Accruing 50 raises DebEnd to 250, and SaldoEnd drops to 300 - 250 = 50 with no cash
        // moved.
        QTest::newRow("compensation accrued")
            << s << QVariantMap{{"DebEnd", 250}, {"SaldoOut", 50}, {"SaldoEnd", 50}, {"SaldoFlow", -50}};
        s = {};
        s.debetPlus = 40;
        QTest::newRow("compensation paid")
            << s << QVariantMap{{"CashOut", 40},  {"CashFlow", -40},  {"CashEnd", 960},     {"DebEnd", 160},
                                {"DebFlow", -40}, {"SaldoIn", 40},    {"SaldoEnd", 140},    {"SaldoFlow", 40},
                                {"BalanceOut", 40}, {"BalanceFlow", -40}, {"BalanceEnd", 5960}};
        s = {};
        s.creditPlus = 70;
        // Issuing 70 takes cash to 930 and raises CredEnd to 370, so SaldoEnd becomes 370 - 200 =
        // 170 and BalanceEnd 930 + 5000 = 5930.
        QTest::newRow("credit issued")
            << s << QVariantMap{{"CashOut", 70},  {"CashFlow", -70},   {"CashEnd", 930},     {"CredEnd", 370},
                                {"SaldoIn", 70},  {"SaldoEnd", 170},   {"SaldoFlow", 70},    {"BalanceOut", 70},
                                {"BalanceFlow", -70}, {"BalanceEnd", 5930}};
        s = {};
        s.creditMinus = 30;
        QTest::newRow("credit returned")
            << s << QVariantMap{{"CashIn", 30},  {"CashFlow", 30},   {"CashEnd", 1030},   {"CredEnd", 270},
                                {"SaldoOut", 30}, {"SaldoEnd", 70},  {"SaldoFlow", -30},  {"BalanceIn", 30},
                                {"BalanceFlow", 30}, {"BalanceEnd", 6030}};
        s = {};
        s.chipClientPlus = 500;
        s.chipClientMinus = 200;
        // Result is the net chip trade with clients: 500 sold less 200 bought back gives 300, all
        // of it in cash.
        QTest::newRow("chips sold and bought back")
            << s << QVariantMap{{"CashIn", 500},    {"CashOut", 200},    {"CashFlow", 300},    {"CashEnd", 1300},
                                {"BalanceIn", 500}, {"BalanceOut", 200}, {"BalanceFlow", 300}, {"BalanceEnd", 6300},
                                {"Result", 300}};
        s = {};
        s.chipFlowPlus = 1000;
        // A stock move leaves cash alone: ChipEnd becomes 5000 + 1000 and BalanceEnd 1000 + 6000.
        QTest::newRow("chips into the stock")
            << s << QVariantMap{{"ChipFlow", 1000}, {"ChipEnd", 6000}, {"BalanceIn", 1000}, {"BalanceFlow", 1000},
                                {"BalanceEnd", 7000}};
        s = {};
        s.chipFlowMinus = 400;
        QTest::newRow("chips off the stock")
            << s << QVariantMap{{"ChipFlow", -400}, {"ChipEnd", 4600}, {"BalanceOut", 400}, {"BalanceFlow", -400},
                                {"BalanceEnd", 5600}};
        s = {};
        s.cashPlus = 250;
        s.cashMinus = 100;
        // Desk money also moves NalCashEnd: 1000 + 250 - 100 = 1150.
        QTest::newRow("desk money in and out")
            << s << QVariantMap{{"NalCashEnd", 1150}, {"CashIn", 250},    {"CashOut", 100},    {"CashFlow", 150},
                                {"CashEnd", 1150},    {"BalanceIn", 250}, {"BalanceOut", 100}, {"BalanceFlow", 150},
                                {"BalanceEnd", 6150}};
    }

    void balance()
    {
        QFETCH(KassaDay::Sums, sums);
        QFETCH(QVariantMap, moved);
        // The expectation is the empty day with only the row's moved fields replaced.
        QVariantMap expected = emptyDay();
        for (auto it = moved.constBegin(); it != moved.constEnd(); ++it)
            expected[it.key()] = it.value();
        const KassaDay::Balance b = KassaDay::compute(start(), sums);
        // The count ties balanceFields to the 19 keys of emptyDay; a field missing from that map
        // would silently read as 0.
        QCOMPARE(KassaDay::balanceFields().size(), 19);
        // Exact double equality is used; on failure the message names the field with both values.
        for (const QString &field : KassaDay::balanceFields())
            QVERIFY2(KassaDay::balanceField(b, field) == expected.value(field).toDouble(),
                     qPrintable(QString("%1 = %2, expected %3")
                                    .arg(field)
                                    .arg(KassaDay::balanceField(b, field))
                                    .arg(expected.value(field).toDouble())));
    }

    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        // The current day's opening balances are the same as those in start(), so compute and the
        // datasets can be compared.
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, STARTDEB, STARTCRED, STARTCHIP) "
             "values (:B, :E, 1, 1000, 200, 300, 5000)",
             {{"B", kDayBegin}, {"E", kDayEnd}});
        // The past day ends exactly where the current one begins; rows at kDayBegin belong to the
        // current day only.
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kPastBegin}, {"E", kDayBegin}});
        // DAYSTATE 0 marks this older day as the closed one; deskRows expects a write into it to
        // throw DayClosed.
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 0)",
             {{"B", at(2025, 3, 8, 8)}, {"E", kPastBegin}});
        // This makes kDayBegin the day that ZQ_CurDay reads, which ZQ_CurOperDay follows through
        // its master link.
        DM->curDayInsert(kDayBegin, kDayEnd, 0);
        DM->ZQ_CurDay->refresh();
        exec("insert into Users (USERCODE, USERNAME, LOGIN) values (1, 'Кассир', 'kass')");
        // The stock total is 1000 + 1000 + 300 = 2300; chip 777 has only a sum, with no price or
        // count.
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (1, '100', 100, 10, 1000)");
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (2, '500', 500, 2, 1000)");
        exec("insert into Chips (CHIPCODE, CHIPSUM) values (777, 300)");
        exec("insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (1, 1, 'Инкассация')");
        exec("insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (0, 2, 'Зарплата')");
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT) values (1, 'Альфа', 'Альфин', 1, 0, 0)");
        // Client 2 owes DEBET 80 and client 3 holds CREDIT 25, which drive the ClientBalance
        // filters in reportQueries.
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT) values (2, 'Бета', 'Бетов', 1, 80, 0)");
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT) values (3, 'Гамма', 'Гаммов', 1, 0, 25)");
        exec("insert into Person (PERSCODE, FIO, ISACTIVE) values (1, 'Крупье', 1)");
        exec("insert into Person (PERSCODE, FIO, ISACTIVE) values (2, 'Уволен', 0)");
        // The active tables 5 and 6 hold 700 + 800 = 1500 chips; table 7 is inactive, so it is
        // left out of that total.
        exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM) values (5, 'Закрыт', 1, 0, 700)");
        exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM) values (6, 'Открыт', 1, 1, 800)");
        exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM) values (7, 'Удалён', 0, 0, 900)");

        // The six client operations, each in the day from its first moment; the same
        // kinds at the day's end and just before its begin belong to other days.
        const QDateTime before = kDayBegin.addSecs(-1);
        // Each triple is CLOPCODE, CSHFLSUBCODE2 and sum, in the order of the ZR_ sums in
        // daySums_data.
        const QList<QList<double>> pairs = {{1, 2, 50}, {0, 2, 40}, {1, 1, 30}, {0, 1, 70}, {1, 0, 500}, {0, 0, 200}};
        // Chip trades (kind 0) go to table 5 when sold and to table 6 when bought back; sales
        // carry person 2, who is inactive.
        for (const auto &p : pairs) {
            // Entered one after another, so that the lists' order is fixed.
            clCash(int(p[0]), int(p[1]), kDayBegin, p[2], p[1] == 0 ? QVariant(p[0] == 1 ? 5 : 6) : QVariant(),
                   p[0] == 1 ? QVariant(2) : QVariant(1), kDayBegin.addSecs(pairs.indexOf(p)));
            // A row at kDayEnd falls outside the half-open day, so the 9999 must never show up.
            clCash(int(p[0]), int(p[1]), kDayEnd, 9999);
            // One second before kDayBegin lands in the past day, where the 7777 is read back in
            // tablesResultOfAPastAndOfTheCurrentDay.
            clCash(int(p[0]), int(p[1]), before, 7777);
        }
        // Argument order is sub, flow, chip, time, count, sum.
        chipMove(0, 1, 1, kDayBegin, 5, 500);
        chipMove(0, 1, 2, at(2025, 3, 10, 12), 1, 500);
        // At kDayEnd, so outside the day.
        chipMove(0, 1, 1, kDayEnd, 50, 5000);
        chipMove(0, 0, 2, at(2025, 3, 10, 13), 1, 500);
        chipMove(0, 1, 777, at(2025, 3, 10, 14), 0, 300); // counted in money
        chipMove(5, 1, 1, at(2025, 3, 10, 15), 3, 300);   // a move without a name
        // The day's desk money is 250 + 60 = 310 in and 100 + 10 = 110 out; the 999 at kDayEnd is
        // excluded.
        money(1, 1, kDayBegin, 250);
        money(0, 2, at(2025, 3, 10, 12), 100);
        money(1, 99, at(2025, 3, 10, 13), 60);   // its article is gone
        money(0, 2, at(2025, 3, 10, 14), 10, 99); // its user is gone
        money(0, 2, kDayEnd, 999);

        // DM_Kassa is pointed at this instance before its first refresh.
        kassa = new TDM_Kassa;
        DM_Kassa = kassa;
        kassa->refresh();
    }

    void daySums_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("expected");
        // Row i takes its field name from sumQueries()[i], so this list must keep the same order
        // as sumQueries().
        const QList<QPair<const char *, double>> sums = {
            {"ZR_DebetMinus", 50},     {"ZR_DebetPlus", 40},      {"ZR_CreditMinus", 30},  {"ZR_CreditPlus", 70},
            {"ZR_ChipClientPlus", 500}, {"ZR_ChipClientMinus", 200}, {"ZR_ChipFlowPlus", 1000},
            {"ZR_ChipFlowMinus", 500}, {"ZR_CashPlus", 310},      {"ZR_CashMinus", 110}};
        for (int i = 0; i < sums.size(); ++i)
            QTest::newRow(sums[i].first) << QString(sums[i].first) << KassaDay::sumQueries()[i].field << sums[i].second;
        // Paid 40 less accrued 50 gives -10.
        QTest::newRow("DebAll: paid minus accrued") << "ZR_DebetPlus" << "DebAll" << -10.0;
        // Returned 30 less issued 70 gives -40.
        QTest::newRow("CredAll: returned minus issued") << "ZR_CreditPlus" << "CredAll" << -40.0;
        // 310 in less 110 out gives 200.
        QTest::newRow("CashAll: in minus out") << "ZR_CashMinus" << "CashAll" << 200.0;
        QTest::newRow("stock with the money row") << "ZR_ChipSum" << "CHIPSUMALL" << 2300.0;
        QTest::newRow("chips on active tables") << "ZR_ChipTableSum" << "CHIPSUMALL" << 1500.0;
        QTest::newRow("tables' drop") << "ZQ_SDropDay" << "SDROP" << 500.0;
    }

    void daySums()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, field);
        // Datasets are found by object name, so a renamed dataset fails here.
        auto *ds = kassa->findChild<Dataset *>(dataset);
        QVERIFY(ds);
        QTEST(ds->value(field).toDouble(), "expected");
    }

    void balanceFollowsEveryReRead()
    {
        KassaDay::Sums expected;
        expected.debetMinus = 50;
        expected.debetPlus = 40;
        expected.creditMinus = 30;
        expected.creditPlus = 70;
        expected.chipClientPlus = 500;
        expected.chipClientMinus = 200;
        expected.chipFlowPlus = 1000;
        expected.chipFlowMinus = 500;
        expected.cashPlus = 310;
        expected.cashMinus = 110;
        // The same expected balance must come from the dataset and from a direct KassaDay::read.
        const KassaDay::Balance b = KassaDay::compute(start(), expected);
        const KassaDay::Figures read = KassaDay::read(DM->ZConnection, kDayBegin, kDayEnd);
        QVERIFY(read.balance && kassa->balance());
        for (const QString &f : KassaDay::balanceFields()) {
            QCOMPARE(kassa->ZR_Balance->value(f).toDouble(), KassaDay::balanceField(b, f));
            QCOMPARE(KassaDay::balanceField(*read.balance, f), KassaDay::balanceField(b, f));
        }
        // The opening figures are saldo 300 - 200 = 100 and balance 1000 + 5000 = 6000.
        QCOMPARE(kassa->ZR_Balance->value("STARTSALDO").toDouble(), 100.0);
        QCOMPARE(kassa->ZR_Balance->value("STARTBALANCE").toDouble(), 6000.0);
        QCOMPARE(read.tablesDrop, 500.0);

        // One source read again alone: the balance and the sums computed from it follow.
        money(1, 1, at(2025, 3, 10, 16), 40);
        // Only ZR_CashPlus is reread, yet CashAll becomes 350 - 110 = 240, and the balance gains
        // the 40 in CashIn and BalanceEnd.
        kassa->ZR_CashPlus->refresh();
        QCOMPARE(kassa->ZR_CashMinus->value("CashAll").toDouble(), 240.0);
        QCOMPARE(kassa->ZR_Balance->value("CashIn").toDouble(), b.cashIn + 40);
        QCOMPARE(kassa->ZR_Balance->value("BalanceEnd").toDouble(), b.balanceEnd + 40);
        // A full refresh leaves every dataset consistent with the added row, which stays in the
        // database for the next slots.
        kassa->refresh();
    }

    void listsOfTheDay()
    {
        // Desk money: rows whose article or user is gone are counted, not listed.
        QCOMPARE(column(kassa->ZQ_CashFlow, "CASHVALUE"), QStringList({"40", "100", "250"}));
        // Newest first: the 40 at 16:00 from the previous slot, the 100 at 12:00, then the 250 at
        // 8:00; flow 1 is named Приход.
        QCOMPARE(column(kassa->ZQ_CashFlow, "OperName"), QStringList({"Приход", "Расход", "Приход"}));
        QCOMPARE(column(kassa->ZQ_CashFlow, "USERNAME"), QStringList({"Кассир", "Кассир", "Кассир"}));
        // Stock moves: the move in money listed with its sum, the unnamed one not at all.
        QCOMPARE(column(kassa->ZQ_ChipFlow, "CHIPCODE"), QStringList({"777", "2", "2", "1"}));
        // Newest first: 14:00, 13:00, 12:00 and 8:00; the move at kDayEnd is outside the day.
        QCOMPARE(column(kassa->ZQ_ChipFlow, "CHIPSUM"), QStringList({"300", "500", "500", "500"}));
        QCOMPARE(column(kassa->ZQ_ChipFlow, "OPERNAME"), QStringList({"Приход", "Расход", "Приход", "Приход"}));
        QCOMPARE(column(kassa->ZQ_Chips, "CHIPCODE"), QStringList({"777", "1", "2"}));
        // Client operations of one kind, with their names.
        kassa->setChipClientKind(0);
        // All rows share one event time, so order follows input time: the 200, entered after the
        // 500, comes first.
        QCOMPARE(column(kassa->ZQ_ChipClient, "CASHSUM"), QStringList({"200", "500"}));
        QCOMPARE(column(kassa->ZQ_ChipClient, "CLOPNAME"), QStringList({"Покупка фишек", "Продажа фишек"}));
        QCOMPARE(column(kassa->ZQ_ChipClient, "STOLNAME"), QStringList({"Открыт", "Закрыт"})); // table 5 closed since
        QCOMPARE(column(kassa->ZQ_ChipClient, "FIO"), QStringList({"Крупье", ""}));     // person 2 left
        QCOMPARE(column(kassa->ZQ_ChipClient, "NICKNAME"), QStringList({"Альфа", "Альфа"}));
        QCOMPARE(column(kassa->ZQ_ChipClient, "CASHNAME"), QStringList({"Наличные", "Наличные"}));
        kassa->setChipClientKind(1);
        // The 70 was entered after the 30, so it is listed first.
        QCOMPARE(column(kassa->ZQ_ChipClient, "CASHSUM"), QStringList({"70", "30"}));
        // Only table 6 is both active and open (STOLSTCODE 1); only active persons are listed
        // below.
        QCOMPARE(column(kassa->ZQ_Stol, "STOLNAME"), QStringList({"Открыт"}));
        QCOMPARE(column(kassa->ZQ_Person, "FIO"), QStringList({"Крупье"}));
        // Both active tables are listed whatever their state; inactive table 7 is not.
        QCOMPARE(column(kassa->ZR_ChipTable, "STOLNAME"), QStringList({"Закрыт", "Открыт"}));
        kassa->setChipClientKind(0);
    }

    void dayWithoutOperDayRow()
    {
        // The current day is moved to a day that has no OperDay row; kDayBegin is restored as the
        // current row without a refresh, so the datasets still show the April day.
        DM->curDayDelete(kDayBegin);
        DM->curDayInsert(at(2025, 4, 1, 8), at(2025, 4, 2, 8), 0);
        DM->ZQ_CurDay->refresh();
        kassa->refresh();
        DM->curDayDelete(at(2025, 4, 1, 8));
        DM->curDayInsert(kDayBegin, kDayEnd, 0);
        QCOMPARE(kassa->ZR_Balance->rowCount(), 0);
        QVERIFY(!kassa->balance());
        QVERIFY(kassa->ZR_Balance->value("CashEnd").isNull());
        QCOMPARE(kassa->ZR_CashPlus->value("CASHSUM").toDouble(), 0.0);
        QCOMPARE(kassa->ZQ_ChipClient->rowCount(), 0);
        // Stock and table chip totals do not depend on the day, so they keep 2300 and 1500.
        QCOMPARE(kassa->ZR_ChipSum->value("CHIPSUMALL").toDouble(), 2300.0);
        QCOMPARE(kassa->ZR_ChipTableSum->value("CHIPSUMALL").toDouble(), 1500.0);
        showCurrentDay();
        QVERIFY(kassa->balance());
    }

    void tablesResultOfAPastAndOfTheCurrentDay()
    {
        // Table 5: an opening of the past day, closed in it. Table 8: opened in the past
        // day and still open. Table 6: opened today, open now. Table 9: today, closed.
        exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, SRESULT) values (8, 'Вчера', 1, 1, 40)");
        exec("update Stoly set SRESULT = 250 where STOLCODE = 6");
        exec("insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE, SRESULT) values (5, :O, :C, 100)",
             {{"O", at(2025, 3, 9, 10)}, {"C", at(2025, 3, 9, 20)}});
        exec("insert into StolHist (STOLCODE, STOLOPEN) values (8, :O)", {{"O", at(2025, 3, 9, 22)}});
        exec("insert into StolHist (STOLCODE, STOLOPEN) values (6, :O)", {{"O", at(2025, 3, 10, 9)}});
        exec("insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE, SRESULT) values (9, :O, :C, -30)",
             {{"O", at(2025, 3, 10, 9)}, {"C", at(2025, 3, 10, 11)}});

        kassa->refresh();
        // Today gives 250 from open table 6 plus -30 from closed table 9, which is 220; table 8,
        // opened the day before, is not counted.
        QCOMPARE(kassa->ZQ_SResOpen->value("SResultAll").toDouble(), 220.0);
        showDay(kPastBegin);
        // The past day gives 100 from table 5, closed in it, plus 40 from table 8, still open,
        // which is 140.
        QCOMPARE(kassa->ZQ_SResOpen->value("SResultAll").toDouble(), 140.0);
        QCOMPARE(KassaDay::read(DM->ZConnection, kPastBegin, kDayBegin).tablesResult(), 140.0);
        // This is the 7777 row written one second before kDayBegin.
        QCOMPARE(kassa->ZR_ChipClientPlus->value("CHIPSUMALL").toDouble(), 7777.0); // the past day's own sums
        showCurrentDay();
        QCOMPARE(kassa->ZQ_SResOpen->value("SResultAll").toDouble(), 220.0);
        QCOMPARE(KassaDay::read(DM->ZConnection, kDayBegin, kDayEnd).tablesResult(), 220.0);
    }

    void reportQueries()
    {
        kassa->ZQ_ChipChange->refresh();
        QVERIFY(kassa->ZQ_ChipChange->locate("CLIENTCODE", 1));
        QCOMPARE(kassa->ZQ_ChipChange->value("CASHIN").toDouble(), 500.0);
        QCOMPARE(kassa->ZQ_ChipChange->value("CASHINNAL").toDouble(), 500.0);
        QVERIFY(kassa->ZQ_ChipChange->isNull("CASHINCARD"));
        // 500 sold less 200 bought back.
        QCOMPARE(kassa->ZQ_ChipChange->value("Result").toDouble(), 300.0);
        QVERIFY(kassa->ZQ_ChipChange->locate("CLIENTCODE", 2));
        // Client 2 has no ClCash rows, because clCash always writes client 1.
        QCOMPARE(kassa->ZQ_ChipChange->value("Result").toDouble(), 0.0);

        const auto fios = [&] {
            kassa->ZQ_ClientBalance->refresh();
            return column(kassa->ZQ_ClientBalance, "FIO");
        };
        QCOMPARE(fios(), QStringList({"Альфин", "Бетов", "Гаммов"}));
        kassa->setClientBalanceRows(TDM_Kassa::ClientBalanceRows::Saldo);
        // Saldo keeps the clients with a non-zero DEBET or CREDIT.
        QCOMPARE(fios(), QStringList({"Бетов", "Гаммов"}));
        kassa->setClientBalanceRows(TDM_Kassa::ClientBalanceRows::Debtors);
        QCOMPARE(fios(), QStringList({"Бетов"}));
        QCOMPARE(kassa->ZQ_ClientBalance->value("Saldo").toDouble(), 80.0);
        kassa->setClientBalanceRows(TDM_Kassa::ClientBalanceRows::Creditors);
        QCOMPARE(fios(), QStringList({"Гаммов"}));
        kassa->setClientBalanceRows(TDM_Kassa::ClientBalanceRows::All);

        // The range spans the past and the current day, so both days' columns add up.
        exec("update OperDay set CASHIN = 10, CASHOUT = 4, DAYDROP = 100, CHANGEOUT = 30, CREDIN = 7, CREDOUT = 9, "
             "DEBIN = 5, DEBOUT = 2, CHIPIN = 50 where DAYBEGIN = :B",
             {{"B", kPastBegin}});
        exec("update OperDay set CASHIN = 1, CHIPOUT = 20 where DAYBEGIN = :B", {{"B", kDayBegin}});
        kassa->ZQ_OperBal->setParam("DayBegin", kPastBegin);
        kassa->ZQ_OperBal->setParam("DayEnd", kDayEnd);
        kassa->ZQ_OperBal->refresh();
        // CASHFLOW is 10 + 1 - 4 = 7, CHIPFLOW is 50 - 20 = 30, MONEYFLOW is 118 - 45 = 73 and
        // BALFLOW is 168 - 65 = 103.
        const QVariantMap expected = {{"CASHFLOW", 7},  {"DEBFLOW", -2},   {"DEBFLOW1", -3},  {"CREDFLOW", -2},
                                      {"CHIPFLOW", 30}, {"SALDOIN", 12},   {"SALDOOUT", 11},  {"SALDOFLOW", -1},
                                      {"MONEYIN", 118}, {"MONEYOUT", 45},  {"MONEYFLOW", 73}, {"BALIN", 168},
                                      {"BALOUT", 65},   {"BALFLOW", 103}};
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            QVERIFY2(kassa->ZQ_OperBal->value(it.key()).toDouble() == it.value().toDouble(), qPrintable(it.key()));
    }

    void deskRows()
    {
        KassaWriter w(DM->ZConnection);
        KassaWriter::ClientOperation op;
        op.clOpCode = 1;
        op.clientCode = 3;
        // The 900 ms are dropped when stored: the row reads back as exactly 17:00.
        op.eventTime = at(2025, 3, 10, 17, 0, 0, 900);
        op.inputTime = op.eventTime;
        op.cashSum = 120;
        w.insertClCash(op);
        const QVariantMap row =
            Sql::rows(DM->ZConnection, "select * from ClCash where CLIENTCODE = 3 and CASHSUM = 120").value(0);
        QCOMPARE(row.value("EVENTTIME").toDateTime(), at(2025, 3, 10, 17));
        QVERIFY(row.value("CARDNAME").isNull());
        QVERIFY(row.value("STOLCODE").isNull());
        op.eventTime = at(2025, 3, 8, 17); // a closed day
        // March 8 belongs to the DAYSTATE 0 day, so the writer refuses the row.
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.insertClCash(op));

        KassaWriter::Money m;
        m.eventTime = at(2025, 3, 10, 18);
        m.cashValue = 15;
        // 50 characters go in and only the first 40 are stored.
        m.text = QString(50, QChar(u'я'));
        m.cshFlCode = 1;
        m.cshFlSubCode = 1;
        m.userCode = 1;
        w.insertCashHist(m);
        QCOMPARE(Sql::scalar(DM->ZConnection, "select TEXT from CashHist where CASHVALUE = 15").toString(),
                 QString(40, QChar(u'я')));

        // Returns 1 for chip 1 and 0 for code 42, which has no Chips row.
        QCOMPARE(w.addChipStock(1, -3), 1);
        QCOMPARE(w.addChipStock(42, 1), 0);
        // The count drops from 10 to 7, and the sum is recomputed as 7 × 100 = 700.
        QCOMPARE(Sql::rows(DM->ZConnection, "select CHIPCOUNT, CHIPSUM from Chips where CHIPCODE = 1").value(0),
                 QVariantMap({{"CHIPCOUNT", 7}, {"CHIPSUM", 700.0}}));
    }

    void cleanupTestCase()
    {
        // Deleted only after every slot has used it.
        delete kassa;
        kassa = nullptr;
    }
};

ORLENTA_TEST_MAIN(TestKassa)
#include "tst_kassa.moc"
