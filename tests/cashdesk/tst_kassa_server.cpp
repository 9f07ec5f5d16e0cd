// The cash desk's rows written by several workstations on the local server: the module
// sees what another workstation committed, stock changes all count (the stock counted
// in money made once on first use), and a client operation racing the close of its day
// is either counted in the closed day's figures or refused, never left outside them.
#include "DataModule.h"
#include "Data_Kassa.h"
#include "DayGuard.h"
#include "KassaWriter.h"
#include "RaceWorkstation.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "u_GlobalConstant.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

namespace {
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const int kSteps = 40;

// Both take chips and money into the stock step by step.
QString addStock(const QSqlDatabase &db, int)
{
    KassaWriter w(db);
    for (int i = 0; i < kSteps; ++i) {
        w.addMoneyStock(2.5);
        w.addChipStock(1, 1);
        RaceWorkstation::pause();
    }
    return {};
}

// This side sells chips again and again; the other closes the day a moment later and
// answers the drop it counted in the closing transaction.
QString sellWhileClosing(const QSqlDatabase &db, int side)
{
    if (side == 1) {
        QThread::msleep(60);
        double drop = 0;
        // As the program's close: holding the days alone.
        Sql::runWrite(
            db,
            [&] {
                Sql::exec(db, "update OperDay set DAYSTATE = 0 where DAYBEGIN = :B", {{"B", kDayBegin}});
                drop = Sql::scalar(db,
                                   "select coalesce(sum(CASHSUM), 0) from ClCash where CLOPCODE = 1 and CSHFLSUBCODE2 = 0 "
                                   "and EVENTTIME >= :B and EVENTTIME < :E",
                                   {{"B", kDayBegin}, {"E", kDayEnd}})
                           .toDouble();
            },
            Sql::OnClash::RunAgain, DayGuard::change());
        return QString::number(drop);
    }
    KassaWriter w(db);
    int written = 0;
    int refused = 0;
    for (int i = 0; i < 4 * kSteps; ++i) {
        KassaWriter::ClientOperation sale;
        sale.clOpCode = 1;
        sale.clientCode = 1;
        sale.eventTime = at(2025, 3, 10, 12).addSecs(i);
        sale.inputTime = sale.eventTime;
        sale.cashSum = 10;
        try {
            w.insertClCash(sale);
            ++written;
        } catch (const DayGuard::DayClosed &) {
            ++refused;
        }
        RaceWorkstation::pause();
    }
    return QStringLiteral("%1 %2").arg(written).arg(refused);
}

const QHash<QString, RaceWorkstation::Role> &roles()
{
    static const QHash<QString, RaceWorkstation::Role> r = {{"stock", addStock}, {"close", sellWhileClosing}};
    return r;
}
} // namespace

class TestKassaServer : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase two;


