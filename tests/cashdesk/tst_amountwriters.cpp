// Every writer of an amount holds it to AmountRule whoever calls it: NaN, an infinity, an
// amount beyond the limit or with a third decimal is refused before anything is written,
// so no running total turns NaN for good; the operations tell the user why.
#include "AmountRule.h"
#include "ChipOperations.h"
#include "ClientCashRules.h"
#include "ClientWriter.h"
#include "DataModule.h"
#include "KassaWriter.h"
#include "OperDayServices.h"
#include "RefBooks.h"
#include "Sql.h"
#include "StolSnapshots.h"
#include "StolWriter.h"
#include "TableChipWriter.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

namespace {
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const QDateTime kNoon = at(2025, 3, 10, 12);

using Write = std::function<void(const QSqlDatabase &, double)>;

// What the writers may have touched, in one row of text.
QString everything(const QSqlDatabase &db)
{
    return Sql::rows(db, "select "
                         "(select count(*) from ClCash) || '|' || (select count(*) from CashHist) || '|' || "
                         "(select count(*) from ChipGeneral) || '|' || (select count(*) from ClientHist) || '|' || "
                         "(select count(*) from TableCash) || '|' || (select count(*) from GameHist) || '|' || "
                         "(select list(coalesce(GAMEDROP, 0)) from Games) || '|' || "
                         "(select count(*) from StolBalHist) || '|' || "
                         "(select list(coalesce(CHIPSUM, 0)) from Chips) || '|' || "
                         "(select list(coalesce(CHIPPRICE, 0)) from Chips) || '|' || "
                         "(select list(coalesce(CDROP, 0) || ' ' || coalesce(CRESULT, 0) || ' ' || coalesce(CREDIT, 0) "
                         "|| ' ' || coalesce(DEBET, 0) || ' ' || coalesce(BETMIN, 0)) from Client) || '|' || "
                         "(select list(coalesce(SDROP, 0) || ' ' || coalesce(CHIPSUM, 0)) from Stoly) || '|' || "
                         "(select list(coalesce(SFILL, 0)) from StolHist) as ALL_ from rdb$database")
        .value(0)
        .value("ALL_")
        .toString();
}
} // namespace

