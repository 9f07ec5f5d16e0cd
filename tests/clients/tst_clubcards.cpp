// Club-card operations on the local server: refusals, the history and audit rows each
// operation writes, the reasons offered, the enabling rules, and two workstations whose
// card writes meet.
#include "ClientWriter.h"
#include "CardListQuery.h"
#include "ClubCards.h"
#include "F_CardFlow.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "WorkstationThread.h"

#include <QtTest>

namespace {
// All helper registrations carry this date. The "from" and "to" filters in registerList sit one
// day after it, so cards dated regDate count as before that point and the card dated three days
// later counts as after it.
const QDateTime regDate = at(2025, 3, 10, 12);
// These clients are inserted once in initTestCase. History strings show Guest as its code 7 in the
// client column.
constexpr int Guest = 7;
constexpr int Other = 8;
} // namespace

class TestClubCards : public QObject
{
    Q_OBJECT
private:
    // One server-mode database serves every case. init() empties only cards, history and logs, so
    // the clients and the base reason rows carry over from case to case.
    TestDatabase db{TestDatabase::Mode::Server};
    // ws1 holds the helpers and every check, and ws2 plays the second workstation. observer only
    // watches for blocked statements in racing.
    QSqlDatabase ws1;
    QSqlDatabase ws2;
    QSqlDatabase observer;

    // The user code, 1 by default, is the one operations() later expects in the USERCODE column of
    // the history rows it writes, there as 3.
    ClubCards cards(QSqlDatabase &c, int user = 1) { return ClubCards(c, QStringLiteral("kassa"), user); }
    int add(const QString &number)
    {
        // Cards are always registered as type 1 on ws1. A refusal ends the whole test run through
        // qFatal instead of failing one case, so callers can rely on the returned code.
        const ClubCards::Outcome o = cards(ws1).registerCard(number, 1, regDate);
        if (!o.done())
            qFatal("card not registered");
        return o.cardCode;
    }
    QVariantMap card(int code)
    {
        // value(0) on an empty result gives an empty map, so an unknown code yields null fields
        // rather than an error.
        return Sql::rows(ws1, QStringLiteral("select * from cards where CARDCODE = :c"), {{"c", code}}).value(0);
    }
    // History rows of a card as "flow/sub/state/client" ("-" for null), oldest first.
    QStringList history(int code)
    {
        QStringList out;
        // A null column maps to "-", so history strings such as "0/2/-/7" tell a missing value
        // apart from a zero.
        auto t = [](const QVariant &v) { return v.isNull() ? QStringLiteral("-") : v.toString(); };
        // Rows with equal event and input times still come out in a fixed order, by the row's
        // database key.
        for (const QVariantMap &r :
             Sql::rows(ws1, QStringLiteral("select * from CardHist where CARDCODE = :c order by EVENTTIME, INPUTTIME, rdb$db_key"),
                       {{"c", code}}))
            out << QStringList{t(r["FLOWCODE"]), t(r["SUBCODE"]), t(r["STATECODE"]), t(r["CLIENTCODE"])}.join('/');
        return out;
    }
    // Audit rows of cards as "operation:old>new", sorted.
    QStringList audit()
    {
        QStringList out;
        // All log rows are read and filtered here, keeping only card rows for the number
        // parameter. Sorting makes the list independent of write order, so a before/after
        // comparison is exact.
        for (const QVariantMap &r : Sql::rows(ws1, QStringLiteral("select * from Logs")))
            if (r.value("OBJNAME").toString() == QStringLiteral("Карточка") && r.value("PARNAME").toString() == QStringLiteral("Номер"))
                out << r.value("OPERNAME").toString() + ':' + r.value("PAROLDVALUE").toString() + '>'
                           + r.value("PARNEWVALUE").toString();
        out.sort();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        ws1 = db.openConnection(QStringLiteral("ws1"));
        ws2 = db.openConnection(QStringLiteral("ws2"));
        observer = db.openConnection(QStringLiteral("observer"));
        // init() never clears the clients, so both clients exist in every case.
        for (int code : {Guest, Other})
            ClientWriter(ws1).insert({{"CLIENTCODE", code}, {"FIO", QStringLiteral("Гость %1").arg(code)}, {"ISACTIVE", 1}});
    }

