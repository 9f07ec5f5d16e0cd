// The close of operating days: the unbroken run of open days the list shows, each day's
// end values carried into the next day, the current day's totals computed afresh (rows
// another workstation committed included), the refusals, and a day whose closed state
// the database refuses keeping every figure as it was.
#include "DataModule.h"
#include "Data_Stat.h"
#include "DayCloseRules.h"
#include "DayFixture.h"
#include "MessageRecorder.h"
#include "OperDayRules.h"
#include "OperDayServices.h"
#include "StatFixture.h"

#include <QtTest>

using namespace DayFixture;

namespace {
// Days in these tests begin at 08:00, so march(5) is 5 March 2026 08:00, the DAYBEGIN value that
// the days written by addDay are looked up by.
QDateTime march(int day) { return at(2026, 3, day, 8); }

// Reads one day's four balances with the given column prefix, "START" or "END", and joins them
// with '|' in the order CASH, CHIP, DEB, CRED. A day that began with 1000 cash and took 300 in
// reads "1300|5000|10|20" for END. A null column becomes an empty field, and a missing day gives
// an empty map and so "|||".
QString ends(const QSqlDatabase &db, const QDateTime &day, const char *prefix)
{
    const QString p = QString::fromLatin1(prefix);
    // The prefix is put into all four column names by %1 before the query runs, and the day is
    // matched on its exact DAYBEGIN.
    const QVariantMap r = Sql::rows(db,
                                    QStringLiteral("select %1CASH as A, %1CHIP as B, %1DEB as C, %1CRED as D from OperDay "
                                                   "where DAYBEGIN = :B")
                                        .arg(p),
                                    {{"B", day}})
                              .value(0);
    return QStringList{r.value("A").toString(), r.value("B").toString(), r.value("C").toString(), r.value("D").toString()}
        .join('|');
}

// The audit row expected for closing a day, with the date formatted by OperDayServices::shortDate.
QString closedAudit(const QDateTime &day)
{
    return QStringLiteral("Операционный день|Закрыт||Дата|%1|").arg(OperDayServices::shortDate(day.date()));
}
} // namespace

// There is no init() slot: each slot calls reset() itself and rebuilds its days, tables and
// statistics from nothing.
class TestDayClose : public QObject
{
    Q_OBJECT
    TestDatabase m_db;
    // Created once in initTestCase, parented to the test object, and handed to every DayCloseRules
    // in this file.
    TDM_Stat *m_stat = nullptr;
    QSqlDatabase db() const { return DM->ZConnection; }

