// Games and bets at one workstation: the refusals that write nothing, a start with one and
// with several allowed games, a bet entry and a deletion through the monitor and its
// entry grid, the ways a game ends, a game ended in its last bet's second and the next
// started in it, the game-end question's keys and buttons, and the allowed-games editor.
#include "DataModule.h"
#include "Data_StolHistory.h"
#include "Data_Stol.h"
#include "F_FormFilter.h"
#include "F_GameResult.h"
#include "F_ResultGame.h"
#include "F_StolCard.h"
#include "F_StolGames.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "StolGameOperations.h"
#include "StolWriter.h"
#include "TablesFixture.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_GlobalConstant.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

using Ops = StolGameOperations;

namespace {
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);

// Runs f once the modal dialog about to be shown is up; never after the timer is gone
// (a dialog that was not shown leaves nothing behind for the next one).
std::unique_ptr<QTimer> whenShown(const std::function<void()> &f)
{
    // A zero-interval single-shot timer fires on the first pass of the event loop, which is the
    // loop of the modal dialog opened by the action triggered next, so f runs while that dialog is
    // up.
    auto t = std::make_unique<QTimer>();
    t->setSingleShot(true);
    QObject::connect(t.get(), &QTimer::timeout, f);
    // The caller keeps the returned timer alive across the trigger; when it goes out of scope the
    // timer and its connection are destroyed, so an unfired callback never reaches a later dialog.
    t->start(0);
    return t;
}
void click(QWidget *parent, const char *button)
{
    // Buttons are looked up by object name; a missing one fails the test through QVERIFY, which
    // returns only from this helper, so the caller goes on without the click.
    auto *b = parent->findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}
} // namespace

