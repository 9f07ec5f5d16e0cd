// The rules of the operating days: the new day with its opening balances, the reopening,
// the current day, the periods of the list, the enabling of the actions, the cash desk
// of an earlier day and the automatic mode.
#include "DayFixture.h"
#include "MessageRecorder.h"
#include "OperDayCalendar.h"
#include "OperDayRules.h"
#include "u_GlobalConstant.h"

#include <QtTest>

using namespace DayFixture;
using R = OperDayRules;

namespace {
// The confirmation asked before a day becomes current.
const QString Question = QStringLiteral("День станет текущим для всей системы! Изменить текущий день?");
// The audit row expected when a day is opened or reopened, with the date in dd.MM.yyyy at the end.
QString opened(const QString &date) { return QStringLiteral("Операционный день|Открыт||Дата||") + date; }
// Bare wall-clock date-time from "yyyy-MM-dd HH:mm:ss".
QDateTime wall(const char *text)
{
    // The text is parsed and then rebuilt through at(), so expected values are made the same way
    // as every other date-time the tests compare.
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return at(t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second());
}
}

// Each slot starts from the state init() sets, so the data rows can rely on a limit of 2, days
// running 08:00 to 08:00 and a server clock at 10 March 2026 12:00.
class TestDayRules : public QObject
{
    Q_OBJECT
private:
    TestDatabase tdb;
    QSqlDatabase db() const { return DM->ZConnection; }

private slots:
    void initTestCase()
    {
        QVERIFY2(tdb.isValid(), qPrintable(tdb.error()));
        QVERIFY(tdb.connectDM());
        signInAs(QStringLiteral("demo"));
    }

    // Runs before every slot: it clears the days and resets the three parameters and the server
    // time that the rules read.
    void init()
    {
        clear(db());
        setParam(tdb, QStringLiteral("MaxDaysOpened"), QStringLiteral("2"));
        setParam(tdb, QStringLiteral("DayBegin"), QStringLiteral("08:00"));
        setParam(tdb, QStringLiteral("DayEnd"), QStringLiteral("08:00"));
        TestDatabase::setServerTime(db(), at(2026, 3, 10, 12, 0));
        // Refreshed so the current-day dataset reflects the database after clear().
        DM->ZQ_CurDay->refresh();
    }

    // ---- Periods ----------------------------------------------------------------------