    void init()
    {
        for (const char *t : {"CardHist", "cards", "Logs"})
            Sql::exec(ws1, QStringLiteral("delete from ") + QString::fromLatin1(t));
        // Only reason rows with SUBCODE above 2 are removed, such as those reasonsPerDirection
        // adds. The base reference book stays for each case.
        Sql::exec(ws1, QStringLiteral("delete from cardflow where SUBCODE > 2"));
    }

    void registerAndChangeRefusals_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("result");
        const int done = int(ClubCards::Result::Done);
        const int empty = int(ClubCards::Result::EmptyNumber);
        const int dup = int(ClubCards::Result::Duplicate);
        // Cards present: "100" live (changed below), "200" live, "300" written off.
        QTest::newRow("register empty") << "register" << "" << empty;
        QTest::newRow("register live number") << "register" << "200" << dup;
        QTest::newRow("register written-off number") << "register" << "300" << done;
        QTest::newRow("register new number") << "register" << "400" << done;
        // "AB" is live, yet "ab" registers, so the duplicate check compares numbers
        // case-sensitively.
        QTest::newRow("register differs in case") << "register" << "ab" << done;
        QTest::newRow("change empty") << "change" << "" << empty;
        QTest::newRow("change to a live number") << "change" << "200" << dup;
        QTest::newRow("change to a written-off number") << "change" << "300" << done;
        // Changing card "100" to its own number counts as done and is logged as "100>100".
        QTest::newRow("change unchanged") << "change" << "100" << done;
    }
    void registerAndChangeRefusals()
    {
        QFETCH(QString, op);
        QFETCH(QString, number);
        QFETCH(int, result);
        const int first = add(QStringLiteral("100"));
        add(QStringLiteral("200"));
        add(QStringLiteral("AB"));
        // "300" is written off right away, so that number exists only on an inactive card.
        const int off = add(QStringLiteral("300"));
        QVERIFY(cards(ws1).writeOff(off, QVariant()).done());
        // The count and the audit are taken before the operation so a refusal can be shown to
        // write nothing.
        const int before = Sql::scalar(ws1, QStringLiteral("select count(*) from cards")).toInt();
        const QStringList auditBefore = audit();

        // The operation runs on ws2 with type 2 and a date one day later. A success can then be
        // told from the setup's own values, and change acts on card "100".
        ClubCards::Outcome o = op == "register" ? cards(ws2).registerCard(number, 2, regDate.addDays(1))
                                                : cards(ws2).change(first, number, 2, regDate.addDays(1));
        QCOMPARE(int(o.result), result);
        const int after = Sql::scalar(ws1, QStringLiteral("select count(*) from cards")).toInt();
        if (result != int(ClubCards::Result::Done)) {
            QCOMPARE(after, before);
            QCOMPARE(card(first)["CARDNAME"].toString(), QStringLiteral("100"));
            QCOMPARE(audit(), auditBefore);
            return;
        }
        // For register o.cardCode is the new card; for change it is first.
        const QVariantMap c = card(o.cardCode);
        QCOMPARE(c["CARDNAME"].toString(), number);
        QCOMPARE(c["CARDTCODE"].toInt(), 2);
        QCOMPARE(c["CARDDATE"].toDateTime(), regDate.addDays(1));
        QCOMPARE(c["ISACTIVE"].toInt(), 1);
        if (op == "register") {
            QCOMPARE(after, before + 1);
            QCOMPARE(c["STATECODE"].toInt(), 1);
            QVERIFY(c["CLIENTCODE"].isNull());
            // A fresh card has exactly one history row: flow 1, sub 0, state 1, no client.
            QCOMPARE(history(o.cardCode), QStringList{"1/0/1/-"});
            QVERIFY(audit().contains(QStringLiteral("Добавлена:>") + number));
        } else {
            QCOMPARE(after, before);
            // change rewrites the number in place. It adds no history row, and only the audit
            // records it, for example "Изменена:100>300".
            QCOMPARE(history(o.cardCode), QStringList{"1/0/1/-"}); // the registration only
            QVERIFY(audit().contains(QStringLiteral("Изменена:100>") + number));
        }
    }

    // Each operation's guard, change, history row and audit row.
    void operations()
    {
        const int code = add(QStringLiteral("555"));
        ClubCards ws = cards(ws2, 3);
        // An operation that the card's current state does not allow returns Changed instead of
        // Done. The history below shows that such calls write no row.
        QCOMPARE(ws.giveBack(code).result, ClubCards::Result::Changed); // free: nothing to return
        QVERIFY(ws.issue(code, Guest).done());
        QCOMPARE(ws.issue(code, Other).result, ClubCards::Result::Changed);
        QCOMPARE(card(code)["CLIENTCODE"].toInt(), Guest);
        QVERIFY(ws.block(code).done());
        QCOMPARE(ws.block(code).result, ClubCards::Result::Changed);
        QVERIFY(ws.unblock(code).done());
        QCOMPARE(ws.unblock(code).result, ClubCards::Result::Changed);
        QVERIFY(ws.giveBack(code).done());
        QVERIFY(card(code)["CLIENTCODE"].isNull());
        QVERIFY(ws.block(code).done());
        QVERIFY(ws.writeOff(code, 1).done());
        QCOMPARE(ws.writeOff(code, 1).result, ClubCards::Result::Changed);
        // After the write-off even blocking is refused.
        QCOMPARE(ws.block(code).result, ClubCards::Result::Changed); // written off
        // The write-off keeps the card's state.
        QCOMPARE(card(code)["STATECODE"].toInt(), 2);
        QCOMPARE(card(code)["ISACTIVE"].toInt(), 0);
        QVERIFY(ws.reactivate(code, QVariant()).done());
        QCOMPARE(ws.reactivate(code, 1).result, ClubCards::Result::Changed); // live already
        // Trace: register 1/0/1/-; issue to Guest 0/2/-/7; block -/-/2/7 (state only); unblock
        // -/-/1/7; giveBack 1/2/-/- clears the client; block -/-/2/-; writeOff with reason 1 gives
        // 0/1/-/-; reactivate with no reason gives 1/-/-/-. The refused calls add nothing.
        QCOMPARE(history(code), (QStringList{"1/0/1/-", "0/2/-/7", "-/-/2/7", "-/-/1/7", "1/2/-/-", "-/-/2/-",
                                             "0/1/-/-", "1/-/-/-"}));
        for (const QVariantMap &r : Sql::rows(ws1, QStringLiteral("select USERCODE, INPUTTIME from CardHist where CARDCODE = :c and FLOWCODE is distinct from 1 or SUBCODE is distinct from 0"), {{"c", code}})) {
            QCOMPARE(r["USERCODE"].toInt(), 3);
            QVERIFY(!r["INPUTTIME"].isNull());
        }
        // Only registration and write-off log the number, the write-off as the number going to
        // empty. Issuing, blocking and reactivating leave no number audit.
        QCOMPARE(audit(), (QStringList{"Добавлена:>555", "Удалена:555>"}));
    }

    void reasonsPerDirection_data()
    {
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QList<int>>("subCodes");
        // The expected lists leave out the pairs the operations write themselves, each in order of
        // SUBCODE: 0/2 (issue), 1/0 (registration) and 1/2 (return).
        QTest::newRow("out") << 0 << false << QList<int>{0, 1};
        QTest::newRow("in") << 1 << false << QList<int>{1};
        QTest::newRow("out with a reason of the book") << 0 << true << QList<int>{0, 1, 3};
        QTest::newRow("in with a reason of the book") << 1 << true << QList<int>{1, 3};
    }
    void reasonsPerDirection()
    {
        QFETCH(int, flow);
        QFETCH(bool, added);
        QFETCH(QList<int>, subCodes);
        // A SUBCODE 3 row is added in the tested direction only, and init() deletes it before the
        // next case.
        if (added)
            Sql::exec(ws1, QStringLiteral("insert into cardflow (FLOWCODE, SUBCODE, FLOWNAME) values (:f, 3, 'Книга')"),
                      {{"f", flow}});
        QList<int> got;
        for (const ClubCards::Reason &r : ClubCards::reasons(ws2, flow))
            got << r.subCode;
        QCOMPARE(got, subCodes);
    }

    void noReasonStoresNullSubCode()
    {
        SqlTransaction t(ws1);
        // Only the issue pair 0/2 is left in the out direction, and it is not offered, so
        // reasons() returns nothing.
        Sql::exec(ws1, QStringLiteral("delete from cardflow where FLOWCODE = 0 and SUBCODE <> 2"));
        QVERIFY(ClubCards::reasons(ws1, 0).isEmpty());
        const int code = add(QStringLiteral("1"));
        // With no reason to offer, the caller passes a null variant. The history row then stores a
        // null SUBCODE, as "0/-/-/-" shows.
        QVERIFY(cards(ws1).writeOff(code, ClubCards::reasons(ws1, 0).isEmpty() ? QVariant() : QVariant(0)).done());
        QCOMPARE(history(code).last(), QStringLiteral("0/-/-/-"));
        // Left uncommitted: the reference book is untouched for the other cases.
    }

    // The reason dialog offers the direction's reasons; however it is closed, the row
    // under the cursor is taken; with no reason no dialog is shown.
    void reasonDialog_data()
    {
        QTest::addColumn<int>("flow");
        QTest::addColumn<int>("pickRow"); // -1: leave the first
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QVariant>("subCode");
        // For flow 0 the list holds codes 0 and 1 in that order, so row 0 gives 0 and row 1 gives
        // 1. For flow 1 its only row is code 1.
        QTest::newRow("first by the button") << 0 << -1 << false << QVariant(0);
        QTest::newRow("second, closed by Escape") << 0 << 1 << true << QVariant(1);
        QTest::newRow("direction in") << 1 << -1 << false << QVariant(1);
    }
    void reasonDialog()
    {
        QFETCH(int, flow);
        QFETCH(int, pickRow);
        QFETCH(bool, escape);
        QFETCH(QVariant, subCode);
        QStringList shown;
        // chooseReason hands the built dialog to this function instead of showing it itself. The
        // click is queued with a zero timer because exec() blocks, and the timer fires inside the
        // modal loop once it runs.
        const QVariant got = TCardFlow::chooseReason(ws1, flow, nullptr, [&](QDialog *d) {
            // The list and the button are found by object name. If either is renamed, findChild
            // returns null.
            auto *list = d->findChild<QListWidget *>(QStringLiteral("DBGrid1"));
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
            QTimer::singleShot(0, d, [=] {
                if (pickRow >= 0)
                    list->setCurrentRow(pickRow);
                if (escape)
                    QTest::keyClick(d, Qt::Key_Escape);
                else
                    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            });
            d->exec();
        });
        QCOMPARE(got, subCode);
        // The dialog shows exactly as many rows as reasons() returns, and never the issue entry.
        QCOMPARE(shown.size(), ClubCards::reasons(ws1, flow).size());
        QVERIFY(!shown.contains(QStringLiteral("Выдача клиенту")));
    }

    void reasonDialogNotShownWithoutReasons()
    {
        SqlTransaction t(ws1);
        // Deleting the only in-direction reason makes chooseReason return null without calling the
        // show function. The transaction is never committed, so the row comes back afterwards.
        Sql::exec(ws1, QStringLiteral("delete from cardflow where FLOWCODE = 1 and SUBCODE = 1"));
        bool shown = false;
        QVERIFY(TCardFlow::chooseReason(ws1, 1, nullptr, [&](QDialog *) { shown = true; }).isNull());
        QVERIFY(!shown);
    }

    void enabling_data()
    {
        QTest::addColumn<bool>("row");
        QTest::addColumn<QVariant>("state");
        QTest::addColumn<QVariant>("client");
        QTest::addColumn<QString>("enabled"); // block, unblock, give, back, owner as 0/1
        QTest::newRow("no row") << false << QVariant() << QVariant() << "00000";
        QTest::newRow("active free") << true << QVariant(1) << QVariant() << "10100";
        // Client code 0 counts as no client: give stays enabled, while giveBack and owner stay
        // off.
        QTest::newRow("active, client 0") << true << QVariant(1) << QVariant(0) << "10100";
        QTest::newRow("blocked issued") << true << QVariant(2) << QVariant(Guest) << "01011";
        // A null state with a client yields the same flags as state 2: block off, unblock on.
        QTest::newRow("no state") << true << QVariant() << QVariant(Guest) << "01011";
    }
    void enabling()
    {
        QFETCH(bool, row);
        QFETCH(QVariant, state);
        QFETCH(QVariant, client);
        QFETCH(QString, enabled);
        const CardActionState s = CardActionState::of(row, state, client);
        QString got;
        // The flags are read in the same order as the expected string, so "10100" means block and
        // give are enabled.
        for (bool b : {s.block, s.unblock, s.give, s.giveBack, s.owner})
            got += b ? '1' : '0';
        QCOMPARE(got, enabled);
    }

    void findByNumberPrefersTheLiveCard()
    {
        const int old = add(QStringLiteral("42"));
        QVERIFY(cards(ws1).writeOff(old, QVariant()).done());
        // With only the written-off "42" present, it is still found, with live false.
        QCOMPARE(cards(ws2).findByNumber(QStringLiteral("42"))->live, false);
        const int fresh = add(QStringLiteral("42"));
        const auto found = cards(ws2).findByNumber(QStringLiteral("42"));
        QCOMPARE(found->cardCode, fresh);
        QVERIFY(found->live);
        // The search matches the whole number: "4" finds nothing.
        QVERIFY(!cards(ws2).findByNumber(QStringLiteral("4")));
        // Reactivating the old card against the new live one is refused.
        QCOMPARE(cards(ws2).reactivate(old, 1).result, ClubCards::Result::Duplicate);
        QCOMPARE(card(old)["ISACTIVE"].toInt(), 0);
        // The refused reactivation wrote no history, so only the registration and write-off rows
        // remain.
        QCOMPARE(history(old).size(), 2);
    }

    void registerList_data()
    {
        QTest::addColumn<QString>("setup"); // "state 2", "free", "card 10", "fio гость", "sort CARDNAME desc", ...
        QTest::addColumn<QStringList>("numbers");
        // Written-off "300" is never listed. The default sort is by card name ascending.
        QTest::newRow("all live") << "" << QStringList{"100", "200", "AB"};
        QTest::newRow("state") << "state 2" << QStringList{"200"};
        QTest::newRow("type") << "type 2" << QStringList{"200"};
        QTest::newRow("user") << "user 5" << QStringList{"AB"};
        QTest::newRow("registered from") << "from" << QStringList{"AB"};
        // toDate one day after regDate keeps the two cards dated regDate, and "AB", dated three
        // days later, falls out. "from" keeps only "AB".
        QTest::newRow("registered until") << "to" << QStringList{"100", "200"};
        QTest::newRow("free") << "free" << QStringList{"100", "AB"};
        QTest::newRow("issued") << "given" << QStringList{"200"};
        QTest::newRow("card number part") << "card 10" << QStringList{"100"};
        // Unlike the duplicate check, the search ignores case: "ab" finds "AB".
        QTest::newRow("card number in small letters") << "card ab" << QStringList{"AB"};
        // Only "200" is issued, to client "Гость 7", which matches "гость".
        QTest::newRow("client name in small letters") << "fio гость" << QStringList{"200"};
        // The quote and percent are bound as literal text, so nothing matches.
        QTest::newRow("quote and percent stay text") << "card %' or 1=1 --" << QStringList{};
        QTest::newRow("sort descending") << "sort CARDNAME desc" << QStringList{"AB", "200", "100"};
        // PHOTO cannot be sorted on. setSort reports the same as canSortBy, and the earlier name
        // order stays.
        QTest::newRow("refused sort keeps the order") << "sort PHOTO desc" << QStringList{"100", "200", "AB"};
    }
    void registerList()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, numbers);
        const int a = add(QStringLiteral("100"));
        // "200" gets type 2, is issued to Guest and is then blocked, giving state 2 with a client.
        // It is the only card the state, type, issued and fio filters keep.
        const int b = cards(ws1).registerCard(QStringLiteral("200"), 2, regDate).cardCode;
        QVERIFY(cards(ws1).issue(b, Guest).done());
        QVERIFY(cards(ws1).block(b).done());
        QVERIFY(cards(ws1, 5).registerCard(QStringLiteral("AB"), 1, regDate.addDays(3)).done());
        QVERIFY(cards(ws1).writeOff(add(QStringLiteral("300")), QVariant()).done());
        Q_UNUSED(a);

        CardListQuery q;
        // An ascending name order is set first so the sort rows have an order to override or keep.
        q.setSort(QStringLiteral("cardname"), false);
        CardListQuery::Filter f;
        // arg is everything after the first space, for example "%' or 1=1 --" in the quote row.
        const QString arg = setup.section(' ', 1);
        if (setup.startsWith("state"))
            f.state = arg.toInt();
        else if (setup.startsWith("type"))
            f.type = arg.toInt();
        else if (setup.startsWith("user"))
            f.user = arg.toInt();
        else if (setup == "from")
            f.fromDate = regDate.addDays(1);
        else if (setup == "to")
            f.toDate = regDate.addDays(1);
        else if (setup == "free")
            f.issued = CardListQuery::Issued::Free;
        else if (setup == "given")
            f.issued = CardListQuery::Issued::Given;
        else if (setup.startsWith("card"))
            q.setSearch(CardListQuery::Search::CardName, arg);
        else if (setup.startsWith("fio"))
            q.setSearch(CardListQuery::Search::Fio, arg);
        else if (setup.startsWith("sort"))
            QCOMPARE(q.setSort(setup.section(' ', 1, 1), true), CardListQuery::canSortBy(setup.section(' ', 1, 1)));
        q.setFilter(f);
        QStringList got;
        // The query text and its bound parameters come from q and run on the second connection.
        for (const QVariantMap &r : Sql::rows(ws2, q.sql(), q.params()))
            got << r.value("CARDNAME").toString();
        QCOMPARE(got, numbers);
    }

    void historyNamesByPair()
    {
        const int code = add(QStringLiteral("11"));
        QVERIFY(cards(ws1).issue(code, Guest).done());
        QVERIFY(cards(ws1).block(code).done());
        QVERIFY(cards(ws1).giveBack(code).done());
        QStringList got;
        for (const QVariantMap &r : Sql::rows(ws2, CardListQuery::historySql(), {{"card", code}}))
            got << QStringList{r.value("FLOWNAME").toString(), r.value("NICKNAME").toString(),
                               r.value("STATENAME").toString()}
                       .join('|');
        // The state-only block row has no flow name, and the return row has no state name. The
        // nickname shows only on the issue row.
        QCOMPARE(got, (QStringList{"Регистрация||Активна", "Выдача клиенту|" + Sql::scalar(ws1, "select NICKNAME from Client where CLIENTCODE = 7").toString() + "|",
                                   "||Заблокирована", "Возврат от клиента||"}));
    }

    // The database refuses a second live card of one number whoever writes it.
    void uniqueIndexGuardsLiveNumbers()
    {
        add(QStringLiteral("9"));
        // A live duplicate is refused by the database itself, even when it bypasses ClubCards. Two
        // inactive rows of the same number, 901 and 902, are both accepted.
        QVERIFY_THROWS_EXCEPTION(DbError, Sql::exec(ws2, QStringLiteral("insert into cards (CARDCODE, CARDNAME, ISACTIVE) values (900, '9', 1)")));
        Sql::exec(ws2, QStringLiteral("insert into cards (CARDCODE, CARDNAME, ISACTIVE) values (901, '9', 0)"));
        Sql::exec(ws2, QStringLiteral("insert into cards (CARDCODE, CARDNAME, ISACTIVE) values (902, '9', 0)"));
    }

    // One workstation's write is under way (its transaction open) while the other runs
    // the operation, which waits on it; once the first commits, the second finishes.
    void racing_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondResult");
        // waitsIn is the statement text the second connection is expected to be blocked in before
        // the first commits.
        QTest::addColumn<QString>("waitsIn");
        QTest::newRow("one number registered twice") << "register 77" << "register 77" << int(ClubCards::Result::Duplicate) << "insert into cards";
        // The first writes under a code of its own: only the unique index stops the second.
        QTest::newRow("one number, codes apart") << "insert 77" << "register 77" << int(ClubCards::Result::Duplicate) << "insert into cards";
        // Even with different numbers the second waits in its insert, then succeeds.
        QTest::newRow("two numbers registered") << "register 77" << "register 78" << int(ClubCards::Result::Done) << "insert into cards";
        // After the first commits, the second issue finds the card taken and returns Changed.
        QTest::newRow("two issues of one card") << "issue" << "issue" << int(ClubCards::Result::Changed) << "update cards";
        QTest::newRow("issue and block") << "issue" << "block" << int(ClubCards::Result::Done) << "update cards";
        // The first registers a live "50" while the second reactivates the written-off "50".
        QTest::newRow("reactivation against a new live card") << "register 50" << "reactivate" << int(ClubCards::Result::Duplicate) << "update cards";
    }
    void racing()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, secondResult);
        QFETCH(QString, waitsIn);
        // "50" is the card the issue and block rows act on. For the reactivate row it is written
        // off first, so "register 50" can create a live card of the same number.
        const int free = add(QStringLiteral("50"));
        if (second == "reactivate")
            QVERIFY(cards(ws1).writeOff(free, 0).done());
        auto run = [&](QSqlDatabase &c, const QString &op, int client) {
            ClubCards w = cards(c);
            if (op.startsWith("register"))
                return w.registerCard(op.mid(9), 1, regDate);
            if (op.startsWith("insert")) {
                Sql::exec(c, QStringLiteral("insert into cards (CARDCODE, CARDNAME, ISACTIVE, STATECODE) values (1000, :n, 1, 1)"),
                          {{"n", op.mid(7)}});
                return ClubCards::Outcome();
            }
            if (op == "issue")
                return w.issue(free, client);
            if (op == "block")
                return w.block(free);
            return w.reactivate(free, 1);
        };
        ClubCards::Outcome secondOut;
        {
            // The first operation's writes stay uncommitted while held is open, which is what
            // makes the second wait.
            SqlTransaction held(ws1);
            QVERIFY(run(ws1, first, Guest).done());
            // The second runs on its own thread and connection. secondOut is written there and
            // read only after wait().
            WorkstationThread other(db.target(), QStringLiteral("racer"),
                                    [&](QSqlDatabase &c) { secondOut = run(c, second, Other); });
            other.start();
            // Committing before the observer sees the racer blocked in the waitsIn statement would
            // let the second run without meeting the first.
            WAIT_FOR_BLOCKED(observer, {other.attachment()}, waitsIn, 1);
            held.commit();
            other.wait();
            QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        }
        QCOMPARE(int(secondOut.result), secondResult);
        const QVariantMap c = card(free);
        if (first == "issue") {
            // The first issue wins, so the card keeps Guest. A following block leaves that client
            // and sets state 2.
            QCOMPARE(c["CLIENTCODE"].toInt(), Guest);
            QCOMPARE(c["STATECODE"].toInt(), second == "block" ? 2 : 1);
        }
        // For register and insert rows the second word is the number, and exactly one live card of
        // it must remain.
        const int live = Sql::scalar(ws1, QStringLiteral("select count(*) from cards where ISACTIVE = 1 and CARDNAME = :n"),
                                     {{"n", first.section(' ', 1)}})
                             .toInt();
        if (first.startsWith("register") || first.startsWith("insert"))
            QCOMPARE(live, 1);
    }
};

ORLENTA_TEST_MAIN(TestClubCards)
#include "tst_clubcards.moc"
