// Chip operations of several workstations on the local server: write-offs of one
// denomination that never take the stock below 0, fills that all count, and a table
// closed by one workstation while another counts its chips.
#include "ChipOperations.h"
#include "DataModule.h"
#include "MessageRecorder.h"
#include "RaceWorkstation.h"
#include "Sql.h"
#include "StolChipRules.h"
#include "StolWriter.h"
#include "TestDatabase.h"
#include "u_StolChip.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const QDateTime kNoon = at(2025, 3, 10, 12);
const int kSteps = 20;
const int kStock = 30; // fewer than both sides together try to write off
const int kTable = 1;

ChipOperResult oneChip(int kind, int stolCode, int chipCode)
{
    ChipOperResult r;
    r.operKind = kind;
    r.stolCode = stolCode;
    r.operTime = kNoon;
    r.byChips = true;
    ChipRow row;
    row.chipCode = chipCode;
    row.chipName = "N100";
    row.chipPrice = 100;
    row.needChip = 1;
    r.rows = {row};
    r.operSum = 100;
    return r;
}

// Both write chips of denomination 1 off the stock, one at a time; answers how many
// this side wrote off.
QString writeOff(const QSqlDatabase &db, int)
{
    int done = 0;
    for (int i = 0; i < kSteps; ++i) {
        if (ChipOperations(db, 0).SaveChips(oneChip(ChipKind::StockOut, 0, 1)).isEmpty())
            ++done;
        RaceWorkstation::pause();
    }
    return QString::number(done);
}

// Both fill the table with one chip of denomination 2 (a row the table lacks at first).
QString fill(const QSqlDatabase &db, int)
{
    int done = 0;
    for (int i = 0; i < kSteps; ++i) {
        if (ChipOperations(db, 0).SaveChips(oneChip(ChipKind::Fill, kTable, 2)).isEmpty())
            ++done;
        RaceWorkstation::pause();
    }
    return QString::number(done);
}

// Both put 10.5 in money into the stock, whose money row does not exist yet.
QString moneyIn(const QSqlDatabase &db, int)
{
    ChipOperResult r;
    r.operKind = ChipKind::StockIn;
    r.operTime = kNoon;
    r.byChips = false;
    r.operSum = 10.5;
    int done = 0;
    for (int i = 0; i < kSteps; ++i) {
        if (ChipOperations(db, 0).SaveChips(r).isEmpty())
            ++done;
        RaceWorkstation::pause();
    }
    return QString::number(done);
}

const QHash<QString, RaceWorkstation::Role> &roles()
{
    static const QHash<QString, RaceWorkstation::Role> r = {
        {"writeOff", writeOff}, {"fill", fill}, {"moneyIn", moneyIn}};
    return r;
}
} // namespace

