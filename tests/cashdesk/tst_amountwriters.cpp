// Every writer of an amount holds it to AmountRule whoever calls it: NaN, an infinity, an
// amount beyond the limit or with a third decimal is refused before anything is written,
// so no running total turns NaN for good; what is stored is in whole cents; the operations
// tell the user what is wrong with the amount.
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
// kDayBegin and kDayEnd bound the operational day that initTestCase inserts into OperDay and
// CurDay. kNoon is the operation time the writers below are given, and it is also set as the
// server's time.
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const QDateTime kNoon = at(2025, 3, 10, 12);
// These are the three refusals the rows of amountRule_data expect. NaN gets kNoNumber. An
// infinity, 1e300 or a value past kMax gets kTooLarge. A third decimal or a tenth of a cent gets
// kSubCent.
const QString kNoNumber = QStringLiteral("Сумма должна быть числом!");
const QString kTooLarge = QStringLiteral("Сумма не может быть больше 1 000 000 000.00!");
const QString kSubCent = QStringLiteral("Сумма не может содержать долей копейки!");

using Write = std::function<void(const QSqlDatabase &, double)>;

// What the exchange and the money dialogs hold when confirmed with the amount.
ClientCash::OperInput exchange(double amount)
{
    // Client 1 exists and kNoon lies inside kToday, so with checkOperation the message can depend
    // on the amount alone.
    ClientCash::OperInput in;
    in.operTime = kNoon;
    in.amount = amount;
    in.clientCode = 1;
    return in;
}
// Article 1 is set so that the missing-article refusal of checkMoney cannot hide the amount's own
// message.
ClientCash::MoneyInput money(double amount)
{
    ClientCash::MoneyInput in;
    in.operTime = kNoon;
    in.amount = amount;
    in.article = 1;
    return in;
}

