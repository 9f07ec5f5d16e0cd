// The client monitor's visit operations on the local server: the state each operation
// finds decides what it writes; an operation writes its state change, its visit row and
// its history rows together at one server time, or nothing; two workstations acting on
// one client never open two visits or undo each other's columns.
#include "ClientRegisterWriter.h"
#include "ClientVisits.h"
#include "ClientWriter.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

using Result = ClientVisits::Result;
// Registers Result as a metatype so QTest::addColumn<Result> and QTEST can carry it through the
// data rows.
Q_DECLARE_METATYPE(ClientVisits::Result)

namespace {
// The server clock is set to a time with 700 ms; the expectations use nowSeconds, the same moment
// without milliseconds, so visit and history times must be written cut to the whole second.
const QDateTime now = at(2025, 3, 10, 20, 15, 30, 700);
const QDateTime nowSeconds = at(2025, 3, 10, 20, 15, 30);
// The single client every helper reads and every test writes; all queries filter by this code.
constexpr int Client = 7;
} // namespace

class TestVisits : public QObject
{
    Q_OBJECT
private:
    // One server database; ws1 and ws2 are two connections to it, opened in initTestCase, acting
    // as two workstations.
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase ws1;
    QSqlDatabase ws2;

    // Takes the given columns and overrides CLIENTCODE, FIO and ISACTIVE, so a data row can set
    // the state, table and type but not these three.
    void addClient(const QVariantMap &values)
    {
        QVariantMap v = values;
        v.insert(QStringLiteral("CLIENTCODE"), Client);
        v.insert(QStringLiteral("FIO"), QStringLiteral("Петров Пётр"));
        v.insert(QStringLiteral("ISACTIVE"), 1);
        ClientWriter(ws1).insert(v);
    }
    QVariantMap client()
    {
        // value(0) yields an empty map when the client row is missing, so later value() calls read
        // null rather than fail.
        return Sql::rows(ws1, QStringLiteral("select * from Client where CLIENTCODE = :c"), {{"c", Client}}).value(0);
    }
    // History rows of the client as "code" or "code:text", in the history view's order.
    QStringList history()
    {
        QStringList out;
        for (const QVariantMap &r :
             Sql::rows(ws1, QStringLiteral("select STCODE, TEXT, EVENTTIME from ClientHist where CLIENTCODE = :c "
                                           "order by EVENTTIME, STCODE desc"),
                       {{"c", Client}})) {
            // Rows are ordered by time and then by STCODE descending, so rows of one second list
            // the higher code first: departing while seated gives "9:Рулетка 1" before "0".
            QString s = r.value("STCODE").toString();
            if (!r.value("TEXT").isNull())
                s += QLatin1Char(':') + r.value("TEXT").toString();
            out << s;
            // A row written at any other time than nowSeconds adds an "at …" entry, so a wrong
            // timestamp fails the list comparison.
            if (r.value("EVENTTIME").toDateTime() != nowSeconds)
                out << QStringLiteral("at ") + r.value("EVENTTIME").toString();
        }
        return out;
    }
    int openVisits()
    {
        // An arrival must leave exactly one row without CLIENTOUT; a second open visit would show
        // here as 2.
        return Sql::scalar(ws1, QStringLiteral("select count(*) from ClientInOut where CLIENTCODE = :c and CLIENTOUT is null"),
                           {{"c", Client}})
            .toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        ws1 = db.openConnection(QStringLiteral("ws1"));
        ws2 = db.openConnection(QStringLiteral("ws2"));
        // Both connections get the same server time, so rows written from either workstation carry
        // the same second.
        TestDatabase::setServerTime(ws1, now);
        TestDatabase::setServerTime(ws2, now);
        // The tables of the fixture: one with a game running, one without.
        Sql::exec(ws1, QStringLiteral("insert into Stoly (STOLCODE, STOLNAME, GAMECODE, STOLSTCODE, ISACTIVE) "
                                      "values (1, 'Рулетка 1', 2, 1, 1)"));
        Sql::exec(ws1, QStringLiteral("insert into Stoly (STOLCODE, STOLNAME, GAMECODE, STOLSTCODE, ISACTIVE) "
                                      "values (2, 'Покер 2', null, 0, 1)"));
    }

    // Runs before every test function and every data row; Client is deleted last, after the tables
    // holding rows of a client. Stoly keeps its rows from initTestCase.
    void init()
    {
        for (const char *t : {"ClientInOut", "ClientHist", "Logs", "Client"})
            Sql::exec(ws1, QStringLiteral("delete from ") + QString::fromLatin1(t));
    }