class TestAmountWriters : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;

    void exec(const QString &sql, const QVariantMap &p = {}) { Sql::exec(c, sql, p); }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        exec("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)", {{"B", kDayBegin}, {"E", kDayEnd}});
        exec("insert into Client (CLIENTCODE, NICKNAME, ISACTIVE, CDROP, CRESULT) values (1, 'Альфа', 1, 100, -100)");
        exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM, SDROP) values (6, 'Стол', 1, 1, 800, 0)");
        exec("insert into StolHist (STOLCODE, STOLOPEN, OPENCHIPS) values (6, :B, 800)", {{"B", kDayBegin}});
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (1, 'Сотня', 100, 10, 1000)");
        exec("insert into Games (GAMECODE, STOLCODE, GAMESTART) values (1, 6, :T)", {{"T", kNoon}});
        TestDatabase::setServerTime(c, kNoon);
    }

    void amountRule_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("fits");
        QTest::newRow("cents") << 1234.56 << true;
        QTest::newRow("cents summed with a double's error") << 0.1 + 0.2 << true;
        QTest::newRow("the limit, less a cent, negative") << -999999999.99 << true;
        QTest::newRow("the limit") << AmountRule::kMax << true;
        QTest::newRow("a cent past the limit") << AmountRule::kMax + 0.01 << false;
        QTest::newRow("a third decimal") << 10.005 << false;
        QTest::newRow("a tenth of a cent") << 0.001 << false;
        QTest::newRow("1e300") << 1e300 << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("NaN") << std::nan("") << false;
    }
    void amountRule()
    {
        QFETCH(double, amount);
        QFETCH(bool, fits);
        QCOMPARE(AmountRule::fits(amount), fits);
        if (fits)
            QCOMPARE(AmountRule::checked(amount), amount);
        else
            QVERIFY_THROWS_EXCEPTION(AmountRule::Refused, AmountRule::checked(amount));
    }

    // Each writer, given each amount no dialog lets through, throws and writes nothing.
    void writersRefuse_data()
    {
        QTest::addColumn<Write>("write");
        QTest::newRow("client cash row") << Write([](const QSqlDatabase &db, double v) {
            KassaWriter::ClientOperation op;
            op.clOpCode = 1;
            op.clientCode = 1;
            op.eventTime = op.inputTime = kNoon;
            op.cashSum = v;
            KassaWriter(db).insertClCash(op);
        });
        QTest::newRow("desk money row") << Write([](const QSqlDatabase &db, double v) {
            KassaWriter::Money m;
            m.eventTime = m.inputTime = kNoon;
            m.cashValue = v;
            m.cshFlCode = 1;
            KassaWriter(db).insertCashHist(m);
        });
        QTest::newRow("desk money stock") << Write([](const QSqlDatabase &db, double v) {
            KassaWriter(db).addMoneyStock(v);
        });
        QTest::newRow("desk chip move") << Write([](const QSqlDatabase &db, double v) {
            KassaWriter::ChipMove m;
            m.chipCode = 1;
            m.eventTime = m.inputTime = kNoon;
            m.chipCount = 1;
            m.chipSum = v;
            KassaWriter(db).insertChipMove(m);
        });
        QTest::newRow("client totals") << Write([](const QSqlDatabase &db, double v) {
            ClientWriter(db).addTotals(1, {v, -v, 0, 0});
        });
        QTest::newRow("client card bet limit") << Write([](const QSqlDatabase &db, double v) {
            ClientWriter(db).updateProfile(1, {{"BETMIN", v}});
        });
        QTest::newRow("client history") << Write([](const QSqlDatabase &db, double v) {
            Sql::runWrite(db, [&] { OperDayServices::InsertClientHist(db, 1, 10, kNoon, kNoon, v, {}); });
        });
        QTest::newRow("table fill row") << Write([](const QSqlDatabase &db, double v) {
            TableChipWriter::Cash cash;
            cash.stolCode = 6;
            cash.eventTime = cash.inputTime = kNoon;
            cash.chipSum = v;
            TableChipWriter(db).insertTableCash(cash);
        });
        QTest::newRow("bet") << Write([](const QSqlDatabase &db, double v) {
            StolWriter::Bet b{1, {}, 1, 6, kNoon, kNoon, 100, v, {}};
            StolWriter(db).insertBet(b);
        });
        QTest::newRow("bets of an entry") << Write([](const QSqlDatabase &db, double v) {
            StolWriter(db).insertBets({{1, {}, 1, 6, kNoon, kNoon, 100, 0, {}}, {1, {}, 1, 6, kNoon, kNoon, v, 0, {}}});
        });
        QTest::newRow("table total added") << Write([](const QSqlDatabase &db, double v) {
            StolWriter(db).changeStol(6, {}, {{"SDROP", v}});
        });
        QTest::newRow("table total set") << Write([](const QSqlDatabase &db, double v) {
            StolWriter(db).changeStol(6, {{"CHIPSUM", v}});
        });
        QTest::newRow("opening total") << Write([](const QSqlDatabase &db, double v) {
            StolWriter(db).changeOpening(6, kDayBegin, {}, {{"SFILL", v}});
        });
        QTest::newRow("game end") << Write([](const QSqlDatabase &db, double v) {
            StolWriter(db).endGame({1, 6, kNoon}, kNoon, v, 0);
        });
        QTest::newRow("table snapshot") << Write([](const QSqlDatabase &db, double v) {
            StolSnapshots::writeManual(db, kDayBegin, kNoon, {{6, "Стол", v, 0, false}});
        });
        QTest::newRow("chip value in the book") << Write([](const QSqlDatabase &db, double v) {
            RefBookStore::update(db, RefBooks::book(RefBookId::ChipNom), {{"CHIPCODE", 1}},
                                 {{"CHIPNAME", "Сотня"}, {"CHIPPRICE", v}});
        });
    }
    void writersRefuse()
    {
        QFETCH(Write, write);
        const QString before = everything(c);
        for (double v : {std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e300, 100.005}) {
            QVERIFY_THROWS_EXCEPTION(AmountRule::Refused, write(c, v));
            QCOMPARE(everything(c), before);
        }
        // An amount in cents goes in.
        write(c, 12.34);
        QVERIFY(everything(c) != before);
    }

    // The operations tell the user the amount is refused; the client's totals stay numbers.
    void operationsSayWhy()
    {
        const QString before = everything(c);
        const ClientCash::CashDay today{0, kDayBegin, kDayEnd};
        for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, 100.005}) {
            ClientCash::Operation op;
            op.oper = 1;
            op.clientCode = 1;
            op.stolCode = 6;
            op.sum = v;
            op.eventTime = kNoon;
            const ClientCash::Outcome sold = ClientCash::Rules(c).save(today, op);
            QVERIFY(!sold.ok);
            QCOMPARE(sold.message, AmountRule::refusal());
            ClientCash::Money m;
            m.cshFlCode = 1;
            m.sum = v;
            m.eventTime = kNoon;
            const ClientCash::Outcome paid = ClientCash::Rules(c).saveMoney(m);
            QVERIFY(!paid.ok);
            QCOMPARE(paid.message, AmountRule::refusal());
            ChipOperResult chips;
            chips.operKind = ChipKind::StockIn;
            chips.byChips = false;
            chips.operSum = v;
            chips.operTime = kNoon;
            QCOMPARE(ChipOperations(c, 1).SaveChips(chips), AmountRule::refusal());
            QCOMPARE(everything(c), before);
        }
        const QVariantMap client = Sql::rows(c, "select CDROP, CRESULT from Client where CLIENTCODE = 1").value(0);
        QVERIFY(std::isfinite(client.value("CDROP").toDouble()) && std::isfinite(client.value("CRESULT").toDouble()));
    }
};

ORLENTA_TEST_MAIN(TestAmountWriters)
#include "tst_amountwriters.moc"