    void periods_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QDateTime>("monthFrom");
        QTest::addColumn<QDateTime>("monthTo");
        QTest::addColumn<QDateTime>("quarterFrom");
        QTest::addColumn<QDateTime>("quarterTo");
        // Mid-January gives a month from 1 January 00:00 to 31 January 23:59:59, and a quarter
        // from January to March.
        QTest::newRow("January") << wall("2026-01-15 10:00:00") << wall("2026-01-01 00:00:00")
                                 << wall("2026-01-31 23:59:59") << wall("2026-01-01 00:00:00")
                                 << wall("2026-03-31 23:59:59");
        QTest::newRow("March") << wall("2026-03-10 12:00:00") << wall("2026-03-01 00:00:00")
                               << wall("2026-03-31 23:59:59") << wall("2026-01-01 00:00:00")
                               << wall("2026-03-31 23:59:59");
        // The first second of April already belongs to April and to the second quarter.
        QTest::newRow("April") << wall("2026-04-01 00:00:00") << wall("2026-04-01 00:00:00")
                               << wall("2026-04-30 23:59:59") << wall("2026-04-01 00:00:00")
                               << wall("2026-06-30 23:59:59");
        // In the leap year 2028 the month ends on 29 February.
        QTest::newRow("leap February") << wall("2028-02-10 08:00:00") << wall("2028-02-01 00:00:00")
                                       << wall("2028-02-29 23:59:59") << wall("2028-01-01 00:00:00")
                                       << wall("2028-03-31 23:59:59");
        QTest::newRow("December") << wall("2026-12-05 09:00:00") << wall("2026-12-01 00:00:00")
                                  << wall("2026-12-31 23:59:59") << wall("2026-10-01 00:00:00")
                                  << wall("2026-12-31 23:59:59");
        // The last second of the year still falls in December and in the fourth quarter.
        QTest::newRow("31 December 23:59:59") << wall("2026-12-31 23:59:59") << wall("2026-12-01 00:00:00")
                                              << wall("2026-12-31 23:59:59") << wall("2026-10-01 00:00:00")
                                              << wall("2026-12-31 23:59:59");
    }
    void periods()
    {
        QFETCH(QDateTime, t);
        QFETCH(QDateTime, monthFrom);
        QFETCH(QDateTime, monthTo);
        QFETCH(QDateTime, quarterFrom);
        QFETCH(QDateTime, quarterTo);
        // month and quarter are computed from t alone, while year runs from 1 January 00:00 to 31
        // December 23:59:59 of t's year.
        QCOMPARE(OperDayCalendar::month(t), (OperDayCalendar::Period{monthFrom, monthTo}));
        QCOMPARE(OperDayCalendar::quarter(t), (OperDayCalendar::Period{quarterFrom, quarterTo}));
        const OperDayCalendar::Period year = OperDayCalendar::year(t);
        QCOMPARE(year.from, at(t.date().year(), 1, 1));
        QCOMPARE(year.to, at(t.date().year(), 12, 31, 23, 59, 59));

        // The setters take the server's time; the filter lists the days inside, bounds included.
        TestDatabase::setServerTime(db(), t);
        // Three closed days: the day before the month, its first day and its last day, for the
        // filter check below.
        addDay(db(), monthFrom.date().addDays(-1), 0);
        addDay(db(), monthFrom.date(), 0);
        addDay(db(), monthTo.date(), 0);
        R rules(DM);
        rules.SetMonthPeriod();
        QCOMPARE(rules.period(), (OperDayCalendar::Period{monthFrom, monthTo}));
        rules.SetQuartPeriod();
        QCOMPARE(rules.period(), (OperDayCalendar::Period{quarterFrom, quarterTo}));
        rules.SetYearPeriod();
        QCOMPARE(rules.period(), year);
        // Filtering from 08:00 of the first day to 08:00 of the last keeps two days: both bounds
        // are included and the day before is left out.
        rules.setPeriod({WallTime::make(monthFrom.date(), QTime(8, 0)), WallTime::make(monthTo.date(), QTime(8, 0))});
        rules.FilterDays();
        QCOMPARE(rules.list()->rowCount(), 2);
        // The list is ordered newest first, so row 0 is the month's last day.
        QCOMPARE(rules.list()->valueAt(0, QStringLiteral("DAYBEGIN")).toDateTime(),
                 WallTime::make(monthTo.date(), QTime(8, 0)));
    }

    void fullPeriod()
    {
        // With no days at all, the list is empty and both bounds of the full period fall on today.
        R rules(DM);
        rules.SetFullPeriod();
        QCOMPARE(rules.list()->rowCount(), 0);
        QCOMPARE(rules.period().from.date(), WallTime::now().date());
        QCOMPARE(rules.period().to.date(), WallTime::now().date());

        addDay(db(), QDate(2001, 5, 1), 0);
        addDay(db(), QDate(2026, 3, 9), 1);
        addDay(db(), QDate(2026, 3, 10), 1);
        rules.SetFullPeriod();
        QCOMPARE(rules.list()->rowCount(), 3);
        // With days present, the full period runs from the oldest day's 08:00 start to the newest
        // day's: here 1 May 2001 to 10 March 2026.
        QCOMPARE(rules.period(), (OperDayCalendar::Period{at(2001, 5, 1, 8), at(2026, 3, 10, 8)}));
    }

    void daysLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        // Empty or unparsable text falls back to 2, and surrounding spaces are ignored, so " 4 "
        // gives 4.
        QTest::newRow("3") << "3" << 3;
        QTest::newRow("missing") << "" << 2;
        QTest::newRow("abc") << "abc" << 2;
        QTest::newRow("spaces") << " 4 " << 4;
    }
    void daysLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QCOMPARE(OperDayCalendar::daysLimit(text), limit);
    }

    // ---- New day -------------------------------------------------------------------------

    void newDay_data()
    {
        QTest::addColumn<QString>("maxDays");
        QTest::addColumn<QString>("beginTime");
        QTest::addColumn<QString>("endTime");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("existing"); // "yyyy-MM-dd state [4 end values]"
        QTest::addColumn<QDate>("chosen");         // invalid: the dialog is cancelled
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QDateTime>("begin"); // the new row, invalid when none
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QVariantList>("start"); // its start values, empty when null

        const QDateTime noon = at(2026, 3, 10, 12, 0);
        const QDate today(2026, 3, 10);
        // Two open days already fill the limit of 2.
        const QStringList twoOpen{"2026-03-08 1", "2026-03-09 1"};
        const QString tooMany = QStringLiteral("Нельзя открыть больше 2 дней!");
        const int opened = int(R::NewDay::Opened);
        QTest::newRow("limit 2 reached") << "2" << "08:00" << "08:00" << noon << twoOpen << today
                                         << int(R::NewDay::TooMany) << QStringList{tooMany} << QDateTime() << QDateTime()
                                         << QVariantList();
        // Rows that pass "-" for a parameter get the same outcome as the defaults: a limit of 2
        // here, and 08:00 times further down.
        QTest::newRow("limit missing is 2") << "-" << "08:00" << "08:00" << noon << twoOpen << today
                                            << int(R::NewDay::TooMany) << QStringList{tooMany} << QDateTime()
                                            << QDateTime() << QVariantList();
        QTest::newRow("limit abc is 2") << "abc" << "08:00" << "08:00" << noon << twoOpen << today
                                        << int(R::NewDay::TooMany) << QStringList{tooMany} << QDateTime() << QDateTime()
                                        << QVariantList();
        // At 07:30 today's 08:00 start has not come yet, so today is refused. Yesterday's day, 9
        // March 08:00 to 10 March 08:00, can still be opened.
        QTest::newRow("today at 07:30 refused") << "2" << "08:00" << "08:00" << at(2026, 3, 10, 7, 30) << QStringList()
                                                << today << int(R::NewDay::NotYet)
                                                << QStringList{"Время начала дня еще не наступило!"} << QDateTime()
                                                << QDateTime() << QVariantList();
        QTest::newRow("yesterday at 07:30") << "2" << "08:00" << "08:00" << at(2026, 3, 10, 7, 30) << QStringList()
                                            << QDate(2026, 3, 9) << opened << QStringList() << at(2026, 3, 9, 8)
                                            << at(2026, 3, 10, 8) << QVariantList();
        // Begin and end are filled in but not checked, because nothing is written when the date is
        // taken.
        QTest::newRow("date taken") << "2" << "08:00" << "08:00" << noon << QStringList{"2026-03-10 0"} << today
                                    << int(R::NewDay::Exists) << QStringList{"День с такой датой уже есть!"}
                                    << at(2026, 3, 10, 8) << at(2026, 3, 11, 8) << QVariantList();
        // DayEnd written as "9:00", without the leading zero, still gives a 09:00 end.
        QTest::newRow("DayBegin and DayEnd 09:00") << "2" << "09:00" << "9:00" << at(2026, 3, 5, 12) << QStringList()
                                                   << QDate(2026, 3, 5) << opened << QStringList() << at(2026, 3, 5, 9)
                                                   << at(2026, 3, 6, 9) << QVariantList();
        QTest::newRow("times unset are 08:00") << "2" << "-" << "-" << noon << QStringList() << today << opened
                                               << QStringList() << at(2026, 3, 10, 8) << at(2026, 3, 11, 8)
                                               << QVariantList();
        // The start values come from the nearest earlier day, 9 March, not from 8 March.
        QTest::newRow("start values of the day before")
            << "2" << "08:00" << "08:00" << noon << QStringList{"2026-03-09 0 100.5 200 30 40", "2026-03-08 0 1 1 1 1"}
            << today << opened << QStringList() << at(2026, 3, 10, 8) << at(2026, 3, 11, 8)
            << QVariantList{100.5, 200.0, 30.0, 40.0};
        // An earlier day with no end values gives start values of 0, not null. Null start values
        // appear only when there is no earlier day at all.
        QTest::newRow("empty end values count as 0")
            << "2" << "08:00" << "08:00" << noon << QStringList{"2026-03-09 0"} << today << opened << QStringList()
            << at(2026, 3, 10, 8) << at(2026, 3, 11, 8) << QVariantList{0.0, 0.0, 0.0, 0.0};
        // The earlier day lies three days back, one more than the limit, and still supplies the
        // values.
        QTest::newRow("day before Limit + 1 days back")
            << "2" << "08:00" << "08:00" << noon << QStringList{"2026-03-07 0 5 6 7 8"} << today << opened
            << QStringList() << at(2026, 3, 10, 8) << at(2026, 3, 11, 8) << QVariantList{5.0, 6.0, 7.0, 8.0};
        // The nearest earlier day is used however far back it lies, and the older 4 March is
        // ignored.
        QTest::newRow("a five-day gap carries the end values")
            << "2" << "08:00" << "08:00" << noon << QStringList{"2026-03-05 0 5 6 7 8", "2026-03-04 0 1 1 1 1"} << today
            << opened << QStringList() << at(2026, 3, 10, 8) << at(2026, 3, 11, 8) << QVariantList{5.0, 6.0, 7.0, 8.0};
        QTest::newRow("dialog cancelled") << "2" << "08:00" << "08:00" << noon << QStringList() << QDate()
                                          << int(R::NewDay::Cancelled) << QStringList() << QDateTime() << QDateTime()
                                          << QVariantList();
    }
    // Applies the row's parameters, clock and existing days, runs OpenDay once, then checks the
    // outcome, messages, row count, audit and, for an opened day, its end, state and start values.
    void newDay()
    {
        QFETCH(QString, maxDays);
        QFETCH(QString, beginTime);
        QFETCH(QString, endTime);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, existing);
        QFETCH(QDate, chosen);
        QFETCH(int, outcome);
        QFETCH(QStringList, messages);
        QFETCH(QDateTime, begin);
        QFETCH(QDateTime, end);
        QFETCH(QVariantList, start);

        // Parameters and server time are set per row, overriding the defaults from init().
        setParam(tdb, QStringLiteral("MaxDaysOpened"), maxDays);
        setParam(tdb, QStringLiteral("DayBegin"), beginTime);
        setParam(tdb, QStringLiteral("DayEnd"), endTime);
        TestDatabase::setServerTime(db(), now);
        // Each entry is split on spaces into a date, a state and up to four end values.
        for (const QString &e : existing) {
            const QStringList p = e.split(QLatin1Char(' '));
            QVariantList ends;
            for (int i = 2; i < p.size(); ++i)
                ends << p.at(i).toDouble();
            addDay(db(), QDate::fromString(p.at(0), Qt::ISODate), p.at(1).toInt(), ends);
        }
        const int rowsBefore = Sql::scalar(db(), QStringLiteral("select count(*) from OperDay")).toInt();

        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        // Counts calls to the date dialog. TooMany refuses before asking and every other outcome
        // asks once, so NotYet and Exists are judged on the chosen date.
        int asked = 0;
        const auto [result, told] = rules.OpenDay(attended(), [&]() -> std::optional<QDate> {
            ++asked;
            return chosen.isValid() ? std::optional<QDate>(chosen) : std::nullopt;
        });
        QCOMPARE(int(result), outcome);
        QCOMPARE(recorder.texts() + texts(told), messages);
        QCOMPARE(asked, result == R::NewDay::TooMany ? 0 : 1);

        const bool written = result == R::NewDay::Opened;
        QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from OperDay")).toInt(),
                 rowsBefore + (written ? 1 : 0));
        // Only an opened day writes an audit row.
        QCOMPARE(audit(db()), written ? QStringList{opened(begin.toString(QStringLiteral("dd.MM.yyyy")))}
                                      : QStringList());
        if (!written)
            return;
        const QVariantMap row = Sql::rows(db(),
                                          QStringLiteral("select DAYEND, DAYSTATE, STARTCASH, STARTCHIP, STARTDEB, "
                                                         "STARTCRED from OperDay where DAYBEGIN = :B"),
                                          {{QStringLiteral("B"), begin}})
                                    .value(0);
        QCOMPARE(row.value(QStringLiteral("DAYEND")).toDateTime(), end);
        QCOMPARE(row.value(QStringLiteral("DAYSTATE")).toInt(), 1);
        const QVariantList got{row.value(QStringLiteral("STARTCASH")), row.value(QStringLiteral("STARTCHIP")),
                               row.value(QStringLiteral("STARTDEB")), row.value(QStringLiteral("STARTCRED"))};
        // An empty expected list means every start value must be null.
        if (start.isEmpty()) {
            for (const QVariant &v : got)
                QVERIFY(v.isNull());
        } else {
            for (int i = 0; i < 4; ++i)
                QCOMPARE(got.at(i).toDouble(), start.at(i).toDouble());
        }
        // The list shows the days around the new one, on the new day.
        QCOMPARE(rules.list()->value(QStringLiteral("DAYBEGIN")).toDateTime(), begin);
        // The list period runs from three days before the new day to one day after its end. For 10
        // March 08:00 that is 7 March 08:00 to 12 March 08:00.
        QCOMPARE(rules.list()->param(QStringLiteral("DayBegin")).toDateTime(), begin.addDays(-3));
        QCOMPARE(rules.list()->param(QStringLiteral("DayEnd")).toDateTime(), end.addDays(1));
    }

    // A new day dated before closed days reopens them up to the first open one, so that
    // the close computes their end values again; the reopening's limit still applies.
    void newDayBeforeClosedDays_data()
    {
        QTest::addColumn<QString>("maxDays");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QList<int>>("states"); // 8, 9 and 10 March afterwards
        QTest::addColumn<QStringList>("auditRows");
        // With limit 2, the new 9 March and the reopened 10 March make two open days, and the
        // audit lists 9 March before 10 March.
        QTest::newRow("both reopened") << "2" << int(R::NewDay::Opened) << QStringList() << QList<int>{0, 1, 1}
                                       << QStringList{opened("09.03.2026"), opened("10.03.2026")};
        // With limit 1, the new 9 March is still written but stays closed along with 10 March, and
        // no audit row is written.
        QTest::newRow("limit 1 leaves it closed")
            << "1" << int(R::NewDay::LeftClosed) << QStringList{"Нельзя открыть больше 1 дней!"} << QList<int>{0, 0, 0}
            << QStringList();
    }
    void newDayBeforeClosedDays()
    {
        QFETCH(QString, maxDays);
        QFETCH(int, outcome);
        QFETCH(QStringList, messages);
        QFETCH(QList<int>, states);
        QFETCH(QStringList, auditRows);
        setParam(tdb, QStringLiteral("MaxDaysOpened"), maxDays);
        // 8 March's end values become the new day's opening balances; its credit of 40 is checked
        // below.
        addDay(db(), QDate(2026, 3, 8), 0, {10.0, 20.0, 30.0, 40.0});
        addDay(db(), QDate(2026, 3, 10), 0);
        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        const auto [result, told] = rules.OpenDay(attended(), [] { return std::optional<QDate>(QDate(2026, 3, 9)); });
        QCOMPARE(int(result), outcome);
        QCOMPARE(recorder.texts() + texts(told), messages);
        QCOMPARE((QList<int>{dayState(db(), at(2026, 3, 8, 8)), dayState(db(), at(2026, 3, 9, 8)),
                             dayState(db(), at(2026, 3, 10, 8))}),
                 states);
        QCOMPARE(audit(db()), auditRows);
        // Its opening balances are there either way.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("select STARTCRED from OperDay where DAYBEGIN = :B"),
                             {{QStringLiteral("B"), at(2026, 3, 9, 8)}})
                     .toDouble(),
                 40.0);
    }

    // The new day and its opening balances commit together: a failed start-value write
    // leaves no day and tells which step failed.
    void newDayAllOrNothing()
    {
        // A closed 9 March with end values gives the new day start values to write.
        addDay(db(), QDate(2026, 3, 9), 0, {1.0, 2.0, 3.0, 4.0});
        Sql::exec(db(), QStringLiteral("create exception TEST_FAIL 'test failure'"));
        // The trigger fails only when STARTCASH changes and the session flag is set, so only the
        // start-value write is refused.
        Sql::exec(db(), QStringLiteral("create trigger TEST_FAIL_START for OperDay before update as begin "
                                       "if (new.STARTCASH is distinct from old.STARTCASH and "
                                       "rdb$get_context('USER_SESSION', 'TEST_FAIL_START') = '1') then "
                                       "exception TEST_FAIL; end"));
        // The flag belongs to this session, the same connection the rules write through.
        Sql::scalar(db(), QStringLiteral("select rdb$set_context('USER_SESSION', 'TEST_FAIL_START', '1') "
                                         "from rdb$database"));
        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        const auto [result, told] = rules.OpenDay(attended(), [] { return std::optional<QDate>(QDate(2026, 3, 10)); });
        QCOMPARE(result, R::NewDay::Failed);
        // Cleared right after the run, so later writes on this connection pass.
        Sql::scalar(db(), QStringLiteral("select rdb$set_context('USER_SESSION', 'TEST_FAIL_START', null) "
                                         "from rdb$database"));
        QCOMPARE(recorder.texts() + texts(told), QStringList{"Ошибка записи начальных данных нового операционного дня!"});
        // -1 means there is no row for 10 March: the inserted day was rolled back along with the
        // failed start values.
        QCOMPARE(dayState(db(), at(2026, 3, 10, 8)), -1);
        QCOMPARE(audit(db()), QStringList());
    }

    // ---- Reopening -----------------------------------------------------------------------

    void reopen_data()
    {
        QTest::addColumn<QList<int>>("states"); // positions 1-4: 10, 9, 8, 7 March
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("auditRows");
        // Reopening 9 March while 10 March is closed reopens both days, the older first, as the
        // audit order shows.
        QTest::newRow("position 2 with 1 closed: both, older first")
            << QList<int>{0, 0, 0, 0} << 2 << int(R::Reopen::Reopened) << QList<int>{1, 1, 0, 0} << QStringList()
            << QStringList{opened("09.03.2026"), opened("10.03.2026")};
        QTest::newRow("position 2 with 1 open: only the chosen")
            << QList<int>{1, 0, 0, 0} << 2 << int(R::Reopen::Reopened) << QList<int>{1, 1, 0, 0} << QStringList()
            << QStringList{opened("09.03.2026")};
        QTest::newRow("position 1") << QList<int>{0, 1, 0, 0} << 1 << int(R::Reopen::Reopened) << QList<int>{1, 1, 0, 0}
                                    << QStringList() << QStringList{opened("10.03.2026")};
        // Reopening 8 March would leave 8, 9 and 10 March open, three against a limit of 2, so
        // nothing changes.
        QTest::newRow("position 3 refused, none open")
            << QList<int>{0, 0, 0, 0} << 3 << int(R::Reopen::TooMany) << QList<int>{0, 0, 0, 0}
            << QStringList{"Нельзя открыть больше 2 дней!"} << QStringList();
        QTest::newRow("open day refused") << QList<int>{1, 0, 0, 0} << 1 << int(R::Reopen::AlreadyOpen)
                                          << QList<int>{1, 0, 0, 0} << QStringList{"Невозможно открыть незакрытый день!"}
                                          << QStringList();
    }
    // Builds the four days, puts the list on the chosen position, calls OpenDayBack and checks
    // each day's state, the audit rows and that the list is still on the same day.
    void reopen()
    {
        QFETCH(QList<int>, states);
        QFETCH(int, position);
        QFETCH(int, outcome);
        QFETCH(QList<int>, after);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, auditRows);
        // Position p + 1 holds day 10 - p of March, matching the list's newest-first order.
        for (int p = 0; p < 4; ++p)
            addDay(db(), QDate(2026, 3, 10 - p), states.at(p));
        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        // OpenDayBack acts on the list's current row, so the row is chosen first.
        rules.list()->setCurrentRow(position - 1);
        const QDateTime chosen = rules.list()->value(QStringLiteral("DAYBEGIN")).toDateTime();
        const auto [result, told] = rules.OpenDayBack(attended());
        QCOMPARE(int(result), outcome);
        QCOMPARE(recorder.texts() + texts(told), messages);
        QList<int> got;
        for (int p = 0; p < 4; ++p)
            got << dayState(db(), at(2026, 3, 10 - p, 8));
        QCOMPARE(got, after);
        QCOMPARE(audit(db()), auditRows);
        // The list is back on the chosen day after the action.
        QCOMPARE(rules.list()->value(QStringLiteral("DAYBEGIN")).toDateTime(), chosen);
    }

    // The refusal is judged on what the database holds, not on the list as last read.
    void reopenJudgedFresh()
    {
        addDay(db(), QDate(2026, 3, 10), 0);
        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        // The day is opened in the database after the list was read, so the list still shows it
        // closed.
        Sql::exec(db(), QStringLiteral("update OperDay set DAYSTATE = 1"));
        const auto [result, told] = rules.OpenDayBack(attended());
        QCOMPARE(result, R::Reopen::AlreadyOpen);
        QCOMPARE(recorder.texts() + texts(told), QStringList{"Невозможно открыть незакрытый день!"});
        QCOMPARE(audit(db()), QStringList());
    }

    // A run that fails on its second day reopens nothing.
    void reopenAllOrNothing()
    {
        // Both days are closed. Reopening 9 March also reopens 10 March, and the trigger refuses
        // the 10 March update.
        addDay(db(), QDate(2026, 3, 10), 0);
        addDay(db(), QDate(2026, 3, 9), 0);
        Sql::exec(db(), QStringLiteral("create exception TEST_FAIL_REOPEN 'test failure'"));
        // Matches only 10 March being set open, and only while the session flag is set.
        Sql::exec(db(), QStringLiteral("create trigger TEST_FAIL_REOPEN for OperDay before update as begin "
                                       "if (new.DAYSTATE = 1 and new.DAYBEGIN = '2026-03-10 08:00:00' and "
                                       "rdb$get_context('USER_SESSION', 'TEST_FAIL_REOPEN') = '1') then "
                                       "exception TEST_FAIL_REOPEN; end"));
        Sql::scalar(db(), QStringLiteral("select rdb$set_context('USER_SESSION', 'TEST_FAIL_REOPEN', '1') "
                                         "from rdb$database"));
        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        // Row 1 is 9 March, the older of the two days.
        rules.list()->setCurrentRow(1);
        const auto [result, told] = rules.OpenDayBack(attended());
        QCOMPARE(result, R::Reopen::Failed);
        Sql::scalar(db(), QStringLiteral("select rdb$set_context('USER_SESSION', 'TEST_FAIL_REOPEN', null) "
                                         "from rdb$database"));
        QCOMPARE(recorder.texts() + texts(told), QStringList{"Ошибка при открытии дня!"});
        // The 9 March update, which was done first, was rolled back with the refused one.
        QCOMPARE(dayState(db(), at(2026, 3, 9, 8)), 0);
        QCOMPARE(dayState(db(), at(2026, 3, 10, 8)), 0);
        QCOMPARE(audit(db()), QStringList());
    }

    // ---- Current day ---------------------------------------------------------------------

    void currentDay_data()
    {
        QTest::addColumn<QDateTime>("current"); // invalid: none
        // The READY value of the existing current-day row; a null QVariant leaves it null.
        QTest::addColumn<QVariant>("ready");
        QTest::addColumn<int>("position"); // 1: 10 March open, 2: 9 March open, 3: 8 March closed
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QDateTime>("currentAfter");
        QTest::addColumn<QStringList>("messages");
        const QString set = QStringLiteral("Установлен новый текущий операционный день!");
        const QString failed = QStringLiteral("Ошибка установки текущего дня!");
        QTest::newRow("none yet") << QDateTime() << QVariant() << 1 << true << int(R::CurDay::Set) << at(2026, 3, 10, 8)
                                  << QStringList{Question, set};
        QTest::newRow("declined") << QDateTime() << QVariant() << 1 << false << int(R::CurDay::Declined) << QDateTime()
                                  << QStringList{Question};
        QTest::newRow("already current") << at(2026, 3, 10, 8) << QVariant() << 1 << true
                                         << int(R::CurDay::AlreadyCurrent) << at(2026, 3, 10, 8)
                                         << QStringList{"Этот день уже текущий!"};
        QTest::newRow("closed day") << QDateTime() << QVariant() << 3 << true << int(R::CurDay::Closed) << QDateTime()
                                    << QStringList{"Невозможно закрытый день сделать текущим!"};
        // A current-day row with READY 0 is replaced.
        QTest::newRow("replaces the current day") << at(2026, 3, 9, 8) << QVariant(0) << 1 << true << int(R::CurDay::Set)
                                                  << at(2026, 3, 10, 8) << QStringList{Question, set};
        // A current-day row with READY 1 is not replaced: setting fails after the question, and 9
        // March stays current.
        QTest::newRow("a day under close stays") << at(2026, 3, 9, 8) << QVariant(1) << 1 << true
                                                 << int(R::CurDay::Failed) << at(2026, 3, 9, 8)
                                                 << QStringList{Question, failed};
    }
    void currentDay()
    {
        QFETCH(QDateTime, current);
        QFETCH(QVariant, ready);
        QFETCH(int, position);
        QFETCH(bool, answer);
        QFETCH(int, outcome);
        QFETCH(QDateTime, currentAfter);
        QFETCH(QStringList, messages);
        addDay(db(), QDate(2026, 3, 10), 1);
        addDay(db(), QDate(2026, 3, 9), 1);
        addDay(db(), QDate(2026, 3, 8), 0);
        if (current.isValid())
            setCurDay(db(), current, ready);
        MessageRecorder recorder;
        recorder.answer = answer;
        R rules(DM);
        // A date no row uses, so if currentDayShown is never emitted the value stays here and the
        // comparison fails.
        QDateTime shown = at(2000, 1, 1);
        connect(&rules, &R::currentDayShown, this, [&shown](const QDateTime &d) { shown = d; });
        rules.SetFullPeriod();
        rules.list()->setCurrentRow(position - 1);
        const auto [result, told] = rules.SetCurDay(attended());
        QCOMPARE(int(result), outcome);
        QCOMPARE(recorder.texts() + texts(told), messages);
        QCOMPARE(curDays(db()), currentAfter.isValid() ? QList<QDateTime>{currentAfter} : QList<QDateTime>());
        const bool set = outcome == int(R::CurDay::Set);
        QCOMPARE(audit(db()), set ? QStringList{QStringLiteral("Текущий день|Установлен||Дата||10.03.2026")}
                                  : QStringList());
        if (set) {
            // The new current-day row has a null READY and ends at 08:00 the next day.
            QVERIFY(Sql::scalar(db(), QStringLiteral("select READY from CurDay")).isNull());
            QCOMPARE(Sql::scalar(db(), QStringLiteral("select DAYEND from CurDay")).toDateTime(), at(2026, 3, 11, 8));
            QCOMPARE(shown, at(2026, 3, 10, 8));
            // The list names the new current day.
            QCOMPARE(rules.list()->value(QStringLiteral("STATENAME")).toString(), QStringLiteral("Текущий"));
            // Once a current day exists, this action is disabled, matching the enabledStates row
            // for an open day with a current day.
            QCOMPARE(rules.states().setCurDay, false);
        }
    }

    // ---- Enabling ------------------------------------------------------------------------

    void enabledStates_data()
    {
        QTest::addColumn<bool>("hasRows");
        QTest::addColumn<int>("dayState");
        QTest::addColumn<int>("curDayRows");
        QTest::addColumn<QList<bool>>("states"); // close, auto, reopen, current, cash, totals
        // An open day enables every action except reopening. Making it current also needs no
        // current day to exist.
        QTest::newRow("open day, no current") << true << 1 << 0 << QList<bool>{true, true, false, true, true, true};
        QTest::newRow("open day, a current") << true << 1 << 1 << QList<bool>{true, true, false, false, true, true};
        // A closed day enables only reopening.
        QTest::newRow("closed day") << true << 0 << 0 << QList<bool>{false, false, true, false, false, false};
        QTest::newRow("closed day, a current") << true << 0 << 1 << QList<bool>{false, false, true, false, false, false};
        QTest::newRow("empty list") << false << 0 << 0 << QList<bool>{false, false, false, false, false, false};
        // With no rows nothing is enabled, whatever the day state says.
        QTest::newRow("empty list, stale open state")
            << false << 1 << 0 << QList<bool>{false, false, false, false, false, false};
    }
    void enabledStates()
    {
        QFETCH(bool, hasRows);
        QFETCH(int, dayState);
        QFETCH(int, curDayRows);
        QFETCH(QList<bool>, states);
        // statesFor depends only on its three arguments, so no database is involved.
        const OperDayActionStates s = R::statesFor(hasRows, dayState, curDayRows);
        QCOMPARE((QList<bool>{s.closeDay, s.autoClose, s.openDayBack, s.setCurDay, s.kassaHistory, s.dayResult}),
                 states);
    }

    // ---- Cash desk of an earlier day -------------------------------------------------------

    void kassaHistory()
    {
        addDay(db(), QDate(2026, 3, 10), 1);
        addDay(db(), QDate(2026, 3, 9), 1);
        addDay(db(), QDate(2026, 3, 8), 0);
        setCurDay(db(), at(2026, 3, 10, 8));
        DM->ZQ_CurDay->refresh();
        // This dataset has ZQ_CurDay as its master and follows the current day. The test checks
        // that it is moved to the chosen day while the desk is shown, and returned afterwards.
        Dataset *cashDay = DM->ZQ_CurOperDay;
        cashDay->refresh();
        QCOMPARE(cashDay->value(QStringLiteral("DAYBEGIN")).toDateTime(), at(2026, 3, 10, 8));

        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        rules.list()->setCurrentRow(2); // the closed day: nothing happens
        int shows = 0;
        // For the closed 8 March, KassaHistory returns false without calling the show hook.
        QVERIFY(!rules.KassaHistory(attended(), [&](const QDateTime &, const QDateTime &) { ++shows; }, {}).result);
        QCOMPARE(shows, 0);

        // 9 March: open but not current.
        rules.list()->setCurrentRow(1);
        QDateTime seenBegin, seenEnd, seenCash;
        QDateTime calculated;
        // The desk shows the chosen day while it is open; the totals hook fails.
        const DayVerdict<bool> opened = rules.KassaHistory(
            attended(),
            [&](const QDateTime &b, const QDateTime &e) {
                seenBegin = b;
                seenEnd = e;
                // Captured while the desk is shown, proving the dataset was moved to the chosen
                // day.
                seenCash = cashDay->value(QStringLiteral("DAYBEGIN")).toDateTime();
            },
            [&](const QDateTime &b) {
                calculated = b;
                // Throwing DbError makes KassaHistory return false with an Error message, and the
                // exception does not escape.
                throw DbError(QStringLiteral("totals failed"));
            });
        QVERIFY(!opened.result);
        QCOMPARE(seenBegin, at(2026, 3, 9, 8));
        QCOMPARE(seenEnd, at(2026, 3, 10, 8));
        QCOMPARE(seenCash, at(2026, 3, 9, 8));
        QCOMPARE(calculated, at(2026, 3, 9, 8));
        QCOMPARE(recorder.texts(), QStringList());
        // The error comes back in the messages; it is not shown through the recorder.
        QCOMPARE(opened.messages, (QList<DayMessage>{{DayMessage::Kind::Error, "Ошибка открытия кассы!"}}));
        // The back-dated opening is audited even though the totals failed afterwards.
        QCOMPARE(audit(db()), QStringList{"Касса|Открыта|Задним числом|День||09.03.2026"});
        // Back on the current day, and following it again.
        QCOMPARE(cashDay->master(), DM->ZQ_CurDay);
        QCOMPARE(cashDay->value(QStringLiteral("DAYBEGIN")).toDateTime(), at(2026, 3, 10, 8));
        // Moving the list does not move the dataset; only a change of the current day does, as the
        // next lines show.
        rules.list()->setCurrentRow(0);
        QCOMPARE(cashDay->value(QStringLiteral("DAYBEGIN")).toDateTime(), at(2026, 3, 10, 8));
        Sql::exec(db(), QStringLiteral("delete from CurDay"));
        setCurDay(db(), at(2026, 3, 9, 8));
        DM->ZQ_CurDay->refresh();
        QCOMPARE(cashDay->value(QStringLiteral("DAYBEGIN")).toDateTime(), at(2026, 3, 9, 8));
    }

    // ---- Automatic mode ------------------------------------------------------------------

    void automaticMode()
    {
        // A closed 9 March gives the automatic new day its opening balances.
        addDay(db(), QDate(2026, 3, 9), 0, {7.0, 8.0, 9.0, 10.0});
        using Kind = DayMessage::Kind;
        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        int dialogs = 0;
        // Returns 1 March, which would show up if the dialog were ever used; the unattended runs
        // below never call it.
        auto dialog = [&dialogs]() -> std::optional<QDate> {
            ++dialogs;
            return QDate(2026, 3, 1);
        };
        // The server's today, no dialog; made current without a question.
        QCOMPARE(rules.OpenDay(unattended(), dialog).result, R::NewDay::Opened);
        // The new day becomes the list's current row, and the SetCurDay call below acts on it.
        QCOMPARE(rules.list()->value(QStringLiteral("DAYBEGIN")).toDateTime(), at(2026, 3, 10, 8));
        QCOMPARE(rules.SetCurDay(unattended()).result, R::CurDay::Set);
        QCOMPARE(curDays(db()), QList<QDateTime>{at(2026, 3, 10, 8)});
        // The refusals it need not hear are for an attended user only.
        const auto exists = rules.OpenDay(unattended(), dialog);
        QCOMPARE(exists.result, R::NewDay::Exists);
        // The Attended kind marks a message meant only for an attended user.
        QCOMPARE(exists.messages, (QList<DayMessage>{{Kind::Attended, "День с такой датой уже есть!"}}));
        // At 07:30 on 11 March, that day's 08:00 start has not come yet.
        TestDatabase::setServerTime(db(), at(2026, 3, 11, 7, 30));
        const auto notYet = rules.OpenDay(unattended(), dialog);
        QCOMPARE(notYet.result, R::NewDay::NotYet);
        QCOMPARE(notYet.messages, (QList<DayMessage>{{Kind::Attended, "Время начала дня еще не наступило!"}}));
        QCOMPARE(dialogs, 0);
        // What it still says is told, never shown by the rules themselves.
        Sql::exec(db(), QStringLiteral("update OperDay set DAYSTATE = 1"));
        const auto tooMany = rules.OpenDay(unattended(), dialog);
        QCOMPARE(tooMany.result, R::NewDay::TooMany);
        QCOMPARE(tooMany.messages, (QList<DayMessage>{{Kind::Refusal, "Нельзя открыть больше 2 дней!"}}));
        const auto current = rules.SetCurDay(unattended());
        // 10 March, still the list's current row, is already current.
        QCOMPARE(current.result, R::CurDay::AlreadyCurrent);
        QCOMPARE(current.messages, (QList<DayMessage>{{Kind::Refusal, "Этот день уже текущий!"}}));
        // The rules showed nothing themselves; everything came back in the messages.
        QCOMPARE(recorder.texts(), QStringList());
    }
};

ORLENTA_TEST_MAIN(TestDayRules)
#include "tst_dayrules.moc"