class TestStolChipServer : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase other;

    QVariant scalar(const QString &sql, const QVariantMap &params = {})
    {
        return Sql::scalar(DM->ZConnection, sql, params);
    }
    void setOpen(bool open)
    {
        Sql::exec(other, "update Stoly set STOLSTCODE = :T where STOLCODE = :S", {{"T", open ? 1 : 0}, {"S", kTable}});
    }
    ChipOperRequest closeRequest()
    {
        ChipOperRequest r;
        r.operKind = ChipKind::CloseFloat;
        r.stolCode = kTable;
        r.startTime = kDayBegin;
        r.endTime = kDayEnd;
        r.chipSum = 1000;
        return r;
    }
    int written()
    {
        return scalar("select (select count(*) from FloatHist) + (select count(*) from TableCash) from rdb$database")
            .toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        other = db.openConnection("workstation2");
        QVERIFY(other.isOpen());
        TestDatabase::setServerTime(DM->ZConnection, kNoon);
        Sql::exec(other, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)",
                  {{"B", kDayBegin}, {"E", kDayEnd}});
        Sql::exec(other, "insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (1, 'N100', 100, :N, :M)",
                  {{"N", kStock}, {"M", kStock * 100}});
        Sql::exec(other, "insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (2, 'N500', 500, 0, 0)");
        StolWriter(other).insertStol(kTable, {{"STOLNAME", "Стол 1"}, {"ISACTIVE", 1}, {"STOLSTCODE", 1}});
        db.setParam("cpFloat", "Chip");
        db.setParam("cpFillCredit", "Chip");
        db.setParam("cpChips", "Chip");
    }

    void racingWriteOffsNeverGoBelowZero()
    {
        QPair<QString, QString> answers;
        QVERIFY_THROWS_NO_EXCEPTION(answers = RaceWorkstation::run("writeOff", roles(), DM->ZConnection, db.target()));
        QCOMPARE(answers.first.toInt() + answers.second.toInt(), kStock);
        QCOMPARE(scalar("select CHIPCOUNT from Chips where CHIPCODE = 1").toInt(), 0);
        QCOMPARE(scalar("select CHIPSUM from Chips where CHIPCODE = 1").toDouble(), 0.0);
        QCOMPARE(scalar("select count(*) from ChipGeneral where CHIPCODE = 1 and CHFLOWCODE = 0").toInt(), kStock);
    }

    void racingFillsAllCount()
    {
        QPair<QString, QString> answers;
        QVERIFY_THROWS_NO_EXCEPTION(answers = RaceWorkstation::run("fill", roles(), DM->ZConnection, db.target()));
        QCOMPARE(answers.first.toInt() + answers.second.toInt(), 2 * kSteps);
        QCOMPARE(scalar("select CHIPCOUNT from CurChip where STOLCODE = :S and CHIPCODE = 2", {{"S", kTable}}).toInt(),
                 2 * kSteps);
        QCOMPARE(scalar("select count(*) from TableCash where STOLCODE = :S", {{"S", kTable}}).toInt(), 2 * kSteps);
        Sql::exec(other, "delete from TableCash");
    }

    // The stock's money row is made once; every sum counts.
    void racingMoneyIntoTheStockAllCounts()
    {
        QPair<QString, QString> answers;
        QVERIFY_THROWS_NO_EXCEPTION(answers = RaceWorkstation::run("moneyIn", roles(), DM->ZConnection, db.target()));
        QCOMPARE(answers.first.toInt() + answers.second.toInt(), 2 * kSteps);
        QCOMPARE(scalar("select count(*) from Chips where CHIPCODE = 777").toInt(), 1);
        QCOMPARE(scalar("select CHIPSUM from Chips where CHIPCODE = 777").toDouble(), 2 * kSteps * 10.5);
        QCOMPARE(scalar("select count(*) from ChipGeneral where CHIPCODE = 777").toInt(), 2 * kSteps);
    }

    // Closed by the other workstation after the count was checked: the write refuses.
    void tableClosedBeforeTheWrite()
    {
        setOpen(true);
        StolChipRules rules(*DM);
        rules.preset(closeRequest());
        MessageRecorder messages;
        QVERIFY(rules.prepare());
        QVERIFY(rules.validateSave(kNoon));
        setOpen(false);
        QCOMPARE(ChipOperations(DM->ZConnection, 0).SaveChips(rules.result()),
                 QString("Стол уже закрыт! Операцию выполнить невозможно!"));
        QCOMPARE(written(), 0);
    }

    // Closed between the dialog's show and its save: the user is told; unattended the
    // operation answers False without a word.
    void tableClosedWhileTheDialogIsOpen()
    {
        setOpen(true);
        MessageRecorder messages;
        QTimer::singleShot(0, [this] {
            if (QWidget *d = QApplication::activeModalWidget()) {
                setOpen(false);
                d->findChild<QPushButton *>("Button5")->click();
            }
        });
        QVERIFY(!ChipsOper(closeRequest()));
        QCOMPARE(messages.blockingTexts(), QStringList{"Стол уже закрыт! Операцию выполнить невозможно!"});
        messages.clear();
        QVERIFY(!AutoChipsOper(*DM, closeRequest(), false, 0));
        QVERIFY(messages.texts().isEmpty());
        QCOMPARE(written(), 0);
    }
};

ORLENTA_RACE_TEST_MAIN(TestStolChipServer, roles())
#include "tst_stolchip_server.moc"
