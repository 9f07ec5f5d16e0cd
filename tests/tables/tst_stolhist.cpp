// The table history on one workstation: what its datasets list for an opening and a
// game, and the corrections it writes (an opening's totals and floats, games, bets) with
// their refusals; the table's present state, the stock, the cash desk and the days are
// never touched.
#include "DataModule.h"
#include "Data_StolHistory.h"
#include "DayGuard.h"
#include "Sql.h"
#include "StolHistRules.h"
#include "StolHistWriter.h"
#include "StolWriter.h"
#include "TableChipWriter.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

namespace {
const QDateTime kClosedBegin = at(2026, 3, 9, 8);
const QDateTime kDayBegin = at(2026, 3, 10, 8);
const QDateTime kDayEnd = at(2026, 3, 11, 8);
// Times inside the open day of 10 March 2026, for example t(11, 30, 1) is 11:30:01; every call
// passes an hour from 9 to 21, so each falls between kDayBegin and kDayEnd.
QDateTime t(int h, int mi = 0, int s = 0) { return at(2026, 3, 10, h, mi, s); }
} // namespace

// The slots run in declaration order and share rows. Table 1's openings at 10:00 and 13:00 and
// game 1 starting at 14:00 are reused by later slots. presentStateUntouched, last, checks the
// whole run, so new slots must keep that order in mind.
class TestStolHist : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;
    // Created in initTestCase with this object as its Qt parent, which deletes it.
    TDM_StolHistory *hist = nullptr;
    // The fingerprint taken at the end of initTestCase, compared again by presentStateUntouched.
    QString untouched;

    void exec(const QString &sql, const QVariantMap &p = {}) { Sql::exec(c, sql, p); }
    QVariant scalar(const QString &sql, const QVariantMap &p = {}) { return Sql::scalar(c, sql, p); }
    // The rows corrections must never change.
    QString fingerprint()
    {
        QStringList out;
        for (const char *sql : {"select * from Stoly order by STOLCODE", "select * from Chips order by CHIPCODE",
                                "select * from ClCash", "select * from OperDay order by DAYBEGIN"})
            for (const QVariantMap &r : Sql::rows(c, sql))
                for (auto it = r.constBegin(); it != r.constEnd(); ++it)
                    out << it.key() + "=" + it.value().toString();
        return out.join(';');
    }
    // An invalid close leaves STOLCLOSE unset, so the opening stays open. overlapsRefused relies
    // on this to make an opening that takes everything after its start.
    void opening(int stol, const QDateTime &open, const QDateTime &close, const QVariantMap &more = {})
    {
        QVariantMap v = more;
        if (close.isValid())
            v.insert("STOLCLOSE", close);
        StolWriter(c, true).insertOpening(stol, open, v);
    }
    // Takes the same three-part key that editGameTotals and NewBet::game take, here game 1 on the
    // given table from the given start, and writes only the end time.
    void game(int stol, const QDateTime &start, const QDateTime &end)
    {
        StolWriter(c, true).insertGame({1, stol, start}, {{"GAMEEND", end}});
    }
    // Lists the open day's history of the table and selects the opening by its STOLOPEN, so the
    // dependent datasets follow that opening.
    void show(int stol, const QDateTime &open)
    {
        hist->setPeriod(kDayBegin, kDayEnd);
        hist->open(stol);
        QVERIFY(hist->ZQ_StolHist->locate("STOLOPEN", open));
    }
    // value(0) gives an empty map when no opening matches, so the fields then read as 0.
    QVariantMap openingRow(int stol, const QDateTime &open)
    {
        return Sql::rows(c, "select * from StolHist where STOLCODE = :S and STOLOPEN = :O", {{"S", stol}, {"O", open}})
            .value(0);
    }
    // Renders the floats as "side/chip:count" ordered by side, then chip, for example "0/1:15
    // 1/1:10 1/2:2"; no rows give an empty string.
    QString floats(int stol)
    {
        QStringList out;
        for (const QVariantMap &r : Sql::rows(c, "select CHIPCODE, STOLSTCODE, CHIPCOUNT from FloatHist "
                                                 "where STOLCODE = :S order by STOLSTCODE, CHIPCODE",
                                              {{"S", stol}}))
            out << QString("%1/%2:%3").arg(r["STOLSTCODE"].toInt()).arg(r["CHIPCODE"].toInt()).arg(r["CHIPCOUNT"].toInt());
        return out.join(' ');
    }