    void stateByAction_data()
    {
        QTest::addColumn<QVariant>("stCode");
        QTest::addColumn<QVariant>("stolCode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<Result>("result");
        QTest::addColumn<int>("stAfter");
        QTest::addColumn<QVariant>("stolAfter");
        QTest::addColumn<QVariant>("gameAfter");
        QTest::addColumn<QStringList>("hist");
        QTest::addColumn<int>("open");

        // A null QVariant stands for a null column, both in the starting client and in the
        // expected state.
        const QVariant null;
        // Arriving from state 0 gives Done, state 1, one history row "1" and one open visit.
        QTest::newRow("arrive") << QVariant(0) << null << 1 << "arrive" << Result::Done << 1 << null << null
                                << QStringList{"1"} << 1;
        QTest::newRow("arrive without a stored state") << null << null << 1 << "arrive" << Result::Done << 1 << null
                                                       << null << QStringList{"1"} << 1;
        // Client type 13 refuses the arrival: the state stays 0, with no history row and no visit.
        QTest::newRow("arrive on the black list") << QVariant(0) << null << 13 << "arrive" << Result::BlackList << 0
                                                  << null << null << QStringList{} << 0;
        QTest::newRow("second arrival") << QVariant(1) << null << 1 << "arrive" << Result::NotLeftYet << 1 << null
                                        << null << QStringList{} << 1;
        QTest::newRow("depart") << QVariant(1) << null << 1 << "depart" << Result::Done << 0 << null << null
                                << QStringList{"0"} << 0;
        // Departing while seated writes the leave-table row with the table's name and then the
        // departure row, both at the same second.
        QTest::newRow("depart seated") << QVariant(1) << QVariant(1) << 1 << "depart" << Result::Done << 0 << null
                                       << null << QStringList{"9:Рулетка 1", "0"} << 0;
        QTest::newRow("depart not in the hall") << QVariant(0) << null << 1 << "depart" << Result::NotCameYet << 0
                                                << null << null << QStringList{} << 0;
        QTest::newRow("seat at a table with a game") << QVariant(1) << null << 1 << "seat1" << Result::Done << 1
                                                     << QVariant(1) << QVariant(2) << QStringList{"8:Рулетка 1"} << 1;
        QTest::newRow("seat at a table without a game") << QVariant(1) << null << 1 << "seat2" << Result::Done << 1
                                                        << QVariant(2) << null << QStringList{"8:Покер 2"} << 1;
        QTest::newRow("seat not in the hall") << QVariant(0) << null << 1 << "seat1" << Result::AlreadyLeft << 0
                                              << null << null << QStringList{} << 0;
        // Already at table 2, asking for table 1 changes nothing: table 2 and game 2 stay and no
        // history row is written.
        QTest::newRow("seat when seated") << QVariant(1) << QVariant(2) << 1 << "seat1" << Result::NoChange << 1
                                          << QVariant(2) << QVariant(2) << QStringList{} << 1;
        QTest::newRow("leave the table") << QVariant(1) << QVariant(1) << 1 << "unseat" << Result::Done << 1 << null
                                         << null << QStringList{"9:Рулетка 1"} << 1;
        QTest::newRow("leave without a table") << QVariant(1) << null << 1 << "unseat" << Result::NoChange << 1
                                               << null << null << QStringList{} << 1;
        QTest::newRow("leave the table not in the hall") << QVariant(0) << null << 1 << "unseat" << Result::AlreadyLeft
                                                         << 0 << null << null << QStringList{} << 0;
    }

    void stateByAction()
    {
        QFETCH(QVariant, stCode);
        QFETCH(QVariant, stolCode);
        QFETCH(int, type);
        QFETCH(QString, action);
        // A seated client gets game 2, the game of table 1 in the fixture; an unseated one gets a
        // null game.
        addClient({{"STCODE", stCode}, {"STOLCODE", stolCode}, {"CLIENTTCODE", type},
                   {"GAMECODE", stolCode.isNull() ? QVariant() : QVariant(2)}});
        // A client in the hall also gets an open visit from 19:00, matching state 1; departing
        // must close this row.
        if (stCode.toInt() == 1)
            Sql::exec(ws1, QStringLiteral("insert into ClientInOut (CLIENTCODE, CLIENTIN) values (:c, :t)"),
                      {{"c", Client}, {"t", at(2025, 3, 10, 19)}});
        ClientVisits v(ws1);
        Result r = Result::Done;
        if (action == QLatin1String("arrive"))
            r = v.arrive(Client);
        else if (action == QLatin1String("depart"))
            r = v.depart(Client);
        else if (action == QLatin1String("seat1"))
            r = v.seat(Client, 1);
        else if (action == QLatin1String("seat2"))
            r = v.seat(Client, 2);
        else
            r = v.unseat(Client);
        QTEST(r, "result");
        const QVariantMap c = client();
        QTEST(c.value("STCODE").toInt(), "stAfter");
        // Turns a non-null column into an int so it compares with the int QVariants of the data
        // rows whatever type the driver returns; null stays null.
        const auto code = [](const QVariant &v) { return v.isNull() ? QVariant() : QVariant(v.toInt()); };
        QTEST(code(c.value("STOLCODE")), "stolAfter");
        QTEST(code(c.value("GAMECODE")), "gameAfter");
        QTEST(history(), "hist");
        QTEST(openVisits(), "open");
        // A visit opened here carries the same second as its history row.
        if (action == QLatin1String("arrive") && r == Result::Done)
            QCOMPARE(Sql::scalar(ws1, QStringLiteral("select CLIENTIN from ClientInOut where CLIENTCODE = :c"),
                                 {{"c", Client}})
                         .toDateTime(),
                     nowSeconds);
        // Only one ClientInOut row exists in these cases, so the scalar reads the row this
        // operation opened or closed.
        if (action == QLatin1String("depart") && r == Result::Done)
            QCOMPARE(Sql::scalar(ws1, QStringLiteral("select CLIENTOUT from ClientInOut where CLIENTCODE = :c"),
                                 {{"c", Client}})
                         .toDateTime(),
                     nowSeconds);
    }

    // The seat must take the game stored on the table at the moment of writing, not the one the
    // workstation saw.
    void seatingTakesTheGameAtTheWrite()
    {
        addClient({{"STCODE", 1}});
        // The chooser listed table 1 with game 2; a new game started there meanwhile.
        Sql::exec(ws2, QStringLiteral("update Stoly set GAMECODE = 3 where STOLCODE = 1"));
        QCOMPARE(ClientVisits(ws1).seat(Client, 1), Result::Done);
        QCOMPARE(client().value("GAMECODE").toInt(), 3);
        // Stoly is not cleared by init, so table 1 gets game 2 back for the tests that follow.
        Sql::exec(ws2, QStringLiteral("update Stoly set GAMECODE = 2 where STOLCODE = 1"));
        // Leaving writes the table's name as stored, whatever list the workstation shows.
        QCOMPARE(ClientVisits(ws1).unseat(Client), Result::Done);
        // Both rows share one second, and the descending code order lists 9 before 8.
        QCOMPARE(history(), (QStringList{"9:Рулетка 1", "8:Рулетка 1"}));
    }

    void failedStatementLeavesNothing()
    {
        addClient({{"STCODE", 0}});
        Sql::exec(ws1, QStringLiteral("create exception E_TEST_VISIT 'test'"));
        // Any insert into ClientInOut now fails, so the arrival fails on its visit row.
        Sql::exec(ws1, QStringLiteral("create trigger T_TEST_VISIT for ClientInOut before insert as "
                                      "begin exception E_TEST_VISIT; end"));
        QVERIFY_THROWS_EXCEPTION(DbError, ClientVisits(ws1).arrive(Client));
        // Dropped before the checks, so a failing QCOMPARE, which returns at once, cannot leave
        // the trigger for later tests.
        Sql::exec(ws1, QStringLiteral("drop trigger T_TEST_VISIT"));
        Sql::exec(ws1, QStringLiteral("drop exception E_TEST_VISIT"));
        // Neither the state nor a history row of the arrival that did not happen.
        QCOMPARE(client().value("STCODE").toInt(), 0);
        QCOMPARE(history(), QStringList());
        QCOMPARE(openVisits(), 0);
        // The next arrival opens one visit.
        QCOMPARE(ClientVisits(ws1).arrive(Client), Result::Done);
        QCOMPARE(openVisits(), 1);
    }

    // Unlike a failed visit row, a failed history row leaves the arrival done: state 1 and an open
    // visit remain with no history.
    void failedHistoryRowLeavesTheOperation()
    {
        addClient({{"STCODE", 0}});
        Sql::exec(ws1, QStringLiteral("create exception E_TEST_HIST 'test'"));
        Sql::exec(ws1, QStringLiteral("create trigger T_TEST_HIST for ClientHist before insert as "
                                      "begin exception E_TEST_HIST; end"));
        const Result r = ClientVisits(ws1).arrive(Client);
        Sql::exec(ws1, QStringLiteral("drop trigger T_TEST_HIST"));
        Sql::exec(ws1, QStringLiteral("drop exception E_TEST_HIST"));
        QCOMPARE(r, Result::Done);
        QCOMPARE(client().value("STCODE").toInt(), 1);
        QCOMPARE(openVisits(), 1);
        QCOMPARE(history(), QStringList());
    }

    void twoWorkstationsArriveAtOnce()
    {
        addClient({{"STCODE", 0}});
        ClientVisits first(ws1);
        // Missing until the hook runs, so a hook that never ran fails the first comparison.
        Result second = Result::Missing;
        bool once = true;
        // The second workstation registers the arrival while the first has reread the
        // client and not yet written.
        first.setBeforeWrite([&] {
            // std::exchange returns true only on the first call, so the second workstation arrives
            // once even if the hook runs again.
            if (std::exchange(once, false))
                second = ClientVisits(ws2).arrive(Client);
        });
        const Result r = first.arrive(Client);
        QCOMPARE(second, Result::Done);
        // The first workstation sees the second's arrival at its write and answers NotLeftYet
        // rather than opening a second visit.
        QCOMPARE(r, Result::NotLeftYet);
        QCOMPARE(openVisits(), 1);
        QCOMPARE(history(), QStringList{"1"});
    }

    void twoWorkstationsDepartAndSeatAtOnce()
    {
        addClient({{"STCODE", 1}});
        Sql::exec(ws1, QStringLiteral("insert into ClientInOut (CLIENTCODE, CLIENTIN) values (:c, :t)"),
                  {{"c", Client}, {"t", at(2025, 3, 10, 19)}});
        ClientVisits seating(ws1);
        bool once = true;
        // The departure from ws2 lands between ws1's reread and its write.
        seating.setBeforeWrite([&] {
            if (std::exchange(once, false))
                QCOMPARE(ClientVisits(ws2).depart(Client), Result::Done);
        });
        // The client left meanwhile: no seat of a client out of the hall.
        QCOMPARE(seating.seat(Client, 1), Result::AlreadyLeft);
        // The seat is refused against the state at the write: no table, state 0, only the
        // departure's history row.
        QVERIFY(client().value("STOLCODE").isNull());
        QCOMPARE(client().value("STCODE").toInt(), 0);
        QCOMPARE(history(), QStringList{"0"});
    }

    // Each write must touch only its own columns: the edit's phone and address and the seat's
    // table, game and state all survive.
    void editOnOneSeatOnAnotherKeepsBoth()
    {
        addClient({{"STCODE", 1}, {"PHONE", "111"}});
        ClientVisits seating(ws2);
        bool once = true;
        // The first workstation saves an edit of the card between the second's reread and
        // its write, and the other way round after it.
        seating.setBeforeWrite([&] {
            // The edit from ws1 is saved between ws2's reread and its seat; the second edit below
            // comes after the seat.
            if (std::exchange(once, false))
                QVERIFY(ClientRegisterWriter(ws1, QStringLiteral("u1"), 1)
                            .edit(Client, {{"PHONE", QStringLiteral("222")}}, QStringLiteral("Петров Пётр"),
                                  QStringLiteral("Петров")));
        });
        QCOMPARE(seating.seat(Client, 1), Result::Done);
        QVERIFY(ClientRegisterWriter(ws1, QStringLiteral("u1"), 1)
                    .edit(Client, {{"ADRES", QStringLiteral("Мира 1")}}, QStringLiteral("Петров Пётр"),
                          QStringLiteral("Петров")));
        const QVariantMap c = client();
        QCOMPARE(c.value("PHONE").toString(), QStringLiteral("222"));
        QCOMPARE(c.value("ADRES").toString(), QStringLiteral("Мира 1"));
        QCOMPARE(c.value("STOLCODE").toInt(), 1);
        QCOMPARE(c.value("GAMECODE").toInt(), 2);
        QCOMPARE(c.value("STCODE").toInt(), 1);
    }
};

ORLENTA_TEST_MAIN(TestVisits)
#include "tst_visits.moc"
