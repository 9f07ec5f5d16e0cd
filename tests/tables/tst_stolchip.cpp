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
#include "AmountInput.h"
#include "u_StolChip.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <QtTest>

namespace {
// Start of the open operating day; with kDayEnd it makes the window that request() gives every
// operation, and the previous day, inserted as closed in initTestCase, ends exactly here.
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
// Server time set in initTestCase and restored after each test that moves it; the operation time
// checks compare the rows' EVENTTIME and result().operTime against it.
const QDateTime kNoon = at(2025, 3, 10, 12);
// Denominations: code -> price (ascending price is the order of the rows).
const QList<QPair<int, double>> kChips = {{1, 100}, {2, 500}, {3, 1000}, {4, 25}};
// STOLCODE of a table that resetRows puts back into state 1 before each test, whatever the test
// before did to it.
const int kOpen = 1;   // an open table
// STOLCODE of a table that resetRows puts back into state 0; tests that open it or give it chips
// rely on init to undo that.
const int kClosed = 2; // a closed table
} // namespace

// Drives StolChipRules, the Tf_StolChip dialog, ChipOperations::SaveChips, ChipsOper and
// AutoChipsOper against one test database through DM->ZConnection. Most tests build rules with
// shown(), type counts by chip code, validate at kNoon and then save or inspect the result. Dialog
// tests go through chipsOper, which reaches the modal dialog from a zero timer. Mode parameters
// persist across tests, so every test that changes them sets them back to "Chip" for all three.
class TestStolChip : public QObject
{
    Q_OBJECT
private:
    // Default-mode test database; initTestCase refuses to run when it failed to set up, and
    // connectDM attaches the global DM to it.
    TestDatabase db;

    // Runs a statement on the data module's connection; used for setup and for the trigger that
    // fails a write half-way.
    void exec(const QString &sql, const QVariantMap &params = {}) { Sql::exec(DM->ZConnection, sql, params); }
    QVariant scalar(const QString &sql, const QVariantMap &params = {})
    {
        return Sql::scalar(DM->ZConnection, sql, params);
    }
    // Sets the three counting-mode parameters. countingMode shows that kind 4 follows the first,
    // kind 3 the second and kind 8 the third, and that only the exact text "Chip" counts by
    // denomination.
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
    // Shows a NULL column as "-", so the money rows of TableCash and Chips, which have no chip
    // code or count, print e.g. "0 - - 700".
    static QString txt(const QVariant &v) { return v.isNull() ? QString("-") : v.toString(); }
    // Replaces, rather than adds to, the rows the table has in the given chip table.
    void setChips(int stolCode, const QString &table, const QList<QPair<int, int>> &counts)
    {
        exec(QString("delete from %1 where STOLCODE = :S").arg(table), {{"S", stolCode}});
        for (const auto &c : counts)
            exec(QString("insert into %1 (STOLCODE, CHIPCODE, CHIPCOUNT) values (:S, :C, :N)").arg(table),
                 {{"S", stolCode}, {"C", c.first}, {"N", c.second}});
    }
    // The operation window is always the open day from kDayBegin to kDayEnd; chipSum is the
    // table's value before the operation, which the totals build on (e.g. 3000 plus a fill of 800
    // gives 3800).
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
        // The rules are built on the global data module, so they read the same connection and mode
        // parameters the test just set.
        auto rules = std::make_unique<StolChipRules>(*DM);
        // preset takes the request and prepare then loads the rows; tests that look at presetTime
        // alone call only preset.
        rules->preset(req);
        rules->prepare();
        rules->ChipDialogOpening = false;
        return rules;
    }
    // Rows are in price order, not code order, so a count is matched to its row by chipCode; codes
    // absent from the map keep whatever the prefill put there.
    static void type(StolChipRules &rules, const QMap<int, int> &counts)
    {
        for (int i = 0; i < rules.RxChip.size(); ++i)
            if (counts.contains(rules.RxChip[i].chipCode))
                rules.setNeedChip(i, counts.value(rules.RxChip[i].chipCode));
    }
    // Per-test reset: all chip rows and histories go, the stock counts of every denomination
    // return to zero, the money row 777 is deleted and both tables get their states back.
    void resetRows()
    {
        clearTables(DM->ZConnection, {"CurChip", "OpenFloat", "FloatHist", "TableCash", "ChipGeneral"});
        exec("update Chips set CHIPCOUNT = 0, CHIPSUM = 0 where CHIPCODE <> 777");
        exec("delete from Chips where CHIPCODE = 777");
        exec("update Stoly set STOLSTCODE = 1 where STOLCODE = :S", {{"S", kOpen}});
        exec("update Stoly set STOLSTCODE = 0 where STOLCODE = :S", {{"S", kClosed}});
    }

    // A missing widget stops the whole run with qFatal, so a renamed dialog control fails loudly
    // instead of crashing on a null pointer.
    template <class T> static T *child(QWidget *w, const char *name)
    {
        T *found = w->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }
    // Runs a ChipsOper whose dialog `act` drives once it is on screen.
    ChipOperResult chipsOper(const ChipOperRequest &req, const std::function<void(Tf_StolChip &)> &act,
                             const ChipCallerWrite &callerWrite = {})
    {
        bool acted = false;
        // The zero timer fires only once ChipsOper's modal dialog runs its own event loop, so act
        // sees the dialog on screen; when no modal Tf_StolChip is active, act never runs.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<Tf_StolChip *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            acted = true;
            act(*dialog);
        });
        // Blocks until act closes the dialog; the result converts to false when the dialog was
        // cancelled or the save failed.
        const ChipOperResult r = ChipsOper(req, callerWrite);
        // When the dialog never appeared the result is still returned, so the test fails on its
        // own checks and this warning points to the reason.
        if (!acted)
            qWarning("the chip dialog was never driven");
        return r;
    }
    static void typeInGrid(Tf_StolChip &d, const QMap<int, int> &counts)
    {
        // Column 2 of the grid holds the count typed; columns 0 and 1 show the name and the
        // current count.
        QAbstractItemModel *m = child<QTableView>(&d, "RxDBGrid1")->model();
        for (int i = 0; i < d.rules().RxChip.size(); ++i)
            if (counts.contains(d.rules().RxChip[i].chipCode))
                QVERIFY(m->setData(m->index(i, 2), counts.value(d.rules().RxChip[i].chipCode)));
    }

