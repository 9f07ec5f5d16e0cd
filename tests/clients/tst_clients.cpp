// The clients-and-lookups module: the register statement, the current client and what
// hangs on it, today's totals, the counters, the birthday filter, visit lengths and the
// client row writes that must not lose another workstation's changes.
#include "CCardWriter.h"
#include "ClientWriter.h"
#include "DataModule.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_DM_Qel.h"

#include <QtTest>

namespace {
// The operating day runs from 8:00 on 10 March to 8:00 on 11 March. initTestCase makes it the
// current day, and the tests place money, visits and history just inside and just outside these
// two bounds.
const QDateTime dayBegin = at(2025, 3, 10, 8);
const QDateTime dayEnd = at(2025, 3, 11, 8);
} // namespace

// Each test function, and each data row, starts from empty client tables through init(). The
// database connection, the current day and the TDM_Qel instance stay in place for the whole run.
class TestClients : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    // Created in initTestCase with the test object as parent. It is also stored in the global
    // DM_Qel.
    TDM_Qel *qel = nullptr;

    // Inserts one Client row through ClientWriter. The code and FIO always override any values of
    // the same keys in more, while ISACTIVE stays as the caller gave it (0 included) and is 1 only
    // when more lacks it.
    void addClient(int code, const QString &fio, const QVariantMap &more = {})
    {
        QVariantMap v = more;
        v.insert(QStringLiteral("CLIENTCODE"), code);
        v.insert(QStringLiteral("FIO"), fio);
        v.insert(QStringLiteral("ISACTIVE"), v.value(QStringLiteral("ISACTIVE"), 1));
        ClientWriter(DM->ZConnection).insert(v);
    }
    // Reads CLIENTCODE row by row in the dataset's own order, so a comparison with a list checks
    // the order as well as which clients appear.
    QList<int> clientCodes()
    {
        QList<int> codes;
        for (int r = 0; r < qel->ZQ_Clients->rowCount(); ++r)
            codes << qel->ZQ_Clients->valueAt(r, QStringLiteral("CLIENTCODE")).toInt();
        return codes;
    }
    // Writes a ClCash row whose operation kind is the pair op and sub, stored in CLOPCODE and
    // CSHFLSUBCODE2.
    void cash(int client, int op, int sub, double sum, const QDateTime &t)
    {
        Sql::exec(DM->ZConnection,
                  QStringLiteral("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHSUM) "
                                 "values (:o, :s, :c, :t, :sum)"),
                  {{"o", op}, {"s", sub}, {"c", client}, {"t", t}, {"sum", sum}});
    }
    // A null out leaves CLIENTOUT empty, which is how the tests write a visit that is still open.
    void visit(int client, const QDateTime &in, const QVariant &out)
    {
        Sql::exec(DM->ZConnection,
                  QStringLiteral("insert into ClientInOut (CLIENTCODE, CLIENTIN, CLIENTOUT) values (:c, :i, :o)"),
                  {{"c", client}, {"i", in}, {"o", out}});
    }
    // The tables holding a CLIENTCODE are cleared before Client itself. The register's searches,
    // sort, filter flags and birthday filter are then reset and applied, so no test inherits
    // another's statement.
    void resetClients()
    {
        clearTables(DM->ZConnection, {"ClCash", "GameHist", "ClientInOut", "CCards", "cards", "ClientHist", "Client"});
        qel->clientsQuery().clearSearches();
        qel->clientsQuery().clearSort();
        qel->applyClientsQuery();
        qel->clearClientFilterFlags();
        qel->setBirthdayFilter(false, 0);
    }