private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        two = db.openConnection("workstation2");
        Sql::exec(two, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH) values (:B, :E, 1, 100)",
                  {{"B", kDayBegin}, {"E", kDayEnd}});
        DM->curDayInsert(kDayBegin, kDayEnd, 0);
        DM->ZQ_CurDay->refresh();
        Sql::exec(two, "insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (1, '100', 100, 0, 0)");
        Sql::exec(two, "insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (1, 1, 'Взнос')");
        Sql::exec(two, "insert into Users (USERCODE, USERNAME, LOGIN) values (1, 'Кассир', 'kass')");
        DM_Kassa = new TDM_Kassa(this);
    }

    void moduleSeesTheOtherWorkstation()
    {
        DM_Kassa->refresh();
        QCOMPARE(DM_Kassa->balance()->cashEnd, 100.0);
        KassaWriter w(two);
        KassaWriter::ClientOperation sale;
        sale.clOpCode = 1;
        sale.clientCode = 1;
        sale.eventTime = at(2025, 3, 10, 9);
        sale.inputTime = sale.eventTime;
        sale.cashSum = 300;
        w.insertClCash(sale);
        KassaWriter::Money in;
        in.eventTime = at(2025, 3, 10, 9, 30);
        in.cashValue = 50;
        in.cshFlCode = 1;
        in.cshFlSubCode = 1;
        in.userCode = 1;
        w.insertCashHist(in);
        DM_Kassa->refresh();
        QCOMPARE(DM_Kassa->ZQ_ChipClient->rowCount(), 1);
        QCOMPARE(DM_Kassa->ZQ_CashFlow->rowCount(), 1);
        QCOMPARE(DM_Kassa->balance()->cashEnd, 450.0);
        QCOMPARE(DM_Kassa->balance()->result, 300.0);
    }

    // A day longer than a screen: the figures come at once in one pass over the day, the
    // list of client operations between events, each with what the other workstation
    // committed before the refresh, the newest first.
    void aLongDayWithTheOtherWorkstationsRows()
    {
        Sql::exec(two, "delete from ClCash");
        // One statement on the server (its variables are no parameters of the program's).
        const auto sales = [&](int from, int count) {
            QSqlQuery q(two);
            QVERIFY2(q.exec(QStringLiteral(
                         "execute block as declare i integer = %1; begin while (i < %2) do begin "
                         "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, STOLCODE, EVENTTIME, INPUTTIME, "
                         "CASHSUM) values (mod(:i, 2), 0, 1, iif(mod(:i, 3) = 0, null, 1), "
                         "dateadd(:i second to timestamp '2025-03-10 09:00:00'), "
                         "dateadd(:i second to timestamp '2025-03-10 09:00:00'), 10 + mod(:i, 7)); "
                         "i = i + 1; end end")
                                .arg(from)
                                .arg(from + count)),
                     qPrintable(q.lastError().text()));
        };
        const auto expect = [&](const char *where) {
            return Sql::scalar(two, QStringLiteral("select coalesce(sum(CASHSUM), 0) from ClCash where %1")
                                        .arg(QLatin1String(where)))
                .toDouble();
        };
        sales(0, 2000);
        for (int round = 0; round < 2; ++round) {
            DM_Kassa->refresh();
            QCOMPARE(DM_Kassa->sums().chipClientPlus, expect("CLOPCODE = 1"));
            QCOMPARE(DM_Kassa->sums().chipClientMinus, expect("CLOPCODE = 0"));
            QCOMPARE(DM_Kassa->ZQ_SDropDay->value("SDROP").toDouble(), expect("CLOPCODE = 1 and STOLCODE is not null"));
            QCOMPARE(DM_Kassa->balance()->result, expect("CLOPCODE = 1") - expect("CLOPCODE = 0"));
            QTRY_VERIFY(!DM_Kassa->ZQ_ChipClient->isReading());
            const int rows = 2000 + round;
            QCOMPARE(DM_Kassa->ZQ_ChipClient->rowCount(), rows);
            QCOMPARE(DM_Kassa->ZQ_ChipClient->valueAt(0, "EVENTTIME").toDateTime(),
                     at(2025, 3, 10, 9).addSecs(rows - 1));
            sales(rows, 1);
        }
        Sql::exec(two, "delete from ClCash");
    }

    void stockChangesOfBothCount()
    {
        KassaWriter(DM->ZConnection).addChipStock(1, 3);
        KassaWriter(two).addChipStock(1, 2);
        KassaWriter(DM->ZConnection).addMoneyStock(100);
        KassaWriter(two).addMoneyStock(-30);
        DM_Kassa->refresh();
        QVERIFY(DM_Kassa->ZQ_Chips->locate("CHIPCODE", 1));
        QCOMPARE(DM_Kassa->ZQ_Chips->value("CHIPCOUNT").toInt(), 5);
        QCOMPARE(DM_Kassa->ZQ_Chips->value("CHIPSUM").toDouble(), 500.0);
        QCOMPARE(DM_Kassa->ZR_ChipSum->value("CHIPSUMALL").toDouble(), 570.0);
        Sql::exec(two, "delete from Chips where CHIPCODE = :C", {{"C", ReservedChipCode}});
        Sql::exec(two, "update Chips set CHIPCOUNT = 0, CHIPSUM = 0");
    }

    void racingStockChangesAllCount()
    {
        QVERIFY_THROWS_NO_EXCEPTION(RaceWorkstation::run("stock", roles(), two, db.target()));
        const QList<QVariantMap> rows = Sql::rows(two, "select CHIPCODE, CHIPCOUNT, CHIPSUM from Chips order by CHIPCODE");
        QCOMPARE(rows.size(), 2); // the money row made once
        QCOMPARE(rows[0].value("CHIPCOUNT").toInt(), 2 * kSteps);
        QCOMPARE(rows[0].value("CHIPSUM").toDouble(), 2 * kSteps * 100.0);
        QCOMPARE(rows[1].value("CHIPCODE").toInt(), ReservedChipCode);
        QCOMPARE(rows[1].value("CHIPSUM").toDouble(), 2 * kSteps * 2.5);
    }

    void aSaleRacingTheCloseIsCountedOrRefused()
    {
        const double before = Sql::scalar(two, "select sum(CASHSUM) from ClCash where CLOPCODE = 1").toDouble();
        QPair<QString, QString> answers;
        QVERIFY_THROWS_NO_EXCEPTION(answers = RaceWorkstation::run("close", roles(), two, db.target()));
        const int written = answers.first.section(' ', 0, 0).toInt();
        const int refused = answers.first.section(' ', 1, 1).toInt();
        QCOMPARE(written + refused, 4 * kSteps);
        QVERIFY2(refused > 0, "the day closed only after every sale: no race took place");
        const double stored = Sql::scalar(two, "select sum(CASHSUM) from ClCash where CLOPCODE = 1").toDouble();
        QCOMPARE(stored, before + 10.0 * written);
        // Every sale stored is in the figures the close counted.
        QCOMPARE(answers.second.toDouble(), stored);
    }

    void cleanupTestCase()
    {
        delete DM_Kassa;
        DM_Kassa = nullptr;
    }
};

ORLENTA_RACE_TEST_MAIN(TestKassaServer, roles())
#include "tst_kassa_server.moc"
