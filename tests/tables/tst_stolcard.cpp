// The table monitor's operations on one workstation: an opening with its fills, credits
// and sales closed into the opening's totals, the refusals that write nothing, a close and
// a reopening in one second, the close's unseating, the unattended close with a running
// game after the day's end, the counts.
#include "DataModule.h"
#include "Data_StolHistory.h"
#include "Sql.h"
#include "StolCardOperations.h"
#include "TableChipWriter.h"
#include "StolWriter.h"
#include "TablesFixture.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

// The table operations acting as user 0.
struct Ops : StolCardOperations
{
    // Every operation in this file acts as user 0.
    explicit Ops(const QSqlDatabase &db) : StolCardOperations(db, 0) {}
};
using Counter = StolCardOperations::Counter;

namespace {
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);

// A count given directly.
Counter money(double sum, const QDateTime &t, QList<ChipOperRequest> *asked = nullptr)
{
    // Records each request in asked when given, so a test can check the kind and span the
    // operation asked for; the count always succeeds.
    return [=](const ChipOperRequest &r) -> std::optional<ChipOperResult> {
        if (asked)
            asked->append(r);
        return counted(sum, t);
    };
}
Counter chips(const TableChipWriter::Counts &counts, double sum, const QDateTime &t)
{
    // A count by denomination: counts pairs chip codes with numbers of chips, given with their
    // total.
    return [=](const ChipOperRequest &) -> std::optional<ChipOperResult> {
        return counted(sum, t, counts);
    };
}
// A count the user cancels: no result.
const Counter cancelled = [](const ChipOperRequest &) -> std::optional<ChipOperResult> { return std::nullopt; };
} // namespace