// Qt Test runs the private slots in declaration order, and they share the tables' state: table 1's
// game and bets pass from the refusals to the bet entry and deletion, and table 3's game passes
// from the one-game start to the game ends.
class TestStolGames : public QObject, protected TablesFixture
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;
    // Gives each row of gameEnds an hour of its own: row n plays at 12+n o'clock.
    int m_round = 0;

    void exec(const QString &sql, const QVariantMap &params = {}) { Sql::exec(c, sql, params); }
    QVariant scalar(const QString &sql, const QVariantMap &params = {}) { return Sql::scalar(c, sql, params); }
    QVariantMap game(int code)
    {
        // Newest game of the table first; with no game, value(0) yields an empty map, so every
        // field reads as null.
        return Sql::rows(c, "select * from Games where STOLCODE = :S order by GAMESTART desc", {{"S", code}}).value(0);
    }
    // Operations take their timestamps from this server time, as the checks on GAMESTART, GAMEEND
    // and EVENTTIME show.
    void now(const QDateTime &t) { TestDatabase::setServerTime(c, t); }
    void table(int code, int state, const QList<int> &games, const QList<QPair<int, QString>> &clients)
    {
        StolWriter w(c);
        // Every table starts with 1000 in chips, a zero result and dealer 7, whose code the bet
        // rows are later expected to carry; state 1 is open and 0 closed.
        w.insertStol(code, {{"STOLNAME", QString("Стол %1").arg(code)}, {"ISACTIVE", 1}, {"STOLSTCODE", state},
                            {"CHIPSUM", 1000}, {"SRESULT", 0}, {"PERSCODE", 7}});
        for (int g : games)
            w.allowGame(code, g);
        // Clients are seated by pointing their STOLCODE at the table.
        for (const auto &cl : clients)
            exec("insert into Client (CLIENTCODE, NICKNAME, STCODE, STOLCODE, ISACTIVE) values (:C, :N, 1, :S, 1)",
                 {{"C", cl.first}, {"N", cl.second}, {"S", code}});
    }
    void show(int code)
    {
        StolCard->showTable(code);
        // Confirms the card switched to the requested table before a test drives its actions.
        QCOMPARE(StolCard->stolCode(), code);
    }
    // Picker that declines; passed where the table has a single allowed game, where the start is
    // expected to succeed without any pick.
    static std::optional<int> noPick() { return std::nullopt; }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        useConnection(c);
        // Clock at 10:00 inside the open day, so starts and bets fall within it.
        now(at(2025, 3, 10, 10));
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        // Registers the day as the current one in the data module; the refusal cases delete and
        // reinsert it through the same calls.
        DM->curDayInsert(kDayBegin, kDayEnd, 0);
        DM->ZQ_CurDay->refresh();
        exec("insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка')");
        exec("insert into TGame (GAMECODE, GAMENAME) values (2, 'Покер')");
        exec("insert into TGame (GAMECODE, GAMENAME) values (3, 'Блэкджек')");
        exec("insert into Person (PERSCODE, FIO, ISACTIVE) values (7, 'Дилер', 1)");
        // Table 1 seats four clients for the bet grid; table 2 allows two games for the pick list;
        // table 3 has one game and one client; table 4 is closed; table 5 allows nothing; table 6
        // allows only game 2 and seats nobody; table 7 has an opening for the same-second test.
        table(1, 1, {1}, {{11, "Анна"}, {12, "Борис"}, {13, "Вера"}, {14, "Глеб"}});
        table(2, 1, {1, 2}, {{21, "Дина"}});
        table(3, 1, {1}, {{31, "Ефим"}});
        table(4, 0, {1}, {});
        table(5, 1, {}, {});
        table(6, 1, {2}, {});
        table(7, 1, {1}, {{71, "Жанна"}});
        StolWriter(c).insertOpening(7, at(2025, 3, 10, 10), {{"OPENCHIPS", 1000}});
        db.addUser(1, "pitboss", "pw", 1, {"VX_Stol:SIUD", "VX_Params:U"});
        signInAs("pitboss");
        Session::current().userCode = 1;
        // The data module belongs to this object; the card created next is reached afterwards
        // through StolCard and deleted in cleanupTestCase.
        DM_Stol = new TDM_Stol(this);
        new TStolCard;
    }

    // Start, bets and end refuse before any list, grid or question, writing nothing.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("stolCode");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("text");
        const QString noDay = StolCardOperations::noDayText();
        const QString outside = StolCardOperations::outsideDayText();
        // Table 2 is used for the day checks on start because it has two allowed games, so a
        // picker call would show up as asked.
        QTest::newRow("start, no allowed game") << "start" << 5 << "" << Ops::noGamesText();
        QTest::newRow("start, closed table") << "start" << 4 << "" << Ops::tableClosedText();
        QTest::newRow("start, no current day") << "start" << 2 << "no day" << noDay;
        QTest::newRow("start, after the day's end") << "start" << 2 << "after end" << outside;
        QTest::newRow("bets, nobody seated") << "bets" << 6 << "" << Ops::noClientsText();
        // Table 3 runs no game yet, because the one-game start comes later in the slot order.
        QTest::newRow("bets, no game") << "bets" << 3 << "" << Ops::gameClosedText();
        QTest::newRow("bets, no current day") << "bets" << 1 << "no day" << noDay;
        QTest::newRow("bets, after the day's end") << "bets" << 1 << "after end" << outside;
        QTest::newRow("end, no game") << "end" << 3 << "" << Ops::gameClosedText();
        QTest::newRow("end, no current day") << "end" << 1 << "no day" << noDay;
        QTest::newRow("end, after the day's end") << "end" << 1 << "after end" << outside;
    }
    // Each row applies its condition, runs the operation, undoes the condition, then checks that
    // the refusal left every table, game and question untouched.
    void refusalsWriteNothing()
    {
        QFETCH(QString, operation);
        QFETCH(int, stolCode);
        QFETCH(QString, condition);
        QFETCH(QString, text);
        // Table 1 runs a game for the bet and end cases.
        if (operation != "start" && stolCode == 1 && stol(1).value("GAMECODE").isNull())
            QVERIFY(Ops(c).start(1, noPick).done());
        const int games = count("select count(*) from Games");
        const QVariantMap before = stol(stolCode);
        if (condition == "no day")
            DM->curDayDelete(kDayBegin);
        if (condition == "after end")
            now(kDayEnd);
        int asked = 0;
        Ops::Result r;
        if (operation == "start")
            r = Ops(c).start(stolCode, [&] { ++asked; return std::optional<int>(2); });
        else if (operation == "bets")
            r = Ops(c).beginEntry(stolCode).refusal;
        else
            r = Ops(c).stop(stolCode, [&] { ++asked; return Ops::NoBetsChoice{}; });
        // Day and clock are restored before the checks, so a failing comparison, which returns at
        // once, does not leave the following rows without a current day or at the day's end.
        if (condition == "no day")
            DM->curDayInsert(kDayBegin, kDayEnd, 0);
        // The same ten o'clock clock as initTestCase, so each later row and test starts from it.
        now(at(2025, 3, 10, 10));
        QCOMPARE(r.outcome, Ops::Outcome::Refused);
        QCOMPARE(r.message, text);
        QCOMPARE(asked, 0);
        // Equal game counts show no game row was added; no ended game shows nothing was stopped;
        // an equal table row shows no field was touched.
        QCOMPARE(count("select count(*) from Games"), games);
        QCOMPARE(count("select count(*) from Games where GAMEEND is not null"), 0);
        QCOMPARE(stol(stolCode), before);
    }

    void noClientsTextHasItsLineBreak()
    {
        // The two sentences are joined by a carriage return alone, with no line feed.
        QCOMPARE(Ops::noClientsText(),
                 QString("За столом нет клиентов!") + QChar('\r') + "Откройте реестр клиентов и посадите их за стол.");
    }

    void oneAllowedGameStartsWithoutTheList()
    {
        MessageRecorder messages;
        show(3);
        QVERIFY(StolCard->GameStart->isEnabled());
        bool listShown = false;
        // Hook replacing the pick list; with a single allowed game it must not run, and if it did
        // it would reject the list.
        TStolCard::runPickList = [&] {
            listShown = true;
            FormFilter->reject();
        };
        StolCard->GameStart->trigger();
        // Cleared so the hook does not carry into later starts.
        TStolCard::runPickList = nullptr;
        QVERIFY(!listShown);
        QVERIFY(messages.texts().isEmpty());
        QCOMPARE(stol(3).value("GAMECODE").toInt(), 1);
        // The game starts at the server time set in initTestCase.
        QCOMPARE(game(3).value("GAMESTART").toDateTime(), at(2025, 3, 10, 10));
        QVERIFY(game(3).value("GAMEEND").isNull());
        // The seated client is tied to the new game.
        QCOMPARE(count("select count(*) from Client where STOLCODE = 3 and GAMECODE = 1"), 1);
        QCOMPARE(StolCard->fieldText("Игра"), QString("Рулетка"));
        // While a game runs, start is disabled, stop and bet entry are enabled, and the table
        // cannot be closed.
        QVERIFY(!StolCard->GameStart->isEnabled() && StolCard->GameStop->isEnabled() && StolCard->WriteGame->isEnabled());
        QVERIFY(!StolCard->CloseStol->isEnabled());
    }

    void severalAllowedGamesStartTheClickedOne()
    {
        show(2);
        // Dismissed: nothing starts, though a game is current in the list.
        TStolCard::runPickList = [] {
            QVERIFY(FormFilter->isVisible());
            FormFilter->reject();
        };
        StolCard->GameStart->trigger();
        QVERIFY(stol(2).value("GAMECODE").isNull());
        QCOMPARE(count("select count(*) from Games where STOLCODE = :S", 2), 0);
        // Clicked: the clicked game ("Покер" is the first by name).
        TStolCard::runPickList = [] {
            auto *grid = FormFilter->findChild<QTableView *>();
            // Both allowed games are listed, sorted by name, so "Покер" (game 2) is the first row.
            QCOMPARE(grid->model()->rowCount(), 2);
            QCOMPARE(grid->model()->index(0, 0).data().toString(), QString("Покер"));
            FormFilter->DBGrid1CellClick(grid->model()->index(0, 0));
        };
        StolCard->GameStart->trigger();
        QCOMPARE(stol(2).value("GAMECODE").toInt(), 2);
        QCOMPARE(StolCard->fieldText("Игра"), QString("Покер"));
        TStolCard::runPickList = nullptr;
    }

    // The entry: A 100/0, B 50/150, C empty, D 0/0; a minus typed is refused.
    void betEntryThroughTheMonitor()
    {
        MessageRecorder messages;
        // Seconds are set to show that the dialog's time drops them while the stored EVENTTIME
        // keeps them.
        now(at(2025, 3, 10, 10, 30, 15));
        if (stol(1).value("GAMECODE").isNull())
            QVERIFY(Ops(c).start(1, noPick).done());
        show(1);
        QString time;
        QStringList nicks;
        auto shown = whenShown([&] {
            QVERIFY(GameResult && GameResult->isVisible());
            time = GameResult->timeText();
            const QList<TGameResult::Row> &rows = GameResult->RxMD1();
            for (const TGameResult::Row &r : rows)
                nicks << r.NickName;
            QCOMPARE(rows.size(), 4);
            // The typed minus is refused, so only the digits remain.
            QTest::keyClicks(rows[0].Bet, "-100");
            QCOMPARE(rows[0].Bet->text(), QString("100"));
            QTest::keyClicks(rows[1].Bet, "50");
            QTest::keyClicks(rows[1].Win, "150");
            // Вера's row stays empty and Глеб's gets 0/0; neither is expected to become a bet row,
            // which is why two rows are written.
            QTest::keyClicks(rows[3].Bet, "0");
            QTest::keyClicks(rows[3].Win, "0");
            click(GameResult, "Button1");
        });
        StolCard->WriteGame->trigger();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
        QCOMPARE(time, QString("10:30"));
        QCOMPARE(nicks, QStringList({"Анна", "Борис", "Вера", "Глеб"}));
        const QList<QVariantMap> bets = Sql::rows(c, "select * from GameHist where STOLCODE = 1 order by CLIENTCODE");
        QCOMPARE(bets.size(), 2);
        QCOMPARE(bets[0].value("CLIENTCODE").toInt(), 11);
        QCOMPARE(bets[0].value("BET").toDouble(), 100.0);
        QCOMPARE(bets[0].value("WIN").toDouble(), 0.0);
        QCOMPARE(bets[1].value("BET").toDouble(), 50.0);
        QCOMPARE(bets[1].value("WIN").toDouble(), 150.0);
        for (const QVariantMap &b : bets) {
            QCOMPARE(b.value("PERSCODE").toInt(), 7);
            QCOMPARE(b.value("GAMECODE").toInt(), 1);
            QCOMPARE(b.value("EVENTTIME").toDateTime(), at(2025, 3, 10, 10, 30, 15));
            QVERIFY(b.value("CHECKSUM").isNull());
        }
        const QList<QVariantMap> hist =
            Sql::rows(c, "select * from ClientHist where STCODE = 10 order by CLIENTCODE");
        QCOMPARE(hist.size(), 2);
        // CRESULT is the client's win minus the bet: Анна 0 - 100 = -100, Борис 150 - 50 = 100.
        QCOMPARE(hist[0].value("CRESULT").toDouble(), -100.0);
        QCOMPARE(hist[1].value("CRESULT").toDouble(), 100.0);
        QCOMPARE(hist[0].value("TEXT").toString(), QString("Рулетка: Стол 1"));
        QCOMPARE(hist[0].value("EVENTTIME").toDateTime(), at(2025, 3, 10, 10, 30, 15));
        const QVariantMap s = stol(1);
        // Entering bets leaves the chips and the table's result as they were, while the game
        // totals move: drop 100 + 50 = 150, and the house result is 150 bet minus 150 won = 0.
        QCOMPARE(s.value("CHIPSUM").toDouble(), 1000.0);
        QCOMPARE(s.value("SRESULT").toDouble(), 0.0);
        QCOMPARE(s.value("GAMEDROP").toDouble(), 150.0);
        QCOMPARE(s.value("GAMERESULT").toDouble(), 0.0);
        QCOMPARE(StolCard->fieldText("GDrop"), QString("150.00"));
        QCOMPARE(StolCard->grid("Bets")->model()->rowCount(), 2);

        // Cancelled: nothing is written.
        auto cancel = whenShown([] {
            QTest::keyClicks(GameResult->RxMD1()[0].Bet, "500");
            click(GameResult, "Button2");
        });
        StolCard->WriteGame->trigger();
        QCOMPARE(count("select count(*) from GameHist"), 2);
    }

    void betDeletedThroughTheMonitor()
    {
        MessageRecorder messages;
        now(at(2025, 3, 10, 10, 40));
        show(1);
        QTableView *grid = StolCard->grid("Bets");
        QCOMPARE(grid->model()->rowCount(), 2);
        // Анна's bet: 100 taken by the house.
        int row = grid->model()->index(0, 1).data().toString() == "Анна" ? 0 : 1;
        grid->setCurrentIndex(grid->model()->index(row, 0));
        // The confirmation is declined first, so the question is asked and nothing is deleted.
        messages.answer = false;
        StolCard->DelGame->trigger();
        QCOMPARE(messages.texts(), QStringList({"Удалить запись?"}));
        QCOMPARE(count("select count(*) from GameHist"), 2);
        messages.answer = true;
        // Looked up again, since the grid may have been reloaded after the first attempt.
        row = grid->model()->index(0, 1).data().toString() == "Анна" ? 0 : 1;
        grid->setCurrentIndex(grid->model()->index(row, 0));
        StolCard->DelGame->trigger();
        QCOMPARE(count("select count(*) from GameHist where CLIENTCODE = 11"), 0);
        QCOMPARE(count("select count(*) from GameHist where CLIENTCODE = 12"), 1);
        const QVariantMap s = stol(1);
        // Removing Анна's bet (100 bet, 0 won, so 100 to the house) gives chips 1000 - 100 = 900,
        // result 0 - 100 = -100, drop 150 - 100 = 50, and game result 0 - 100 = -100.
        QCOMPARE(s.value("CHIPSUM").toDouble(), 900.0);
        QCOMPARE(s.value("SRESULT").toDouble(), -100.0);
        QCOMPARE(s.value("GAMEDROP").toDouble(), 50.0);
        QCOMPARE(s.value("GAMERESULT").toDouble(), -100.0);
        // The deleted bet's history stays.
        QCOMPARE(count("select count(*) from ClientHist where CLIENTCODE = 11 and STCODE = 10"), 1);
        QCOMPARE(StolCard->grid("Bets")->model()->rowCount(), 1);
    }

    // How a game ends: with bets no question; without, each item of the question, and the
    // question closed by its button or otherwise.
    void gameEnds_data()
    {
        // bet is an amount entered before the stop (0 for none), item the question's choice (-1
        // when no question is expected), drop and result the typed totals, byButton whether the
        // question closes by Button1 or by close(), and the last three the expected game totals
        // and table chips.
        QTest::addColumn<double>("bet");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<double>("gameDrop");
        QTest::addColumn<double>("gameResult");
        QTest::addColumn<double>("chips");
        // A 300 bet with nothing won: drop 300, house result 300, chips 1000 + 300 = 1300.
        QTest::newRow("bets: no question") << 300.0 << -1 << "" << "" << true << true << 300.0 << 300.0 << 1300.0;
        QTest::newRow("no bets, without results") << 0.0 << 0 << "" << "" << true << true << 0.0 << 0.0 << 1000.0;
        // Typed totals are taken as given: drop 500 and result 120, so chips become 1000 + 120 =
        // 1120.
        QTest::newRow("no bets, totals") << 0.0 << 1 << "500" << "120" << true << true << 500.0 << 120.0 << 1120.0;
        QTest::newRow("no bets, keep running") << 0.0 << 2 << "" << "" << true << false << 0.0 << 0.0 << 1000.0;
        // Closed without the button, the choice selected at that moment decides: item 2 keeps the
        // game running, item 0 ends it without results.
        QTest::newRow("closed otherwise, keep running") << 0.0 << 2 << "" << "" << false << false << 0.0 << 0.0 << 1000.0;
        QTest::newRow("closed otherwise, without results") << 0.0 << 0 << "" << "" << false << true << 0.0 << 0.0 << 1000.0;
    }
    void gameEnds()
    {
        QFETCH(double, bet);
        QFETCH(int, item);
        QFETCH(QString, drop);
        QFETCH(QString, result);
        QFETCH(bool, byButton);
        QFETCH(bool, ended);
        QFETCH(double, gameDrop);
        QFETCH(double, gameResult);
        QFETCH(double, chips);
        MessageRecorder messages;
        // Chips and result are reset for each row so the expected chip figures are absolute.
        exec("update Stoly set CHIPSUM = 1000, SRESULT = 0 where STOLCODE = 3");
        const int hour = 12 + m_round++; // each case plays in an hour of its own
        now(at(2025, 3, 10, hour));
        // A row that kept its game running leaves that game to the next row, which then stops it
        // rather than starting another.
        if (stol(3).value("GAMECODE").isNull())
            QVERIFY(Ops(c).start(3, noPick).done());
        show(3);
        if (bet > 0) {
            // Entered at another workstation after the monitor showed 0/0.
            QCOMPARE(StolCard->fieldText("GDrop"), QString());
            const Ops::Entry e = Ops(c).beginEntry(3);
            // Written directly through the operations with no win, after the card was shown, so
            // the stop must see bets the card did not show.
            QVERIFY(Ops(c).writeEntry(e, {{31, bet, QVariant()}}).done());
        }
        // The stop comes half an hour after the start, in the same hour, so the end time is
        // distinct and known.
        now(at(2025, 3, 10, hour, 30));
        bool asked = false;
        auto shown = whenShown([&] {
            asked = ResultGame && ResultGame->isVisible();
            if (!asked)
                return;
            // The question opens with both amounts empty.
            QVERIFY(ResultGame->Edit1()->text().isEmpty() && ResultGame->Edit2()->text().isEmpty());
            ResultGame->item(item)->click();
            QTest::keyClicks(ResultGame->Edit1(), drop);
            QTest::keyClicks(ResultGame->Edit2(), result);
            if (byButton)
                QTest::mouseClick(ResultGame->Button1(), Qt::LeftButton);
            else
                ResultGame->close();
        });
        StolCard->GameStop->trigger();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
        // The question appears only when the game has no bets.
        QCOMPARE(asked, bet == 0);
        const QVariantMap g = game(3);
        const QVariantMap s = stol(3);
        QCOMPARE(g.value("GAMEEND").isNull(), !ended);
        QCOMPARE(s.value("GAMECODE").isNull(), ended);
        QCOMPARE(s.value("CHIPSUM").toDouble(), chips);
        // The table's result follows its chips: result = chips - 1000.
        QCOMPARE(s.value("SRESULT").toDouble(), chips - 1000);
        QCOMPARE(count("select count(*) from Client where STOLCODE = 3 and GAMECODE is null"), ended ? 1 : 0);
        if (ended) {
            QCOMPARE(g.value("GAMEEND").toDateTime(), at(2025, 3, 10, hour, 30));
            QCOMPARE(g.value("GAMEDROP").toDouble(), gameDrop);
            QCOMPARE(g.value("GAMERESULT").toDouble(), gameResult);
            // On end the totals move to the game's row and the table's own game fields are
            // cleared.
            QVERIFY(s.value("GAMEDROP").isNull() && s.value("GAMERESULT").isNull());
            QVERIFY(StolCard->GameStart->isEnabled());
        }
    }

    // A game ended in the second of its last bet owns that bet and that second: the next
    // game starts only in a later second, so no bet lies in two games, in the table's
    // totals or in its history.
    void nextGameAfterTheLastBetsSecond()
    {
        MessageRecorder messages;
        const QDateTime s = at(2025, 3, 10, 10, 40);
        // Types an amount as the first (and only) client's bet through the entry dialog and saves
        // it.
        const auto enter = [&](const char *amount) {
            auto shown = whenShown([&] {
                QVERIFY(GameResult && GameResult->isVisible());
                QTest::keyClicks(GameResult->RxMD1()[0].Bet, amount);
                click(GameResult, "Button1");
            });
            StolCard->WriteGame->trigger();
        };
        now(at(2025, 3, 10, 10, 30));
        show(7);
        StolCard->GameStart->trigger();
        now(s);
        enter("100");
        // With a bet entered, the stop asks nothing, and the game ends in the same second as its
        // bet.
        StolCard->GameStop->trigger();
        QCOMPARE(game(7).value("GAMEEND").toDateTime(), s);
        QCOMPARE(game(7).value("GAMEDROP").toDouble(), 100.0);
        QVERIFY(messages.texts().isEmpty());

        // Restarting in the second of that end is refused with a message naming it.
        StolCard->GameStart->trigger();
        QCOMPARE(messages.texts(), QStringList{"Игра уже закрывалась в эту же секунду: 10.03.2025 10:40:00"});
        // A clock behind the end's is told the end came later.
        now(s.addSecs(-1));
        StolCard->GameStart->trigger();
        QCOMPARE(messages.texts().last(), QStringLiteral("Игра уже закрывалась позже: 10.03.2025 10:40:00"));
        // Neither refusal created a game or left one running, and start stays enabled.
        QCOMPARE(count("select count(*) from Games where STOLCODE = :S", 7), 1);
        QVERIFY(stol(7).value("GAMECODE").isNull());
        QVERIFY(StolCard->GameStart->isEnabled());

        now(s.addSecs(1));
        StolCard->GameStart->trigger();
        QCOMPARE(game(7).value("GAMESTART").toDateTime(), s.addSecs(1));
        enter("50");
        now(s.addSecs(2));
        StolCard->GameStop->trigger();
        // Only the two refusals were reported; the second game ran without messages.
        QCOMPARE(messages.texts().size(), 2);
        QCOMPARE(game(7).value("GAMEDROP").toDouble(), 50.0);
        // Both bets had no win, so the chips gain both: 1000 + 100 + 50 = 1150.
        QCOMPARE(stol(7).value("CHIPSUM").toDouble(), 1150.0);
        // Must report nothing for table 7, so that no bet falls into both games.
        const QStringList faults = spanFaults(7);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
        // The history lists each game with its own bets.
        TDM_StolHistory hist(c);
        hist.setPeriod(kDayBegin, kDayEnd);
        hist.open(7);
        QCOMPARE(hist.ZQ_Games->rowCount(), 2);
        for (int g = 0; g < 2; ++g) {
            // Each game is made current by its start; the bet list then holds only that game's
            // bet, equal to its drop (100, then 50).
            QVERIFY(hist.ZQ_Games->locate("GAMESTART", hist.ZQ_Games->valueAt(g, "GAMESTART")));
            QCOMPARE(hist.ZQ_GameHist->rowCount(), 1);
            QCOMPARE(hist.ZQ_GameHist->value("BET").toDouble(), hist.ZQ_Games->value("GAMEDROP").toDouble());
        }
    }

    void gameEndQuestion()
    {
        // Already created, since the game ends above showed this dialog.
        TResultGame *d = ResultGame;
        QVERIFY(d);
        QVERIFY(!(d->windowFlags() & Qt::WindowCloseButtonHint));
        // The last choice stays; the amounts are cleared for each use.
        d->item(1)->click();
        QTest::keyClicks(d->Edit1(), "7");
        d->prepare();
        QCOMPARE(d->itemIndex(), 1);
        QVERIFY(d->Edit1()->text().isEmpty());
        QVERIFY(d->Edit1()->isEnabled() && d->Edit2()->isEnabled());
        // Digits; the comma enters the point, not first and not twice; point and minus ignored.
        QTest::keyClicks(d->Edit1(), ",-12.,5,3");
        // Trace: the leading comma and the minus are ignored, "12" goes in, the point is ignored,
        // the comma adds ".", then "5", the second comma is ignored, then "3".
        QCOMPARE(d->Edit1()->text(), QString("12.53"));
        // Totals with an amount missing: the button does nothing.
        d->show();
        // With the result amount empty, Button1 leaves the dialog open.
        QTest::mouseClick(d->Button1(), Qt::LeftButton);
        QVERIFY(d->isVisible());
        QTest::keyClicks(d->Edit2(), "120");
        QTest::mouseClick(d->Button1(), Qt::LeftButton);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->choice().drop, 12.53);
        QCOMPARE(d->choice().result, 120.0);
        // Choice 0 disables both amounts.
        d->item(0)->click();
        QVERIFY(!d->Edit1()->isEnabled() && !d->Edit2()->isEnabled());
    }

    void allowedGamesEditor()
    {
        MessageRecorder messages;
        show(6);
        const int games = count("select count(*) from Games");
        const int bets = count("select count(*) from GameHist");
        // Both arrow buttons are recorded as the dialog shows, before any move.
        bool enabledOnShow[2] = {false, false};
        auto shown = whenShown([&] {
            QVERIFY(StolGames && StolGames->isVisible());
            enabledOnShow[0] = StolGames->Button3()->isEnabled();
            enabledOnShow[1] = StolGames->Button4()->isEnabled();
            QTableView *right = StolGames->available();
            QCOMPARE(right->model()->rowCount(), 2); // Блэкджек, Рулетка
            // Available games are sorted by name, so row 1 is "Рулетка"; Button3 moves the
            // selected one to the allowed list.
            right->setCurrentIndex(right->model()->index(1, 0));
            QTest::mouseClick(StolGames->Button3(), Qt::LeftButton);
            QCOMPARE(StolGames->current()->model()->rowCount(), 2);
            QCOMPARE(right->model()->rowCount(), 1);
            // Both "Покер" (allowed before) and "Рулетка" go: ">" disables itself.
            for (int i = 0; i < 2; ++i) {
                StolGames->current()->setCurrentIndex(StolGames->current()->model()->index(0, 0));
                QTest::mouseClick(StolGames->Button4(), Qt::LeftButton);
            }
            QVERIFY(!StolGames->Button4()->isEnabled());
            QCOMPARE(right->model()->rowCount(), 3);
            // Moving all three back empties the available list, disabling Button3 and leaving
            // Button4 enabled.
            for (int i = 0; i < 3; ++i) {
                right->setCurrentIndex(right->model()->index(0, 0));
                QTest::mouseClick(StolGames->Button3(), Qt::LeftButton);
            }
            QVERIFY(!StolGames->Button3()->isEnabled());
            QVERIFY(StolGames->Button4()->isEnabled());
            click(StolGames, "Button1");
        });
        StolCard->Games->trigger();
        QVERIFY(messages.texts().isEmpty());
        QVERIFY(enabledOnShow[0] && enabledOnShow[1]);
        // Only the allowed games change, now three for table 6; no game or bet is touched.
        QCOMPARE(count("select count(*) from TableGames where STOLCODE = :S", 6), 3);
        QCOMPARE(count("select count(*) from Games"), games);
        QCOMPARE(count("select count(*) from GameHist"), bets);
        QCOMPARE(StolCard->grid("TG")->model()->rowCount(), 3);
    }

    void cleanupTestCase()
    {
        // The card goes before the data module, and the global is nulled so nothing later reads a
        // deleted module.
        delete StolCard;
        delete DM_Stol;
        DM_Stol = nullptr;
    }
};

ORLENTA_TEST_MAIN(TestStolGames)
#include "tst_stolgames.moc"
