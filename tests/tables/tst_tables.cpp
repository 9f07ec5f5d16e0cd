// The gaming-table data module on one workstation: the tables it lists, the figures it
// derives (state, saldo, the running game's bets, chip counts, an opening's fills,
// credits and drop) and the rows its writers change.
#include "DataModule.h"
#include "Data_Stol.h"
#include "DayGuard.h"
#include "Sql.h"
#include "StolWriter.h"
#include "TableChipWriter.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

namespace {
// The open operating day runs from 8:00 to 8:00 the next morning. It bounds the running game's
// bets and an opening's cash when nothing nearer ends them.
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
} // namespace

// All slots share one database and one TDM_Stol. QtTest runs them in declaration order, and rows
// written by one slot stay for the later ones, so a new slot should use table codes no other slot
// touches.
class TestTables : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    // Created in initTestCase after the fixture rows exist, also published through the global
    // DM_Stol, and deleted in cleanupTestCase.
    TDM_Stol *stol = nullptr;

    // Both helpers go through DM->ZConnection, the connection the data module itself reads with.
    void exec(const QString &sql, const QVariantMap &params = {}) { Sql::exec(DM->ZConnection, sql, params); }
    QVariant scalar(const QString &sql, const QVariantMap &params = {})
    {
        return Sql::scalar(DM->ZConnection, sql, params);
    }
    // Writes through StolWriter rather than raw SQL. State 1 is shown as "Открыт" and state 0 as
    // "Закрыт", and an inactive table (active 0) is left out of the table lists.
    void table(int code, const QString &name, int active = 1, int state = 0)
    {
        StolWriter(DM->ZConnection).insertStol(code, {{"STOLNAME", name}, {"ISACTIVE", active}, {"STOLSTCODE", state}});
    }
    // Stamps both EVENTTIME and INPUTTIME with t; the bet window is judged by EVENTTIME.
    void bet(int stol, int game, int client, const QDateTime &t, double amount, double win)
    {
        exec("insert into GameHist (CLIENTCODE, GAMECODE, STOLCODE, EVENTTIME, INPUTTIME, BET, WIN) "
             "values (:C, :G, :S, :T, :T, :B, :W)",
             {{"C", client}, {"G", game}, {"S", stol}, {"T", t}, {"B", amount}, {"W", win}});
    }
    // CLIENTCODE and CASHTYPE are fixed. In the drop figure only op 1 with kind 0 counts: op 0 (a
    // buy-back) and kind 1 (a returned credit) are left out.
    void clCash(int op, int kind, int stol, const QDateTime &t, double sum)
    {
        exec("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, STOLCODE, CLIENTCODE, EVENTTIME, CASHTYPE, CASHSUM) "
             "values (:O, :K, :S, 1, :T, 0, :M)",
             {{"O", op}, {"K", kind}, {"S", stol}, {"T", t}, {"M", sum}});
    }
    // Makes the table current and reads it and all its details afresh.
    void show(int stolCode) { QVERIFY(stol->showTable(stolCode)); }
    // Keeps dataset row order, so comparing against a list also checks the sort order.
    QStringList column(Dataset *ds, const QString &field)
    {
        QStringList out;
        for (int r = 0; r < ds->rowCount(); ++r)
            out << ds->textAt(r, field);
        return out;
    }
    // A table's chip set as "code:count ...".
    QString chipSet(int stolCode, const QString &table = "CurChip")
    {
        QStringList out;
        // The source table is spliced in by arg(), so the same reader serves CurChip and
        // OpenFloat. The ordering by CHIPCODE makes the text stable, and a table with no rows
        // gives an empty string.
        for (const QVariantMap &r :
             Sql::rows(DM->ZConnection,
                       QString("select CHIPCODE, CHIPCOUNT from %1 where STOLCODE = :S order by CHIPCODE").arg(table),
                       {{"S", stolCode}}))
            out << r.value("CHIPCODE").toString() + ":" + r.value("CHIPCOUNT").toString();
        return out.join(' ');
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        // Noon on the 10th falls inside the open day, so writes stamped with the server time are
        // allowed by the day checks.
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 10, 12));
        // The open day (state 1) and a closed day of the 8th (state 0).
        // noWriteIntoAClosedOrMissingDay relies on the closed one, and on the 1st of January
        // having no day at all.
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 0)",
             {{"B", at(2025, 3, 8, 8)}, {"E", at(2025, 3, 9, 8)}});
        // Registers the open day as current and re-reads ZQ_CurDay, so the data module's day
        // bounds are known before any table is opened.
        DM->curDayInsert(kDayBegin, kDayEnd, 0);
        DM->ZQ_CurDay->refresh();
        int code = 1;
        // Codes are handed out in price order as given: 1 is 100, 2 is 500, 3 is 1000, 4 is 5000
        // and 5 is 25. For example, four chips of code 2 are worth 4 × 500 = 2000.
        for (const double price : {100.0, 500.0, 1000.0, 5000.0, 25.0})
            exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (:C, :N, :P, 0, 0)",
                 {{"C", code++}, {"N", QString::number(price)}, {"P", price}});
        // A chip with a CHIPSUM but no name or price. Its three pieces on table 21 count in
        // ZQ_CurChip but do not appear in ZR_Chips.
        exec("insert into Chips (CHIPCODE, CHIPSUM) values (777, 300)");
        exec("insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка')");
        exec("insert into TGame (GAMECODE, GAMENAME) values (2, 'Блэкджек')");
        exec("insert into TGame (GAMECODE, GAMENAME) values (3, 'Покер')");
        exec("insert into Person (PERSCODE, FIO, ISACTIVE) values (1, 'Иванов И.И.', 1)");
        // Each later test owns its table: 11–13 the bet window, 21 chips, 31 an opening's cash,
        // and 41 deleting bets. Table 3 is inactive.
        table(1, "Рулетка 2", 1, 1);
        table(2, "Блэкджек 1");
        table(3, "Закрытый", 0);
        table(11, "Игра нет", 1, 1);
        table(12, "Игра след", 1, 1);
        table(13, "Игра день", 1, 1);
        table(21, "Фишки", 1, 1);
        table(31, "Окно", 1, 1);
        table(41, "Ставки", 1, 1);
        // Opened only after every fixture row is written, so openAll reads them all.
        stol = new TDM_Stol(this);
        DM_Stol = stol;
        stol->openAll();
    }

    void onlyActiveTablesByName()
    {
        // Table 3 is missing, and the rest are in name order. Both the table list and the
        // time-result list must agree.
        const QStringList expected = {"Блэкджек 1", "Игра день", "Игра нет", "Игра след",
                                      "Окно",       "Рулетка 2", "Ставки",   "Фишки"};
        stol->ZQ_T->refresh();
        stol->ZQ_TimeResult->refresh();
        QCOMPARE(column(stol->ZQ_T, "STOLNAME"), expected);
        QCOMPARE(column(stol->ZQ_TimeResult, "STOLNAME"), expected);
    }

    void tableStateNamesAndSeatedClients()
    {
        StolWriter w(DM->ZConnection);
        // Games 1 and 2 are allowed at table 1 and game 3 is not. The allowed games fill ZQ_TG and
        // the rest fill ZQ_GameTypes.
        w.allowGame(1, 1);
        w.allowGame(1, 2);
        // changeStol returns the number of rows it changed.
        QCOMPARE(w.changeStol(1, {{"GAMECODE", 2}, {"PERSCODE", 1}}), 1);
        exec("insert into Client (CLIENTCODE, NICKNAME, STCODE, STOLCODE, DEBET, CREDIT, ISACTIVE) "
             "values (1, 'Альфа', 1, 1, 100, 30, 1)");
        exec("insert into Client (CLIENTCODE, NICKNAME, STCODE, STOLCODE, CREDIT, ISACTIVE) "
             "values (2, 'Бета', 1, 1, 50, 1)");
        exec("insert into Client (CLIENTCODE, NICKNAME, STCODE, STOLCODE, ISACTIVE) values (3, 'Гамма', 1, 2, 1)");

        show(1);
        QCOMPARE(stol->ZQ_Stol->text("StateName"), QString("Открыт"));
        QCOMPARE(stol->ZQ_Stol->text("GAMENAME"), QString("Блэкджек"));
        QCOMPARE(stol->ZQ_Stol->text("FIO"), QString("Иванов И.И."));
        QCOMPARE(column(stol->ZQ_Clients, "NICKNAME"), QStringList({"Альфа", "Бета"}));
        // Saldo is debit minus credit: 100 − 30 = 70 for Альфа, and 0 − 50 = −50 for Бета, whose
        // DEBET is left null.
        QCOMPARE(stol->ZQ_Clients->valueAt(0, "Saldo").toDouble(), 70.0);
        QCOMPARE(stol->ZQ_Clients->valueAt(1, "Saldo").toDouble(), -50.0);
        QCOMPARE(column(stol->ZQ_TG, "GAMENAME"), QStringList({"Блэкджек", "Рулетка"}));
        QCOMPARE(column(stol->ZQ_GameTypes, "GAMENAME"), QStringList({"Покер"}));

        // A game no longer allowed keeps running but shows no name.
        QCOMPARE(w.disallowGame(1, 2), 1);
        show(1);
        // Once game 2 is disallowed, the table still holds GAMECODE 2 but its name is no longer
        // joined in.
        QVERIFY(stol->ZQ_Stol->isNull("GAMENAME"));
        QCOMPARE(stol->ZQ_Stol->value("GAMECODE").toInt(), 2);

        show(2);
        // Table 2 was created with state 0 and has no croupier, so FIO is null. Only the client
        // seated there is listed.
        QCOMPARE(stol->ZQ_Stol->text("StateName"), QString("Закрыт"));
        QVERIFY(stol->ZQ_Stol->isNull("FIO"));
        QCOMPARE(column(stol->ZQ_Clients, "NICKNAME"), QStringList({"Гамма"}));
    }

    void betWindow_data()
    {
        QTest::addColumn<int>("stolCode");
        QTest::addColumn<bool>("currentDay");
        QTest::addColumn<int>("bets");
        QTest::addColumn<double>("drop");
        QTest::addColumn<double>("result");
        QTest::addColumn<QDateTime>("end");

        // Table 11's only game has ended and the table has no GAMECODE, so it has no running game
        // and gameEnd stays an invalid QDateTime.
        exec("insert into Games (GAMECODE, STOLCODE, GAMESTART, GAMEEND) values (1, 11, :S, :E)",
             {{"S", at(2025, 3, 10, 10)}, {"E", at(2025, 3, 10, 11)}});
        bet(11, 1, 1, at(2025, 3, 10, 10, 30), 100, 0);

        // Both tables run game 1. On table 12 the open game from 10:00 is followed by another at
        // 14:00, which ends its window.
        exec("update Stoly set GAMECODE = 1 where STOLCODE in (12, 13)");
        exec("insert into Games (GAMECODE, STOLCODE, GAMESTART) values (1, 12, :S)", {{"S", at(2025, 3, 10, 10)}});
        exec("insert into Games (GAMECODE, STOLCODE, GAMESTART, GAMEEND) values (1, 12, :S, :E)",
             {{"S", at(2025, 3, 10, 14)}, {"E", at(2025, 3, 10, 15)}});
        // At table 12 the window is 10:00 inclusive to 14:00 exclusive. The bets at 9:59:59, at
        // 14:00 and the game-2 bet fall out, leaving 100 + 50 = 150 of drop, and 150 − 20 won =
        // 130 of result.
        bet(12, 1, 1, at(2025, 3, 10, 9, 59, 59), 1000, 0);
        bet(12, 1, 1, at(2025, 3, 10, 10), 100, 0);
        bet(12, 1, 2, at(2025, 3, 10, 13, 59, 59), 50, 20);
        bet(12, 2, 2, at(2025, 3, 10, 12), 70, 0); // another game
        bet(12, 1, 1, at(2025, 3, 10, 14), 1000, 0);

        exec("insert into Games (GAMECODE, STOLCODE, GAMESTART) values (1, 13, :S)", {{"S", at(2025, 3, 10, 10)}});
        // At table 13 nothing starts later. With the current day the window ends at 8:00 on the
        // 11th: 10 + 20 = 30, result 30 − 5 = 25. Without a day the stakes at 8:00 and 23:59:58
        // also count, 150 in all, while the one at 23:59:59 stays outside.
        bet(13, 1, 1, at(2025, 3, 10, 10), 10, 0);
        bet(13, 1, 1, at(2025, 3, 11, 7, 59, 59), 20, 5);
        bet(13, 1, 1, at(2025, 3, 11, 8), 40, 0);
        bet(13, 1, 1, at(2050, 12, 31, 23, 59, 58), 80, 0);
        bet(13, 1, 1, at(2050, 12, 31, 23, 59, 59), 160, 0);

        // Each row is one call of betWindow. The rows above are written once, by this function.
        QTest::newRow("no running game") << 11 << true << 0 << 0.0 << 0.0 << QDateTime();
        QTest::newRow("up to the next game") << 12 << true << 2 << 150.0 << 130.0 << at(2025, 3, 10, 14);
        QTest::newRow("up to the day's end") << 13 << true << 2 << 30.0 << 25.0 << kDayEnd;
        QTest::newRow("no current day") << 13 << false << 4 << 150.0 << 145.0 << at(2050, 12, 31, 23, 59, 59);
    }

    void betWindow()
    {
        QFETCH(int, stolCode);
        QFETCH(bool, currentDay);
        // The current day is removed only while the table is read and is restored at once, so
        // later slots still find it. The figures were already taken by show.
        if (!currentDay) {
            DM->curDayDelete(kDayBegin);
            DM->ZQ_CurDay->refresh();
        }
        show(stolCode);
        if (!currentDay) {
            DM->curDayInsert(kDayBegin, kDayEnd, 0);
            DM->ZQ_CurDay->refresh();
        }
        QTEST(stol->ZQ_GameHist->rowCount(), "bets");
        QTEST(stol->ZQ_GameResult->value("GDROP").toDouble(), "drop");
        QTEST(stol->ZQ_GameResult->value("RESULT").toDouble(), "result");
        QTEST(stol->gameEnd().toDateTime(), "end");
        // Newest first.
        if (stol->ZQ_GameHist->rowCount() > 1)
            QVERIFY(stol->ZQ_GameHist->valueAt(0, "EVENTTIME").toDateTime()
                    > stol->ZQ_GameHist->valueAt(1, "EVENTTIME").toDateTime());
    }

    void chipCountsOfTheOpening()
    {
        // Only floats with the opening flag 1 and this opening's time make up the opening float:
        // chips 1, 2 and 4, three rows.
        const QDateTime open = at(2025, 3, 10, 9);
        StolWriter(DM->ZConnection).insertOpening(21, open, {{"OPENCHIPS", 3000}});
        TableChipWriter chips(DM->ZConnection);
        const QDateTime input = at(2025, 3, 10, 9, 1);
        chips.insertFloat(21, 1, 1, open, input, 10);
        chips.insertFloat(21, 2, 1, open, input, 4);
        chips.insertFloat(21, 4, 1, open, input, 0);
        chips.insertFloat(21, 3, 0, open, input, 7);                     // a closing float
        chips.insertFloat(21, 5, 1, at(2025, 3, 10, 8, 30), input, 6);    // another opening's
        // Current chips replace the table's whole set. Chip 5 at 0 and chip 777 are stored but
        // absent from ZR_Chips, as is chip 4, whose float count is 0.
        chips.replaceCurChips(21, {{1, 8}, {3, 5}, {5, 0}, {777, 3}});

        show(21);
        QCOMPARE(stol->ZQ_OpenFloat->rowCount(), 3);
        QCOMPARE(column(stol->ZR_Chips, "CHIPNAME"), QStringList({"100", "500", "1000"}));
        // Column 1 is the opening float and column 2 the current chips. A chip missing on one side
        // shows an empty count but a sum of 0, e.g. chip 3 gives SUM1 0 and SUM2 5 × 1000 = 5000.
        QCOMPARE(column(stol->ZR_Chips, "CHIPCOUNT1"), QStringList({"10", "4", ""}));
        QCOMPARE(column(stol->ZR_Chips, "CHIPCOUNT2"), QStringList({"8", "", "5"}));
        QCOMPARE(column(stol->ZR_Chips, "SUM1"), QStringList({"1000", "2000", "0"}));
        QCOMPARE(column(stol->ZR_Chips, "SUM2"), QStringList({"800", "0", "5000"}));
        // Every current row counts here, the zero one and chip 777 included.
        QCOMPARE(stol->ZQ_CurChip->rowCount(), 4);
    }

    void fillsCreditsAndDropOfTheOpening()
    {
        StolWriter w(DM->ZConnection);
        w.insertOpening(31, at(2025, 3, 10, 9), {{"OPENCHIPS", 1000}});
        // The later opening is already closed at 21:00. It serves only as the end of the 9:00
        // opening's window.
        w.insertOpening(31, at(2025, 3, 10, 20), {{"STOLCLOSE", at(2025, 3, 10, 21)}});
        TableChipWriter chips(DM->ZConnection);
        // Event and input time are both t. The arguments are table, chip, time, operation (0 fill,
        // 1 credit), count and sum, and a null chip or count stands for a fill of money rather
        // than chips.
        const auto cash = [&](int stolCode, QVariant chip, const QDateTime &t, int oper, QVariant count, double sum) {
            chips.insertTableCash({stolCode, chip, t, t, oper, count, sum});
        };
        cash(31, 1, at(2025, 3, 10, 9), 0, 10, 1000);
        cash(31, QVariant(), at(2025, 3, 10, 12), 0, QVariant(), 500); // a fill as one money sum
        cash(31, 1, at(2025, 3, 10, 15), 1, 3, 300);
        cash(31, 1, at(2025, 3, 10, 8, 59, 59), 0, 1, 100); // before the opening
        cash(31, 1, at(2025, 3, 10, 20), 0, 1, 100);        // at the next opening
        cash(32, 1, at(2025, 3, 10, 12), 0, 1, 100);        // another table
        // Drop counts from 9:00 up to but excluding 20:00: 2000 + 100 = 2100. The 700 at 20:00,
        // the 50 before the opening, the buy-back, the returned credit and table 32 are left out.
        clCash(1, 0, 31, at(2025, 3, 10, 10), 2000);
        clCash(1, 0, 31, at(2025, 3, 10, 19, 59, 59), 100);
        clCash(1, 0, 31, at(2025, 3, 10, 20), 700);
        clCash(0, 0, 31, at(2025, 3, 10, 11), 300); // bought back
        clCash(1, 1, 31, at(2025, 3, 10, 11), 400); // credit returned
        clCash(1, 0, 32, at(2025, 3, 10, 11), 900);
        clCash(1, 0, 31, at(2025, 3, 10, 8, 59, 59), 50);

        show(31);
        // The one row is the 9:00 opening, the one without STOLCLOSE, and its bound is the next
        // opening's start.
        QCOMPARE(stol->ZQ_StolHist->rowCount(), 1);
        QCOMPARE(stol->openingBound().toDateTime(), at(2025, 3, 10, 20));
        // Fills are 1000 at the opening's own second plus the 500 money fill. The 8:59:59 and
        // 20:00 fills and table 32's fill lie outside.
        QCOMPARE(stol->ZQ_KassaMinus->value("CHIPSUM").toDouble(), 1500.0);
        QCOMPARE(stol->ZQ_KassaPlus->value("CHIPSUM").toDouble(), 300.0);
        QCOMPARE(stol->ZQ_SDrop->value("SDROP").toDouble(), 2100.0);
        QCOMPARE(column(stol->ZQ_TableCash, "OperName"), QStringList({"Fill", "Fill", "Credit"}));
        // The money fill has no chip, so its name and count come out empty.
        QCOMPARE(column(stol->ZQ_TableCash, "CHIPNAME"), QStringList({"100", "", "100"}));
        QCOMPARE(column(stol->ZQ_TableCash, "CHIPCOUNT"), QStringList({"10", "", "3"}));

        // A bound given by the caller.
        stol->setMaxDate(at(2025, 3, 10, 15));
        QCOMPARE(stol->ZQ_KassaPlus->value("CHIPSUM").toDouble(), 0.0);
        QCOMPARE(stol->ZQ_TableCash->rowCount(), 2);

        // Without a later opening the window reaches the end of the current day.
        exec("delete from StolHist where STOLCODE = 31 and STOLOPEN = :T", {{"T", at(2025, 3, 10, 20)}});
        show(31);
        QCOMPARE(stol->openingBound().toDateTime(), kDayEnd);
        // With the window reaching 8:00 on the 11th, the 20:00 fill adds 100 (1500 + 100 = 1600)
        // and the 700 drop adds to 2100, giving 2800.
        QCOMPARE(stol->ZQ_KassaMinus->value("CHIPSUM").toDouble(), 1600.0);
        QCOMPARE(stol->ZQ_SDrop->value("SDROP").toDouble(), 2800.0);
    }

    void basicFloat()
    {
        show(1);
        // Table 1 has no basic float: the total is null rather than 0, and no rows are listed.
        QVERIFY(stol->ZQ_CHS->isNull("CHIPSUM"));
        QCOMPARE(stol->ZQ_BasicFloat->rowCount(), 0);
        // Given as 2 × 1000 and 10 × 100, so the total is 2000 + 1000 = 3000. The rows come back
        // in ascending order whatever order they were given in.
        TableChipWriter(DM->ZConnection).replaceBasicFloat(2, {{3, 2}, {1, 10}});
        show(2);
        QCOMPARE(stol->ZQ_CHS->value("CHIPSUM").toDouble(), 3000.0);
        QCOMPARE(column(stol->ZQ_BasicFloat, "CHIPNAME"), QStringList({"100", "1000"}));
        QCOMPARE(column(stol->ZQ_BasicFloat, "CHIPSUM"), QStringList({"1000", "2000"}));
    }

    void deletesExactlyOneOfTwoEqualBets()
    {
        StolWriter w(DM->ZConnection);
        QCOMPARE(w.changeStol(41, {{"GAMECODE", 1}}), 1);
        // The game must be running so the bets fall into the window that ZQ_GameHist shows.
        w.insertGame({1, 41, at(2025, 3, 10, 10)});
        // A double entry: equal in every column, the dealer unknown (null).
        const StolWriter::Bet twin{1, QVariant(), 1, 41, at(2025, 3, 10, 11), at(2025, 3, 10, 11, 0, 5), 100, 30, {}};
        w.insertBet(twin);
        w.insertBet(twin);
        w.insertBet({2, QVariant(), 1, 41, at(2025, 3, 10, 11), at(2025, 3, 10, 11, 0, 5), 50, 0, {}});

        show(41);
        QCOMPARE(stol->ZQ_GameHist->rowCount(), 3);
        // locate makes the first client-1 row current, and currentBet reads its key from that row.
        QVERIFY(stol->ZQ_GameHist->locate("CLIENTCODE", 1));
        const StolWriter::Bet chosen = stol->currentBet();
        // Only one of the twins goes, and the value returned is its bet minus its win, 100 − 30 =
        // 70, despite the null dealer.
        QCOMPARE(w.deleteBet(chosen), std::optional<double>(70.0));
        show(41);
        QStringList left = column(stol->ZQ_GameHist, "CLIENTCODE");
        left.sort();
        QCOMPARE(left, QStringList({"1", "2"}));
        // Left are one twin and client 2: (100 − 30) + (50 − 0) = 120.
        QCOMPARE(stol->ZQ_GameResult->value("RESULT").toDouble(), 120.0);
        // The second delete removes the other twin, and a third finds nothing and returns nullopt.
        QCOMPARE(w.deleteBet(chosen), std::optional<double>(70.0));
        QCOMPARE(w.deleteBet(chosen), std::nullopt);
        show(41);
        QCOMPARE(column(stol->ZQ_GameHist, "CLIENTCODE"), QStringList({"2"}));
    }

    void guardedChange_data()
    {
        // state and game are written first. The guard then names the state and game the change
        // expects to find, and changed is 1 only where they match.
        QTest::addColumn<int>("state");
        QTest::addColumn<QVariant>("game");
        QTest::addColumn<QVariant>("guardState"); // invalid: no guard
        QTest::addColumn<QVariant>("guardGame");  // invalid: no guard; null int: no game runs
        QTest::addColumn<int>("changed");
        const QVariant none;
        // A valid QVariant of type int that is null. It stands for a guard expecting no running
        // game, unlike the invalid `none`, which sets no guard.
        const QVariant noGame = QVariant(QMetaType::fromType<int>());
        QTest::newRow("no guard") << 1 << QVariant(2) << none << none << 1;
        QTest::newRow("state as expected") << 1 << QVariant(2) << QVariant(1) << none << 1;
        // 1 is stored but 0 is expected, so nothing changes. "another game" fails the same way,
        // with 3 stored and 2 expected.
        QTest::newRow("opened meanwhile") << 1 << QVariant() << QVariant(0) << none << 0;
        QTest::newRow("no game as expected") << 1 << QVariant() << QVariant(1) << noGame << 1;
        QTest::newRow("a game started meanwhile") << 1 << QVariant(2) << QVariant(1) << noGame << 0;
        QTest::newRow("the game as expected") << 1 << QVariant(2) << none << QVariant(2) << 1;
        QTest::newRow("the game ended meanwhile") << 1 << QVariant() << none << QVariant(2) << 0;
        QTest::newRow("another game") << 1 << QVariant(3) << none << QVariant(2) << 0;
    }

    void guardedChange()
    {
        QFETCH(int, state);
        QFETCH(QVariant, game);
        QFETCH(QVariant, guardState);
        QFETCH(QVariant, guardGame);
        StolWriter w(DM->ZConnection);
        // Each data row calls this function again and the row persists, so table 51 is created
        // only on the first one.
        if (!scalar("select count(*) from Stoly where STOLCODE = 51").toInt())
            table(51, "Охрана");
        // CHIPSUM is set to a known 100 so the guarded add gives either 110 or 100.
        w.changeStol(51, {{"STOLSTCODE", state}, {"GAMECODE", game}, {"CHIPSUM", 100}});
        StolWriter::Guard guard;
        if (guardState.isValid())
            guard.state = guardState.toInt();
        if (guardGame.isValid())
            guard.game = guardGame.isNull() ? QVariant() : guardGame;
        const int changed = w.changeStol(51, {}, {{"CHIPSUM", 10}}, guard);
        QTEST(changed, "changed");
        QCOMPARE(scalar("select CHIPSUM from Stoly where STOLCODE = 51").toDouble(), changed ? 110.0 : 100.0);
    }

    void totalsAddToWhatIsStored()
    {
        StolWriter w(DM->ZConnection);
        table(52, "Итоги");
        // The second map adds to the stored values and the first one sets them. CHIPSUM goes 100,
        // then 100 − 30 = 70, while the other columns keep what they hold.
        QCOMPARE(w.changeStol(52, {}, {{"CHIPSUM", 100}, {"SRESULT", -20}}), 1);
        QCOMPARE(w.changeStol(52, {{"SFILL", 5}}, {{"CHIPSUM", -30}}), 1);
        const QVariantMap row = Sql::rows(DM->ZConnection, "select * from Stoly where STOLCODE = 52").value(0);
        QCOMPARE(row.value("CHIPSUM").toDouble(), 70.0);
        QCOMPARE(row.value("SRESULT").toDouble(), -20.0);
        QCOMPARE(row.value("SFILL").toDouble(), 5.0);
        QCOMPARE(row.value("STOLNAME").toString(), QString("Итоги"));
        // The key column cannot be set, and PITCODE cannot be added to. A column in both maps
        // throws, and so does changing an opening's key.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, w.changeStol(52, {{"STOLCODE", 9}}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, w.changeStol(52, {}, {{"PITCODE", 1}}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, w.changeStol(52, {{"CHIPSUM", 1}}, {{"CHIPSUM", 1}}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, w.changeOpening(52, kDayBegin, {{"STOLCODE", 1}}));
    }

    void oneOpenOpeningAndOneRunningGame()
    {
        StolWriter w(DM->ZConnection);
        // Times are kept in whole seconds, so a time taken with its milliseconds matches.
        w.insertOpening(53, at(2025, 3, 10, 10, 0, 0, 700), {{"OPENCHIPS", 500}});
        // The 700 ms are dropped on storing.
        QCOMPARE(scalar("select STOLOPEN from StolHist where STOLCODE = 53").toDateTime(), at(2025, 3, 10, 10));
        try {
            // A second opening while one is still open is refused by the database as a write
            // clash.
            w.insertOpening(53, at(2025, 3, 10, 11));
            QFAIL("a second open opening was written");
        } catch (const DbError &e) {
            QVERIFY2(e.isWriteClash(), qPrintable(e.details()));
        }
        const QVariantMap close = {{"STOLCLOSE", at(2025, 3, 10, 12)}, {"CLOSECHIPS", 800}};
        // 300 ms still match the stored whole second. With the last argument true, the now-closed
        // opening is not changed again, so the next call returns 0.
        QCOMPARE(w.changeOpening(53, at(2025, 3, 10, 10, 0, 0, 300), close, {}, true), 1);
        QCOMPARE(w.changeOpening(53, at(2025, 3, 10, 10), {{"CLOSECHIPS", 1}}, {}, true), 0);
        // A new opening is accepted once the earlier one is closed.
        w.insertOpening(53, at(2025, 3, 10, 13));
        QCOMPARE(scalar("select count(*) from StolHist where STOLCODE = 53").toInt(), 2);

        const StolWriter::GameKey game{1, 53, at(2025, 3, 10, 13, 5)};
        w.insertGame(game);
        // Only one game may run per table, so a second start throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, w.insertGame({2, 53, at(2025, 3, 10, 13, 10)}));
        QCOMPARE(w.endGame(game, at(2025, 3, 10, 14), 500, 120), 1);
        // The game has already ended, so nothing is rewritten and the first end and result stay,
        // as the next lines check.
        QCOMPARE(w.endGame(game, at(2025, 3, 10, 15), 900, 900), 0);
        const QVariantMap row = Sql::rows(DM->ZConnection, "select * from Games where STOLCODE = 53").value(0);
        QCOMPARE(row.value("GAMEEND").toDateTime(), at(2025, 3, 10, 14));
        QCOMPARE(row.value("GAMERESULT").toDouble(), 120.0);
        w.insertGame({2, 53, at(2025, 3, 10, 14, 30)});
        // A past game entered whole (the history editor) runs no more.
        w.insertGame({3, 53, at(2025, 3, 10, 9)}, {{"GAMEEND", at(2025, 3, 10, 9, 30)}, {"GAMERESULT", 40}});
        QCOMPARE(scalar("select count(*) from Games where STOLCODE = 53 and GAMEEND is null").toInt(), 1);
    }

    void noWriteIntoAClosedOrMissingDay()
    {
        StolWriter w(DM->ZConnection);
        // The 8th lies in the closed day and the 1st of January in no day. Both throw, and neither
        // the opening nor the bet leaves a row.
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.insertOpening(54, at(2025, 3, 8, 12)));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.insertOpening(54, at(2025, 1, 1, 12)));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed,
                                 w.insertBet({1, 1, 1, 54, at(2025, 3, 8, 12), at(2025, 3, 8, 12), 10, 0, {}}));
        QCOMPARE(scalar("select count(*) from StolHist where STOLCODE = 54").toInt(), 0);
        QCOMPARE(scalar("select count(*) from GameHist where STOLCODE = 54").toInt(), 0);
    }

    void chipSetsChangeAsWholes()
    {
        TableChipWriter chips(DM->ZConnection);
        chips.replaceCurChips(61, {{1, 5}, {2, 3}});
        chips.replaceCurChips(62, {{1, 1}});
        // Replacing affects only table 61's set: 62 keeps its 1:1 and 61 loses chips 1 and 2.
        chips.replaceCurChips(61, {{3, 2}});
        QCOMPARE(chipSet(61), QString("3:2"));
        // Adding to a chip the table does not hold creates its row. Adding to one it holds raises
        // its count, 2 + 1 = 3.
        chips.addCurChip(61, 1, 4); // a denomination the table did not hold
        chips.addCurChip(61, 3, 1);
        QCOMPARE(chipSet(61), QString("1:4 3:3"));
        chips.addCurChip(61, 1, -4); // a credit of all of them keeps the row
        QCOMPARE(chipSet(61), QString("1:0 3:3"));
        // Returns the rows removed, here chips 1 and 3.
        QCOMPARE(chips.clearCurChips(61), 2);
        QCOMPARE(chipSet(61), QString());
        QCOMPARE(chipSet(62), QString("1:1"));

        chips.replaceBasicFloat(61, {{1, 10}, {2, 2}});
        // The basic float is kept in OpenFloat and is likewise replaced whole.
        chips.replaceBasicFloat(61, {{4, 1}});
        QCOMPARE(chipSet(61, "OpenFloat"), QString("4:1"));
        QCOMPARE(chips.clearBasicFloat(61), 1);
    }

    // The running game's bets are read in one snapshot with the next game's start, and
    // their totals come from the bets read: bets another workstation commits while the
    // read is under way are seen by neither, and by both at the next read.
    void runningGameReadInOneSnapshot()
    {
        // ZQ_T is refreshed so table 71 is in the list before it is shown.
        table(71, "Снимок", 1, 1);
        exec("update Stoly set GAMECODE = 1 where STOLCODE = 71");
        exec("insert into Games (GAMECODE, STOLCODE, GAMESTART) values (1, 71, :S)", {{"S", at(2025, 3, 10, 10)}});
        bet(71, 1, 1, at(2025, 3, 10, 10, 30), 100, 0);
        stol->ZQ_T->refresh();
        show(71);
        QCOMPARE(stol->ZQ_GameHist->rowCount(), 1);

        // A second connection, so its commits come from outside the data module's reads.
        QSqlDatabase other = db.openConnection(QStringLiteral("workstation2"));
        // Between the read's statements another workstation commits a bet.
        QList<double> written;
        // Writes its amount once, when the given dataset finishes opening. The list records which
        // writes happened and in what order. The lambda holds `written` by reference, so it is
        // disconnected before the function ends.
        const auto betMeanwhile = [&](Dataset *after, double amount) {
            return connect(after, &Dataset::opened, this, [&written, other, amount] {
                if (written.contains(amount))
                    return;
                written << amount;
                Sql::exec(other,
                          "insert into GameHist (CLIENTCODE, GAMECODE, STOLCODE, EVENTTIME, INPUTTIME, BET, WIN) "
                          "values (2, 1, 71, :T, :T, :B, 0)",
                          {{"T", at(2025, 3, 10, 10, 40)}, {"B", amount}});
            });
        };
        const auto afterNextGame = betMeanwhile(stol->ZQ_NextGame, 500);
        const auto afterBets = betMeanwhile(stol->ZQ_GameHist, 2000);
        stol->followGame();
        disconnect(afterNextGame);
        disconnect(afterBets);
        // Both datasets opened during the one follow, the next game first and then the bets, yet
        // neither new bet is in the rows or in the totals.
        QCOMPARE(written, QList<double>({500, 2000}));
        QCOMPARE(stol->ZQ_GameHist->rowCount(), 1);
        QCOMPARE(stol->ZQ_GameResult->value("GDROP").toDouble(), 100.0);
        QCOMPARE(stol->ZQ_GameResult->value("RESULT").toDouble(), 100.0);

        stol->followGame();
        // The next read sees both: 100 + 500 + 2000 = 2600.
        QCOMPARE(stol->ZQ_GameHist->rowCount(), 3);
        QCOMPARE(stol->ZQ_GameResult->value("GDROP").toDouble(), 2600.0);
        QCOMPARE(stol->ZQ_GameResult->value("WIN").toDouble(), 0.0);
        // Without bets the totals are empty, as the server's sums of no rows are.
        exec("delete from GameHist where STOLCODE = 71");
        stol->followGame();
        QCOMPARE(stol->ZQ_GameResult->rowCount(), 1);
        // With no bets, one totals row remains, with null sums rather than zeros.
        QVERIFY(stol->ZQ_GameResult->value("GDROP").isNull());
        QVERIFY(stol->ZQ_GameResult->value("RESULT").isNull());
    }

    void cleanupTestCase()
    {
        // stol has this object as parent; deleting it here also takes it out of the parent's
        // children, so it is not deleted twice.
        delete stol;
        stol = nullptr;
    }
};

ORLENTA_TEST_MAIN(TestTables)
#include "tst_tables.moc"