private slots:
    // Sets up one closed day (state 0) ending where the open day (state 1) begins, four tables
    // with STOLSTCODE 0 and chips 1000, and a chip 777 with no count. Person 3 has the position
    // with POSDEALER 2 and inactive person 5 the one with POSDEALER 1. The ClCash row exists so
    // the fingerprint also covers a cash row.
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        // The history module and every writer below work on the data module's connection, so the
        // writers' rows are visible to the datasets.
        c = DM->ZConnection;
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 0)", {{"B", kClosedBegin}, {"E", kDayBegin}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        for (int s : {1, 2, 3, 4})
            StolWriter(c).insertStol(s, {{"STOLNAME", QString("Стол %1").arg(s)}, {"ISACTIVE", 1}, {"STOLSTCODE", 0},
                                         {"CHIPSUM", 1000}});
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (1, '100', 100, 50, 5000)");
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (2, '500', 500, 10, 5000)");
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPSUM) values (777, 'Деньги', 1, 900)");
        exec("insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка')");
        exec("insert into TableGames (STOLCODE, GAMECODE) values (1, 1)");
        exec("insert into Client (CLIENTCODE, NICKNAME, STCODE) values (1, 'Анна', 0)");
        exec("insert into Client (CLIENTCODE, NICKNAME, STCODE) values (2, 'Борис', 0)");
        exec("insert into Positions (POSCODE, POSNAME, POSDEALER) values (1, 'Крупье', 1)");
        exec("insert into Positions (POSCODE, POSNAME, POSDEALER) values (2, 'Инспектор', 2)");
        exec("insert into Person (PERSCODE, FIO, POSCODE, ISACTIVE) values (3, 'Инспектор И.', 2, 1)");
        exec("insert into Person (PERSCODE, FIO, POSCODE, ISACTIVE) values (5, 'Крупье К.', 1, 0)");
        exec("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, STOLCODE, CLIENTCODE, EVENTTIME, CASHTYPE, CASHSUM) "
             "values (1, 0, 1, 1, :T, 0, 300)",
             {{"T", t(9)}});
        hist = new TDM_StolHistory(c, this);
        // Taken after all setup rows so that only the slots' own writes could change it.
        untouched = fingerprint();
    }

    // An opening owns the rows of its close's second, a game the bets of its end's second.
    void rowsOfTheEndSecondListed()
    {
        opening(1, t(10), t(12));
        opening(1, t(13), t(20));
        game(1, t(11), t(11, 30));
        // Starts exactly in the first opening's close second, 12:00:00.
        game(1, t(12), t(12, 30)); // starts in the opening's close second
        TableChipWriter(c, true).insertTableCash({1, 1, t(11), t(11), 0, 2, 200});
        TableChipWriter(c, true).insertTableCash({1, 1, t(12), t(12), 1, 1, 100});
        // Lies at 13:00, the second opening's start, and must not show under the first.
        TableChipWriter(c, true).insertTableCash({1, 1, t(13), t(13), 0, 1, 100}); // the next opening's
        // One bet in the 11:30 game's end second and one a second later; only the first belongs to
        // that game.
        for (const QDateTime &b : {t(11, 30), t(11, 30, 1)})
            StolWriter(c, true).insertBet({2, {}, 1, 1, b, b, 50, 0, {}});
        show(1, t(10));
        // One second past the 12:00 close, so rows stamped 12:00:00 fall to this opening.
        QCOMPARE(hist->maxDate(), t(12, 0, 1));
        QCOMPARE(hist->ZQ_Games->rowCount(), 2);
        QCOMPARE(hist->ZQ_Games->valueAt(1, "GAMESTART").toDateTime(), t(12));
        QCOMPARE(hist->ZQ_TableCash->rowCount(), 2);
        // The second cash row is the 12:00 one written with operation 1.
        QCOMPARE(hist->ZQ_TableCash->valueAt(1, "OperName").toString(), QString("Credit"));
        QVERIFY(hist->ZQ_Games->locate("GAMESTART", t(11)));
        // The end plus one second: the 11:30:00 bet is listed, the 11:30:01 one is not.
        QCOMPARE(hist->endGame(), t(11, 30, 1));
        QCOMPARE(hist->ZQ_GameHist->rowCount(), 1);
        QCOMPARE(hist->ZQ_GameHist->value("EVENTTIME").toDateTime(), t(11, 30));
        // Selecting the 13:00 opening relists it: only its own cash row, and neither game, since
        // both started by 12:00.
        QVERIFY(hist->ZQ_StolHist->locate("STOLOPEN", t(13)));
        QCOMPARE(hist->ZQ_TableCash->rowCount(), 1);
        QCOMPARE(hist->ZQ_Games->rowCount(), 0);
        // Clears the bets so betAtTheClampedSecondShownAndDeleted counts table 1's bets from zero;
        // the openings and games stay.
        exec("delete from GameHist");
    }

    // Openings stored before the rule, the next one begun in the second the previous
    // closed: each row of that second is listed once, with the later opening.
    void rowsOfASharedSecondListedOnce()
    {
        opening(2, t(10), t(12));
        opening(2, t(12), t(14));
        TableChipWriter(c, true).insertTableCash({2, 1, t(12), t(12), 0, 2, 200});
        show(2, t(10));
        // With the next opening beginning at 12:00 the bound is the close itself, so that second's
        // rows go to the later opening only.
        QCOMPARE(hist->maxDate(), t(12));
        QCOMPARE(hist->ZQ_TableCash->rowCount(), 0);
        QVERIFY(hist->ZQ_StolHist->locate("STOLOPEN", t(12)));
        QCOMPARE(hist->ZQ_TableCash->rowCount(), 1);
        // Empties table 2 for oneOfTwoIdenticalBetsDeleted, which writes its own game there.
        exec("delete from TableCash where STOLCODE = 2");
        exec("delete from StolHist where STOLCODE = 2");
    }

    void betAtTheClampedSecondShownAndDeleted()
    {
        show(1, t(13));
        opening(1, t(21), QDateTime());
        game(1, t(14), t(15));
        // Shown again so the game written after the first show is listed.
        show(1, t(13));
        QVERIFY(hist->ZQ_Games->locate("GAMESTART", t(14)));
        StolHistWriter w(c);
        StolHistWriter::NewBet bet;
        bet.game = hist->currentGame();
        bet.clientCode = 1;
        // 15:20 lies after the 14:00–15:00 game, so the time clamps to 15:00, the end, as checked
        // below.
        bet.eventTime = StolHistRules::clampBetTime(t(15, 20), t(14), t(15));
        bet.bet = 100;
        bet.historyText = "Рулетка:Стол 1";
        w.addBet(bet);
        hist->followGame();
        QCOMPARE(hist->ZQ_GameHist->rowCount(), 1);
        QCOMPARE(hist->ZQ_GameHist->value("EVENTTIME").toDateTime(), t(15));
        QCOMPARE(hist->ZQ_GameHist->value("WIN").toDouble(), 0.0);
        // No win was set, so the result is 0 − 100 = −100, and the same −100 goes to the client's
        // history row.
        QCOMPARE(hist->ZQ_GameResult->value("RESULT").toDouble(), -100.0);
        QCOMPARE(scalar("select count(*) from ClientHist where CLIENTCODE = 1 and STCODE = 10 and CRESULT = -100 "
                        "and TEXT = 'Рулетка:Стол 1'")
                     .toInt(),
                 1);
        // Deletes the selected bet, given its game's start.
        QVERIFY(w.deleteBet(hist->currentBet(), t(14)));
        hist->followGame();
        QCOMPARE(hist->ZQ_GameHist->rowCount(), 0);
        // Game totals are left for "Изменить итоги".
        QVERIFY(scalar("select GAMEDROP from Games where STOLCODE = 1 and GAMESTART = :T", {{"T", t(14)}}).isNull());
    }

    void dealerOfAnAddedBet_data()
    {
        QTest::addColumn<QDateTime>("betTime");
        QTest::addColumn<QVariant>("dealer");
        QTest::newRow("dealer beside an inspector with a lower code") << t(16, 30) << QVariant(5);
        QTest::newRow("only the inspector's slot") << t(17, 30) << QVariant();
        QTest::newRow("no slot") << t(19, 30) << QVariant();
    }
    // Person 3 (POSDEALER 2) works 16:00–18:00 and inactive person 5 (POSDEALER 1) 16:00–17:00. At
    // 16:30 both slots cover the bet and 5 is chosen despite 3's lower code; at 17:30 only 3's
    // slot covers it and at 19:30 none does, both giving null.
    void dealerOfAnAddedBet()
    {
        QFETCH(QDateTime, betTime);
        QFETCH(QVariant, dealer);
        // Each data row starts from these two slots alone.
        exec("delete from HGraf");
        exec("insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (3, 1, :D, :B, :E)",
             {{"D", at(2026, 3, 10)}, {"B", t(16)}, {"E", t(18)}});
        exec("insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (5, 1, :D, :B, :E)",
             {{"D", at(2026, 3, 10)}, {"B", t(16)}, {"E", t(17)}});
        StolHistWriter::NewBet bet;
        // Game 1 on table 1 starting at 14:00 is the game written by
        // betAtTheClampedSecondShownAndDeleted.
        bet.game = {1, 1, t(14)};
        bet.clientCode = 2;
        bet.eventTime = betTime;
        bet.bet = 10;
        bet.win = 20;
        const QVariant written = StolHistWriter(c).addBet(bet);
        const QVariant stored =
            scalar("select PERSCODE from GameHist where CLIENTCODE = 2 and EVENTTIME = :T", {{"T", betTime}});
        // Both the returned and the stored value are checked; the isNull comparison is needed
        // because a null and 0 both give toInt() 0.
        for (const QVariant &v : {written, stored}) {
            QCOMPARE(v.isNull(), dealer.isNull());
            QCOMPARE(v.toInt(), dealer.toInt());
        }
    }

    void oneOfTwoIdenticalBetsDeleted()
    {
        game(2, t(10), t(11));
        StolWriter::Bet b;
        b.clientCode = 1;
        b.gameCode = 1;
        b.stolCode = 2;
        b.eventTime = t(10);
        b.inputTime = t(10);
        b.bet = 50;
        b.win = 0;
        StolWriter(c, true).insertBet(b);
        StolWriter(c, true).insertBet(b);
        StolHistWriter w(c);
        // The two rows are equal in every field; each call removes one, and the third finds none
        // and returns false.
        QVERIFY(w.deleteBet(b, t(10)));
        QCOMPARE(scalar("select count(*) from GameHist where STOLCODE = 2").toInt(), 1);
        QVERIFY(w.deleteBet(b, t(10)));
        QVERIFY(!w.deleteBet(b, t(10))); // gone meanwhile: nothing deleted
    }

    // Trace of the first row: chip 1 at 100 and chip 2 at 500 give open 10·100 + 2·500 = 2000 and
    // close 15·100 = 1500; 777 enters neither. Zero counts leave no float row, so chip 2's close
    // is absent. In the second row the open side has no counts and no stored rows, and OPENCHIPS
    // stays 5000. In the third the stored 1/1:10 counted to zero leaves 0 and no rows.
    void openingTotals_data()
    {
        QTest::addColumn<QVariantMap>("stored");  // OPENCHIPS, CLOSECHIPS before
        QTest::addColumn<QString>("storedFloats");
        QTest::addColumn<QString>("counts");       // code:open:close ...
        QTest::addColumn<double>("openChips");
        QTest::addColumn<double>("closeChips");
        QTest::addColumn<QString>("floatsAfter");
        // Fill 300, credit 200 in every row.
        QTest::newRow("counted both sides, 777 left out")
            << QVariantMap{} << "" << "1:10:15 2:2:0 777:5:5" << 2000.0 << 1500.0 << "0/1:15 1/1:10 1/2:2";
        QTest::newRow("money float kept")
            << QVariantMap{{"OPENCHIPS", 5000}, {"CLOSECHIPS", 4000}} << "0/1:30" << "1:0:20 2:0:0" << 5000.0
            << 2000.0 << "0/1:20";
        QTest::newRow("stored rows all zeroed") << QVariantMap{{"OPENCHIPS", 1000}} << "1/1:10"
                                                << "1:0:0 2:0:0" << 0.0 << 0.0 << "";
    }
    void openingTotals()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, storedFloats);
        QFETCH(QString, counts);
        QFETCH(double, openChips);
        QFETCH(double, closeChips);
        QFETCH(QString, floatsAfter);
        exec("delete from StolHist where STOLCODE = 3");
        exec("delete from FloatHist where STOLCODE = 3");
        opening(3, t(10), t(12), stored);
        for (const QString &f : storedFloats.split(' ', Qt::SkipEmptyParts)) {
            // A nonzero side is stamped with the opening's start, side 0 with its close.
            const int side = f.section('/', 0, 0).toInt();
            TableChipWriter(c, true).insertFloat(3, f.section('/', 1).section(':', 0, 0).toInt(), side,
                                                 side ? t(10) : t(12), t(12), f.section(':', 1).toInt());
        }
        QList<StolHistWriter::FloatCount> list;
        for (const QString &f : counts.split(' ')) {
            const QStringList p = f.split(':');
            const int code = p[0].toInt();
            // The price follows the code: 1 is 100, 2 is 500, anything else 1.
            list << StolHistWriter::FloatCount{code, code == 1 ? 100.0 : code == 2 ? 500.0 : 1.0, p[1].toInt(),
                                               p[2].toInt()};
        }
        QVERIFY(StolHistWriter(c).rewriteTotals(3, t(10), t(12), 300, 200, 700, list));
        const QVariantMap row = openingRow(3, t(10));
        QCOMPARE(row["OPENCHIPS"].toDouble(), openChips);
        QCOMPARE(row["CLOSECHIPS"].toDouble(), closeChips);
        // Close minus open plus credit minus fill, for example 1500 − 2000 + 200 − 300 = −600 in
        // the first row.
        QCOMPARE(row["SRESULT"].toDouble(), closeChips - openChips + 200 - 300);
        QCOMPARE(row["SFILL"].toDouble(), 300.0);
        QCOMPARE(row["SCREDIT"].toDouble(), 200.0);
        QCOMPARE(row["SDROP"].toDouble(), 700.0);
        QVERIFY(row["INPUTTIME"].isValid());
        QCOMPARE(floats(3), floatsAfter);
    }

    void failedFloatInsertChangesNothing()
    {
        exec("delete from StolHist where STOLCODE = 3");
        exec("delete from FloatHist where STOLCODE = 3");
        opening(3, t(10), t(12), {{"OPENCHIPS", 1000}, {"SFILL", 1}});
        TableChipWriter(c, true).insertFloat(3, 1, 1, t(10), t(12), 10);
        exec("create exception E_TEST_FLOAT 'test refuses this float'");
        // Refuses only a count of 13, which is chip 2's close count in the list below, so the
        // rewrite fails partway through the float rows.
        exec("create trigger T_TEST_FLOAT for FloatHist before insert as begin "
             "if (new.CHIPCOUNT = 13) then exception E_TEST_FLOAT; end");
        QList<StolHistWriter::FloatCount> list{{1, 100, 12, 0}, {2, 500, 0, 13}};
        QVERIFY_THROWS_EXCEPTION(DbError, StolHistWriter(c).rewriteTotals(3, t(10), t(12), 5, 5, 5, list));
        exec("drop trigger T_TEST_FLOAT");
        exec("drop exception E_TEST_FLOAT");
        // The stored float, SFILL and OPENCHIPS are as before: nothing of the failed rewrite
        // remains.
        QCOMPARE(floats(3), QString("1/1:10"));
        QCOMPARE(openingRow(3, t(10))["SFILL"].toDouble(), 1.0);
        QCOMPARE(openingRow(3, t(10))["OPENCHIPS"].toDouble(), 1000.0);
    }

    void closedAndMissingDays()
    {
        // Lies in the closed day from 9 March 08:00, so every correction below is refused.
        opening(4, at(2026, 3, 9, 10), at(2026, 3, 9, 12));
        StolHistWriter w(c);
        const QList<StolHistWriter::FloatCount> none;
        // A closed day refuses every correction.
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed,
                                 w.rewriteTotals(4, at(2026, 3, 9, 10), at(2026, 3, 9, 12), 1, 1, 1, none));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.addOpening(4, at(2026, 3, 9, 13), at(2026, 3, 9, 14)));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed,
                                 w.addGame(4, 1, at(2026, 3, 9, 10, 10), at(2026, 3, 9, 10, 20), {}, {}));
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed,
                                 w.editGameTotals({1, 4, at(2026, 3, 9, 10, 10)}, 5, 5));
        // No day: a new opening or game is refused, an existing row stays editable.
        QVERIFY_THROWS_EXCEPTION(DayGuard::DayClosed, w.addOpening(4, at(2026, 3, 20, 10), at(2026, 3, 20, 11)));
        opening(4, at(2026, 3, 20, 10), at(2026, 3, 20, 12));
        QVERIFY(w.rewriteTotals(4, at(2026, 3, 20, 10), at(2026, 3, 20, 12), 1, 2, 3, none));
        QCOMPARE(openingRow(4, at(2026, 3, 20, 10))["SCREDIT"].toDouble(), 2.0);
        // A changed close: the opening is not as read, nothing written.
        QVERIFY(!w.rewriteTotals(4, at(2026, 3, 20, 10), at(2026, 3, 20, 11), 9, 9, 9, none));
        QCOMPARE(openingRow(4, at(2026, 3, 20, 10))["SCREDIT"].toDouble(), 2.0);
    }

    void overlapsRefused()
    {
        StolHistWriter w(c);
        opening(4, t(9), t(10));
        QVERIFY_THROWS_EXCEPTION(StolHistWriter::Overlap, w.addOpening(4, t(9, 30), t(11)));
        // Ending in the very second the 9:00 opening begins counts as an overlap; starting at
        // 10:00:01, one second after its close, does not.
        QVERIFY_THROWS_EXCEPTION(StolHistWriter::Overlap, w.addOpening(4, t(8, 30), t(9)));
        w.addOpening(4, t(10, 0, 1), t(11));
        // An opening still open takes everything after its start.
        opening(4, t(15), QDateTime());
        QVERIFY_THROWS_EXCEPTION(StolHistWriter::Overlap, w.addOpening(4, t(20), t(21)));
        // The 9:00, 10:00:01 and 15:00 openings; none of the refused ones was written.
        QCOMPARE(scalar("select count(*) from StolHist where STOLCODE = 4 and STOLOPEN >= :B and STOLOPEN < :E",
                        {{"B", kDayBegin}, {"E", kDayEnd}})
                     .toInt(),
                 3);
        // A drop of 100 and a null result are stored as given.
        w.addGame(4, 1, t(9, 10), t(9, 20), 100, QVariant());
        QVERIFY_THROWS_EXCEPTION(StolHistWriter::Overlap, w.addGame(4, 1, t(9, 15), t(9, 40), {}, {}));
        const QVariantMap g = Sql::rows(c, "select * from Games where STOLCODE = 4").value(0);
        QCOMPARE(g["GAMEDROP"].toDouble(), 100.0);
        QVERIFY(g["GAMERESULT"].isNull());
        // Game totals: an emptied field keeps the stored value.
        QVERIFY(w.editGameTotals({1, 4, t(9, 10)}, QVariant(), 40));
        const QVariantMap e = Sql::rows(c, "select * from Games where STOLCODE = 4").value(0);
        QCOMPARE(e["GAMEDROP"].toDouble(), 100.0);
        QCOMPARE(e["GAMERESULT"].toDouble(), 40.0);
    }

    // Runs last, after every correction above, against the state taken at the end of setup.
    void presentStateUntouched() { QCOMPARE(fingerprint(), untouched); }
};

ORLENTA_TEST_MAIN(TestStolHist)
#include "tst_stolhist.moc"