private slots:
    // The order matters. The day must be written and ZQ_CurDay refreshed before TDM_Qel opens its
    // datasets. The server time is then pinned to 20:00 on 10 March, inside the day, because the
    // birthday filter and visit lengths read the server's clock.
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        Sql::exec(DM->ZConnection, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, :e, 1)"),
                  {{"b", dayBegin}, {"e", dayEnd}});
        DM->curDayInsert(dayBegin, dayEnd, 0);
        DM->ZQ_CurDay->refresh();
        qel = new TDM_Qel(*DM, this);
        DM_Qel = qel;
        qel->openAll();
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 10, 20));
    }

    // QtTest calls this before every test function and every data row, so each row of a
    // data-driven test gets its own fresh set of clients.
    void init() { resetClients(); }

    // Minutes in, text out, with days shown only from 24 hours on. For example, 1470 minutes is 24
    // h 30 min, giving "1д 0ч 30м", and 1565 is 26 h 5 min, giving "1д 2ч 5м".
    void visitLength_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("0ч 0м");
        QTest::newRow("59") << 59 << QStringLiteral("0ч 59м");
        QTest::newRow("125") << 125 << QStringLiteral("2ч 5м");
        QTest::newRow("1470") << 1470 << QStringLiteral("1д 0ч 30м");
        QTest::newRow("26h05") << 1565 << QStringLiteral("1д 2ч 5м");
    }
    void visitLength()
    {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        // Starting at 23:50 makes every span but the shortest cross midnight, so the result cannot
        // come from the clock times alone.
        const QDateTime in = at(2025, 3, 9, 23, 50);
        // Seconds short of the next minute are truncated.
        QCOMPARE(TDM_Qel::visitLength(in, in.addSecs(minutes * 60 + 59)), text);
    }

    // The delta of an open visit is measured up to the pinned server time of 20:00.
    // ZQ_ClientInOutAll lists both visits with the open one first, ZQ_ClientInOut keeps only one
    // of them, and the client row's CLIENTIN is the open visit's start.
    void visitListShowsDeltaOfClosedAndOpenVisits()
    {
        addClient(1, QStringLiteral("Гость"));
        const QDateTime now = at(2025, 3, 10, 20);
        // (26·60+5)·60 = 93900 seconds before 20:00 on 10 March is 17:55 on 9 March, a span of 26
        // h 5 min shown as "1д 2ч 5м".
        visit(1, now.addSecs(-(26 * 60 + 5) * 60), QVariant()); // open, from yesterday
        // 10:00 to 12:05 is 125 minutes, shown as "2ч 5м".
        visit(1, at(2025, 3, 1, 10), at(2025, 3, 1, 12, 5));
        qel->ZQ_Clients->refresh();
        QVERIFY(qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 1));
        QCOMPARE(qel->ZQ_ClientInOutAll->rowCount(), 2);
        QCOMPARE(qel->ZQ_ClientInOutAll->textAt(0, QStringLiteral("Delta")), QStringLiteral("1д 2ч 5м"));
        QCOMPARE(qel->ZQ_ClientInOutAll->textAt(1, QStringLiteral("Delta")), QStringLiteral("2ч 5м"));
        QCOMPARE(qel->ZQ_ClientInOut->rowCount(), 1);
        QCOMPARE(qel->ZQ_Clients->value(QStringLiteral("CLIENTIN")).toDateTime(), now.addSecs(-(26 * 60 + 5) * 60));
    }

    // A birthday passes when its day and month fall within days either side of today. With 3 days
    // around 10 March, that is 7 to 13 March inclusive. 2 January fails against 30 December even
    // though it is three days on, so the window does not run into the next year. A 29 February
    // birthday counts as 28 February in a non-leap year, which puts it within 3 days of 3 March.
    void birthdayWindow_data()
    {
        QTest::addColumn<QDate>("birthday");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("passes");
        QTest::newRow("0 days, the day") << QDate(1970, 3, 10) << QDate(2025, 3, 10) << 0 << true;
        QTest::newRow("0 days, next day") << QDate(1970, 3, 11) << QDate(2025, 3, 10) << 0 << false;
        QTest::newRow("3 days, lower bound") << QDate(1980, 3, 7) << QDate(2025, 3, 10) << 3 << true;
        QTest::newRow("3 days, upper bound") << QDate(1980, 3, 13) << QDate(2025, 3, 10) << 3 << true;
        QTest::newRow("3 days, below") << QDate(1980, 3, 6) << QDate(2025, 3, 10) << 3 << false;
        QTest::newRow("3 days, above") << QDate(1980, 3, 14) << QDate(2025, 3, 10) << 3 << false;
        QTest::newRow("year end, January") << QDate(1980, 1, 2) << QDate(2025, 12, 30) << 3 << false;
        QTest::newRow("year end, December") << QDate(1980, 12, 31) << QDate(2025, 12, 30) << 3 << true;
        QTest::newRow("29 Feb, leap year, the day") << QDate(1980, 2, 29) << QDate(2024, 2, 29) << 0 << true;
        QTest::newRow("29 Feb, leap year, 1 Mar") << QDate(1980, 2, 29) << QDate(2024, 3, 1) << 0 << false;
        QTest::newRow("29 Feb, other year, 28 Feb") << QDate(1980, 2, 29) << QDate(2025, 2, 28) << 0 << true;
        QTest::newRow("29 Feb, other year, 1 Mar") << QDate(1980, 2, 29) << QDate(2025, 3, 1) << 0 << false;
        QTest::newRow("29 Feb, other year, far") << QDate(1980, 2, 29) << QDate(2025, 6, 1) << 30 << false;
        QTest::newRow("29 Feb, other year, 3 days") << QDate(1980, 2, 29) << QDate(2025, 3, 3) << 3 << true;
    }
    void birthdayWindow()
    {
        QFETCH(QDate, birthday);
        QFETCH(QDate, today);
        QFETCH(int, days);
        QFETCH(bool, passes);
        QCOMPARE(TDM_Qel::birthdayInWindow(birthday, today, days), passes);
    }

    // With the server at 10 March and 3 days, only 12 March is in range. Client 3 has no birthday
    // and never passes. After the server moves to 19 March, the refresh alone brings client 2 (20
    // March) in and client 1 out, so the date is read from the server on each read.
    void birthdayFilterUsesServerDate()
    {
        addClient(1, QStringLiteral("А"), {{"BITHDAY", at(1970, 3, 12)}});
        addClient(2, QStringLiteral("Б"), {{"BITHDAY", at(1970, 3, 20)}});
        addClient(3, QStringLiteral("В"));
        qel->ZQ_Clients->refresh();
        qel->setBirthdayFilter(true, 3);
        QCOMPARE(qel->birthDays(), 3);
        QCOMPARE(clientCodes(), QList<int>{1});
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 19, 12));
        qel->ZQ_Clients->refresh();
        QCOMPARE(clientCodes(), QList<int>{2});
        // Restores the server time that initTestCase set, for the tests that follow.
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 10, 20));
        qel->setBirthdayFilter(false, 3);
        // With the filter off, client 3, who has no birthday, is listed again.
        QCOMPARE(qel->ZQ_Clients->rowCount(), 3);
    }

    // A box of -1 means no search. A sort field starting with '-' sorts descending, and an empty
    // one falls back to CLIENTCODE ascending. Client 6 is inactive and is missing from every
    // expected list, even where its name matches.
    void registerStatement_data()
    {
        using S = ClientRegisterQuery::Search;
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sortField");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("no clause, by code") << -1 << QString() << "CLIENTCODE" << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("sort by name desc") << -1 << QString() << "-FIO" << QList<int>{2, 4, 3, 5, 1};
        // Latest visits: client 3 on 5 March, 2 on 3 March, 5 on 2 March, 1 on 1 March, 4 on 1
        // February. Descending, that gives 3, 2, 5, 1, 4.
        QTest::newRow("latest arrival") << -1 << QString() << "-CLIENTIN" << QList<int>{3, 2, 5, 1, 4};
        // Lower-case "иван" finds "ЯКОВЛЕВ Иван", "Смирнов Иван" and "Иванова-Бойко Анна", so the
        // search ignores case for Cyrillic. The inactive "Иванов Удален" stays out.
        QTest::newRow("small Cyrillic") << int(S::Fio) << "иван" << QString() << QList<int>{2, 4, 5};
        QTest::newRow("small Cyrillic, sorted") << int(S::Fio) << "иван" << "-CLIENTCODE" << QList<int>{5, 4, 2};
        QTest::newRow("quote") << int(S::Fio) << "o'b" << QString() << QList<int>{1};
        // '%' in the typed text acts as a wildcard: "ул%5" matches both "ул. Мира 5" and "ул.
        // Ленина 15".
        QTest::newRow("percent is a wildcard") << int(S::Adres) << "ул%5" << QString() << QList<int>{3, 5};
        // "+7 9" is a prefix of both "+7 912" and "+7 903". Sorted by FIO, Иванова (5) comes
        // before Петров (3).
        QTest::newRow("phone as typed") << int(S::Phone) << "+7 9" << "FIO" << QList<int>{5, 3};
        // The number 1772 is found by the text "77", so the code is matched as text, not compared
        // as a number.
        QTest::newRow("code as text") << int(S::Id) << "77" << QString() << QList<int>{4};
        // The lower-case "xab" finds client 3's card "XAB1".
        QTest::newRow("live club card") << int(S::CardName) << "xab" << "FIO" << QList<int>{3};
        QTest::newRow("nickname") << int(S::Nickname) << "ёж" << QString() << QList<int>{2};
        // Texts at and past what the columns hold: the ones that fit find their rows,
        // the others find nothing, and none is a database error.
        const QString wide = QStringLiteral("абвгдежзийклмнопрсту"); // Client.NICKNAME holds 20
        // Client 1's nickname starts with a capital letter, so these rows also rely on the
        // case-insensitive match.
        QTest::newRow("nickname filling its column") << int(S::Nickname) << wide << QString() << QList<int>{1};
        QTest::newRow("nickname one short of its column") << int(S::Nickname) << wide.mid(1) << QString()
                                                          << QList<int>{1};
        QTest::newRow("nickname past its column") << int(S::Nickname) << wide + QStringLiteral("фхцчшщ") << QString()
                                                  << QList<int>{};
        QTest::newRow("name outside the code page") << int(S::Fio) << "иванα" << QString() << QList<int>{};
        QTest::newRow("name of 5,000 characters") << int(S::Fio) << QString(5000, QChar(0x438)) << QString()
                                                  << QList<int>{};
        QTest::newRow("card number past its column") << int(S::CardName) << QString(41, QLatin1Char('x')) << QString()
                                                     << QList<int>{};
        QTest::newRow("card number outside the code page") << int(S::CardName) << "xab✓" << QString()
                                                           << QList<int>{};
        // Eleven characters, the longest text an int can print as; it matches client 1's ID of
        // -2147483648.
        QTest::newRow("code as long as its text") << int(S::Id) << "-2147483648" << QString() << QList<int>{1};
    }
    // Each data row inserts the same six clients, two cards and five visits, sets the search and
    // sort, and checks the codes, the statement's shape and that the typed text never enters the
    // statement.
    void registerStatement()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, sortField);
        QFETCH(QList<int>, codes);
        addClient(1, QStringLiteral("O'Brien John"),
                  {{"ADRES", "Main st"}, {"CLUBMEMBER", 0}, {"STCODE", 0}, {"NICKNAME", "Абвгдежзийклмнопрсту"},
                   {"ID", -2147483647 - 1}});
        addClient(2, QStringLiteral("ЯКОВЛЕВ Иван"), {{"NICKNAME", "Ёжик"}, {"CLUBMEMBER", 1}, {"STCODE", 0}});
        addClient(3, QStringLiteral("Петров Пётр"), {{"ADRES", "ул. Мира 5"}, {"PHONE", "+7 912"}, {"CLUBMEMBER", 1}});
        addClient(4, QStringLiteral("Смирнов Иван"), {{"ID", 1772}, {"CLUBMEMBER", 1}, {"STCODE", 1}});
        addClient(5, QStringLiteral("Иванова-Бойко Анна"),
                  {{"ADRES", "ул. Ленина 15"}, {"PHONE", "+7 903"}, {"CLUBMEMBER", 1}, {"STCODE", 1}});
        addClient(6, QStringLiteral("Иванов Удален"), {{"ISACTIVE", 0}});
        Sql::exec(DM->ZConnection,
                  QStringLiteral("insert into cards (CARDCODE, CLIENTCODE, CARDNAME, ISACTIVE) values "
                                 "(1, 3, 'XAB1', 1)"));
        Sql::exec(DM->ZConnection,
                  QStringLiteral("insert into cards (CARDCODE, CLIENTCODE, CARDNAME, ISACTIVE) values "
                                 "(2, 4, 'YAB2', 0)"));
        // Pairs of client code and day of March. Each visit lasts 10:00 to 11:00.
        const QList<QPair<int, int>> arrivals = {{1, 1}, {2, 3}, {3, 5}, {5, 2}};
        for (const auto &a : arrivals)
            visit(a.first, at(2025, 3, a.second, 10), at(2025, 3, a.second, 11));
        visit(4, at(2025, 2, 1, 10), at(2025, 2, 1, 11));
        if (box >= 0)
            qel->clientsQuery().setSearch(static_cast<ClientRegisterQuery::Search>(box), text);
        const bool desc = sortField.startsWith(QLatin1Char('-'));
        if (!sortField.isEmpty())
            QVERIFY(qel->clientsQuery().setSort(desc ? sortField.mid(1) : sortField, desc));
        else
            QVERIFY(qel->clientsQuery().setSort(QStringLiteral("CLIENTCODE"), false));
        qel->applyClientsQuery();
        qel->ZQ_Clients->open();
        QCOMPARE(clientCodes(), codes);
        // Whatever search and sort are set, the statement has the same number of lines,
        // FixedLineCount plus SpareLineCount.
        QCOMPARE(qel->ZQ_Clients->sql().split(QLatin1Char('\n')).size(),
                 ClientRegisterQuery::FixedLineCount + ClientRegisterQuery::SpareLineCount);
        // The typed text is a parameter value, never part of the statement.
        if (text.size() > 2)
            QVERIFY(!qel->ZQ_Clients->sql().contains(text, Qt::CaseInsensitive));
        // The register does not carry the photo. It is read per client through ZQ_ClientPhoto.
        QVERIFY(!qel->ZQ_Clients->hasField(QStringLiteral("PHOTO")));
    }

    // Sorted by a reference book's name, the clients with an entry come in the order of the
    // name, either way, under the register's conditions; those with no code or a code the
    // book lacks follow them.
    void bookSortPutsTheNamelessLast_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("code");
        QTest::newRow("state") << "STATENAME" << "clientstate" << "STCODE";
        QTest::newRow("type") << "CLIENTTNAME" << "clienttype" << "CLIENTTCODE";
        QTest::newRow("game") << "GAMENAME" << "tgame" << "GAMECODE";
    }
    // Names run Альфа 93, Бета 92, Гамма 91. By name ascending, this gives 5, then 1 and 6, then
    // 2, with 3 (no code) and 4 (code 99, absent from the book) last. Descending gives 2, then 1
    // and 6, then 5, with 3 and 4 still last.
    void bookSortPutsTheNamelessLast()
    {
        QFETCH(QString, field);
        QFETCH(QString, book);
        QFETCH(QString, code);
        // Codes and names in opposite orders, so a sort by code cannot pass for one by name.
        const QList<QPair<int, QString>> entries = {{91, "Гамма"}, {92, "Бета"}, {93, "Альфа"}};
        // "update or insert … matching" keeps the book entry for each code to exactly one row,
        // whatever the book held before.
        for (const auto &[c, n] : entries)
            Sql::exec(DM->ZConnection,
                      QStringLiteral("update or insert into %1 (%2, %3) values (:c, :n) matching (%2)").arg(book, code, field),
                      {{"c", c}, {"n", n}});
        const QList<QPair<int, QVariant>> clients = {{1, 92}, {2, 91}, {3, QVariant()}, {4, 99}, {5, 93}, {6, 92}};
        for (const auto &[client, c] : clients)
            addClient(client, QStringLiteral("Клиент %1").arg(client), {{code, c}});
        // Clients 3 and 6 become the only women. This gives the sex filter at the end one named
        // client and one nameless one.
        Sql::exec(DM->ZConnection, QStringLiteral("update Client set SEX = 'Ж' where CLIENTCODE in (3, 6)"));
        const auto read = [&](bool descending) {
            QVERIFY(qel->clientsQuery().setSort(field, descending));
            qel->applyClientsQuery();
            qel->ZQ_Clients->open();
        };
        // Clients 1 and 6 share an entry: their order between them is the server's.
        const auto check = [&](int first, int last) {
            const QList<int> got = clientCodes();
            QCOMPARE(got.size(), 6);
            QCOMPARE(got.first(), first);
            QCOMPARE((QSet<int>{got.at(1), got.at(2)}), (QSet<int>{1, 6}));
            QCOMPARE(got.at(3), last);
            QCOMPARE((QSet<int>{got.at(4), got.at(5)}), (QSet<int>{3, 4}));
        };
        read(false);
        check(5, 2);
        read(true);
        check(2, 5);
        // A failing QCOMPARE inside a lambda returns only from that lambda, so the test would run
        // on without this check.
        if (QTest::currentTestFailed())
            return;
        // The register's conditions hold in both parts.
        qel->ZQ_Clients->setParam(QStringLiteral("ch_sex"), 1);
        qel->ZQ_Clients->setParam(QStringLiteral("sex"), QStringLiteral("Ж"));
        qel->ZQ_Clients->open();
        // The sort is still by name descending from the last read. Client 6 has an entry and comes
        // first, and client 3 has no code and follows.
        QCOMPARE(clientCodes(), (QList<int>{6, 3}));
    }

    // A ClientRegisterQuery on its own, with no database. The point is that the search and sort
    // clauses are set separately and changing one leaves the other as it was.
    void clauseSourcesKeepEachOther()
    {
        ClientRegisterQuery q;
        QVERIFY(q.setSort(QStringLiteral("fio"), true));
        q.setSearch(ClientRegisterQuery::Search::Fio, QStringLiteral("а"));
        q.setSearch(ClientRegisterQuery::Search::Car, QStringLiteral("в"));
        QVERIFY(!q.setSort(QStringLiteral("username"), false)); // not a column of the statement
        // A name carrying extra statement text is refused too. Neither refusal disturbs the FIO
        // DESC sort set before, as the next check shows.
        QVERIFY(!q.setSort(QStringLiteral("FIO; delete from Client"), false));
        const QStringList lines = q.lines();
        QCOMPARE(lines.last(), QStringLiteral("order by c.FIO DESC"));
        QCOMPARE(lines.filter(QStringLiteral(" like ")).size(), 2);
        q.setSearch(ClientRegisterQuery::Search::Fio, QString());
        // Clearing a search with empty text drops only its own like line; the car search stays.
        QCOMPARE(q.lines().filter(QStringLiteral(" like ")).size(), 1);
        QCOMPARE(q.lines().last(), QStringLiteral("order by c.FIO DESC"));
        // The parameter value is the typed text in upper case between two '%' signs.
        QCOMPARE(q.searchParams().value(QStringLiteral("s_car")).toString(), QStringLiteral("%В%"));
        // The club-member column sorts by the stored column.
        QVERIFY(q.setSort(QStringLiteral("member"), false));
        QCOMPARE(q.lines().last(), QStringLiteral("order by c.CLUBMEMBER ASC"));
    }

    // Each row switches one flag parameter to 1 and gives its bound in a second parameter. Credit
    // of at least 100 takes clients 1 (100) and 3 (500), not 2 (99.5).
    void filterFlags_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("none") << QString() << QString() << QVariant() << QList<int>{1, 2, 3};
        QTest::newRow("sex") << "ch_sex" << "sex" << QVariant(QStringLiteral("Ж")) << QList<int>{2};
        QTest::newRow("credit at least") << "ch_cr" << "credit" << QVariant(100) << QList<int>{1, 3};
        // Against the server date of 10 March, client 3's latest visit on 20 February is 18 days
        // back and client 1's on 1 March is 9. Client 2 has no visit at all and is not listed.
        QTest::newRow("not seen for days") << "ch_in" << "maxin" << QVariant(15) << QList<int>{3};
        QTest::newRow("registered from") << "ch_lrd" << "lrdate" << QVariant(at(2025, 1, 1)) << QList<int>{2, 3};
        // The bound is a date; a client registered later that day is in.
        QTest::newRow("registered up to") << "ch_hrd" << "hrdate" << QVariant(at(2025, 1, 1)) << QList<int>{1, 2};
    }
    void filterFlags()
    {
        QFETCH(QString, flag);
        QFETCH(QString, param);
        QFETCH(QVariant, value);
        QFETCH(QList<int>, codes);
        addClient(1, QStringLiteral("А"), {{"SEX", "М"}, {"CREDIT", 100}, {"REGDATE", at(2024, 5, 1)}});
        addClient(2, QStringLiteral("Б"), {{"SEX", "Ж"}, {"CREDIT", 99.5}, {"REGDATE", at(2025, 1, 1, 15, 30)}});
        addClient(3, QStringLiteral("В"), {{"SEX", "М"}, {"CREDIT", 500}, {"REGDATE", at(2025, 2, 1)}});
        visit(1, at(2025, 3, 1), at(2025, 3, 1, 3));
        visit(3, at(2025, 2, 20), at(2025, 2, 20, 3));
        visit(3, at(2025, 2, 1), at(2025, 2, 1, 3));
        // Sorting by code fixes the row order the expected lists are written in.
        qel->clientsQuery().setSort(QStringLiteral("CLIENTCODE"), false);
        qel->applyClientsQuery();
        // The "none" row leaves every flag off and lists all three clients.
        if (!flag.isEmpty()) {
            qel->ZQ_Clients->setParam(flag, 1);
            qel->ZQ_Clients->setParam(param, value);
        }
        qel->ZQ_Clients->open();
        QCOMPARE(clientCodes(), codes);
    }

    // Client 6 is current and has one card named "4000". After a client that sorts first is added
    // and the register refreshed, the register is still on client 6 and the card dataset still
    // follows it. Moving to client 5, who has no card, empties the card dataset.
    void currentClientKeptAcrossRereads()
    {
        addClient(5, QStringLiteral("Петров"));
        addClient(6, QStringLiteral("Сидоров"));
        CCardWriter(DM->ZConnection).insert(1, 6, 1, QStringLiteral("4000"), at(2027, 1, 1));
        qel->clientsQuery().setSort(QStringLiteral("FIO"), false);
        qel->applyClientsQuery();
        qel->ZQ_Clients->open();
        QVERIFY(qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 6));
        QCOMPARE(qel->ZQ_CCard->rowCount(), 1);
        QCOMPARE(qel->ZQ_CCard->text(QStringLiteral("CARDNAME")), QStringLiteral("4000"));
        addClient(7, QStringLiteral("Абрамов")); // sorts before both
        qel->ZQ_Clients->refresh();
        QCOMPARE(qel->currentClientCode().toInt(), 6);
        QCOMPARE(qel->ZQ_CCard->value(QStringLiteral("CLIENTCODE")).toInt(), 6);
        QVERIFY(qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 5));
        QCOMPARE(qel->ZQ_CCard->rowCount(), 0);
    }

    void photoReadForShownClientOnly()
    {
        // Every byte comes back: a zero inside and blanks at the end are no text to trim.
        static const char bytes[] = "\xFF\xD8\xFF\xE0\0photo bytes  ";
        // sizeof includes the literal's closing zero, which is dropped. The embedded zero and
        // trailing blanks remain part of the data.
        const QByteArray jpeg(bytes, sizeof bytes - 1);
        addClient(1, QStringLiteral("А"), {{"PHOTO", jpeg}});
        addClient(2, QStringLiteral("Б"));
        qel->ZQ_Clients->open();
        QVERIFY(qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 1));
        QCOMPARE(qel->ZQ_ClientPhoto->value(QStringLiteral("PHOTO")).toByteArray(), jpeg);
        QVERIFY(qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 2));
        QVERIFY(qel->ZQ_ClientPhoto->value(QStringLiteral("PHOTO")).isNull());
    }

    // Each kind of operation is written inside the day for client 1, and also one second before
    // the day, exactly at dayEnd, and for client 2. Only client 1's sums inside the day count, so
    // the end of the day is not part of it. The extra 250 one second before dayEnd still counts.
    void todaysTotals()
    {
        addClient(1, QStringLiteral("А"));
        addClient(2, QStringLiteral("Б"));
        const QDateTime in = dayBegin.addSecs(3600);
        const QDateTime before = dayBegin.addSecs(-1);
        // Every kind inside the day, and once more just outside it on both sides.
        const QList<QPair<QPair<int, int>, double>> ops = {{{1, 0}, 1000}, {{0, 0}, 1500}, {{0, 1}, 300},
                                                           {{1, 1}, 100},  {{1, 2}, 70},   {{0, 2}, 20}};
        for (const auto &op : ops) {
            cash(1, op.first.first, op.first.second, op.second, in);
            cash(1, op.first.first, op.first.second, 5000, before);
            cash(1, op.first.first, op.first.second, 7000, dayEnd);
            cash(2, op.first.first, op.first.second, 9000, in);
        }
        cash(1, 1, 0, 250, dayEnd.addSecs(-1));
        qel->ZQ_Clients->open();
        QVERIFY(qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 1));
        // 1000 + 250 of operation kind (1, 0).
        QCOMPARE(qel->ZQ_CDropToday->value(QStringLiteral("CDROP")).toDouble(), 1250.0);
        QCOMPARE(qel->ZQ_CResultToday->value(QStringLiteral("CSALE")).toDouble(), 1500.0);
        // The expected 250 equals the 1500 of CSALE less the 1250 of CDROP.
        QCOMPARE(qel->ZQ_CResultToday->value(QStringLiteral("CResult")).toDouble(), 250.0);
        QCOMPARE(qel->ZQ_CDebetToday->value(QStringLiteral("CDEBET")).toDouble(), 70.0);
        QCOMPARE(qel->ZQ_DebetMinus->value(QStringLiteral("CDEBET")).toDouble(), 20.0);
        // 50 is the day's 70 of kind (1, 2) less the 20 of kind (0, 2).
        QCOMPARE(qel->ZQ_DebetMinus->value(QStringLiteral("CDebetAll")).toDouble(), 50.0);
        QCOMPARE(qel->ZQ_CCreditToday->value(QStringLiteral("CCREDIT")).toDouble(), 300.0);
        QCOMPARE(qel->ZQ_CreditMinus->value(QStringLiteral("CCREDIT")).toDouble(), 100.0);
        // 200 is the day's 300 of kind (0, 1) less the 100 of kind (1, 1).
        QCOMPARE(qel->ZQ_CreditMinus->value(QStringLiteral("CCreditAll")).toDouble(), 200.0);

        // A client without operations today: null sums, zero totals.
        addClient(3, QStringLiteral("В"));
        qel->ZQ_Clients->refresh();
        QVERIFY(qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 3));
        QVERIFY(qel->ZQ_CDropToday->isNull(QStringLiteral("CDROP")));
        QVERIFY(qel->ZQ_CResultToday->isNull(QStringLiteral("CSALE")));
        QCOMPARE(qel->ZQ_CResultToday->value(QStringLiteral("CResult")).toDouble(), 0.0);
        QCOMPARE(qel->ZQ_DebetMinus->value(QStringLiteral("CDebetAll")).toDouble(), 0.0);
        QCOMPARE(qel->ZQ_CreditMinus->value(QStringLiteral("CCreditAll")).toDouble(), 0.0);
    }

    // Bets 100, 50 and 400 win 0, 0 and 350. The least bet is 50 and the largest 400. The largest
    // loss is 100, since the losses are 100, 50 and 50. No game won more than it bet, and
    // winMaxText renders the value read as "0".
    void todaysBets()
    {
        addClient(1, QStringLiteral("А"));
        for (const auto &bw : QList<QPair<double, double>>{{100, 0}, {50, 0}, {400, 350}})
            Sql::exec(DM->ZConnection,
                      QStringLiteral("insert into GameHist (CLIENTCODE, EVENTTIME, BET, WIN) values (1, :t, :b, :w)"),
                      {{"t", dayBegin.addSecs(60)}, {"b", bw.first}, {"w", bw.second}});
        qel->ZQ_Clients->open();
        QCOMPARE(qel->ZQ_BetWinToday->value(QStringLiteral("BETMIN")).toDouble(), 50.0);
        QCOMPARE(qel->ZQ_BetWinToday->value(QStringLiteral("BETMAX")).toDouble(), 400.0);
        QCOMPARE(qel->ZQ_BetWinToday->value(QStringLiteral("LOOSEMAX")).toDouble(), 100.0);
        QCOMPARE(TDM_Qel::winMaxText(qel->ZQ_BetWinToday->value(QStringLiteral("WINMAX"))),
                 QStringLiteral("0"));
        QCOMPARE(TDM_Qel::winMaxText(25.5), QStringLiteral("25.5"));
    }

    // An operation and a history row at one minute past dayEnd lie outside the day, so they are
    // not shown. Widening the day and refreshing only ZQ_CurDay is enough for the client's totals
    // and history to re-read. The day is put back at the end for the tests that follow.
    void dayChangeMovesTotalsAndHistory()
    {
        addClient(1, QStringLiteral("А"));
        cash(1, 1, 0, 10, dayEnd.addSecs(60)); // the next day
        Sql::exec(DM->ZConnection,
                  QStringLiteral("insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME) values (1, 1, :t)"),
                  {{"t", dayEnd.addSecs(60)}});
        qel->ZQ_Clients->open();
        QVERIFY(qel->ZQ_CDropToday->isNull(QStringLiteral("CDROP")));
        QCOMPARE(qel->ZQ_ClientHist->rowCount(), 0);
        DM->curDayModify(dayBegin, dayEnd.addDays(1), 0); // the day runs on past its end
        DM->ZQ_CurDay->refresh();
        QCOMPARE(qel->ZQ_CDropToday->value(QStringLiteral("CDROP")).toDouble(), 10.0);
        QCOMPARE(qel->ZQ_ClientHist->rowCount(), 1);
        QCOMPARE(qel->ZQ_ClientHist->text(QStringLiteral("STATENAME")), QStringLiteral("Пришел"));
        Sql::exec(DM->ZConnection,
                  QStringLiteral("insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME) values (1, 8, :t)"),
                  {{"t", dayEnd.addSecs(120)}});
        // A history row written straight to the table is shown only after clientHistWritten
        // re-reads.
        qel->clientHistWritten();
        QCOMPARE(qel->ZQ_ClientHist->rowCount(), 2);
        DM->curDayModify(dayBegin, dayEnd, 0);
        DM->ZQ_CurDay->refresh();
    }

    // Client 4 is inactive. Five visits are placed around the day's bounds: two for client 1
    // inside it, one open since before it, one closed before it and one starting at dayEnd.
    void counters()
    {
        addClient(1, QStringLiteral("А"), {{"STCODE", 1}});
        addClient(2, QStringLiteral("Б"), {{"STCODE", 1}});
        addClient(3, QStringLiteral("В"));
        addClient(4, QStringLiteral("Г"), {{"ISACTIVE", 0}});
        visit(1, dayBegin.addSecs(600), dayBegin.addSecs(3600)); // inside the day
        visit(1, dayBegin.addSecs(7200), QVariant());            // the same client again
        visit(2, dayBegin.addSecs(-3600), QVariant());           // open since yesterday
        visit(3, dayBegin.addSecs(-7200), dayBegin.addSecs(-3600)); // yesterday, closed
        visit(3, dayEnd, QVariant());                            // the next day
        // The three counters are opened directly; they do not wait for the client register.
        for (Dataset *ds : {qel->ZQ_ClientCount, qel->ZQ_ClientCountToday, qel->ZQ_ClientCountNow})
            ds->open();
        // Client 4's ISACTIVE of 0 keeps it out of the three.
        QCOMPARE(qel->ZQ_ClientCount->value(QStringLiteral("CLIENTS")).toInt(), 3);
        // Visits are counted, not clients: client 1 came twice.
        QCOMPARE(qel->ZQ_ClientCountToday->value(QStringLiteral("CLIENTSTODAY")).toInt(), 3);
        QCOMPARE(qel->ZQ_ClientCountNow->value(QStringLiteral("CLIENTSNOW")).toInt(), 2);
    }

    // The count of live clients is kept by the database on every write of a client, by
    // whichever writer: it stays the count of the rows.
    void liveCountFollowsEveryWrite_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("a live client added") << QStringLiteral("insert into Client (CLIENTCODE, ISACTIVE) values (9, 1)");
        QTest::newRow("a deleted one added") << QStringLiteral("insert into Client (CLIENTCODE, ISACTIVE) values (9, 0)");
        // ISACTIVE stays null, so the reference count does not include this row.
        QTest::newRow("one without a state added") << QStringLiteral("insert into Client (CLIENTCODE) values (9)");
        QTest::newRow("deleted") << QStringLiteral("update Client set ISACTIVE = 0 where CLIENTCODE = 1");
        QTest::newRow("brought back") << QStringLiteral("update Client set ISACTIVE = 1 where CLIENTCODE = 2");
        QTest::newRow("state cleared") << QStringLiteral("update Client set ISACTIVE = null where CLIENTCODE = 1");
        QTest::newRow("other columns") << QStringLiteral("update Client set CDROP = 5, STCODE = 1");
        QTest::newRow("rows removed") << QStringLiteral("delete from Client where CLIENTCODE in (1, 2)");
        QTest::newRow("every row removed") << QStringLiteral("delete from Client");
    }
    void liveCountFollowsEveryWrite()
    {
        QFETCH(QString, write);
        addClient(1, QStringLiteral("А"));
        addClient(2, QStringLiteral("Б"), {{"ISACTIVE", 0}});
        addClient(3, QStringLiteral("В"));
        Sql::exec(DM->ZConnection, write);
        qel->ZQ_ClientCount->refresh();
        QCOMPARE(qel->ZQ_ClientCount->value(QStringLiteral("CLIENTS")).toInt(),
                 Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from Client where ISACTIVE = 1")).toInt());
    }

    // The profile edit writes only the fields it names, so another connection's total changes made
    // after this one read the row survive. Only the new name comes from this edit.
    void editKeepsTotalsChangedElsewhere()
    {
        addClient(1, QStringLiteral("Старое имя"), {{"CREDIT", 100}, {"CDROP", 10}});
        qel->ZQ_Clients->open();
        QCOMPARE(qel->ZQ_Clients->value(QStringLiteral("CREDIT")).toDouble(), 100.0);
        // Another workstation issues credit and sells chips meanwhile.
        const QSqlDatabase other = db.openConnection(QStringLiteral("other"));
        // CREDIT goes from 100 to 150, CDROP from 10 to 50, and CRESULT to -40.
        ClientWriter(other).addTotals(1, {.drop = 40, .result = -40, .credit = 50});
        // This workstation saves its edit of the row it read before.
        QCOMPARE(ClientWriter(DM->ZConnection)
                     .updateProfile(1, {{"FIO", QStringLiteral("Новое имя")}, {"BONUS", 5}}),
                 1);
        qel->ZQ_Clients->refresh();
        QCOMPARE(qel->ZQ_Clients->text(QStringLiteral("FIO")), QStringLiteral("Новое имя"));
        QCOMPARE(qel->ZQ_Clients->value(QStringLiteral("CREDIT")).toDouble(), 150.0);
        QCOMPARE(qel->ZQ_Clients->value(QStringLiteral("CDROP")).toDouble(), 50.0);
        QCOMPARE(qel->ZQ_Clients->value(QStringLiteral("CRESULT")).toDouble(), -40.0);
        // The row has no DEBET, so -150 is 0 less the CREDIT of 150. In memberAndSaldoFields, a
        // DEBET of 30 with no credit gives 30.
        QCOMPARE(qel->ZQ_Clients->value(QStringLiteral("Saldo")).toDouble(), -150.0);
        // The edit cannot reach the running totals or the visit state.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 ClientWriter(DM->ZConnection).updateProfile(1, {{"CREDIT", 0}}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 ClientWriter(DM->ZConnection).updateProfile(1, {{"STCODE", 0}}));
    }

    // Seating fails before arrival. A second arrival writes nothing. Departure closes every open
    // visit of the client, the stray one from 9 March included, and clears the seat. A second
    // departure then finds nothing to do.
    void visitStateGuards()
    {
        addClient(1, QStringLiteral("А"), {{"STCODE", 0}});
        ClientWriter w(DM->ZConnection);
        QVERIFY(!w.seat(1, 3, 2));          // not in the hall
        QVERIFY(w.arrive(1, at(2025, 3, 10, 9)));
        QVERIFY(!w.arrive(1, at(2025, 3, 10, 9, 30))); // in the hall already: nothing written
        visit(1, at(2025, 3, 9, 9), QVariant());        // a stray open visit
        QVERIFY(w.seat(1, 3, 2));
        QVERIFY(w.depart(1, at(2025, 3, 10, 11)));
        QVERIFY(!w.depart(1, at(2025, 3, 10, 12)));
        const auto rows = Sql::rows(DM->ZConnection, QStringLiteral("select * from Client where CLIENTCODE = 1"));
        QCOMPARE(rows.first().value("STCODE").toInt(), 0);
        QVERIFY(rows.first().value("STOLCODE").isNull());
        QVERIFY(rows.first().value("GAMECODE").isNull());
        // Two rows have CLIENTOUT at 11:00: the visit opened at 9:00 on 10 March and the stray
        // one.
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from ClientInOut where CLIENTCODE = 1 "
                                                             "and CLIENTOUT = :t"),
                             {{"t", at(2025, 3, 10, 11)}})
                     .toInt(),
                 2);
    }

    // "member" reads "да" only for CLUBMEMBER 1; both 0 and an unset value give empty text. Saldo
    // is 30 from a DEBET of 30 and 0 for a client with no amounts.
    void memberAndSaldoFields()
    {
        addClient(1, QStringLiteral("А"), {{"CLUBMEMBER", 1}, {"DEBET", 30}});
        addClient(2, QStringLiteral("Б"), {{"CLUBMEMBER", 0}});
        addClient(3, QStringLiteral("В"));
        qel->clientsQuery().setSort(QStringLiteral("CLIENTCODE"), false);
        qel->applyClientsQuery();
        qel->ZQ_Clients->open();
        QCOMPARE(qel->ZQ_Clients->textAt(0, QStringLiteral("member")), QStringLiteral("да"));
        QCOMPARE(qel->ZQ_Clients->textAt(1, QStringLiteral("member")), QString());
        QCOMPARE(qel->ZQ_Clients->textAt(2, QStringLiteral("member")), QString());
        QCOMPARE(qel->ZQ_Clients->valueAt(0, QStringLiteral("Saldo")).toDouble(), 30.0);
        QCOMPARE(qel->ZQ_Clients->valueAt(2, QStringLiteral("Saldo")).toDouble(), 0.0);
    }
};

ORLENTA_TEST_MAIN(TestClients)
#include "tst_clients.moc"