private slots:
    void initTestCase()
    {
        // Every later test needs the database, so a failed setup stops here with the database's
        // own error text.
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        TestDatabase::setServerTime(DM->ZConnection, kNoon);
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        // A closed day (state 0) right before the open one, used by closedDayRefused.
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 0)",
             {{"B", at(2025, 3, 9, 8)}, {"E", kDayBegin}});
        // Names are "N" plus the price, e.g. "N100", the text the refusal messages quote.
        for (const auto &c : kChips)
            exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (:C, :N, :P, 0, 0)",
                 {{"C", c.first}, {"N", QString("N%1").arg(c.second)}, {"P", c.second}});
        StolWriter w(DM->ZConnection);
        // The open table also has BASICFLOAT 2000, the money float that prefills compares CHIPSUM
        // with.
        w.insertStol(kOpen, {{"STOLNAME", "Рулетка 1"}, {"ISACTIVE", 1}, {"STOLSTCODE", 1}, {"BASICFLOAT", 2000}});
        w.insertStol(kClosed, {{"STOLNAME", "Рулетка 2"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}});
        // Every kind counts by denomination unless a test switches a mode for a while.
        modes("Chip", "Chip", "Chip");
    }

    // Runs before each test function and each data row.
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
        // Credit takes the same 800 off: operSum is signed negative, 3000 − 800 = 2200, counts
        // 10−3 = 7 and 4−1 = 3.
        QTest::newRow("credit") << 3 << 3 << 1 << -800.0 << 2200.0 << "25:0 100:7 500:3 1000:0";
        // Taking every chip leaves 0 of each, which is still a valid credit.
        QTest::newRow("credit all") << 3 << 10 << 4 << -3000.0 << 0.0 << "25:0 100:0 500:0 1000:0";
    }
    void fillAndCreditByChips()
    {
        QFETCH(int, kind);
        QFETCH(int, count100);
        QFETCH(int, count500);
        // Current chips 10×100 + 4×500 = 3000, matching the chipSum passed to request.
        setChips(kOpen, "CurChip", {{1, 10}, {2, 4}});
        auto rules = shown(request(kind, kOpen, 3000));
        type(*rules, {{1, count100}, {2, count500}});
        QStringList newChips;
        for (const ChipRow &r : rules->RxChip)
            newChips << QString("%1:%2").arg(r.chipPrice).arg(rules->NewChip(r));
        QTEST(newChips.join(' '), "newChips");
        // Both arguments are passed as in the other tests; FOperSum and FNewSum are read only
        // after this call has filled them.
        QVERIFY(rules->CheckInput(false, true));
        QTEST(rules->FOperSum, "operSum");
        QTEST(rules->FNewSum, "newSum");
    }

    // Five 500 chips asked from a table holding four: the save refuses and names the denomination
    // by its chip name.
    void creditAboveCountNamesTheDenomination()
    {
        MessageRecorder messages;
        setChips(kOpen, "CurChip", {{1, 10}, {2, 4}});
        auto rules = shown(request(3, kOpen, 3000));
        type(*rules, {{2, 5}});
        // Drops any message from building the rules, so only the save's message is compared.
        messages.clear();
        QVERIFY(!rules->validateSave(kNoon));
        QCOMPARE(messages.blockingTexts(), QStringList{"Фишек номинала N500 нельзя забрать больше, чем есть!"});
    }


    // Money mode of kinds 2, 3, 7, 8: the value typed, signed by the kind, and the value after.
    void moneyTotals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("money");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("operSum");
        QTest::addColumn<double>("newSum");
        QTest::newRow("fill") << 2 << "250.5" << true << 250.5 << 3250.5;
        QTest::newRow("credit") << 3 << "1000" << true << -1000.0 << 2000.0;
        // 3000 − 3000.5 = −0.5 after the credit: invalid, and the only row with a message.
        QTest::newRow("credit above the table") << 3 << "3000.5" << false << -3000.5 << -0.5;
        QTest::newRow("stock in") << 7 << "12.5" << true << 12.5 << 3012.5;
        QTest::newRow("stock out") << 8 << "3000" << true << -3000.0 << 0.0;
        // An empty field gives an operation of 0, fails the check but shows nothing.
        QTest::newRow("empty") << 2 << "" << false << 0.0 << 3000.0;
    }
    void moneyTotals()
    {
        QFETCH(int, kind);
        QFETCH(QString, money);
        // Money for all three modes, so stock kinds 7 and 8 also count in money.
        modes("Money", "Money", "Money");
        MessageRecorder messages;
        // Stock kinds 7 and 8 work on the casino balance and take table code 0.
        auto rules = shown(request(kind, kind >= 7 ? 0 : kOpen, 3000));
        QVERIFY(!rules->ByChips);
        rules->setMoneyText(money);
        messages.clear();
        QTEST(rules->CheckInput(false, true), "valid");
        QTEST(rules->FOperSum, "operSum");
        QTEST(rules->FNewSum, "newSum");
        // Only a negative value after the operation speaks; an empty field is silent.
        const QFETCH(bool, valid);
        QCOMPARE(messages.blockingTexts(),
                 valid || money.isEmpty() ? QStringList() : QStringList{"Сумма денег не может быть отрицательной!"});
        // Restored because db.setParam outlives the test and init does not reset modes.
        modes("Chip", "Chip", "Chip");
    }

    // Stock in and out by denomination count from the stock.
    void stockByChips_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("operSum");
        QTest::addColumn<double>("newSum");
        QTest::addColumn<QString>("newChips");
        QTest::newRow("in") << 7 << 600.0 << 3600.0 << "25:0 100:11 500:5 1000:0";
        QTest::newRow("out") << 8 << -600.0 << 2400.0 << "25:0 100:9 500:3 1000:0";
    }
    void stockByChips()
    {
        QFETCH(int, kind);
        // The stock holds 10×100 and 4×500, value 3000, which is the chipSum passed below.
        exec("update Chips set CHIPCOUNT = 10, CHIPSUM = 1000 where CHIPCODE = 1");
        exec("update Chips set CHIPCOUNT = 4, CHIPSUM = 2000 where CHIPCODE = 2");
        auto rules = shown(request(kind, 0, 3000));
        // One 100 and one 500: 600 in (3600, counts 11 and 5) or 600 out (2400, counts 9 and 3).
        type(*rules, {{1, 1}, {2, 1}});
        QStringList newChips;
        for (const ChipRow &r : rules->RxChip)
            newChips << QString("%1:%2").arg(r.chipPrice).arg(rules->NewChip(r));
        QTEST(newChips.join(' '), "newChips");
        QVERIFY(rules->CheckInput(false, true));
        QTEST(rules->FOperSum, "operSum");
        QTEST(rules->FNewSum, "newSum");
    }

    // The prefills: the basic float by denomination and in money, the current chips.
    void prefills()
    {
        // Current chips 10×100, 4×500; basic float 20×100, 2×500, 1×1000.
        setChips(kOpen, "CurChip", {{1, 10}, {2, 4}});
        setChips(kOpen, "OpenFloat", {{1, 20}, {2, 2}, {3, 1}});
        QStringList needs;
        const auto need = [](const StolChipRules &r) {
            QStringList out;
            for (const ChipRow &row : r.RxChip)
                out << QString::number(row.needChip);
            return out.join(' ');
        };
        // Rows by price: 25, 100, 500, 1000.
        QCOMPARE(need(*shown(request(0, kClosed + 0 * kOpen, 0))), QString("0 0 0 0"));
        auto open = shown(request(0, kOpen, 3000));
        // Opening prefills the basic float: 20×100 + 2×500 + 1×1000 = 4000.
        QCOMPARE(need(*open), QString("0 20 2 1"));
        QCOMPARE(open->FOperSum, 4000.0);
        auto close = shown(request(1, kOpen, 3000));
        // Closing prefills the current chips, and a denomination with no row shows 0.
        QCOMPARE(need(*close), QString("0 10 4 0"));
        auto fill = shown(request(2, kOpen, 3000));
        // Fill to basic: basic minus current where positive, 20−10 = 10, 2−4 gives 0, 1−0 = 1.
        fill->SetBasicFloat();
        QCOMPARE(need(*fill), QString("0 10 0 1"));
        auto credit = shown(request(3, kOpen, 3000));
        // Credit to basic: current minus basic where positive, only 4−2 = 2 of the 500s.
        credit->SetBasicFloat();
        QCOMPARE(need(*credit), QString("0 0 2 0"));
        // In money the table's BASICFLOAT (2000) against the chips on it.
        modes("Money", "Money", "Money");
        auto moneyFill = shown(request(2, kOpen, 2000));
        // CHIPSUM 2000 equals BASICFLOAT 2000, so the fill to basic is 0.
        moneyFill->SetBasicFloat();
        QCOMPARE(moneyFill->MoneyText, QString("0"));
        QCOMPARE(moneyFill->FOperSum, 0.0);
        auto moneyCredit = shown(request(3, kOpen, 2600));
        moneyCredit->SetBasicFloat();
        // CHIPSUM 2600 is 600 above BASICFLOAT 2000, so the credit to basic takes 600.
        QCOMPARE(moneyCredit->MoneyText, QString("600"));
        auto moneyClose = shown(request(1, kOpen, 2600));
        // A close in money prefills the whole CHIPSUM.
        QCOMPARE(moneyClose->MoneyText, QString("2600"));
        modes("Chip", "Chip", "Chip");
    }

    // "В деньгах" zeroes the counts and "В фишках" keeps the zeroes; a kind counted in
    // money never switches to denominations, and only "Chip" exactly counts by them.
    void countingMode()
    {
        setChips(kOpen, "CurChip", {{1, 10}});
        auto rules = shown(request(1, kOpen, 1000));
        QVERIFY(rules->ByChips);
        QCOMPARE(rules->FOperSum, 1000.0);
        // Switching to money keeps the value before (1000) and sets the operation to 0.
        rules->setByChips(false);
        QCOMPARE(rules->MoneyText, QString("0"));
        QCOMPARE(rules->FOperSum, 0.0);
        QCOMPARE(rules->FNewSum, 1000.0);
        // Back to denominations the earlier prefill is not restored; every count stays zero.
        rules->setByChips(true);
        QVERIFY(rules->ByChips);
        for (const ChipRow &row : rules->RxChip)
            QCOMPARE(row.needChip, 0);
        QCOMPARE(rules->FOperSum, 0.0);
        // Lower case, a plural form and an empty value all count in money, and setByChips(true)
        // cannot override the mode.
        for (const char *mode : {"chip", "Chips", ""}) {
            modes(mode, mode, mode);
            auto money = shown(request(2, kOpen, 1000));
            QVERIFY2(!money->ByChips, qPrintable(mode));
            money->setByChips(true);
            QVERIFY2(!money->ByChips, qPrintable(mode));
        }
        modes("Chip", "Money", "Money");
        QVERIFY(shown(request(4, kOpen))->ByChips);
        QVERIFY(!shown(request(3, kOpen))->ByChips);
        QVERIFY(!shown(request(8, 0))->ByChips);
        modes("Chip", "Chip", "Chip");
    }

    // Counts are whole numbers from 0; a negative one never shrinks the value.
    void negativeCountRefused()
    {
        MessageRecorder messages;
        auto rules = shown(request(2, kOpen, 0));
        // −1 on the 500s would make 3×100 − 500 = −200; both the input check and the save refuse
        // it.
        type(*rules, {{1, 3}, {2, -1}});
        QVERIFY(!rules->CheckInput(false, false));
        QVERIFY(!rules->validateSave(kNoon));
    }

    // The operation time window [begin, end) and the closed day.
    void operationTimeChecked_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("message");
        // The window is half-open: its begin and its last second pass, its end and the second
        // before it do not.
        QTest::newRow("begin") << kDayBegin << "";
        QTest::newRow("last second") << kDayEnd.addSecs(-1) << "";
        QTest::newRow("end") << kDayEnd << "Время выходит за рамки операционного дня!";
        QTest::newRow("before") << kDayBegin.addSecs(-1) << "Время выходит за рамки операционного дня!";
    }
    void operationTimeChecked()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, message);
        MessageRecorder messages;
        auto rules = shown(request(4, kOpen));
        // An accepted save takes the checked time as the result's operation time.
        QCOMPARE(rules->validateSave(time), message.isEmpty());
        QCOMPARE(messages.blockingTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (message.isEmpty())
            QCOMPARE(rules->result().operTime, time);
    }

    void closedDayRefused()
    {
        MessageRecorder messages;
        // Stock intake in the closed previous day: the rules forbid the save at once, load no rows
        // and show the message while being built.
        ChipOperRequest req = request(7, 0);
        req.startTime = at(2025, 3, 9, 8);
        req.endTime = kDayBegin;
        auto rules = shown(req);
        QVERIFY(!rules->SaveEnabled);
        QCOMPARE(messages.blockingTexts(), QStringList{"Нельзя изменять данные в закрытом операционном дне!"});
        QVERIFY(rules->RxChip.isEmpty());
    }

    // The preset time: the server's own when the user cannot change it; a past day's
    // cash desk places the time of day on the day's dates; unattended inside the day.
    void operationTimePreset_data()
    {
        QTest::addColumn<QDateTime>("server");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("timeEditable");
        QTest::addColumn<QDateTime>("begin");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<bool>("startupClose");
        QTest::addColumn<QDateTime>("preset");
        // A time the user cannot change is the server's own, cut to the whole second (the 700 ms
        // are dropped), even past the day's end.
        QTest::newRow("fixed, in the day") << at(2025, 3, 11, 2, 0, 30, 700) << 4 << 0 << kDayBegin << false << false
                                           << at(2025, 3, 11, 2, 0, 30);
        QTest::newRow("fixed, after the end") << at(2025, 3, 11, 9) << 4 << 0 << kDayBegin << false << false
                                              << at(2025, 3, 11, 9);
        // For a past day the server's time of day is placed on whichever date of the day holds it:
        // 02:00 falls after midnight, so on 11 March, 14:00 on 10 March.
        QTest::newRow("past day, 02:00 on the second date")
            << at(2025, 3, 20, 2) << 7 << 1 << kDayBegin << false << false << at(2025, 3, 11, 2);
        QTest::newRow("past day, 14:00 on the first date")
            << at(2025, 3, 20, 14) << 7 << 1 << kDayBegin << false << false << at(2025, 3, 10, 14);
        QTest::newRow("unattended, in the day") << at(2025, 3, 11, 7, 59) << 1 << 0 << kDayBegin << true << false
                                                << at(2025, 3, 11, 7, 59);
        // Unattended past the end, the time is pulled back to the day's last second.
        QTest::newRow("unattended, after the end") << at(2025, 3, 11, 8, 0, 40) << 1 << 0 << kDayBegin << true << false
                                                   << at(2025, 3, 11, 7, 59, 59);
        // The startup close presets 07:50, ten minutes before the day's end, but not earlier than
        // the opening's begin, as the next row shows with 07:55.
        QTest::newRow("startup close") << at(2025, 3, 12, 10) << 1 << 0 << kDayBegin << true << true
                                       << at(2025, 3, 11, 7, 50);
        QTest::newRow("startup close, opened 5 minutes before the end")
            << at(2025, 3, 12, 10) << 1 << 0 << at(2025, 3, 11, 7, 55) << true << true << at(2025, 3, 11, 7, 55);
    }
    void operationTimePreset()
    {
        QFETCH(QDateTime, server);
        QFETCH(int, kind);
        QFETCH(int, timeEditable);
        QFETCH(QDateTime, begin);
        StolChipRules rules(*DM);
        ChipOperRequest req = request(kind, kind >= 7 ? 0 : kOpen);
        req.startTime = begin;
        req.timeEditable = timeEditable;
        rules.preset(req);
        QFETCH(bool, unattended);
        QFETCH(bool, startupClose);
        rules.Unattended = unattended;
        rules.StartupClose = startupClose;
        // presetTime takes the server time as an argument, so no database time needs setting here.
        QTEST(rules.presetTime(server), "preset");
    }

    // A time the user cannot change, after the day's end: the save refuses it.
    void fixedTimeAfterTheEndRefused()
    {
        MessageRecorder messages;
        // shown() reads the server time for the preset, so the clock is moved only while the rules
        // are built.
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 11, 9));
        auto rules = shown(request(4, kOpen));
        TestDatabase::setServerTime(DM->ZConnection, kNoon);
        // The rules keep the time read at building; moving the server clock back does not change
        // it.
        QCOMPARE(rules->OperTime, at(2025, 3, 11, 9));
        QVERIFY(!rules->validateSave(rules->OperTime));
        QCOMPARE(messages.blockingTexts(), QStringList{"Время выходит за рамки операционного дня!"});
    }

    // The table state at the save.
    void tableStateChecked_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("stol");
        QTest::addColumn<QString>("message");
        QTest::newRow("open an open table") << 0 << kOpen << "Стол уже открыт! Операцию выполнить невозможно!";
        QTest::newRow("close a closed table") << 1 << kClosed << "Стол уже закрыт! Операцию выполнить невозможно!";
        QTest::newRow("fill a closed table") << 2 << kClosed << "Стол уже закрыт! Операцию выполнить невозможно!";
        QTest::newRow("credit a closed table") << 3 << kClosed << "Стол уже закрыт! Операцию выполнить невозможно!";
        // A count of the current chips is allowed on a closed table.
        QTest::newRow("count a closed table") << 4 << kClosed << "";
        QTest::newRow("open a closed table") << 0 << kClosed << "";
    }
    void tableStateChecked()
    {
        QFETCH(int, kind);
        QFETCH(int, stol);
        QFETCH(QString, message);
        MessageRecorder messages;
        auto rules = shown(request(kind, stol));
        QCOMPARE(rules->validateSave(kNoon), message.isEmpty());
        QCOMPARE(messages.blockingTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // The rows each kind writes.
    void rowsWritten_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("stol");
        QTest::addColumn<bool>("byChips");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("curChip");
        QTest::addColumn<QString>("openFloat");
        QTest::addColumn<QString>("floats");
        QTest::addColumn<QString>("tableCash");
        // The table holds 100:10, 500:4 and 1000:1 before; the counts typed are 100:2, 1000:1.
        QTest::newRow("open") << 0 << kClosed << true << "" << "1:2 3:1" << "" << "1 1:2 1 3:1" << "";
        QTest::newRow("open in money") << 0 << kClosed << false << "1500" << "" << "" << "" << "";
        // Close records its FloatHist rows with state 0.
        QTest::newRow("close") << 1 << kOpen << true << "" << "1:2 3:1" << "" << "0 1:2 0 3:1" << "";
        // Fill adds to the counts (100: 10+2 = 12, 1000: 1+1 = 2) and writes one TableCash row per
        // denomination with OPERCODE 0 and its value.
        QTest::newRow("fill") << 2 << kOpen << true << "" << "1:12 2:4 3:2" << "" << ""
                              << "0 1 2 200 | 0 3 1 1000";
        // Fill in money writes one TableCash row without chip code or count; the chips on the
        // table stay as they were.
        QTest::newRow("fill in money") << 2 << kOpen << false << "700" << "1:10 2:4 3:1" << "" << "" << "0 - - 700";
        // Credit subtracts (100: 10−2 = 8, 1000: 1−1 = 0, kept as a 0 row) and writes OPERCODE 1.
        QTest::newRow("credit") << 3 << kOpen << true << "" << "1:8 2:4 3:0" << "" << "" << "1 1 2 200 | 1 3 1 1000";
        QTest::newRow("current") << 4 << kOpen << true << "" << "1:2 3:1" << "" << "" << "";
        QTest::newRow("current in money") << 4 << kOpen << false << "2500" << "" << "" << "" << "";
        // Kind 9 changes only the basic float, adding the typed set next to the untouched 2:7.
        QTest::newRow("basic") << 9 << kOpen << true << "" << "1:10 2:4 3:1" << "1:2 3:1" << "" << "";
        QTest::newRow("basic in money") << 9 << kOpen << false << "2500" << "1:10 2:4 3:1" << "" << "" << "";
    }
    void rowsWritten()
    {
        QFETCH(int, kind);
        QFETCH(int, stol);
        QFETCH(bool, byChips);
        QFETCH(QString, money);
        setChips(stol, "CurChip", {{1, 10}, {2, 4}, {3, 1}});
        // A basic float row that only kind 9 may touch; the last check proves the other kinds
        // leave it.
        setChips(stol, "OpenFloat", {{2, 7}});
        auto rules = shown(request(kind, stol, 3000));
        rules->setByChips(byChips);
        if (byChips) {
            // Clears the prefill so only the typed counts below are booked.
            rules->SetZeroFloat();
            type(*rules, {{1, 2}, {3, 1}});
        } else {
            rules->setMoneyText(money);
        }
        QVERIFY(rules->validateSave(kNoon));
        const ChipOperResult r = rules->result();
        // An empty string from SaveChips means the save went through.
        QCOMPARE(ChipOperations(DM->ZConnection, 0).SaveChips(r), QString());
        QTEST(chipSet(stol), "curChip");
        // Only the rows added by this save remain once the preset 2:7 row is taken out.
        QTEST(chipSet(stol, "OpenFloat").remove("2:7").trimmed(), "openFloat");
        QStringList floats;
        for (const QVariantMap &f :
             Sql::rows(DM->ZConnection, "select STOLSTCODE, CHIPCODE, CHIPCOUNT, EVENTTIME from FloatHist order by CHIPCODE")) {
            floats << f.value("STOLSTCODE").toString() + " " + f.value("CHIPCODE").toString() + ":"
                          + f.value("CHIPCOUNT").toString();
            QCOMPARE(f.value("EVENTTIME").toDateTime(), kNoon);
        }
        QTEST(floats.join(' '), "floats");
        QStringList cash;
        for (const QVariantMap &t : Sql::rows(DM->ZConnection, "select OPERCODE, CHIPCODE, CHIPCOUNT, CHIPSUM, EVENTTIME "
                                                               "from TableCash order by CHIPCODE")) {
            cash << QString("%1 %2 %3 %4")
                        .arg(txt(t.value("OPERCODE")), txt(t.value("CHIPCODE")), txt(t.value("CHIPCOUNT")),
                             txt(t.value("CHIPSUM")));
            QCOMPARE(t.value("EVENTTIME").toDateTime(), kNoon);
        }
        QTEST(cash.join(" | "), "tableCash");
        // The table of another kind is left alone; the basic float of kind 9 only changes.
        if (kind != 9)
            QCOMPARE(chipSet(stol, "OpenFloat"), QString("2:7"));
    }

    // Eight 25 chips make 200 and create a CurChip row for code 4; the credit to the current float
    // then takes all 200 and leaves that row at 0.
    void fillCreatesRowAndCreditToZeroKeepsIt()
    {
        ChipOperations ops(DM->ZConnection, 0);
        auto fill = shown(request(2, kOpen, 0));
        type(*fill, {{4, 8}});
        QVERIFY(fill->validateSave(kNoon));
        QCOMPARE(ops.SaveChips(fill->result()), QString());
        QCOMPARE(chipSet(kOpen), QString("4:8"));
        auto credit = shown(request(3, kOpen, 200));
        credit->SetCurrentFloat();
        QVERIFY(credit->validateSave(kNoon));
        QCOMPARE(credit->result().operSum, 200.0);
        QCOMPARE(ops.SaveChips(credit->result()), QString());
        QCOMPARE(chipSet(kOpen), QString("4:0"));
    }

    // The stock by denomination and in money; the money row is made once.
    void stockRowsWritten()
    {
        ChipOperations ops(DM->ZConnection, 0);
        auto in = shown(request(7, 0, 0));
        type(*in, {{1, 5}, {3, 2}});
        QVERIFY(in->validateSave(kNoon));
        QCOMPARE(ops.SaveChips(in->result()), QString());
        auto out = shown(request(8, 0, 2500));
        type(*out, {{1, 2}});
        QVERIFY(out->validateSave(kNoon));
        QCOMPARE(ops.SaveChips(out->result()), QString());
        // Only the stock mode switches to money; the money moves add up in row 777 as 300 + 50.5 −
        // 100 = 250.5 with no count.
        modes("Chip", "Chip", "Money");
        for (const auto &[kind, money] : QList<QPair<int, QString>>{{7, "300"}, {7, "50.5"}, {8, "100"}}) {
            auto m = shown(request(kind, 0, 5000));
            m->setMoneyText(money);
            QVERIFY(m->validateSave(kNoon));
            QCOMPARE(ops.SaveChips(m->result()), QString());
        }
        modes("Chip", "Chip", "Chip");
        QStringList stock;
        for (const QVariantMap &c : Sql::rows(DM->ZConnection, "select CHIPCODE, CHIPCOUNT, CHIPSUM from Chips order by CHIPCODE"))
            stock << txt(c.value("CHIPCODE")) + ":" + txt(c.value("CHIPCOUNT")) + ":" + txt(c.value("CHIPSUM"));
        QCOMPARE(stock.join(' '), QString("1:3:300 2:0:0 3:2:2000 4:0:0 777:-:250.5"));
        QStringList moves;
        for (const QVariantMap &m :
             Sql::rows(DM->ZConnection, "select CHSUBCODE, CHFLOWCODE, CHIPCODE, CHIPCOUNT, CHIPSUM, EVENTTIME from ChipGeneral")) {
            moves << QStringList{m.value("CHSUBCODE").toString(), m.value("CHFLOWCODE").toString(),
                                 m.value("CHIPCODE").toString(), m.value("CHIPCOUNT").toString(),
                                 m.value("CHIPSUM").toString()}
                         .join(' ');
            QCOMPARE(m.value("EVENTTIME").toDateTime(), kNoon);
        }
        moves.sort();
        // CHFLOWCODE 1 marks intake and 0 write-off; the money moves carry chip code 777 and count
        // 0.
        QCOMPARE(moves, (QStringList{"0 0 1 2 200", "0 0 777 0 100", "0 1 1 5 500", "0 1 3 2 2000", "0 1 777 0 300",
                                     "0 1 777 0 50.5"}));
    }

    // A write-off of more than the stock holds (another desk took them meanwhile).
    void writeOffBeyondTheStockRefused()
    {
        exec("update Chips set CHIPCOUNT = 3, CHIPSUM = 300 where CHIPCODE = 1");
        auto out = shown(request(8, 0, 300));
        type(*out, {{1, 3}});
        // The check passes against 3 in stock; the stock then drops to 2 before the save, which
        // checks again and refuses.
        QVERIFY(out->validateSave(kNoon));
        exec("update Chips set CHIPCOUNT = 2, CHIPSUM = 200 where CHIPCODE = 1");
        QCOMPARE(ChipOperations(DM->ZConnection, 0).SaveChips(out->result()),
                 QString("Фишек номинала N100 нельзя забрать больше, чем есть!"));
        QCOMPARE(scalar("select CHIPCOUNT from Chips where CHIPCODE = 1").toInt(), 2);
        // The refusal leaves no stock change and no ChipGeneral row.
        QCOMPARE(scalar("select count(*) from ChipGeneral").toInt(), 0);
    }

    // No change writes nothing.
    void zeroChangeWritesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("byChips");
        // Fill, credit, stock in and stock out, each by denomination and in money.
        for (int kind : {2, 3, 7, 8}) {
            QTest::addRow("kind %d by chips", kind) << kind << true;
            QTest::addRow("kind %d in money", kind) << kind << false;
        }
    }
    void zeroChangeWritesNothing()
    {
        QFETCH(int, kind);
        QFETCH(bool, byChips);
        setChips(kOpen, "CurChip", {{1, 10}});
        auto rules = shown(request(kind, kind >= 7 ? 0 : kOpen, 1000));
        rules->setByChips(byChips);
        // With every count at zero, or the money field at 0, the operation is worth nothing.
        rules->SetZeroFloat();
        QVERIFY(rules->validateSave(kNoon));
        QCOMPARE(ChipOperations(DM->ZConnection, 0).SaveChips(rules->result()), QString());
        QCOMPARE(chipSet(kOpen), QString("1:10"));
        QCOMPARE(scalar("select (select count(*) from TableCash) + (select count(*) from ChipGeneral) from rdb$database")
                     .toInt(),
                 0);
        // Even a money stock operation of 0 creates no money row 777.
        QCOMPARE(scalar("select count(*) from Chips where CHIPCODE = 777").toInt(), 0);
    }

    // The caller's writes commit with the chip rows, and a refusal of theirs rolls all back.
    void callerWritesShareTheTransaction()
    {
        ChipOperations ops(DM->ZConnection, 0);
        auto fill = shown(request(2, kOpen, 0));
        type(*fill, {{1, 1}});
        QVERIFY(fill->validateSave(kNoon));
        // The caller's write runs inside the save's transaction; one 100 chip makes CHIPSUM 100.
        QCOMPARE(ops.SaveChips(fill->result(),
                               [](const ChipOperResult &r) {
                                   StolWriter(DM->ZConnection).changeStol(r.stolCode, {}, {{"CHIPSUM", r.operSum}});
                               }),
                 QString());
        QCOMPARE(scalar("select CHIPSUM from Stoly where STOLCODE = 1").toDouble(), 100.0);
        QCOMPARE(ops.SaveChips(fill->result(),
                               [](const ChipOperResult &r) {
                                   StolWriter(DM->ZConnection).changeStol(r.stolCode, {}, {{"CHIPSUM", r.operSum}});
                                   // A ChipOperRefused thrown by the caller becomes SaveChips'
                                   // returned message and rolls back the chips, the TableCash row
                                   // and the caller's own write.
                                   throw ChipOperRefused("Отказ");
                               }),
                 QString("Отказ"));
        QCOMPARE(scalar("select CHIPSUM from Stoly where STOLCODE = 1").toDouble(), 100.0);
        // Still one chip, not two: the second fill left nothing.
        QCOMPARE(chipSet(kOpen), QString("1:1"));
        QCOMPARE(scalar("select count(*) from TableCash").toInt(), 1);
        // resetRows does not touch CHIPSUM, so this test puts it back itself.
        exec("update Stoly set CHIPSUM = null where STOLCODE = 1");
    }

    // What each kind shows; the table chooser only when asked for.
    void dialogControls_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("timeEditable");
        QTest::addColumn<QString>("caption");
        // Five 0/1 flags, four visibilities and the time group's enabled state; only kind 8 with
        // an editable time enables the time.
        QTest::addColumn<QString>("shown"); // top group, Текущие, Basic Float, Новое, time enabled
        QTest::newRow("0") << 0 << 0 << "Open Float - ввод фишек на открытие стола" << "11100";
        QTest::newRow("1") << 1 << 0 << "Close Float - ввод фишек на закрытие стола" << "11100";
        QTest::newRow("2") << 2 << 0 << "Fill - добавление фишек на стол" << "10110";
        QTest::newRow("3") << 3 << 0 << "Credit - съем фишек со стола" << "11110";
        QTest::newRow("4") << 4 << 0 << "Current Float - ввод текущих фишек на столе" << "11100";
        QTest::newRow("7") << 7 << 0 << "Ввод новых фишек на баланс казино" << "00010";
        QTest::newRow("8 past day") << 8 << 1 << "Списание фишек с баланса казино" << "01011";
        QTest::newRow("9") << 9 << 0 << "Basic Float - ввод базового набора фишек на столе" << "11000";
    }
    void dialogControls()
    {
        QFETCH(int, kind);
        QFETCH(int, timeEditable);
        Tf_StolChip d(*DM);
        // Built on the closed table so no table state refuses anything; kinds 7 and 8 take table
        // 0.
        ChipOperRequest req = request(kind, kind >= 7 ? 0 : kClosed);
        req.timeEditable = timeEditable;
        d.preset(req);
        d.show();
        QTEST(d.windowTitle(), "caption");
        const QString shown = QString("%1%2%3%4%5")
                                  .arg(int(child<QWidget>(&d, "GroupBox1")->isVisible()))
                                  .arg(int(child<QWidget>(&d, "Button8")->isVisible()))
                                  .arg(int(child<QWidget>(&d, "Button4")->isVisible()))
                                  .arg(int(child<QWidget>(&d, "Panel3")->isVisible()))
                                  .arg(int(child<QWidget>(&d, "GroupBox3")->isEnabled()));
        QTEST(shown, "shown");
        QVERIFY(!child<QWidget>(&d, "DBLookupComboBox1")->isVisible());
        // The grid lists every denomination, one row per chip of kChips.
        QCOMPARE(child<QTableView>(&d, "RxDBGrid1")->model()->rowCount(), kChips.size());
        QVERIFY(child<QWidget>(&d, "Button5")->isEnabled());
    }

    void dialogShowsTheTableAndItsChips()
    {
        setChips(kOpen, "CurChip", {{1, 10}, {2, 4}});
        Tf_StolChip d(*DM);
        ChipOperRequest req = request(4, kOpen, 3000);
        // The table chooser appears only when the request asks for it.
        req.chooseTable = 1;
        d.preset(req);
        d.show();
        QCOMPARE(child<QLabel>(&d, "DBText1")->text(), QString("Рулетка 1"));
        QCOMPARE(child<QWidget>(&d, "GroupBox1")->toolTip(), QString("Стол открыт"));
        auto *chooser = child<QComboBox>(&d, "DBLookupComboBox1");
        QVERIFY(chooser->isVisible());
        QCOMPARE(chooser->currentText(), QString("Рулетка 1"));
        QCOMPARE(child<QLabel>(&d, "Panel1")->text(), QString(" 3000$"));
        QCOMPARE(child<QLabel>(&d, "Panel2")->text(), QString("3000$"));
        QAbstractItemModel *m = child<QTableView>(&d, "RxDBGrid1")->model();
        // Row 1 is the 100 chip, since the 25 chip sorts first by price.
        QCOMPARE(m->index(1, 0).data().toString(), QString("N100"));
        QCOMPARE(m->index(1, 1).data().toInt(), 10);
        // Kind 4 prefills the count with the current chips, so both columns show 10.
        QCOMPARE(m->index(1, 2).data().toInt(), 10);
        // A negative count is not taken.
        QVERIFY(!m->setData(m->index(1, 2), -1));
        // Twelve 100 chips where there were ten: 3000 + 200 shows 3200.
        QVERIFY(m->setData(m->index(1, 2), 12));
        QCOMPARE(child<QLabel>(&d, "Panel2")->text(), QString("3200$"));
        // Choosing the other table reloads its rows.
        chooser->setCurrentIndex(chooser->findText("Рулетка 2"));
        // setCurrentIndex alone does not emit activated, so the signal is sent as a user's choice
        // would.
        emit chooser->activated(chooser->currentIndex());
        QCOMPARE(child<QWidget>(&d, "GroupBox1")->toolTip(), QString("Стол закрыт"));
        QCOMPARE(m->index(1, 1).data().toInt(), 0);
        QCOMPARE(d.rules().FStolCode, kClosed);
        // "В деньгах" hides the grid and zeroes; the money field then counts.
        child<QRadioButton>(&d, "RadioButton5")->click();
        QVERIFY(!child<QWidget>(&d, "RxDBGrid1")->isVisible());
        QCOMPARE(child<QLineEdit>(&d, "Edit1")->text(), QString("0"));
        child<QLineEdit>(&d, "Edit1")->setText("150");
        QCOMPARE(child<QLabel>(&d, "Panel2")->text(), QString("150$"));
    }

    // The amount rule while typing, pasting and dropping.
    void amountInput_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("result");
        // A comma becomes the decimal point but cannot start the value; a second comma is dropped
        // and its digits kept.
        QTest::newRow("comma first") << "" << "," << "" << "";
        QTest::newRow("comma in the middle") << "" << "12,5" << "" << "12.5";
        QTest::newRow("second comma") << "" << "12,5,3" << "" << "12.53";
        // A typed point is dropped, while a pasted one is taken: "12.5" typed gives 125.
        QTest::newRow("typed point") << "" << "12.5" << "" << "125";
        QTest::newRow("letters and sign") << "" << "-1a2 " << "" << "12";
        // A pasted negative is refused as a whole and the field stays as it was.
        QTest::newRow("pasted negative") << "" << "" << "-500" << "";
        QTest::newRow("pasted comma") << "" << "" << "12,75" << "12.75";
        // A paste that would make a second point or a third decimal is refused whole.
        QTest::newRow("pasted two points") << "1.5" << "" << ".5" << "1.5";
        QTest::newRow("pasted digits") << "7" << "" << "00" << "700";
        // Typing drops a third decimal and keeps the first two.
        QTest::newRow("third decimal") << "" << "12,345" << "" << "12.34";
        QTest::newRow("pasted third decimal") << "5" << "" << ".125" << "5";
    }
    void amountInput()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QLineEdit edit;
        AmountInput::attach(&edit);
        edit.setText(start);
        edit.show();
        QTest::keyClicks(&edit, typed);
        if (!pasted.isEmpty()) {
            // The paste goes to the end of the starting text, so "7" plus "00" gives 700.
            edit.end(false);
            QApplication::clipboard()->setText(pasted);
            edit.paste();
        }
        QTEST(edit.text(), "result");
    }

    // A credit's money field refuses a pasted "-500": nothing is booked.
    void pastedNegativeCreditBooksNothing()
    {
        // Only fill and credit count in money, so kind 3's dialog shows the money field.
        modes("Chip", "Money", "Chip");
        MessageRecorder messages;
        const ChipOperResult r = chipsOper(request(3, kOpen, 0), [](Tf_StolChip &d) {
            auto *edit = child<QLineEdit>(&d, "Edit1");
            edit->selectAll();
            QApplication::clipboard()->setText("-500");
            edit->paste();
            child<QPushButton>(&d, "Button5")->click();
        });
        modes("Chip", "Chip", "Chip");
        // The refused paste leaves the field empty, so the save is refused and nothing reaches
        // TableCash.
        QVERIFY(!r);
        QCOMPARE(scalar("select count(*) from TableCash").toInt(), 0);
    }

    // The money field past the bound: refused with the message, nothing booked; the bound
    // itself is booked.
    void moneyBound_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saved");
        // One billion is booked whole; a cent more, or a number too long for the field, is refused
        // with the message.
        QTest::newRow("at the bound") << "1000000000" << true;
        QTest::newRow("a cent past the bound") << "1000000000,01" << false;
        QTest::newRow("23 nines") << "99999999999999999999999" << false;
    }
    void moneyBound()
    {
        QFETCH(QString, typed);
        QFETCH(bool, saved);
        modes("Chip", "Money", "Chip");
        MessageRecorder messages;
        const ChipOperResult r = chipsOper(request(2, kOpen, 0), [&](Tf_StolChip &d) {
            QTest::keyClicks(child<QLineEdit>(&d, "Edit1"), typed);
            child<QPushButton>(&d, "Button5")->click();
        });
        modes("Chip", "Chip", "Chip");
        QCOMPARE(bool(r), saved);
        // The whole message list is compared, so a valid save must show nothing at all.
        QCOMPARE(messages.texts(), saved ? QStringList() : QStringList{"Сумма не может быть больше 1 000 000 000.00!"});
        QCOMPARE(scalar("select coalesce(sum(CHIPSUM), 0) from TableCash").toDouble(), saved ? 1e9 : 0.0);
    }

    // The count grid as any data grid: Up and Down take the count typed and move to the
    // next row; they never step a count.
    void countKeysMoveBetweenRows()
    {
        QList<int> shown;
        const ChipOperResult r = chipsOper(request(2, kOpen, 0), [&](Tf_StolChip &d) {
            d.activateWindow();
            // Key clicks need the dialog active; if it never becomes so, the dialog is rejected
            // and the checks below fail.
            if (!QTest::qWaitForWindowActive(&d))
                return d.reject();
            auto *grid = child<QTableView>(&d, "RxDBGrid1");
            const QModelIndex first = grid->model()->index(0, 2);
            // A click on the first count cell puts the grid into that cell.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
            const auto keys = [](const QString &text, Qt::Key key) {
                QTest::keyClicks(QApplication::focusWidget(), text);
                QTest::keyClick(QApplication::focusWidget(), key);
            };
            // Each Down takes the count typed into the current row and moves to the next row
            // without changing it.
            keys("20", Qt::Key_Down);
            keys("10", Qt::Key_Down);
            keys("5", Qt::Key_Return);
            // The last count is taken once its editor closes.
            (void)QTest::qWaitFor([&] { return d.rules().RxChip[2].needChip == 5; });
            for (const ChipRow &row : std::as_const(d.rules().RxChip))
                shown << row.needChip;
            child<QPushButton>(&d, "Button5")->click();
        });
        // Rows by price: 25, 100, 500, 1000.
        QCOMPARE(shown, (QList<int>{20, 10, 5, 0}));
        QVERIFY(r);
        // init cleared the table, so the chips are only those typed: 20×25 + 10×100 + 5×500 =
        // 4000.
        QCOMPARE(chipSet(kOpen), QString("1:10 2:5 4:20"));
        QCOMPARE(r.operSum, 20 * 25 + 10 * 100 + 5 * 500.0);
    }

    // ChipsOper: the dialog's count written, the result handed back.
    void chipsOperSaves()
    {
        setChips(kOpen, "CurChip", {{1, 10}});
        const ChipOperResult r = chipsOper(request(2, kOpen, 1000), [](Tf_StolChip &d) {
            // Three 500 chips on 1000 of 100s: operation 1500, value after 2500.
            typeInGrid(d, {{2, 3}});
            child<QPushButton>(&d, "Button5")->click();
        });
        QVERIFY(r);
        QCOMPARE(r.operSum, 1500.0);
        QCOMPARE(r.operTime, kNoon);
        QCOMPARE(r.newSum, 2500.0);
        QVERIFY(r.byChips);
        QCOMPARE(chipSet(kOpen), QString("1:10 2:3"));
        // Cancelled: nothing.
        QVERIFY(!chipsOper(request(2, kOpen, 2500), [](Tf_StolChip &d) {
            typeInGrid(d, {{2, 3}});
            // Cancel: the result is false and the chips stay as saved before.
            child<QPushButton>(&d, "Button6")->click();
        }));
        QCOMPARE(chipSet(kOpen), QString("1:10 2:3"));
    }

    // A write failing half-way leaves nothing, shows the message and answers False.
    void failureMidOperationLeavesNothing()
    {
        // The trigger fails the insert of a FloatHist row with count 13, i.e. the second
        // denomination's row, after the first has been written.
        exec("create exception E_CHIP_TEST 'test failure'");
        exec("create trigger T_CHIP_TEST for FloatHist before insert as begin "
             "if (new.CHIPCOUNT = 13) then exception E_CHIP_TEST; end");
        setChips(kOpen, "CurChip", {{1, 10}, {2, 4}});
        MessageRecorder messages;
        const ChipOperResult r = chipsOper(request(1, kOpen, 3000), [](Tf_StolChip &d) {
            typeInGrid(d, {{1, 5}, {2, 13}});
            child<QPushButton>(&d, "Button5")->click();
        });
        // Trigger and exception are dropped before any check, so a failed check does not leave
        // them in the database.
        exec("drop trigger T_CHIP_TEST");
        exec("drop exception E_CHIP_TEST");
        QVERIFY(!r);
        QCOMPARE(messages.blockingTexts(), QStringList{"Ошибка записи в базу данных!"});
        // The close's rollback also keeps the chips that the first row's write would have changed.
        QCOMPARE(chipSet(kOpen), QString("1:10 2:4"));
        QCOMPARE(scalar("select count(*) from FloatHist").toInt(), 0);
    }

    // The unattended close: the chips on the table, or CHIPSUM in money when the counts
    // fell behind it; only a valid count is saved, and no message appears.
    void autoCloseCounts_data()
    {
        QTest::addColumn<double>("chipSum");
        QTest::addColumn<bool>("byChips");
        QTest::addColumn<QString>("floats");
        // The counts add up to the CHIPSUM 3000, so the close books them by denomination with
        // state 0.
        QTest::newRow("counts match") << 3000.0 << true << "0 1:10 0 2:4";
        // A CHIPSUM of 3700 does not match the 3000 counted, so the close books the CHIPSUM in
        // money and writes no FloatHist rows.
        QTest::newRow("money fill left them behind") << 3700.0 << false << "";
    }
    void autoCloseCounts()
    {
        QFETCH(double, chipSum);
        setChips(kOpen, "CurChip", {{1, 10}, {2, 4}});
        MessageRecorder messages;
        // Half a minute past the day's end: the unattended time is pulled back to 07:59:59.
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 11, 8, 0, 30));
        const ChipOperResult r = AutoChipsOper(*DM, request(1, kOpen, chipSum), false, 0);
        TestDatabase::setServerTime(DM->ZConnection, kNoon);
        QVERIFY(r);
        QCOMPARE(r.operSum, chipSum);
        QCOMPARE(r.operTime, at(2025, 3, 11, 7, 59, 59));
        QTEST(r.byChips, "byChips");
        QStringList floats;
        for (const QVariantMap &f : Sql::rows(DM->ZConnection, "select STOLSTCODE, CHIPCODE, CHIPCOUNT from FloatHist "
                                                               "order by CHIPCODE"))
            floats << f.value("STOLSTCODE").toString() + " " + f.value("CHIPCODE").toString() + ":"
                          + f.value("CHIPCOUNT").toString();
        QTEST(floats.join(' '), "floats");
        QVERIFY(messages.texts().isEmpty());
    }

    void autoCloseOfAClosedTableWritesNothing()
    {
        setChips(kClosed, "CurChip", {{1, 10}});
        MessageRecorder messages;
        bool callerRan = false;
        // A close of a table already closed returns false, runs no caller write and writes
        // nothing, silently.
        QVERIFY(!AutoChipsOper(*DM, request(1, kClosed, 1000), false, 0, [&](const ChipOperResult &) { callerRan = true; }));
        QVERIFY(!callerRan);
        QCOMPARE(scalar("select count(*) from FloatHist").toInt(), 0);
        QCOMPARE(chipSet(kClosed), QString("1:10"));
        QVERIFY(messages.texts().isEmpty());
    }

    // A user's dialog stays as it was while the unattended close runs, and saves its own.
    void userDialogUntouchedByAutoClose()
    {
        setChips(kOpen, "CurChip", {{1, 10}});
        setChips(kClosed, "CurChip", {{2, 2}});
        // The second table is made open so the unattended close has something to close.
        exec("update Stoly set STOLSTCODE = 1 where STOLCODE = :S", {{"S", kClosed}});
        Tf_StolChip d(*DM);
        d.preset(request(2, kOpen, 1000));
        d.show();
        typeInGrid(d, {{3, 2}});
        // The unattended close of the other table runs while this dialog holds a typed fill.
        QVERIFY(AutoChipsOper(*DM, request(1, kClosed, 1000), false, 0));
        QCOMPARE(d.rules().FOperKind, 2);
        QCOMPARE(d.rules().FStolCode, kOpen);
        // The dialog keeps its kind, table and the 2000 typed as two 1000 chips.
        QCOMPARE(child<QLabel>(&d, "Panel2")->text(), QString("2000$"));
        child<QPushButton>(&d, "Button5")->click();
        QCOMPARE(d.QDialog::result(), int(QDialog::Accepted));
        const ChipOperResult mine = d.result();
        QCOMPARE(mine.operKind, 2);
        QCOMPARE(mine.operSum, 2000.0);
        // The dialog's own result still saves as a fill on the open table.
        QCOMPARE(ChipOperations(DM->ZConnection, 0).SaveChips(mine), QString());
        QCOMPARE(chipSet(kOpen), QString("1:10 3:2"));
        QCOMPARE(chipSet(kClosed), QString("2:2"));
        // The unattended close wrote one FloatHist row for its single denomination and left the
        // table's chips as they were.
        QCOMPARE(scalar("select count(*) from FloatHist where STOLCODE = :S", {{"S", kClosed}}).toInt(), 1);
        QCOMPARE(scalar("select count(*) from TableCash where STOLCODE = :S", {{"S", kOpen}}).toInt(), 1);
    }
};

ORLENTA_TEST_MAIN(TestStolChip)
#include "tst_stolchip.moc"
