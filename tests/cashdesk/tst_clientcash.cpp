// The cash desk's client operations as their rules write them: the six operations with
// their payments, tables and days as rows, history and totals; a failure at each step of
// the one transaction leaves nothing behind and names its step; the checks of the
// exchange and money dialogs; the payment cards.
#include "ClientCashRules.h"
#include "DataModule.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

using namespace ClientCash;

namespace {
// Three days are used. The earlier day runs from kPastBegin to kDayBegin and today from kDayBegin
// to kDayEnd, and both are inserted open. initTestCase also inserts a closed day ending at
// kPastBegin.
const QDateTime kPastBegin = at(2025, 3, 9, 8);
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const QDateTime kNoon = at(2025, 3, 10, 12);
// The first member is 0 for today and 1 for the earlier day, as the mode column of operations_data
// chooses between them.
const CashDay kToday{0, kDayBegin, kDayEnd};
const CashDay kPast{1, kPastBegin, kDayBegin};

// Everything an operation may change, read at once.
struct State
{
    int clCash = 0;
    int hist = 0;
    double drop = 0, result = 0, credit = 0, debet = 0; // client 1
    double sdrop = 0, chipSum = 0;                       // table 6
    // Exact double comparison is enough here, because every change the tests make is a whole sum
    // such as 100 or 55.
    bool operator==(const State &o) const
    {
        return clCash == o.clCash && hist == o.hist && drop == o.drop && result == o.result && credit == o.credit
            && debet == o.debet && sdrop == o.sdrop && chipSum == o.chipSum;
    }
};
// Writes a State to QDebug with its groups labelled, for printing a State when a comparison fails.
QDebug operator<<(QDebug d, const State &s)
{
    return d << "rows" << s.clCash << s.hist << "client" << s.drop << s.result << s.credit << s.debet << "table"
             << s.sdrop << s.chipSum;
}
} // namespace

// Lets CashDay serve as a QTest data column for addColumn and QFETCH in checks_data.
Q_DECLARE_METATYPE(ClientCash::CashDay)

class TestClientCash : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;

    void exec(const QString &sql, const QVariantMap &p = {}) { Sql::exec(c, sql, p); }
    // Reads both row counts and the totals of client 1 and table 6. first() needs both rows to
    // exist, which is why failures restores CLIENTCODE 1 before calling it.
    State state()
    {
        State s;
        s.clCash = Sql::scalar(c, "select count(*) from ClCash").toInt();
        s.hist = Sql::scalar(c, "select count(*) from ClientHist").toInt();
        const QVariantMap cl = Sql::rows(c, "select CDROP, CRESULT, CREDIT, DEBET from Client where CLIENTCODE = 1").first();
        s.drop = cl["CDROP"].toDouble();
        s.result = cl["CRESULT"].toDouble();
        s.credit = cl["CREDIT"].toDouble();
        s.debet = cl["DEBET"].toDouble();
        const QVariantMap t = Sql::rows(c, "select SDROP, CHIPSUM from Stoly where STOLCODE = 6").first();
        s.sdrop = t["SDROP"].toDouble();
        s.chipSum = t["CHIPSUM"].toDouble();
        return s;
    }
    // A sale (oper 1, kind 0) of the given sum, default 100, by client 1 at table 6 at kNoon.
    // cashType keeps its default.
    static Operation sale(double sum = 100)
    {
        Operation op;
        op.oper = 1;
        op.kind = 0;
        op.clientCode = 1;
        op.stolCode = 6;
        op.sum = sum;
        op.eventTime = kNoon;
        return op;
    }