// What the writers may have touched, in one row of text.
QString everything(const QSqlDatabase &db)
{
    // The counts of every history table and the lists of every stored total are joined into one
    // string, so comparing two readings catches any inserted row or any changed total. coalesce
    // turns a null into 0, because a null inside the concatenation would make the whole row null.
    // rdb$database yields the single row the subselects hang on.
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
    // This is the data module's connection, DM->ZConnection. Every writer and every check here
    // uses it.
    QSqlDatabase c;

    // Runs a statement with named parameters on the shared connection.
    void exec(const QString &sql, const QVariantMap &p = {}) { Sql::exec(c, sql, p); }

private slots:
    // Builds the fixture once for every slot. It makes an open day (DAYSTATE 1), client 1 with
    // CDROP 100 and CRESULT -100, active table 6 holding 800 with its history row opened at the
    // day's begin, chip 1 priced 100 with 10 pieces for a sum of 1000, and game 1 at table 6. The
    // server time is then set to kNoon so that times the writers take from the server fall inside
    // the day.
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

    // Each amount: what the user is told of it (nothing when it fits) and, when it fits,
    // what is stored.
    void amountRule_data()
    {
        // Each row gives an amount, the refusal text expected for it (empty when it fits) and the
        // exact double expected after checked().
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<double>("stored");
        QTest::newRow("cents") << 1234.56 << QString() << 1234.56;
        // In double arithmetic 0.1 + 0.2 is 0.30000000000000004. checked() must store exactly 0.3,
        // the whole-cent value.
        QTest::newRow("cents summed with a double's error") << 0.1 + 0.2 << QString() << 0.3;
        QTest::newRow("the limit, less a cent, negative") << -999999999.99 << QString() << -999999999.99;
        QTest::newRow("the limit") << AmountRule::kMax << QString() << AmountRule::kMax;
        // 5e-324 is the smallest positive double. It fits, but it must be stored as 0.0, whereas
        // 0.001 below is refused.
        QTest::newRow("the least double") << 5e-324 << QString() << 0.0;
        // It must come out as +0.0. The signbit test at the check below rejects a stored -0.0.
        QTest::newRow("a negative nothing") << -1e-12 << QString() << 0.0;
        // The limit itself passes, but one cent more is refused as too large.
        QTest::newRow("a cent past the limit") << AmountRule::kMax + 0.01 << kTooLarge << 0.0;
        // 10.005 is refused rather than rounded to 10.01 or 10.00.
        QTest::newRow("a third decimal") << 10.005 << kSubCent << 0.0;
        QTest::newRow("a tenth of a cent") << 0.001 << kSubCent << 0.0;
        QTest::newRow("1e300") << 1e300 << kTooLarge << 0.0;
        // Both infinities fall under kTooLarge, not kNoNumber. Only NaN gets kNoNumber.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << kTooLarge << 0.0;
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << kTooLarge << 0.0;
        QTest::newRow("NaN") << std::nan("") << kNoNumber << 0.0;
    }
    void amountRule()
    {
        QFETCH(double, amount);
        QFETCH(QString, refusal);
        QFETCH(double, stored);
        // fits() must be true exactly when the row expects no refusal text.
        QCOMPARE(AmountRule::fits(amount), refusal.isEmpty());
        QCOMPARE(AmountRule::refusal(amount), refusal);
        if (refusal.isEmpty()) {
            // Exactly: a double's error or a value below the cent is not stored.
            const double written = AmountRule::checked(amount);
            // written != 0 || !signbit passes +0.0 and any non-zero value, but fails -0.0. The
            // 17-digit print shows any tail a double's error left.
            QVERIFY2(written == stored && (written != 0 || !std::signbit(written)),
                     qPrintable(QString::number(written, 'g', 17)));
            // The QVariant overload must give the same stored value as the double one.
            QVERIFY(AmountRule::checked(QVariant(amount)).toDouble() == stored);
        } else {
            // QVERIFY_THROWS_EXCEPTION checks only the type. The try block below then compares the
            // text the exception carries with the expected refusal.
            QVERIFY_THROWS_EXCEPTION(AmountRule::Refused, AmountRule::checked(amount));
            try {
                AmountRule::checked(amount);
            } catch (const AmountRule::Refused &e) {
                QCOMPARE(e.text(), refusal);
            }
        }
    }

    // A total is held to the bound of totals, and told so.
    void totalRule()
    {
        // The bound of totals is wider than that of one amount: 2e9, twice kMax, is still a valid
        // total.
        QVERIFY(AmountRule::fitsTotal(2e9));
        // checkedTotal also rounds to whole cents, so 2e9 + 0.1 + 0.2 becomes exactly
        // 2000000000.3.
        QVERIFY(AmountRule::checkedTotal(2e9 + 0.1 + 0.2) == 2000000000.3);
        QVERIFY(!AmountRule::fitsTotal(1e14));
        // With kMaxTotal passed as the bound, the refusal text quotes that bound instead of kMax.
        QCOMPARE(AmountRule::refusal(1e14, AmountRule::kMaxTotal),
                 QStringLiteral("Сумма не может быть больше 90 000 000 000 000.00!"));
        QCOMPARE(AmountRule::refusal(std::nan(""), AmountRule::kMaxTotal), kNoNumber);
        // A value that is no number at all is not let through as nothing.
        QVERIFY_THROWS_EXCEPTION(AmountRule::Refused, AmountRule::checked(QVariant(QStringLiteral("сто"))));
        // A null QVariant passes through as null, while a non-numeric string throws Refused.
        QVERIFY(AmountRule::checked(QVariant()).isNull());
    }

    // Each writer, given each amount no dialog lets through, throws and writes nothing.
    void writersRefuse_data()
    {
        // Every row wraps one writer in a Write lambda taking the connection and the amount, so
        // writersRefuse drives them all through one loop.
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
            // v and -v go into the first two totals, so a refused v must block the whole update.
            ClientWriter(db).addTotals(1, {v, -v, 0, 0});
        });
        QTest::newRow("client card bet limit") << Write([](const QSqlDatabase &db, double v) {
            ClientWriter(db).updateProfile(1, {{"BETMIN", v}});
        });
        QTest::newRow("client history") << Write([](const QSqlDatabase &db, double v) {
            // InsertClientHist is called through Sql::runWrite, while the other lambdas call their
            // writer directly.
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
            // The amount under test is the eighth member of the bet. The seventh is a fixed 100.
            StolWriter::Bet b{1, {}, 1, 6, kNoon, kNoon, 100, v, {}};
            StolWriter(db).insertBet(b);
        });
        QTest::newRow("bets of an entry") << Write([](const QSqlDatabase &db, double v) {
            // The first bet has valid amounts and the second carries v in the seventh member. A
            // refusal of the second must leave the first unwritten too, as the unchanged
            // everything() shows.
            StolWriter(db).insertBets({{1, {}, 1, 6, kNoon, kNoon, 100, 0, {}}, {1, {}, 1, 6, kNoon, kNoon, v, 0, {}}});
        });
        QTest::newRow("table total added") << Write([](const QSqlDatabase &db, double v) {
            // Here the amount goes in the third argument (the row is named "added"), while the
            // next row sets CHIPSUM through the second argument.
            StolWriter(db).changeStol(6, {}, {{"SDROP", v}});
        });
        QTest::newRow("table total set") << Write([](const QSqlDatabase &db, double v) {
            StolWriter(db).changeStol(6, {{"CHIPSUM", v}});
        });
        QTest::newRow("opening total") << Write([](const QSqlDatabase &db, double v) {
            StolWriter(db).changeOpening(6, kDayBegin, {}, {{"SFILL", v}});
        });
        QTest::newRow("game end") << Write([](const QSqlDatabase &db, double v) {
            // The amount goes to endGame after the game key {1, 6, kNoon} and the end time.
            StolWriter(db).endGame({1, 6, kNoon}, kNoon, v, 0);
        });
        QTest::newRow("table snapshot") << Write([](const QSqlDatabase &db, double v) {
            // The third member of the snapshot entry is the table's drop. Here it receives the
            // amount under test.
            StolSnapshots::writeManual(db, kDayBegin, kNoon, {{6, "Стол", v, 0, false}});
        });
        QTest::newRow("chip value in the book") << Write([](const QSqlDatabase &db, double v) {
            // The chip price of chip 1 is written through the reference-book store, keyed by
            // CHIPCODE 1.
            RefBookStore::update(db, RefBooks::book(RefBookId::ChipNom), {{"CHIPCODE", 1}},
                                 {{"CHIPNAME", "Сотня"}, {"CHIPPRICE", v}});
        });
    }
    void writersRefuse()
    {
        QFETCH(Write, write);
        // before is read afresh for each data row, because the valid 12.34 written by an earlier
        // row stays in the database.
        const QString before = everything(c);
        // Five amounts that no dialog lets through: NaN, both infinities, 1e300 and 100.005. Each
        // must throw Refused and leave everything() as it was.
        for (double v : {std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e300, 100.005}) {
            QVERIFY_THROWS_EXCEPTION(AmountRule::Refused, write(c, v));
            QCOMPARE(everything(c), before);
        }
        // An amount in cents goes in.
        write(c, 12.34);
        // The valid amount must change something. This proves everything() sees this writer's
        // table, so the unchanged comparison above is not passing for nothing.
        QVERIFY(everything(c) != before);
    }

    // The operations tell the user what is wrong with the amount; the client's totals stay
    // numbers.
    void operationsSayWhy()
    {
        // The operations report refusals as return values or messages, not by throwing. Each one
        // is checked against the exact text and against an unchanged database.
        const QString before = everything(c);
        const ClientCash::CashDay today{0, kDayBegin, kDayEnd};
        const QList<QPair<double, QString>> amounts = {{std::nan(""), kNoNumber},
                                                       {std::numeric_limits<double>::infinity(), kTooLarge},
                                                       {1e300, kTooLarge},
                                                       {100.005, kSubCent}};
        // Each pair is an amount and the refusal text that every operation and check below must
        // return for it.
        for (const auto &[v, refusal] : amounts) {
            ClientCash::Operation op;
            op.oper = 1;
            op.clientCode = 1;
            op.stolCode = 6;
            op.sum = v;
            op.eventTime = kNoon;
            // save() returns an Outcome whose ok is false and whose message is the refusal.
            const ClientCash::Outcome sold = ClientCash::Rules(c).save(today, op);
            QVERIFY(!sold.ok);
            QCOMPARE(sold.message, refusal);
            ClientCash::Money m;
            m.cshFlCode = 1;
            m.sum = v;
            m.eventTime = kNoon;
            const ClientCash::Outcome paid = ClientCash::Rules(c).saveMoney(m);
            QVERIFY(!paid.ok);
            QCOMPARE(paid.message, refusal);
            ChipOperResult chips;
            chips.operKind = ChipKind::StockIn;
            chips.byChips = false;
            chips.operSum = v;
            chips.operTime = kNoon;
            // SaveChips returns the message text itself, with no Outcome around it.
            QCOMPARE(ChipOperations(c, 1).SaveChips(chips), refusal);
            // The exchange and money dialog checks must name the same refusal before anything is
            // saved.
            QCOMPARE(ClientCash::Rules(c).checkOperation(today, exchange(v)).message, refusal);
            QCOMPARE(ClientCash::Rules(c).checkMoney(today, money(v)).message, refusal);
            // After all five operations with a bad amount, no row and no total may differ.
            QCOMPARE(everything(c), before);
        }
        const QVariantMap client = Sql::rows(c, "select CDROP, CRESULT from Client where CLIENTCODE = 1").value(0);
        // CDROP and CRESULT must still be finite numbers, i.e. no NaN reached the client's totals.
        QVERIFY(std::isfinite(client.value("CDROP").toDouble()) && std::isfinite(client.value("CRESULT").toDouble()));
    }

    // An amount that is no cent at all is no amount to the dialogs' checks, and a writer
    // given it stores whole cents.
    void nothingInCents()
    {
        const ClientCash::CashDay today{0, kDayBegin, kDayEnd};
        // 5e-324 passes AmountRule but is zero cents, so both dialog checks answer as for an
        // amount of 0, asking for an amount.
        QCOMPARE(ClientCash::Rules(c).checkOperation(today, exchange(5e-324)).message, QStringLiteral("Введите сумму!"));
        QCOMPARE(ClientCash::Rules(c).checkMoney(today, money(5e-324)).message, QStringLiteral("Введите сумму!"));
        KassaWriter::Money m;
        m.eventTime = m.inputTime = kNoon;
        m.cshFlCode = 1;
        m.text = QStringLiteral("nothing in cents");
        // The writer accepts the same value without a refusal. The unique TEXT lets the query
        // below find this one row.
        m.cashValue = 5e-324;
        KassaWriter(c).insertCashHist(m);
        const QVariant stored = Sql::scalar(c, "select CASHVALUE from CashHist where TEXT = 'nothing in cents'");
        // The stored value must be exactly 0.0, and the 17-digit print shows any other value.
        QVERIFY2(stored.toDouble() == 0.0, qPrintable(QString::number(stored.toDouble(), 'g', 17)));
    }

    // A table's drop and result in the manual snapshot are totals: held to the bound of
    // totals, not to that of one operation.
    void snapshotTotals()
    {
        // 2e9 and -3e9 are past kMax but inside kMaxTotal, so the snapshot stores them as given.
        StolSnapshots::writeManual(c, kDayBegin, kNoon, {{6, "Стол", 2e9, -3e9, false}});
        const QVariantMap row = Sql::rows(c, "select SDROP, SRESULT from StolBalHist where STOLCODE = 6").value(0);
        QCOMPARE(row.value("SDROP").toDouble(), 2e9);
        QCOMPARE(row.value("SRESULT").toDouble(), -3e9);
        // 1e14 is past kMaxTotal, so the whole snapshot is refused.
        QVERIFY_THROWS_EXCEPTION(AmountRule::Refused,
                                 StolSnapshots::writeManual(c, kDayBegin, kNoon, {{6, "Стол", 1e14, 0, false}}));
        // The row written first still reads 2e9, so the refused snapshot changed nothing.
        QCOMPARE(Sql::scalar(c, "select SDROP from StolBalHist where STOLCODE = 6").toDouble(), 2e9);
    }

    // The client's bonus is a number, not money: any finite one is stored as it is.
    void bonusIsANumber()
    {
        ClientWriter writer(c);
        // 2e9 is past kMax and 1.234 has a third decimal, yet both are stored unchanged: BONUS is
        // not held to AmountRule.
        for (double bonus : {2e9, 1.234}) {
            QCOMPARE(writer.updateProfile(1, {{"BONUS", bonus}}), 1);
            QCOMPARE(Sql::scalar(c, "select BONUS from Client where CLIENTCODE = 1").toDouble(), bonus);
        }
        // A non-finite bonus is refused with std::invalid_argument, not AmountRule::Refused.
        for (double bonus : {std::nan(""), std::numeric_limits<double>::infinity()})
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, writer.updateProfile(1, {{"BONUS", bonus}}));
        // The value from the last successful write, 1.234, is still stored after both refusals.
        QCOMPARE(Sql::scalar(c, "select BONUS from Client where CLIENTCODE = 1").toDouble(), 1.234);
    }
};

ORLENTA_TEST_MAIN(TestAmountWriters)
#include "tst_amountwriters.moc"
