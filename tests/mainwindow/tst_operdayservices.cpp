// The operating-day and shift rules: the minute timer's decision, the snapshot arming,
// the shift lookup, the business clock, the closed-day tests and the client history.
#include "DataModule.h"
#include "MessageRecorder.h"
#include "OperDayServices.h"
#include "Openers.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QtTest>

using namespace OperDayServices;
using Action = DayEndDecision::Action;
// Registers the enum with Qt's meta-type system so it can be a data column in
// `QTest::addColumn<Action>` and be read back by `QFETCH`.
Q_DECLARE_METATYPE(Action)

class TestOperDayServices : public QObject
{
    Q_OBJECT
private slots:
    // Stops the whole run with the database's own error text if the test database could not be
    // made, since every test below works through `DM` and its connection.
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
    }

    // Runs after every test function and every data row. It drops the server-time override (a null
    // `QDateTime`) and empties the four tables, so no row's data reaches the next. It re-reads
    // `ZQ_CurDay` so no stale current day stays cached. It also clears the history hook, so no
    // later write calls a lambda whose captured locals are gone.
    void cleanup()
    {
        TestDatabase::setServerTime(DM->ZConnection, QDateTime());
        clearTables(DM->ZConnection, {"CurDay", "OperDay", "smena", "ClientHist"});
        DM->ZQ_CurDay->refresh();
        openers().clientHistWritten = nullptr;
    }

    // Each row gives a tick time, whether an automatic close is already running, and the expected
    // action and minute count. The minutes are the whole minutes between the tick and the 08:00
    // end, in either direction, with the part minute dropped. For example, 06:59:00.5 lies 60 min
    // 59.5 s before the end and counts as 60.
    void minuteDecision_data()
    {
        QTest::addColumn<QDateTime>("tick");
        QTest::addColumn<bool>("inAutoClose");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("minutes");
        // The day ends at 08:00; the timer ticks half a second after each server minute.
        QTest::newRow("06:59 warns 60") << at(2026, 3, 10, 6, 59, 0, 500) << false << Action::Warn << 60;
        // Warnings come only at the ten-minute marks 60, 50, 40, 30, 20 and 10.
        QTest::newRow("07:09 warns 50") << at(2026, 3, 10, 7, 9, 0, 500) << false << Action::Warn << 50;
        QTest::newRow("07:19 warns 40") << at(2026, 3, 10, 7, 19, 0, 500) << false << Action::Warn << 40;
        QTest::newRow("07:29 warns 30") << at(2026, 3, 10, 7, 29, 0, 500) << false << Action::Warn << 30;
        QTest::newRow("07:39 warns 20") << at(2026, 3, 10, 7, 39, 0, 500) << false << Action::Warn << 20;
        QTest::newRow("07:49 warns 10") << at(2026, 3, 10, 7, 49, 0, 500) << false << Action::Warn << 10;
        // 70 whole minutes left is not a mark, so nothing is shown.
        QTest::newRow("06:49 is 70") << at(2026, 3, 10, 6, 49, 0, 500) << false << Action::None << 70;
        QTest::newRow("07:00 is 59") << at(2026, 3, 10, 7, 0, 0, 500) << false << Action::None << 59;
        QTest::newRow("07:50 is 9") << at(2026, 3, 10, 7, 50, 0, 500) << false << Action::None << 9;
        // Half a second before the end still counts as 0 minutes before it, not as the end, so no
        // close happens yet.
        QTest::newRow("07:59:59 no close yet") << at(2026, 3, 10, 7, 59, 59, 500) << false << Action::None << 0;
        // From the end itself (0 whole minutes past it) the day closes.
        QTest::newRow("08:00 closes") << at(2026, 3, 10, 8, 0, 0, 500) << false << Action::Close << 0;
        QTest::newRow("08:01 closes") << at(2026, 3, 10, 8, 1, 0, 500) << false << Action::Close << 1;
        // Two or more whole minutes past the end, the close is no longer started by this decision.
        QTest::newRow("08:02 too late") << at(2026, 3, 10, 8, 2, 0, 500) << false << Action::None << 2;
        QTest::newRow("08:10 no warning after end") << at(2026, 3, 10, 8, 10, 0, 500) << false << Action::None << 10;
        // The same moment that closes in the row above does nothing while an automatic close is
        // already in progress.
        QTest::newRow("08:00 close already running") << at(2026, 3, 10, 8, 0, 0, 500) << true << Action::None << 0;
    }
    // Asks for the decision against a fixed end of 08:00 on the same date, then checks the action
    // and the minute count.
    void minuteDecision()
    {
        QFETCH(QDateTime, tick);
        QFETCH(bool, inAutoClose);
        QFETCH(Action, action);
        QFETCH(int, minutes);
        const DayEndDecision d = dayEndDecision(tick, at(2026, 3, 10, 8, 0), inAutoClose);
        QCOMPARE(d.action, action);
        QCOMPARE(d.minutes, minutes);
        // Only warnings carry text, so only warning rows compare the message, with the row's
        // minute count put into it.
        if (action == Action::Warn)
            QCOMPARE(dayEndWarningText(minutes),
                     QStringLiteral("До конца операционного дня осталось %1 минут!\n"
                                    "Необходимо до окончания дня закрыть все столы!\n"
                                    "Иначе день автоматически закроется с текущими фишками столов")
                         .arg(minutes));
    }

    // The rows expect arming only when the current minute equals the minute part of the period:
    // 1:00 arms at minute 0, 0:45 at minute 45 and 1:30 at minute 30. The interval returned is the
    // whole period in milliseconds, for example 1:30 → 90 × 60000 = 5400000.
    void snapshotArming_data()
    {
        QTest::addColumn<QTime>("period");
        QTest::addColumn<int>("minute");
        QTest::addColumn<qint64>("interval"); // -1: wait for a later minute
        QTest::newRow("hourly waits") << QTime(1, 0) << 17 << qint64(-1);
        QTest::newRow("hourly at 0") << QTime(1, 0) << 0 << qint64(3600000);
        QTest::newRow("45 min at 45") << QTime(0, 45) << 45 << qint64(2700000);
        QTest::newRow("45 min at 30") << QTime(0, 45) << 30 << qint64(-1);
        QTest::newRow("1:30 at 30") << QTime(1, 30) << 30 << qint64(5400000);
        // A zero period still arms at minute 0, with a zero interval.
        QTest::newRow("zero period at 0") << QTime(0, 0) << 0 << qint64(0);
    }
    void snapshotArming()
    {
        QFETCH(QTime, period);
        QFETCH(int, minute);
        QFETCH(qint64, interval);
        // `value_or(-1)` turns an empty optional into -1, so one `qint64` column covers both
        // "armed with this interval" and "wait".
        const auto armed = OperDayServices::snapshotArming(period, minute);
        QCOMPARE(armed.value_or(-1), interval);
    }

    // The snapshot timer's next aim on the grid of its arming minute (10:00).
    void snapshotDelay_data()
    {
        // The aim is the next point on the grid 10:00 + k × period after `now`. For example, 0:45
        // at 12:15:01 has grid points 10:45, 11:30, 12:15 and 13:00, so it aims at 13:00, which is
        // 45 min less 1 s away.
        QTest::addColumn<QTime>("period");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("delay"); // -1: not aimed
        const qint64 min = 60000;
        QTest::newRow("1:00 at arming") << QTime(1, 0) << at(2026, 3, 10, 10, 0, 0) << 60 * min;
        // A full minute before 11:00 aims at 11:00 itself.
        QTest::newRow("1:00 mid-slot") << QTime(1, 0) << at(2026, 3, 10, 10, 59, 0) << 60000LL;
        // 0.1 s before 11:00 is taken as that point already reached, so the aim moves on to 12:00
        // (60 min + 100 ms).
        QTest::newRow("1:00 early tick") << QTime(1, 0) << at(2026, 3, 10, 10, 59, 59, 900) << 60 * min + 100;
        // A tick that arrives 3.25 s after 11:00 aims at 12:00, shortened by the lateness.
        QTest::newRow("1:00 late tick") << QTime(1, 0) << at(2026, 3, 10, 11, 0, 3, 250) << 60 * min - 3250;
        // The grid continues past midnight: 00:00:01 the next day aims at 01:00.
        QTest::newRow("1:00 next day") << QTime(1, 0) << at(2026, 3, 11, 0, 0, 1) << 60 * min - 1000;
        QTest::newRow("0:30") << QTime(0, 30) << at(2026, 3, 10, 10, 30, 0, 400) << 30 * min - 400;
        QTest::newRow("0:45 off the hour") << QTime(0, 45) << at(2026, 3, 10, 12, 15, 1) << 45 * min - 1000;
        QTest::newRow("2:00") << QTime(2, 0) << at(2026, 3, 10, 11, 0, 0) << 60 * min;
        QTest::newRow("0:01 late") << QTime(0, 1) << at(2026, 3, 10, 10, 5, 10) << 50000LL;
        // A clock 2 s short of the arming moment is treated as being at it, so the aim is 11:00
        // rather than 10:00.
        QTest::newRow("clock before arming") << QTime(1, 0) << at(2026, 3, 10, 9, 59, 58) << 60 * min + 2000;
        // A zero period has no grid, so nothing is aimed.
        QTest::newRow("zero period") << QTime(0, 0) << at(2026, 3, 10, 10, 0, 0) << qint64(-1);
    }
    void snapshotDelay()
    {
        QFETCH(QTime, period);
        QFETCH(QDateTime, now);
        QFETCH(qint64, delay);
        // The arming moment is fixed at 10:00 on 10 March for every row, and `value_or(-1)` marks
        // "not aimed".
        QCOMPARE(OperDayServices::snapshotDelay(period, at(2026, 3, 10, 10, 0), now).value_or(-1), delay);
    }

    // The rows pin both edges: a shift's begin belongs to it and its end does not, so 20:00:00 is
    // already night and 08:00 is already day.
    void shifts_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<int>("code");
        QTest::newRow("19:59:59 day") << at(2026, 3, 10, 19, 59, 59) << 1;
        QTest::newRow("20:00:00 night") << at(2026, 3, 10, 20, 0, 0) << 2;
        // A time after midnight on a later date still finds the night shift, whose stored end lies
        // on the second base date.
        QTest::newRow("02:00 night") << at(2026, 3, 11, 2, 0) << 2;
        QTest::newRow("07:59 night") << at(2026, 3, 11, 7, 59) << 2;
        QTest::newRow("08:00 day") << at(2026, 3, 11, 8, 0) << 1;
    }
    void shifts()
    {
        QFETCH(QDateTime, t);
        QFETCH(int, code);
        // Stored as times of day on the base date; the night ends on the next base date.
        insertShift(2, "Ночь", at(2000, 1, 1, 20, 0), at(2000, 1, 2, 8, 0));
        insertShift(1, "День", at(2000, 1, 1, 8, 0), at(2000, 1, 1, 20, 0));
        // Besides returning the code, the lookup leaves `ZQ_Smena` on the matching row, which the
        // next check reads.
        QCOMPARE(GetSmena(*DM, t), code);
        QCOMPARE(DM->ZQ_Smena->value(QStringLiteral("SMCODE")).toInt(), code);
    }

    // With only the day shift defined, 21:00 falls in no shift and gives -1. A query that fails
    // also gives -1 rather than an exception.
    void shiftGapAndError()
    {
        insertShift(1, "День", at(2000, 1, 1, 8, 0), at(2000, 1, 1, 20, 0));
        QCOMPARE(GetSmena(*DM, at(2026, 3, 10, 21, 0)), -1);
        // The shift query's text is saved so it can be put back after the failing query, because
        // later rows and tests use the same data-module query.
        const QString sql = DM->ZQ_Smena->sql();
        DM->ZQ_Smena->setSql(QStringLiteral("select SMCODE from NoSuchTable"));
        QCOMPARE(GetSmena(*DM, at(2026, 3, 10, 9, 0)), -1);
        DM->ZQ_Smena->setSql(sql);
    }

    // The current day runs from 08:00 on 4 Aug 2006 to 08:00 on 5 Aug. The server's time of day is
    // placed on the begin date when it is at or after the begin time, and on the end date
    // otherwise. For example, 10:15:30.700 becomes 4 Aug 10:15:30 with the milliseconds dropped,
    // and 02:00 becomes 5 Aug 02:00.
    void operDateTime_data()
    {
        QTest::addColumn<bool>("hasDay");
        QTest::addColumn<QDateTime>("server");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("morning on the begin date") << true << at(2026, 3, 11, 10, 15, 30, 700) << at(2006, 8, 4, 10, 15, 30);
        QTest::newRow("after midnight on the end date") << true << at(2026, 3, 11, 2, 0) << at(2006, 8, 5, 2, 0);
        QTest::newRow("exactly the begin time") << true << at(2026, 3, 11, 8, 0) << at(2006, 8, 4, 8, 0);
        // With no current-day row, the result is a null date-time.
        QTest::newRow("no current day") << false << at(2026, 3, 11, 10, 15) << QDateTime();
    }
    void operDateTime()
    {
        QFETCH(bool, hasDay);
        QFETCH(QDateTime, server);
        QFETCH(QDateTime, expected);
        // Only rows with a day insert one. `cleanup` has already emptied `CurDay` for the others.
        if (hasDay)
            DM->curDayInsert(at(2006, 8, 4, 8, 0), at(2006, 8, 5, 8, 0));
        // The refresh makes `ZQ_CurDay` hold what the table now has, the inserted day or nothing.
        // The server time is set after it, and the lookup reads it.
        DM->ZQ_CurDay->refresh();
        TestDatabase::setServerTime(DM->ZConnection, server);
        QCOMPARE(GetOperDateTime(*DM), expected);
    }

    // Two days are stored: 4–5 Aug with `DAYSTATE` 0, which the rows treat as closed, and 6–7 Aug
    // with state 1, which they treat as open. A day's begin is inside it and its end outside it.
    // `IsNoDayOrClosed` is also true where no day covers the time.
    void closedDays_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<bool>("dayClosed");
        QTest::addColumn<bool>("noDayOrClosed");
        QTest::newRow("inside a closed day") << at(2006, 8, 4, 23, 0) << false << true << true;
        QTest::newRow("at a closed day's begin") << at(2006, 8, 4, 8, 0) << false << true << true;
        QTest::newRow("inside an open day") << at(2006, 8, 6, 9, 0) << false << false << false;
        QTest::newRow("open day's end is outside") << at(2006, 8, 7, 8, 0) << false << false << true;
        QTest::newRow("between two days") << at(2006, 8, 5, 12, 0) << false << false << true;
        // When the query fails, both tests answer true, so an unknown state is treated as closed.
        QTest::newRow("database error refuses") << at(2006, 8, 6, 9, 0) << true << true << true;
    }
    void closedDays()
    {
        QFETCH(QDateTime, t);
        QFETCH(bool, broken);
        QFETCH(bool, dayClosed);
        QFETCH(bool, noDayOrClosed);
        insertOperDay(at(2006, 8, 4, 8, 0), at(2006, 8, 5, 8, 0), 0);
        insertOperDay(at(2006, 8, 6, 8, 0), at(2006, 8, 7, 8, 0), 1);
        const QString sql = DM->ZQ_IsDayClosed->sql();
        // The failing text keeps a `:CurTime` placeholder, so the row's value can still be bound
        // and the error comes from the missing table.
        if (broken)
            DM->ZQ_IsDayClosed->setSql(QStringLiteral("select DAYSTATE from NoSuchTable where :CurTime is null"));
        const bool closed = IsDayClosed(*DM, t);
        const bool noDayOrClosed2 = IsNoDayOrClosed(*DM, t);
        // The query's text is restored before any comparison, because a failing `QCOMPARE` returns
        // at once and would otherwise leave the broken query for the next rows.
        DM->ZQ_IsDayClosed->setSql(sql);
        QCOMPARE(closed, dayClosed);
        QCOMPARE(noDayOrClosed2, noDayOrClosed);
    }

    // Each row gives the arguments to write and the values expected back, where a null `QVariant`
    // means SQL NULL.
    void clientHistory_data()
    {
        QTest::addColumn<double>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("input");
        QTest::addColumn<QVariant>("storedResult");
        QTest::addColumn<QVariant>("storedText");
        QTest::addColumn<QVariant>("storedInput");
        // A zero result, an empty text and a null input time are all stored as NULL, not as 0, ''
        // or a date.
        QTest::newRow("zero, empty and no input are null")
            << 0.0 << QString() << QDateTime() << QVariant() << QVariant() << QVariant();
        QTest::newRow("values stored") << -150.5 << QStringLiteral("Рулетка 1") << at(2026, 3, 10, 12, 0, 5)
                                       << QVariant(-150.5) << QVariant(QStringLiteral("Рулетка 1"))
                                       << QVariant(at(2026, 3, 10, 12, 0, 5));
        // A 45-character text is stored as its first 40 characters, the width the rows give the
        // `TEXT` column.
        QTest::newRow("long text cut to the column")
            << 10.0 << QString(45, QLatin1Char('x')) << QDateTime() << QVariant(10.0)
            << QVariant(QString(40, QLatin1Char('x'))) << QVariant();
    }
    void clientHistory()
    {
        QFETCH(double, result);
        QFETCH(QString, text);
        QFETCH(QDateTime, input);
        QFETCH(QVariant, storedResult);
        QFETCH(QVariant, storedText);
        QFETCH(QVariant, storedInput);
        int written = 0;
        // The hook counts the notifications one write sends. `cleanup` removes it again.
        openers().clientHistWritten = [&written] { ++written; };
        WriteClientHist(DM->ZConnection, 42, 10, at(2026, 3, 10, 12, 0), input, result, text);
        const auto rows = Sql::rows(DM->ZConnection, QStringLiteral("select * from ClientHist"));
        QCOMPARE(rows.size(), 1);
        const QVariantMap &r = rows.first();
        QCOMPARE(r.value(QStringLiteral("CLIENTCODE")).toInt(), 42);
        QCOMPARE(r.value(QStringLiteral("STCODE")).toInt(), 10);
        QCOMPARE(r.value(QStringLiteral("EVENTTIME")).toDateTime(), at(2026, 3, 10, 12, 0));
        // A null expectation needs a null value. Date-times are compared after passing the stored
        // value through `WallTime::wall`, doubles fuzzily, and everything else as strings. A zero
        // result never reaches `qFuzzyCompare`, since zero is expected as null.
        auto same = [](const QVariant &got, const QVariant &want) {
            if (want.isNull())
                return got.isNull();
            if (want.typeId() == QMetaType::QDateTime)
                return WallTime::wall(got.toDateTime()) == want.toDateTime();
            if (want.typeId() == QMetaType::Double)
                return qFuzzyCompare(got.toDouble(), want.toDouble());
            return got.toString() == want.toString();
        };
        QVERIFY2(same(r.value(QStringLiteral("CRESULT")), storedResult), qPrintable(r.value("CRESULT").toString()));
        QVERIFY2(same(r.value(QStringLiteral("TEXT")), storedText), qPrintable(r.value("TEXT").toString()));
        QVERIFY2(same(r.value(QStringLiteral("INPUTTIME")), storedInput), qPrintable(r.value("INPUTTIME").toString()));
        // A write outside any transaction notifies exactly once.
        QCOMPARE(written, 1);
    }

    void clientHistoryRecoversFromFailedWrite()
    {
        int written = 0;
        openers().clientHistWritten = [&written] { ++written; };
        // With the connection closed, the write fails. It neither throws nor notifies.
        DM->ZConnection.close();
        WriteClientHist(DM->ZConnection, 7, 1, at(2026, 3, 10, 12, 0), QDateTime(), 0, QString()); // swallowed
        QCOMPARE(written, 0);
        QVERIFY(DM->ZConnection.open());
        // After reopening, the next write both stores and notifies. The table then holds only this
        // row (`STCODE` 0), so the failed write left nothing behind.
        WriteClientHist(DM->ZConnection, 7, 0, at(2026, 3, 10, 13, 0), QDateTime(), 0, QString());
        QCOMPARE(written, 1);
        const auto rows = Sql::rows(DM->ZConnection, QStringLiteral("select STCODE from ClientHist"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("STCODE")).toInt(), 0);
    }

    // Rows written inside one write (a bet entry's clients) re-read the history views once,
    // after the commit, when every row is there; a write that rolls back re-reads none.
    void clientHistoryInsideAWriteRereadsOnceAfterCommit()
    {
        QList<int> rowsSeen;
        // Each notification records how many history rows exist at that moment, which shows when
        // the re-read happens relative to the commit.
        openers().clientHistWritten = [&rowsSeen] {
            rowsSeen << Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from ClientHist")).toInt();
        };
        const auto writeThree = [] {
            for (int client : {1, 2, 3})
                WriteClientHist(DM->ZConnection, client, 10, at(2026, 3, 10, 12, 0), QDateTime(), -50, QString());
        };
        // The write throws after storing three rows, so it rolls back and no notification is sent.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Sql::runWrite(DM->ZConnection, [&] {
                                     writeThree();
                                     throw std::runtime_error("refused");
                                 }));
        QCOMPARE(rowsSeen, QList<int>());
        // The same three rows in a write that commits send exactly one notification, after the
        // commit, when the count is 3.
        Sql::runWrite(DM->ZConnection, [&] {
            writeThree();
            QCOMPARE(rowsSeen, QList<int>()); // nothing re-read before the commit
        });
        QCOMPARE(rowsSeen, QList<int>{3});
    }

private:
    // Inserts one shift row with named parameters. Begin and end are full date-times on the base
    // dates, as the lookup expects.
    void insertShift(int code, const char *name, const QDateTime &b, const QDateTime &e)
    {
        Sql::exec(DM->ZConnection, QStringLiteral("insert into smena (SMCODE, SMNAME, SMBEGIN, SMEND) values (:C, :N, :B, :E)"),
                  {{QStringLiteral("C"), code}, {QStringLiteral("N"), QString::fromUtf8(name)},
                   {QStringLiteral("B"), b}, {QStringLiteral("E"), e}});
    }
    // Inserts one operating-day row with its begin, end and `DAYSTATE`.
    void insertOperDay(const QDateTime &b, const QDateTime &e, int state)
    {
        Sql::exec(DM->ZConnection, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, :S)"),
                  {{QStringLiteral("B"), b}, {QStringLiteral("E"), e}, {QStringLiteral("S"), state}});
    }

    // The test database is built with the test object and connected by `initTestCase`.
    TestDatabase db;
};

ORLENTA_TEST_MAIN(TestOperDayServices)
#include "tst_operdayservices.moc"