private slots:
    // Builds the fixture. Today and the earlier day are open, and the day before is closed. Table
    // 6 is active with STOLSTCODE 1 and an open StolHist row, and table 5 has STOLSTCODE 0. Person
    // 1 is present for the dealer. E_TEST_FAIL is the exception raised by the triggers that
    // failures creates.
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kPastBegin}, {"E", kDayBegin}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 0)",
             {{"B", at(2025, 3, 8, 8)}, {"E", kPastBegin}});
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE) values (1, 'Альфа', 'Альфин', 1)");
        exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM, SDROP) values (6, 'Открыт', 1, 1, 800, 0)");
        exec("insert into StolHist (STOLCODE, STOLOPEN, OPENCHIPS) values (6, :B, 800)", {{"B", kDayBegin}});
        exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM, SDROP) values (5, 'Закрыт', 1, 0, 700, 0)");
        exec("insert into Person (PERSCODE, FIO, ISACTIVE) values (1, 'Крупье', 1)");
        exec("create exception E_TEST_FAIL 'made to fail'");
        TestDatabase::setServerTime(c, kNoon);
    }

    // One row per kind of operation: the ClCash row, the history row and the totals.
    void operations_data()
    {
        QTest::addColumn<int>("oper");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("cashType");
        QTest::addColumn<QVariant>("stol");
        QTest::addColumn<QVariant>("pers");
        // mode 0 saves on kToday at kNoon. mode 1 saves on kPast at a late time of that day.
        QTest::addColumn<int>("mode");
        // The STCODE the ClientHist row must carry.
        QTest::addColumn<int>("hist");
        // client CDROP, CRESULT, CREDIT, DEBET; table SDROP, CHIPSUM (changes by a sum of 100)
        QTest::addColumn<QList<double>>("change");

        // A null QVariant stands for no table and no dealer in both the Operation and the stored
        // row.
        const QVariant none;
        // A cash sale of 100 at table 6 gives client CDROP +100 and CRESULT -100, and table SDROP
        // +100 and CHIPSUM -100.
        QTest::newRow("sale, cash, table, dealer") << 1 << 0 << 0 << QVariant(6) << QVariant(1) << 0 << 3
                                                   << QList<double>{100, -100, 0, 0, 100, -100};
        // Paid by card (cashType 1), the same sale leaves the table's totals unchanged.
        QTest::newRow("sale by card at a table") << 1 << 0 << 1 << QVariant(6) << none << 0 << 3
                                                 << QList<double>{100, -100, 0, 0, 0, 0};
        QTest::newRow("sale without a table") << 1 << 0 << 0 << none << none << 0 << 3
                                              << QList<double>{100, -100, 0, 0, 0, 0};
        QTest::newRow("sale on an earlier day") << 1 << 0 << 0 << none << none << 1 << 3
                                                << QList<double>{100, -100, 0, 0, 0, 0};
        // A purchase (oper 0) moves the other way: CRESULT +100, table SDROP -100 and CHIPSUM
        // +100, with history STCODE 2.
        QTest::newRow("purchase, cash, table") << 0 << 0 << 0 << QVariant(6) << none << 0 << 2
                                               << QList<double>{0, 100, 0, 0, -100, 100};
        // Credit (kind 1) moves only CREDIT: +100 when issued (oper 0), -100 when returned (oper
        // 1).
        QTest::newRow("credit issued in chips") << 0 << 1 << 2 << none << none << 0 << 4
                                                << QList<double>{0, 0, 100, 0, 0, 0};
        QTest::newRow("credit returned by card") << 1 << 1 << 1 << none << none << 0 << 5
                                                 << QList<double>{0, 0, -100, 0, 0, 0};
        QTest::newRow("credit issued, earlier day") << 0 << 1 << 0 << none << none << 1 << 4
                                                    << QList<double>{0, 0, 100, 0, 0, 0};
        // Compensation (kind 2) moves only DEBET: +100 when accrued (oper 1), -100 when paid (oper
        // 0).
        QTest::newRow("compensation accrued") << 1 << 2 << 0 << none << none << 0 << 6
                                              << QList<double>{0, 0, 0, 100, 0, 0};
        QTest::newRow("compensation paid, earlier day") << 0 << 2 << 0 << none << none << 1 << 7
                                                        << QList<double>{0, 0, 0, -100, 0, 0};
    }
    void operations()
    {
        QFETCH(int, oper);
        QFETCH(int, kind);
        QFETCH(int, cashType);
        QFETCH(QVariant, stol);
        QFETCH(QVariant, pers);
        QFETCH(int, mode);
        QFETCH(int, hist);
        QFETCH(QList<double>, change);
        // Without a current day: an earlier day still moves credit and compensation.
        exec("delete from CurDay");
        const CashDay day = mode == 0 ? kToday : kPast;
        Operation op;
        op.oper = oper;
        op.kind = kind;
        op.clientCode = 1;
        op.stolCode = stol;
        op.persCode = pers;
        op.cashType = cashType;
        op.sum = 100;
        op.cardName = QStringLiteral("4000-1");
        // Each row at its own moment, given with a fraction of a second that is not stored.
        static int n = 0;
        ++n;
        op.eventTime = (mode == 0 ? kNoon : at(2025, 3, 9, 23, 15)).addSecs(n).addMSecs(700);
        const State before = state();
        const Outcome out = Rules(c).save(day, op);
        QVERIFY2(out.ok, qPrintable(out.message));
        const State after = state();
        QCOMPARE(after.clCash, before.clCash + 1);
        QCOMPARE(after.hist, before.hist + 1);
        // The six deltas must match the change column in the order CDROP, CRESULT, CREDIT, DEBET,
        // SDROP, CHIPSUM.
        QCOMPARE(QList<double>({after.drop - before.drop, after.result - before.result, after.credit - before.credit,
                                after.debet - before.debet, after.sdrop - before.sdrop, after.chipSum - before.chipSum}),
                 change);

        // The lookup key is the event time cut to whole seconds, as it is stored.
        const QDateTime event = WallTime::toSeconds(op.eventTime);
        const QList<QVariantMap> rows = Sql::rows(c, "select * from ClCash where EVENTTIME = :E", {{"E", event}});
        QCOMPARE(rows.size(), 1);
        const QVariantMap row = rows.first();
        QCOMPARE(row["CLOPCODE"].toInt(), oper);
        QCOMPARE(row["CSHFLSUBCODE2"].toInt(), kind);
        QCOMPARE(row["CASHTYPE"].toInt(), cashType);
        // Nulls of any type read as one null.
        const auto code = [](const QVariant &v) { return v.isNull() ? QVariant() : QVariant(v.toInt()); };
        const auto text = [](const QVariant &v) { return v.isNull() ? QVariant() : QVariant(v.toString()); };
        QCOMPARE(code(row["STOLCODE"]), stol);
        QCOMPARE(code(row["PERSCODE"]), pers);
        QCOMPARE(row["CLIENTCODE"].toInt(), 1);
        QCOMPARE(row["CASHSUM"].toDouble(), 100.0);
        QVERIFY(row["CHIPCODE"].isNull() && row["CHIPCOUNT"].isNull());
        // CARDNAME is stored only for payment by card (cashType 1), and is null otherwise.
        QCOMPARE(text(row["CARDNAME"]), cashType == 1 ? QVariant(QStringLiteral("4000-1")) : QVariant());
        // The history row is found by the event second and the expected STCODE, so a wrong STCODE
        // leaves h empty and the checks below fail.
        const QVariantMap h = Sql::rows(c, "select * from ClientHist where EVENTTIME = :E and STCODE = :S",
                                        {{"E", event}, {"S", hist}}).value(0);
        QCOMPARE(h["CLIENTCODE"].toInt(), 1);
        // The history's CRESULT holds the operation's sum, 100, whatever the kind of operation.
        QCOMPARE(h["CRESULT"].toDouble(), 100.0);
        // The history row carries the same INPUTTIME as the ClCash row, and its TEXT repeats the
        // card name.
        QCOMPARE(h["INPUTTIME"], row["INPUTTIME"]);
        QCOMPARE(text(h["TEXT"]), text(row["CARDNAME"]));
    }

    // A write made to fail at each step of the transaction rolls every step back and
    // names its step; refusals leave nothing either, right after a successful operation.
    void failures_data()
    {
        QTest::addColumn<QString>("trigger"); // table and event of the failing write; empty: none
        QTest::addColumn<QString>("setup");   // a statement run before the operation
        QTest::addColumn<QString>("message");
        // Each trigger row makes one write of the transaction raise E_TEST_FAIL, and the message
        // expected is the one naming that step.
        QTest::newRow("row") << "ClCash before insert" << "" << "Ошибка записи в базу данных!";
        QTest::newRow("history") << "ClientHist before insert" << "" << "Ошибка операций с фишками!";
        QTest::newRow("client") << "Client before update" << "" << "Ошибка записи данных по клиенту в базу данных!";
        QTest::newRow("table") << "Stoly before update" << "" << "Ошибка записи Sdrop в базу данных!";
        // The setup rows change the database under a checked operation: the table is closed,
        // client 1 is renumbered to 99, or today's day is closed.
        QTest::newRow("table closed meanwhile") << "" << "update Stoly set STOLSTCODE = 0 where STOLCODE = 6"
                                                << "Стол уже закрыт! Операцию выполнить невозможно!";
        QTest::newRow("client gone") << "" << "update Client set CLIENTCODE = 99 where CLIENTCODE = 1"
                                     << "Ошибка записи данных по клиенту в базу данных!";
        QTest::newRow("day closed meanwhile") << "" << "update OperDay set DAYSTATE = 0 where DAYBEGIN = '2025-03-10 08:00:00'"
                                              << "День закрыт! Операцию выполнить невозможно!";
    }
    void failures()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        // A sale of 10 succeeds first, and before is read after it, so only the failed sale of 55
        // is checked against the database.
        QVERIFY(Rules(c).save(kToday, sale(10)).ok);
        const State before = state();
        // The trigger text is split at its first space. "ClCash before insert" becomes "create
        // trigger T_TEST_FAIL for ClCash before insert as begin exception E_TEST_FAIL; end".
        if (!trigger.isEmpty())
            exec(QStringLiteral("create trigger T_TEST_FAIL for %1 %2 as begin exception E_TEST_FAIL; end")
                     .arg(trigger.section(' ', 0, 0), trigger.section(' ', 1)));
        if (!setup.isEmpty())
            exec(setup);
        const Outcome out = Rules(c).save(kToday, sale(55));
        // The trigger is dropped at once, so it cannot break the restoring updates below or later
        // data rows.
        if (!trigger.isEmpty())
            exec("drop trigger T_TEST_FAIL");
        // All three setups are undone without condition, which does nothing where none was
        // applied. This must happen before state(), which needs client 1 and table 6.
        exec("update Stoly set STOLSTCODE = 1 where STOLCODE = 6");
        exec("update Client set CLIENTCODE = 1 where CLIENTCODE = 99");
        exec("update OperDay set DAYSTATE = 1 where DAYBEGIN = :B", {{"B", kDayBegin}});
        QVERIFY(!out.ok);
        QCOMPARE(out.message, message);
        QCOMPARE(state(), before);
    }

    void refusedOutsideTheDay()
    {
        const State before = state();
        Operation op = sale();
        // kDayEnd itself is refused, so the day's end is exclusive. A default CashDay is refused
        // with the same message.
        op.eventTime = kDayEnd;
        QCOMPARE(Rules(c).save(kToday, op).message, QStringLiteral("Время выходит за рамки операционного дня!"));
        QCOMPARE(Rules(c).save(CashDay{}, sale()).message, QStringLiteral("Время выходит за рамки операционного дня!"));
        QCOMPARE(state(), before);
    }

    void checks_data()
    {
        QTest::addColumn<CashDay>("day");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QVariant>("client");
        QTest::addColumn<bool>("byCard");
        // An invalid date means the client has no card, and checks derives hasCard from it.
        QTest::addColumn<QDateTime>("cardDate"); // invalid: no card
        QTest::addColumn<int>("verdict");        // Verdict::Kind
        QTest::addColumn<QString>("message");
        const QVariant one(1);
        // The Verdict kinds are stored as ints so that they fit a plain test column.
        const int ok = int(Verdict::Kind::Confirm), stay = int(Verdict::Kind::Stay), cancel = int(Verdict::Kind::Cancel);
        const QString outside = "Время выходит за рамки операционного дня!";
        QTest::newRow("fine") << kToday << kNoon << 5.0 << one << false << QDateTime() << ok << "";
        QTest::newRow("no card") << kToday << kNoon << 5.0 << one << true << QDateTime() << stay << "У клиента нет карточки!";
        // The card expired one second before the operation's time.
        QTest::newRow("expired card") << kToday << kNoon << 5.0 << one << true << kNoon.addSecs(-1) << stay
                                      << "Срок действия карточки уже истек!";
        // A card dated the last second of the day is still valid at noon that day.
        QTest::newRow("card through its last day") << kToday << kNoon << 5.0 << one << true
                                                   << at(2025, 3, 10, 23, 59, 59) << ok << "";
        QTest::newRow("amount 0") << kToday << kNoon << 0.0 << one << false << QDateTime() << stay << "Введите сумму!";
        // Amounts are doubles: past one billion a day's sums would lose their cents.
        const QString tooLarge = "Сумма не может быть больше 1 000 000 000.00!";
        QTest::newRow("a cent") << kToday << kNoon << 0.01 << one << false << QDateTime() << ok << "";
        // 1e9 is accepted, while 1000000000.01, one cent more, is refused.
        QTest::newRow("at the bound") << kToday << kNoon << 1e9 << one << false << QDateTime() << ok << "";
        QTest::newRow("a cent past the bound") << kToday << kNoon << 1000000000.01 << one << false << QDateTime() << stay
                                               << tooLarge;
        // Parsed as a double, the 23 nines come to about 1e23, far past the bound.
        QTest::newRow("23 nines") << kToday << kNoon << QString("99999999999999999999999").toDouble() << one << false
                                  << QDateTime() << stay << tooLarge;
        // Even without a client, the amount's message comes first, so the amount is checked before
        // the client.
        QTest::newRow("past the bound, no client") << kToday << kNoon << 2e9 << QVariant() << false << QDateTime()
                                                   << stay << tooLarge;
        QTest::newRow("no client") << kToday << kNoon << 5.0 << QVariant() << false << QDateTime() << stay
                                   << "Введите клиента!";
        // A closed day ends in Cancel rather than Stay, and its message says the day is closed.
        QTest::newRow("closed day") << CashDay{1, at(2025, 3, 8, 8), kPastBegin} << at(2025, 3, 8, 12) << 5.0 << one
                                    << false << QDateTime() << cancel << "День закрыт! Операцию выполнить невозможно!";
        QTest::newRow("at the day's end") << kToday << kDayEnd << 5.0 << one << false << QDateTime() << stay << outside;
        // The day's begin is accepted, unlike its end above.
        QTest::newRow("at the day's begin") << kToday << kDayBegin << 5.0 << one << false << QDateTime() << ok << "";
        QTest::newRow("no current day") << CashDay{} << kNoon << 5.0 << one << false << QDateTime() << stay << outside;
    }
    void checks()
    {
        QFETCH(CashDay, day);
        QFETCH(QDateTime, time);
        QFETCH(double, amount);
        QFETCH(QVariant, client);
        QFETCH(bool, byCard);
        QFETCH(QDateTime, cardDate);
        QFETCH(int, verdict);
        QFETCH(QString, message);
        OperInput in;
        in.operTime = time;
        in.amount = amount;
        in.clientCode = client;
        in.byCard = byCard;
        // hasCard and cardDate both come from the cardDate column.
        in.hasCard = cardDate.isValid();
        in.cardDate = cardDate;
        const Verdict v = Rules(c).checkOperation(day, in);
        QCOMPARE(int(v.kind), verdict);
        QCOMPARE(v.message, message);
    }

    // Mode 0 takes the server's time itself: after the day's end it is outside the day
    // (not mapped back onto its date); Mode 1 offers the mapped time and takes the pickers'.
    void operationTime()
    {
        // rules is shared by all the calls below, and the server's time is restored to kNoon at
        // the end.
        const Rules rules(c);
        TestDatabase::setServerTime(c, at(2025, 3, 11, 8, 0, 30));
        // With kToday the date and time passed for the pickers are ignored: t0 equals the server
        // time set just above.
        const QDateTime t0 = rules.operationTime(kToday, QDate(2025, 3, 10), QTime(8, 0, 30));
        QCOMPARE(t0, at(2025, 3, 11, 8, 0, 30));
        OperInput in;
        in.operTime = t0;
        in.amount = 1;
        in.clientCode = 1;
        QCOMPARE(rules.checkOperation(kToday, in).message, QStringLiteral("Время выходит за рамки операционного дня!"));
        // mappedTime moves t0 onto the earlier date, at(2025, 3, 10, 8, 0, 30). The time given as
        // at(2025, 3, 11, 7, 59) comes back unchanged.
        QCOMPARE(mappedTime(kToday, t0), at(2025, 3, 10, 8, 0, 30));
        QCOMPARE(mappedTime(kToday, at(2025, 3, 11, 7, 59)), at(2025, 3, 11, 7, 59));
        // With kPast the time comes from the pickers' date and time as given.
        QCOMPARE(rules.operationTime(kPast, QDate(2025, 3, 9), QTime(23, 15, 42)), at(2025, 3, 9, 23, 15, 42));
        // The pair returned for kToday is 10 and 12 March 2025.
        QCOMPARE(dateLimits(kToday), qMakePair(QDate(2025, 3, 10), QDate(2025, 3, 12)));
        // Restores kNoon, which the later slots rely on for times inside the day.
        TestDatabase::setServerTime(c, kNoon);
    }

    void money_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QVariant>("article");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("message");
        QTest::newRow("fine") << 50.0 << QVariant(1) << kNoon << "";
        QTest::newRow("amount 0") << 0.0 << QVariant(1) << kNoon << "Введите сумму!";
        QTest::newRow("at the bound") << 1e9 << QVariant(1) << kNoon << "";
        QTest::newRow("a cent past the bound") << 1000000000.01 << QVariant(1) << kNoon
                                               << "Сумма не может быть больше 1 000 000 000.00!";
        QTest::newRow("outside") << 50.0 << QVariant(1) << kDayEnd << "Время выходит за рамки операционного дня!";
        QTest::newRow("no article") << 50.0 << QVariant() << kNoon << "Выберите статью!";
    }
    void money()
    {
        QFETCH(double, amount);
        QFETCH(QVariant, article);
        QFETCH(QDateTime, time);
        QFETCH(QString, message);
        // The aggregate order is time, amount, article.
        MoneyInput in{time, amount, article};
        const Verdict v = Rules(c).checkMoney(kToday, in);
        QCOMPARE(v.message, message);
        // confirmed() must be true exactly when there is no message.
        QCOMPARE(v.confirmed(), message.isEmpty());
    }

    void moneyRow()
    {
        Money m;
        m.cshFlCode = 0;
        m.article = 2;
        m.sum = 75.5;
        // The 50 characters given are stored as 40, as the comparison of TEXT below shows.
        m.text = QString(50, QChar(u'ж'));
        // The 400 ms are not stored: EVENTTIME reads kNoon, as does INPUTTIME, and kNoon is the
        // server's time.
        m.eventTime = kNoon.addMSecs(400);
        m.userCode = 3;
        QVERIFY(Rules(c).saveMoney(m).ok);
        const QVariantMap row = Sql::rows(c, "select * from CashHist").value(0);
        QCOMPARE(row["CSHFLCODE"].toInt(), 0);
        QCOMPARE(row["CSHFLSUBCODE"].toInt(), 2);
        QCOMPARE(row["CASHVALUE"].toDouble(), 75.5);
        QCOMPARE(row["TEXT"].toString(), QString(40, QChar(u'ж')));
        QCOMPARE(row["EVENTTIME"].toDateTime(), kNoon);
        QCOMPARE(row["INPUTTIME"].toDateTime(), kNoon);
        QCOMPARE(row["USERCODE"].toInt(), 3);
        // An event on the closed day inserted in initTestCase is refused, and the row count stays
        // at the one row saved above.
        m.eventTime = at(2025, 3, 8, 12);
        QCOMPARE(Rules(c).saveMoney(m).message, QStringLiteral("День закрыт! Операцию выполнить невозможно!"));
        QCOMPARE(Sql::scalar(c, "select count(*) from CashHist").toInt(), 1);
    }

    void card()
    {
        QString failure;
        // A positive result is the new CCARDCODE. On failure, the reason is written to failure and
        // shown by QVERIFY2.
        const int code = Rules(c).addCard(1, QVariant(), QStringLiteral("5100-2"), QDate(2025, 3, 10), &failure);
        QVERIFY2(code > 0, qPrintable(failure));
        const QVariantMap row = Sql::rows(c, "select * from CCards where CCARDCODE = :C", {{"C", code}}).value(0);
        QCOMPARE(row["CLIENTCODE"].toInt(), 1);
        QCOMPARE(row["CARDNAME"].toString(), QStringLiteral("5100-2"));
        // The card date given as a date is stored as the last second of that day, the form that
        // the "card through its last day" check accepts.
        QCOMPARE(row["CARDDATE"].toDateTime(), at(2025, 3, 10, 23, 59, 59));
    }

    void operationTable()
    {
        // operInfo is looked up by oper and kind.
        QCOMPARE(operInfo(0, 0).caption, QStringLiteral("Покупка фишек у клиента"));
        QCOMPARE(operInfo(1, 2).caption, QStringLiteral("Начисление компенсации клиенту"));
        QVERIFY(operInfo(1, 0).cardAllowed && !operInfo(1, 0).chipsAllowed);
        QVERIFY(operInfo(1, 1).cardAllowed && operInfo(1, 1).chipsAllowed);
        QVERIFY(!operInfo(0, 2).cardAllowed && operInfo(0, 2).chipsAllowed);
        // An oper of 2 has no entry and throws std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, operInfo(2, 0));
    }
};

ORLENTA_TEST_MAIN(TestClientCash)
#include "tst_clientcash.moc"