    // Empties the game, cash, client and table tables and the statistics tables, then the days
    // through DayFixture::clear. Without it, rows left by an earlier slot would change the run and
    // the totals.
    void reset()
    {
        clearTables(db(), QStringList{"GameHist", "Games", "StolHist", "ClCash", "CashHist", "Client", "Stoly", "Person",
                                      "TGame", "ClientInOut"}
                              + StatFixture::statTables());
        DayFixture::clear(db());
    }
    // Points the days list at a period and reopens it so the new parameters take effect. It then
    // puts the cursor on the chosen day, which is where the close starts from. CurDay is refreshed
    // last so it reflects what the database holds now.
    void showDays(const QDateTime &from, const QDateTime &to, const QDateTime &chosen)
    {
        DM->ZQ_OperDay->setParam("DayBegin", from);
        DM->ZQ_OperDay->setParam("DayEnd", to);
        DM->ZQ_OperDay->close();
        DM->ZQ_OperDay->open();
        // The chosen day must fall inside the period, otherwise the check fails here.
        QVERIFY(DM->ZQ_OperDay->locate("DAYBEGIN", chosen));
        DM->ZQ_CurDay->refresh();
    }
    // Overwrites a day's four start values directly, so a test can give a day balances other than
    // the previous day's end values. closesTheRun starts day 3 at 1000 cash although day 2 ended
    // at 900.
    void setStarts(const QDateTime &day, double cash, double chip, double deb, double cred)
    {
        Sql::exec(db(), "update OperDay set STARTCASH = :A, STARTCHIP = :B, STARTDEB = :C, STARTCRED = :D where DAYBEGIN = :Day",
                  {{"A", cash}, {"B", chip}, {"C", deb}, {"D", cred}, {"Day", day}});
    }

private slots:
    // Stops the whole run if the test database could not be created, then connects and creates the
    // statistics object that lives as long as the test object.
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
        QVERIFY(m_db.connectDM());
        m_stat = new TDM_Stat(db(), this);
    }

    // Days 3, 4 and 5 open, 5 current: 3, 4, 5 close in order, each carries its end
    // values into the next, and day 5's totals count what another workstation wrote
    // after this one last read anything.
    void closesTheRun()
    {
        reset();
        // Day 2 is already closed (state 0) with its end values, and the run must leave it closed.
        addDay(db(), QDate(2026, 3, 2), 0, {900, 5000, 10, 20});
        for (int d : {3, 4, 5})
            addDay(db(), QDate(2026, 3, d), 1);
        // Day 3 starts at 1000|5000|10|20 (cash, chips, debit, credit), regardless of day 2's 900
        // cash.
        setStarts(march(3), 1000, 5000, 10, 20);
        setCurDay(db(), march(5));
        // The carries checked below work out as follows. Day 3 ends at 1000 + 300 = 1300 cash. Day
        // 4 starts there, and the 50 of credit makes it end at 1250 cash and 20 + 50 = 70 credit.
        // Day 5 starts at 1250, and the other workstation's 200 in and 80 out make it end at 1370.
        StatFixture::exchange(db(), 1, 0, 1, at(2026, 3, 3, 12), 300); // chips sold
        StatFixture::exchange(db(), 0, 1, 1, at(2026, 3, 4, 12), 50);  // credit issued
        // The list is read here, before the other workstation writes, so day 5's totals can count
        // those rows only if the close reads them afresh.
        showDays(march(1), march(31), march(5));
        {
            // The "other" connection stays registered after this block. The progress hook below
            // reuses it, and the test closes it at the end.
            QSqlDatabase other = m_db.openConnection("other");
            StatFixture::exchange(other, 1, 0, 1, at(2026, 3, 5, 12), 200);
            StatFixture::exchange(other, 0, 0, 1, at(2026, 3, 5, 13), 80);
        }
        // The recorder accepts the confirmation question by default, so the close goes ahead.
        MessageRecorder recorder;
        DayCloseRules rules(DM, m_stat);
        QList<int> progress;
        // Another workstation's last resort takes the current day away mid-run: day 5's
        // totals are written all the same.
        rules.progress = [&](int v) {
            if (v == 10 && !progress.contains(10)) {
                QSqlDatabase other = QSqlDatabase::database("other");
                Sql::exec(other, "delete from CurDay");
            }
            progress << v;
        };
        const DayCloseRules::CloseRun run = rules.closeDays(DayFixture::attended());
        QCOMPARE(int(run.result), int(DayCloseRules::Close::Closed));
        // The days are closed oldest first, so each day's end values exist before the next day's
        // start values are taken from them.
        QCOMPARE(run.closed, (QList<QDateTime>{march(3), march(4), march(5)}));
        // curDayRemoved is still reported, although the other connection had already deleted the
        // row.
        QVERIFY(run.curDayRemoved);
        // The confirmation is the only text, whether the recorder showed it or it came back in
        // run.messages.
        QCOMPARE(recorder.texts() + DayFixture::texts(run.messages), QStringList{"После закрытия дня изменять данные будет невозможно!\n"
                                               "Будут закрыты и все предыдущие дни.\nЗакрыть день?"});
        // One audit row per closed day, in the order the days were closed.
        QCOMPARE(audit(db()), (QStringList{closedAudit(march(3)), closedAudit(march(4)), closedAudit(march(5))}));
        QCOMPARE(curDays(db()), QList<QDateTime>());
        for (int d : {3, 4, 5})
            QCOMPARE(dayState(db(), march(d)), 0);
        // The day closed before the run is untouched.
        QCOMPARE(dayState(db(), march(2)), 0);
        QCOMPARE(ends(db(), march(3), "END"), QStringLiteral("1300|5000|10|20"));
        QCOMPARE(ends(db(), march(4), "START"), QStringLiteral("1300|5000|10|20"));
        QCOMPARE(ends(db(), march(4), "END"), QStringLiteral("1250|5000|10|70"));
        QCOMPARE(ends(db(), march(5), "START"), QStringLiteral("1250|5000|10|70"));
        QCOMPARE(ends(db(), march(5), "END"), QStringLiteral("1370|5000|10|70"));
        const QVariantMap totals =
            Sql::rows(db(), "select DAYDROP, CHANGEOUT, DAYRESULT, CASHIN, CREDOUT, CLIENTCOUNT from OperDay where DAYBEGIN = :B",
                      {{"B", march(5)}})
                .value(0);
        // Day 5's totals count only the other workstation's rows: 200 dropped and 80 changed out
        // give a result of 200 - 80 = 120, and no clients were recorded.
        QCOMPARE(totals.value("DAYDROP").toDouble(), 200.0);
        QCOMPARE(totals.value("CHANGEOUT").toDouble(), 80.0);
        QCOMPARE(totals.value("DAYRESULT").toDouble(), 120.0);
        QCOMPARE(totals.value("CLIENTCOUNT").toInt(), 0);
        // Only the current day's totals are computed by the close.
        QVERIFY(Sql::scalar(db(), "select DAYDROP from OperDay where DAYBEGIN = :B", {{"B", march(3)}}).isNull());
        // Progress starts at 0, passes 100 and ends at -1.
        QCOMPARE(progress.first(), 0);
        QCOMPARE(progress.last(), -1);
        QVERIFY(progress.contains(100));
        // Closes the connection that the earlier block opened.
        QSqlDatabase::database("other").close();
    }

    // Only the unbroken run the list shows closes; the next day gets its carry by date,
    // shown or not.
    void theRun_data()
    {
        QTest::addColumn<QList<int>>("closedBefore");
        QTest::addColumn<int>("listFrom");
        QTest::addColumn<int>("listTo");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QList<int>>("closed");
        // Day 3 was closed beforehand, so the run going back from the chosen day 5 stops there.
        // Only 4 and 5 close, and day 2 stays open.
        QTest::newRow("a closed day breaks the run") << QList<int>{3} << 1 << 31 << 5 << QList<int>{4, 5};
        // Choosing day 4 closes 2, 3 and 4, while the newer open days 5 and 6 stay open.
        QTest::newRow("newer open days stay") << QList<int>{} << 1 << 31 << 4 << QList<int>{2, 3, 4};
        // With the list showing only days 3 and 4, day 2 stays open even though it is older and
        // open.
        QTest::newRow("days outside the list stay") << QList<int>{} << 3 << 4 << 4 << QList<int>{3, 4};
    }
    void theRun()
    {
        QFETCH(QList<int>, closedBefore);
        QFETCH(int, listFrom);
        QFETCH(int, listTo);
        QFETCH(int, chosen);
        QFETCH(QList<int>, closed);
        reset();
        // Each day's end values are {100 × d, 10, 1, 2}; day 4, for example, holds 400|10|1|2. A
        // carry taken from the wrong day would therefore show up in the comparison below.
        for (int d : {2, 3, 4, 5, 6})
            addDay(db(), QDate(2026, 3, d), closedBefore.contains(d) ? 0 : 1, {100.0 * d, 10, 1, 2});
        showDays(march(listFrom), march(listTo), march(chosen));
        MessageRecorder recorder;
        DayCloseRules rules(DM, m_stat);
        const DayCloseRules::CloseRun run = rules.closeDays(DayFixture::attended());
        QList<QDateTime> expected;
        for (int d : closed)
            expected << march(d);
        QCOMPARE(run.closed, expected);
        // A day is closed (0) if the run or the row set-up closed it, and open (1) otherwise.
        for (int d : {2, 3, 4, 5, 6})
            QCOMPARE(dayState(db(), march(d)), (closed.contains(d) || closedBefore.contains(d)) ? 0 : 1);
        // The next day by date took the chosen day's end values (no flows: its start ones).
        QCOMPARE(ends(db(), march(chosen + 1), "START"), ends(db(), march(chosen), "END"));
        // No current day was set in this test, so there was none to remove.
        QVERIFY(!run.curDayRemoved);
    }

    // An open table refuses the close, attended or not, and says so; a declined
    // confirmation closes nothing.
    void refusals()
    {
        reset();
        addDay(db(), QDate(2026, 3, 5), 1);
        // A table with STOLSTCODE 1 is treated by the close as open; setting it to 0 further down
        // lets the close go ahead.
        StatFixture::insert(db(), "Stoly", "STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE", {1, "R1", 1, 1});
        showDays(march(1), march(31), march(5));
        const QString text = QStringLiteral("Не все столы закрыты!\nНевозможно закрыть день!");
        DayCloseRules rules(DM, m_stat);
        // Both modes refuse the same way: a Failure message comes back in run.messages, and
        // nothing is shown through the recorder.
        for (const DayRun &dayRun : {DayFixture::attended(), DayFixture::unattended()}) {
            MessageRecorder recorder;
            const DayCloseRules::CloseRun run = rules.closeDays(dayRun);
            QCOMPARE(int(run.result), int(DayCloseRules::Close::TablesOpen));
            QCOMPARE(run.messages, (QList<DayMessage>{{DayMessage::Kind::Failure, text}}));
            QCOMPARE(recorder.texts(), QStringList());
        }
        Sql::exec(db(), "update Stoly set STOLSTCODE = 0");
        {
            MessageRecorder recorder;
            // Answering no to the confirmation gives Declined.
            recorder.answer = false;
            QCOMPARE(int(rules.closeDays(DayFixture::attended()).result), int(DayCloseRules::Close::Declined));
        }
        // Neither the refusals nor the declined run changed the day or wrote an audit row.
        QCOMPARE(dayState(db(), march(5)), 1);
        QCOMPARE(audit(db()), QStringList());
        // Unattended: no question, closed.
        MessageRecorder recorder;
        // Unattended, the close asks nothing, returns no messages and closes the day.
        const DayCloseRules::CloseRun run = rules.closeDays(DayFixture::unattended());
        QCOMPARE(int(run.result), int(DayCloseRules::Close::Closed));
        QCOMPARE(recorder.texts() + DayFixture::texts(run.messages), QStringList());
        QCOMPARE(dayState(db(), march(5)), 0);
    }

    // The database refuses the closed state: totals, end and start values, statistics and
    // extremes of the day and the next stay as they were; the day is no longer current.
    void refusedCloseKeepsEverything()
    {
        reset();
        // Statistics and earlier statistics are filled first, so the snapshot holds rows that the
        // refused close could otherwise change.
        StatFixture::fill(db());
        StatFixture::earlierStatistics(db());
        // Day 5 is open with end values 1|2|3|4 and is current. Day 6 starts at 7 for each value,
        // so any carry from day 5 would show as a change.
        addDay(db(), QDate(2026, 3, 5), 1, {1, 2, 3, 4});
        addDay(db(), QDate(2026, 3, 6), 1);
        setStarts(march(6), 7, 7, 7, 7);
        setCurDay(db(), march(5));
        showDays(march(1), march(31), march(5));
        // Turns every OperDay column of every day, the day-5 rows of each statistics table and
        // each client's bet and win figures into text, so one comparison covers all of them.
        const auto snapshot = [this] {
            QStringList s;
            for (const QVariantMap &r : Sql::rows(db(), "select * from OperDay order by DAYBEGIN"))
                for (auto it = r.cbegin(); it != r.cend(); ++it)
                    s << it.key() + "=" + it.value().toString();
            for (const QString &t : StatFixture::statTables())
                s << t + ":" + StatFixture::rows(db(), t, "CDROP, CRESULT", march(5)).join(',');
            for (const QVariantMap &r : Sql::rows(db(), "select CLIENTCODE, BETMIN, BETMAX, WINMAX, LOOSEMAX from Client"))
                s << QStringList{r.value("CLIENTCODE").toString(), r.value("BETMIN").toString(),
                                 r.value("BETMAX").toString(), r.value("WINMAX").toString()}
                         .join('|');
            return s;
        };
        const QStringList before = snapshot();
        // The trigger raises an exception on any update that takes a row from DAYSTATE 1 to 0. The
        // database thus refuses the closed state while other updates still pass.
        Sql::exec(db(), "create exception DAY_REFUSED 'refused'");
        Sql::exec(db(), "create trigger TR_REFUSE_CLOSE for OperDay before update as begin "
                        "if (old.DAYSTATE = 1 and new.DAYSTATE = 0) then exception DAY_REFUSED; end");
        MessageRecorder recorder;
        DayCloseRules rules(DM, m_stat);
        const DayCloseRules::CloseRun run = rules.closeDays(DayFixture::attended());
        // Dropped straight after the run, so the refusal cannot reach later slots.
        Sql::exec(db(), "drop trigger TR_REFUSE_CLOSE");
        Sql::exec(db(), "drop exception DAY_REFUSED");
        QCOMPARE(int(run.result), int(DayCloseRules::Close::Failed));
        // The current day is removed even though the close failed.
        QVERIFY(run.curDayRemoved);
        // Every figure in the snapshot is as it was before the close.
        QCOMPARE(snapshot(), before);
        QCOMPARE(DayFixture::texts(run.messages).last(), QStringLiteral("Ошибка записи!"));
        QCOMPARE(curDays(db()), QList<QDateTime>());
        QCOMPARE(audit(db()), QStringList());
    }
};

ORLENTA_TEST_MAIN(TestDayClose)
#include "tst_dayclose.moc"