class TestStolCard : public QObject, protected TablesFixture
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;

    void exec(const QString &sql, const QVariantMap &params = {}) { Sql::exec(c, sql, params); }
    QVariant scalar(const QString &sql, const QVariantMap &params = {}) { return Sql::scalar(c, sql, params); }
    // Ordered by opening time, so index 0 is the table's first opening.
    QList<QVariantMap> openings(int code)
    {
        return Sql::rows(c, "select * from StolHist where STOLCODE = :S order by STOLOPEN", {{"S", code}});
    }
    void now(const QDateTime &t) { TestDatabase::setServerTime(c, t); }
    // Active and closed, with no chips on it.
    void table(int code, const QString &name)
    {
        StolWriter(c).insertStol(code, {{"STOLNAME", name}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}, {"CHIPSUM", 0}});
    }
    // A chip sale at the table; an opening's SDROP sums those inside its span.
    void sale(int stol, const QDateTime &t, double sum)
    {
        exec("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, STOLCODE, CLIENTCODE, EVENTTIME, CASHTYPE, CASHSUM) "
             "values (1, 0, :S, 1, :T, 0, :M)",
             {{"S", stol}, {"T", t}, {"M", sum}});
    }
    // A seated, active client with STCODE 1 at the given table.
    void seat(int client, int stol)
    {
        exec("insert into Client (CLIENTCODE, NICKNAME, STCODE, STOLCODE, ISACTIVE) values (:C, :N, 1, :S, 1)",
             {{"C", client}, {"N", QString("Игрок %1").arg(client)}, {"S", stol}});
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        useConnection(c);
        // The server clock is inside the day before the day is made current.
        now(at(2025, 3, 10, 10));
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        DM->curDayInsert(kDayBegin, kDayEnd, 0);
        // Two denominations: code 1 worth 100, code 2 worth 500.
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (1, '100', 100, 0, 0)");
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (2, '500', 500, 0, 0)");
        exec("insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка')");
        // Eleven closed tables; each test takes its own so openings don't collide.
        for (int t = 1; t <= 11; ++t)
            table(t, QString("Стол %1").arg(t));
    }

    void openFillCreditCountClose()
    {
        const int t = 1;
        now(at(2025, 3, 10, 10));
        // A second before the opening, so outside its drop.
        sale(t, at(2025, 3, 10, 9, 59, 59), 700); // before the opening
        QList<ChipOperRequest> asked;
        // The opening asks for its count once, an Open Float over the span from now to the day's
        // end.
        const Ops::Result opened = Ops(c).open(t, money(10000, at(2025, 3, 10, 10), &asked));
        QVERIFY2(opened.done(), qPrintable(opened.message));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().operKind, ChipKind::OpenFloat);
        QCOMPARE(asked.first().startTime, at(2025, 3, 10, 10));
        QCOMPARE(asked.first().endTime, kDayEnd);

        // A sale in the opening's own second counts; one at kDayEnd belongs to the next day, so
        // the drop will be 1000 + 500 = 1500.
        sale(t, at(2025, 3, 10, 10), 1000); // at the opening: counts
        sale(t, at(2025, 3, 10, 11), 500);
        sale(t, kDayEnd, 900); // at the bound: the next day's
        now(at(2025, 3, 10, 11));
        QVERIFY(Ops(c).fill(t, money(1000, at(2025, 3, 10, 11))).done());
        QVERIFY(Ops(c).fill(t, money(2000, at(2025, 3, 10, 11, 30))).done());
        QVERIFY(Ops(c).credit(t, money(2000, at(2025, 3, 10, 12))).done());
        // Fills and credits add up in the opening at once; drop, result and close stay empty until
        // the close.
        QVariantMap o = openings(t).value(0);
        QCOMPARE(o.value("SFILL").toDouble(), 3000.0);
        QCOMPARE(o.value("SCREDIT").toDouble(), 2000.0);
        QVERIFY(o.value("SDROP").isNull());
        QVERIFY(o.value("SRESULT").isNull());
        QVERIFY(o.value("STOLCLOSE").isNull());
        QVERIFY(o.value("CLOSECHIPS").isNull());
        QVariantMap s = stol(t);
        QCOMPARE(s.value("SFILL").toDouble(), 3000.0);
        QCOMPARE(s.value("SCREDIT").toDouble(), 2000.0);
        // Chips on the table: 10000 + 3000 - 2000 = 11000.
        QCOMPARE(s.value("CHIPSUM").toDouble(), 11000.0);

        // 10000 opened, 2000 taken, 3000 brought, 9500 counted: -1500 so far.
        QVERIFY(Ops(c).curFloat(t, money(9500, at(2025, 3, 10, 12, 30))).done());
        // The count replaces the chips, and the result is 9500 - 11000 = -1500.
        s = stol(t);
        QCOMPARE(s.value("CHIPSUM").toDouble(), 9500.0);
        QCOMPARE(s.value("SRESULT").toDouble(), -1500.0);

        now(at(2025, 3, 10, 13));
        QVERIFY(Ops(c).close(t, money(9500, at(2025, 3, 10, 13))).done());
        o = openings(t).value(0);
        QCOMPARE(o.value("STOLCLOSE").toDateTime(), at(2025, 3, 10, 13));
        QCOMPARE(o.value("CLOSECHIPS").toDouble(), 9500.0);
        QCOMPARE(o.value("SFILL").toDouble(), 3000.0);
        QCOMPARE(o.value("SCREDIT").toDouble(), 2000.0);
        // The drop counts only the sales at 10:00 and 11:00: 1000 + 500.
        QCOMPARE(o.value("SDROP").toDouble(), 1500.0);
        // Closing chips less opening float and fills plus credits: 9500 - 10000 - 3000 + 2000; the
        // drop does not enter it.
        QCOMPARE(o.value("SRESULT").toDouble(), -1500.0);
        s = stol(t);
        QCOMPARE(s.value("STOLSTCODE").toInt(), 0);
        QCOMPARE(s.value("SDROP").toDouble(), 1500.0);
        QCOMPARE(s.value("SRESULT").toDouble(), -1500.0);
        QCOMPARE(s.value("CHIPSUM").toDouble(), 9500.0);

        // A count of the closed table changes its chips only.
        QVERIFY(Ops(c).curFloat(t, money(9000, at(2025, 3, 10, 14))).done());
        s = stol(t);
        QCOMPARE(s.value("CHIPSUM").toDouble(), 9000.0);
        QCOMPARE(s.value("SRESULT").toDouble(), -1500.0);
    }

    void byDenominationRows()
    {
        const int t = 2;
        now(at(2025, 3, 10, 10));
        // 10 × 100 + 2 × 500 = 2000, one FloatHist row per denomination.
        QVERIFY(Ops(c).open(t, chips({{1, 10}, {2, 2}}, 2000, at(2025, 3, 10, 10))).done());
        QCOMPARE(rowsOf("FloatHist", t), 2);
        QVERIFY(Ops(c).fill(t, chips({{1, 5}}, 500, at(2025, 3, 10, 10, 5))).done());
        // The fill adds 5 chips of 100 to the 10 the table opened with.
        QCOMPARE(scalar("select CHIPCOUNT from CurChip where STOLCODE = 2 and CHIPCODE = 1").toInt(), 15);
        // Closing count 15 × 100 + 2 × 500 = 2500.
        QVERIFY(Ops(c).close(t, chips({{1, 15}, {2, 2}}, 2500, at(2025, 3, 10, 11))).done());
        // Closing rows carry STOLSTCODE 0, again one per denomination.
        QCOMPARE(scalar("select count(*) from FloatHist where STOLCODE = 2 and STOLSTCODE = 0").toInt(), 2);
        // 2500 - 2000 - 500 = 0.
        QCOMPARE(openings(t).value(0).value("SRESULT").toDouble(), 0.0);
    }

    void openRefusalsWriteNothing_data()
    {
        QTest::addColumn<int>("stolCode");
        QTest::addColumn<QDateTime>("serverTime");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("asksCount");
        QTest::addColumn<QString>("message");
        // Each row names a setup applied before the opening; only a cancelled count gets as far as
        // asking.
        QTest::newRow("no day") << 3 << at(2025, 3, 10, 10) << "noday" << false << Ops::noDayText();
        // An open table is refused with no message.
        QTest::newRow("open already") << 3 << at(2025, 3, 10, 10) << "open" << false << QString();
        // A closed opening from 15:00 to 16:00 exists while the clock reads 10:00; the message
        // names its start.
        QTest::newRow("a later opening") << 3 << at(2025, 3, 10, 10) << "later" << false
                                         << QString("Стол уже открывался позже: 10.03.2025 15:00:00");
        QTest::newRow("count cancelled") << 3 << at(2025, 3, 10, 10) << "cancel" << true
                                         << QString("Нельзя открыть стол без ввода Open Float!");
        // Thirty seconds past the day's end, with no other setup.
        QTest::newRow("after the day's end") << 3 << kDayEnd.addSecs(30) << "" << false << Ops::outsideDayText();
    }
    void openRefusalsWriteNothing()
    {
        QFETCH(int, stolCode);
        QFETCH(QDateTime, serverTime);
        QFETCH(QString, setup);
        QFETCH(bool, asksCount);
        QFETCH(QString, message);
        // Each row starts from a table with no openings, closed unless the row wants it open.
        exec("delete from StolHist where STOLCODE = :S", {{"S", stolCode}});
        exec("update Stoly set STOLSTCODE = :T where STOLCODE = :S", {{"S", stolCode}, {"T", setup == "open" ? 1 : 0}});
        if (setup == "later")
            exec("insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE) values (:S, :O, :C)",
                 {{"S", stolCode}, {"O", at(2025, 3, 10, 15)}, {"C", at(2025, 3, 10, 16)}});
        if (setup == "noday")
            DM->curDayDelete(kDayBegin);
        now(serverTime);
        const int before = rowsOf("StolHist", stolCode);
        bool asked = false;
        const Counter counter = [&](const ChipOperRequest &) -> std::optional<ChipOperResult> {
            asked = true;
            return setup == "cancel" ? std::nullopt : std::optional<ChipOperResult>(counted(100, serverTime));
        };
        const Ops::Result r = Ops(c).open(stolCode, counter);
        // The current day is put back before the checks, so a failing check does not leave the
        // following tests without one.
        if (setup == "noday")
            DM->curDayInsert(kDayBegin, kDayEnd, 0);
        QVERIFY(!r.done());
        QCOMPARE(r.message, message);
        QCOMPARE(asked, asksCount);
        // No opening and no float rows written, and the state unchanged.
        QCOMPARE(rowsOf("StolHist", stolCode), before);
        QCOMPARE(rowsOf("FloatHist", stolCode), 0);
        QCOMPARE(stol(stolCode).value("STOLSTCODE").toInt(), setup == "open" ? 1 : 0);
        // Closes the table again for the next row.
        exec("update Stoly set STOLSTCODE = 0 where STOLCODE = :S", {{"S", stolCode}});
    }

    // A fill and a sale in the second of the close belong to the opening it ends; the
    // table opens again only in a later second, so every row is counted once, in the
    // opening's totals and in the table history alike.
    void closeAndReopenInOneSecond()
    {
        const int t = 10;
        const QDateTime s = at(2025, 3, 10, 11);
        now(at(2025, 3, 10, 10));
        QVERIFY(Ops(c).open(t, money(1000, at(2025, 3, 10, 10))).done());
        now(s);
        QVERIFY(Ops(c).fill(t, money(300, s)).done());
        sale(t, s, 200);
        // Close count 1300 = 1000 + 300, so this opening's result is 0 and its drop the 200 sale.
        QVERIFY(Ops(c).close(t, money(1300, s)).done());
        bool asked = false;
        const Ops::Result again = Ops(c).open(t, [&](const ChipOperRequest &) -> std::optional<ChipOperResult> {
            asked = true;
            return counted(1300, s);
        });
        // Refused before the count is asked, with the close time in the message.
        QCOMPARE(again.message, Ops::closedInTheSameSecondText(s));
        QCOMPARE(again.message, QStringLiteral("Стол уже закрывался в эту же секунду: 10.03.2025 11:00:00"));
        QVERIFY(!asked);
        QCOMPARE(rowsOf("StolHist", t), 1);

        now(s.addSecs(1));
        // One second later the opening is allowed.
        QVERIFY(Ops(c).open(t, money(1300, s.addSecs(1))).done());
        QVERIFY(Ops(c).fill(t, money(400, s.addSecs(1))).done());
        sale(t, s.addSecs(1), 100);
        now(at(2025, 3, 10, 12));
        // 1700 = 1300 + 400: the second opening also ends at 0, with drop 100.
        QVERIFY(Ops(c).close(t, money(1700, at(2025, 3, 10, 12))).done());

        const QList<QVariantMap> o = openings(t);
        QCOMPARE(o.size(), 2);
        QCOMPARE(o[0].value("STOLCLOSE").toDateTime(), s);
        QCOMPARE(o[0].value("SFILL").toDouble(), 300.0);
        QCOMPARE(o[0].value("SDROP").toDouble(), 200.0);
        QCOMPARE(o[0].value("SRESULT").toDouble(), 0.0);
        QCOMPARE(o[1].value("STOLOPEN").toDateTime(), s.addSecs(1));
        QCOMPARE(o[1].value("SFILL").toDouble(), 400.0);
        QCOMPARE(o[1].value("SDROP").toDouble(), 100.0);
        QCOMPARE(o[1].value("SRESULT").toDouble(), 0.0);
        // spanFaults, from TablesFixture, lists inconsistencies in the table's openings; none are
        // expected.
        const QStringList faults = spanFaults(t);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        // The history lists under each opening the fills its close counted.
        TDM_StolHistory hist(c);
        hist.setPeriod(kDayBegin, kDayEnd);
        hist.open(t);
        // For each opening, the TableCash rows the history shows under it sum to its SFILL: 300
        // for the first, 400 for the second.
        for (const QVariantMap &opening : o) {
            QVERIFY(hist.ZQ_StolHist->locate("STOLOPEN", opening.value("STOLOPEN")));
            double listed = 0;
            for (int r = 0; r < hist.ZQ_TableCash->rowCount(); ++r)
                listed += hist.ZQ_TableCash->valueAt(r, "CHIPSUM").toDouble();
            QCOMPARE(listed, opening.value("SFILL").toDouble());
        }
        // Back to the usual clock for the next tests.
        now(at(2025, 3, 10, 10));
    }

    void closeUnseatsWithHistory_data()
    {
        QTest::addColumn<int>("seated");
        QTest::newRow("nobody") << 0;
        QTest::newRow("three") << 3;
    }
    void closeUnseatsWithHistory()
    {
        QFETCH(int, seated);
        const int t = 4;
        // Client tables are emptied so the counts below see only this row's clients.
        exec("delete from Client");
        exec("delete from ClientHist");
        exec("delete from StolHist where STOLCODE = 4");
        now(at(2025, 3, 10, 10));
        QVERIFY(Ops(c).open(t, money(1000, at(2025, 3, 10, 10))).done());
        for (int i = 1; i <= seated; ++i)
            seat(i, t);
        // Client 99 sits at table 5, which the close of table 4 must leave alone.
        seat(99, 5); // at another table
        exec("update Client set GAMECODE = 1 where STOLCODE = 4");
        // The close runs at 12:30 server time with a count timed 12:00.
        now(at(2025, 3, 10, 12, 30));
        QVERIFY(Ops(c).close(t, money(1200, at(2025, 3, 10, 12))).done());
        // No client stays at table 4, and none is left with a game but no table.
        QCOMPARE(scalar("select count(*) from Client where STOLCODE = 4 or (GAMECODE is not null and STOLCODE is null)")
                     .toInt(),
                 0);
        QCOMPARE(scalar("select count(*) from Client where STOLCODE = 5").toInt(), 1);
        const QList<QVariantMap> hist = Sql::rows(c, "select * from ClientHist order by CLIENTCODE");
        QCOMPARE(hist.size(), seated);
        for (const QVariantMap &h : hist) {
            // Each unseated client gets one history row with STCODE 9, the table's name and the
            // server time of the close, not the count's time.
            QCOMPARE(h.value("STCODE").toInt(), 9);
            QCOMPARE(h.value("TEXT").toString(), QString("Стол 4"));
            QCOMPARE(h.value("EVENTTIME").toDateTime(), at(2025, 3, 10, 12, 30));
        }
        // 1200 - 1000 = 200.
        QCOMPARE(openings(t).value(0).value("SRESULT").toDouble(), 200.0);
    }

    void autoCloseEndsGameFirst_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<bool>("startupClose");
        QTest::addColumn<QString>("late"); // what is written at lateTime: a bet, chips sold, nothing
        QTest::addColumn<QDateTime>("lateTime");
        QTest::addColumn<QDateTime>("gameEnd");
        QTest::addColumn<QDateTime>("tableClose");
        // Just after the end the close stays in the day; at start-up ten minutes before it,
        // but never before the opening's last row: the game never ends after its table.
        QTest::newRow("timer") << 5 << false << "bet" << at(2025, 3, 11, 7, 55) << kDayEnd.addSecs(-1)
                               << kDayEnd.addSecs(-1);
        // Start-up close: ten minutes before the end is 7:50, but the bet at 7:55 is later, so
        // game and table close at 7:55.
        QTest::newRow("start-up, a bet in the last ten minutes")
            << 6 << true << "bet" << at(2025, 3, 11, 7, 55) << at(2025, 3, 11, 7, 55) << at(2025, 3, 11, 7, 55);
        // A bet at 7:45 is before 7:50, so both end at 7:50, kDayEnd less 600 seconds.
        QTest::newRow("start-up, a bet before them")
            << 11 << true << "bet" << at(2025, 3, 11, 7, 45) << kDayEnd.addSecs(-600) << kDayEnd.addSecs(-600);
        // A sale counts as the opening's last row too: 7:58.
        QTest::newRow("start-up, chips sold in the last ten minutes")
            << 8 << true << "sale" << at(2025, 3, 11, 7, 58) << at(2025, 3, 11, 7, 58) << at(2025, 3, 11, 7, 58);
        // A game without bets ends with its totals too: both 0, not empty.
        QTest::newRow("game without bets") << 9 << false << "" << QDateTime() << kDayEnd.addSecs(-1)
                                           << kDayEnd.addSecs(-1);
    }
    void autoCloseEndsGameFirst()
    {
        QFETCH(int, table);
        QFETCH(bool, startupClose);
        QFETCH(QString, late);
        QFETCH(QDateTime, lateTime);
        QFETCH(QDateTime, gameEnd);
        QFETCH(QDateTime, tableClose);
        const int t = table;
        const bool bet = late == "bet";
        // 7:00 on the 11th is still inside kDay, which ends at 8:00.
        now(at(2025, 3, 11, 7));
        QVERIFY(Ops(c).open(t, money(5000, at(2025, 3, 11, 7))).done());
        seat(100 + t, t);
        StolWriter w(c);
        // Game 1 starts at 7:10 on table t; the table and its client are then put in it.
        w.insertGame({1, t, at(2025, 3, 11, 7, 10)});
        w.changeStol(t, {{"GAMECODE", 1}});
        exec("update Client set GAMECODE = 1 where STOLCODE = :S", {{"S", t}});
        if (bet) {
            w.insertBet({100 + t, {}, 1, t, lateTime, lateTime, 300, 100, {}});
            // Puts the bet's 200 on the table's chips and result; the expected CLOSECHIPS of 5200
            // is the opening's 5000 plus this.
            w.changeStol(t, {}, {{"CHIPSUM", 200}, {"SRESULT", 200}});
        } else if (late == "sale") {
            sale(t, lateTime, 400);
        }
        // Twenty seconds past the day's end, the case the automatic close handles.
        now(kDayEnd.addSecs(20));
        const Ops::Result r = Ops(c).autoCloseStol(*DM, t, startupClose);
        QVERIFY2(r.done(), qPrintable(r.message));
        const QVariantMap g = Sql::rows(c, "select * from Games where STOLCODE = :S", {{"S", t}}).value(0);
        QCOMPARE(g.value("GAMEEND").toDateTime(), gameEnd);
        QVERIFY(g.value("GAMESTART").toDateTime() <= g.value("GAMEEND").toDateTime());
        // Totals are written even for a game without bets: 0 rather than null.
        QVERIFY(!g.value("GAMEDROP").isNull() && !g.value("GAMERESULT").isNull());
        QCOMPARE(g.value("GAMEDROP").toDouble(), bet ? 300.0 : 0.0);
        QCOMPARE(g.value("GAMERESULT").toDouble(), bet ? 200.0 : 0.0);
        const QVariantMap o = openings(t).value(0);
        QCOMPARE(o.value("STOLCLOSE").toDateTime(), tableClose);
        // autoCloseStol takes no count: the closing chips are the table's own, 5200 with the bet,
        // 5000 without.
        QCOMPARE(o.value("CLOSECHIPS").toDouble(), bet ? 5200.0 : 5000.0);
        QCOMPARE(o.value("SRESULT").toDouble(), bet ? 200.0 : 0.0);
        // The late sale lies inside the opening and is its drop.
        QCOMPARE(o.value("SDROP").toDouble(), late == "sale" ? 400.0 : 0.0);
        const QStringList faults = spanFaults(t);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        const QVariantMap s = stol(t);
        QCOMPARE(s.value("STOLSTCODE").toInt(), 0);
        QVERIFY(s.value("GAMECODE").isNull());
        // and binds tighter than or: clients still at the table, or client 100+t still in a game.
        QCOMPARE(scalar("select count(*) from Client where STOLCODE = :S or CLIENTCODE = :C and GAMECODE is not null",
                        {{"S", t}, {"C", 100 + t}})
                     .toInt(),
                 0);
        // A second close finds nothing to do.
        QCOMPARE(Ops(c).autoCloseStol(*DM, t, startupClose).outcome, Ops::Outcome::Silent);
        // Back to the usual clock for the next tests.
        now(at(2025, 3, 10, 10));
    }

    void basicFloatIsTheTablesOwn()
    {
        const int t = 7;
        // 20 × 100 + 4 × 500 = 4000.
        QVERIFY(Ops(c).basicFloat(t, chips({{1, 20}, {2, 4}}, 4000, at(2025, 3, 10, 10))).done());
        QCOMPARE(stol(t).value("BASICFLOAT").toDouble(), 4000.0);
        // The basic float writes its denomination rows to OpenFloat and does not open the table.
        QCOMPARE(rowsOf("OpenFloat", t), 2);
        QCOMPARE(rowsOf("StolHist", t), 0);
        QVERIFY(stol(t).value("SRESULT").isNull());
    }

    void fillOfAClosedTableIsSilent()
    {
        // Table 8 was closed again by autoCloseEndsGameFirst.
        const int t = 8;
        bool asked = false;
        const Ops::Result r = Ops(c).fill(t, [&](const ChipOperRequest &) -> std::optional<ChipOperResult> {
            asked = true;
            return counted(100, at(2025, 3, 10, 10));
        });
        // A fill of a closed table ends silently before the count is asked and writes no TableCash
        // row.
        QCOMPARE(r.outcome, Ops::Outcome::Silent);
        QVERIFY(!asked);
        QCOMPARE(rowsOf("TableCash", t), 0);
    }
};

ORLENTA_TEST_MAIN(TestStolCard)
#include "tst_stolcard.moc"
