// The table history's rules without a database: the free intervals offered for a new
// opening or game, the correction of the time pickers, the enabled editing actions, the
// time of an added bet, the bounds of an opening's or a game's rows and the roster slot
// shown for a moment.
#include "StolHistRules.h"
#include "TableSpans.h"
#include "TestMain.h"

#include <QtTest>

using namespace StolHistRules;

// Checks the table history's pure rules as data-driven Qt tests. Each row supplies its inputs and
// an expected result, usually rendered as text so a whole list compares in one step. Opening and
// game rows come from the gaps between stored spans: each gap is cut into free rows that begin a
// second after it opens and end a second before it closes. Further cases cover holding one time
// picker against the other, the actions a state enables, clamping a bet's time, row bounds, the
// default period and the roster slot for a moment.
Q_DECLARE_METATYPE(StolHistRules::Intervals)
Q_DECLARE_METATYPE(QList<StolHistRules::Span>)
Q_DECLARE_METATYPE(StolHistRules::Span)

namespace {
// Minutes and seconds default to zero, so jul(5, 12) is 12:00:00 on the 5th of the test month.
QDateTime jul(int day, int h, int mi = 0, int s = 0) { return at(2026, 7, day, h, mi, s); }
// Each interval becomes "dd.MM hh:mm:ss-dd.MM hh:mm:ss", joined by ", ". An empty list therefore
// compares equal to the empty string, and the order of the rows matters.
QString show(const Intervals &list)
{
    QStringList out;
    for (const Interval &i : list)
        out << i.begin.toString("dd.MM hh:mm:ss") + "-" + i.end.toString("dd.MM hh:mm:ss");
    return out.join(", ");
}
// Every offered row of a period, as the opening dialog builds them.
Intervals openingRows(const QList<Span> &openings, const Span &before, const QDateTime &p1, const QDateTime &p2,
                      const QDateTime &now)
{
    Intervals list;
    // Every gap appends its rows to the same list, so the rows come out in gap order across the
    // whole period.
    for (const Span &g : openingGaps(openings, before, p1, p2))
        CutPeriodToDays(list, 1, g.begin, g.end, p1, p2, now);
    return list;
}
} // namespace

class TestStolHistRules : public QObject
{
    Q_OBJECT
private slots:
    void openingIntervals_data()
    {
        QTest::addColumn<QList<Span>>("openings");
        QTest::addColumn<Span>("before");
        QTest::addColumn<QDateTime>("p1");
        QTest::addColumn<QDateTime>("p2");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("rows");
        // A present time well after every period here, so it cuts no row in the cases that use it.
        const QDateTime later = jul(20, 12);
        // An opening from 12:00 to 18:00, in a period from 08:00 to the next 08:00, leaves two
        // gaps that become 08:00:01-11:59:59 and 18:00:01-07:59:59.
        QTest::newRow("one opening in a day") << QList<Span>{{jul(5, 12), jul(5, 18)}} << Span{} << jul(5, 8)
                                              << jul(6, 8) << later
                                              << "05.07 08:00:01-05.07 11:59:59, 05.07 18:00:01-06.07 07:59:59";
        // With nothing stored, the two days are cut at 08:00, the time of day of P1.
        QTest::newRow("empty two days, cut at the day's end")
            << QList<Span>{} << Span{} << jul(5, 8) << jul(7, 8) << later
            << "05.07 08:00:01-06.07 07:59:59, 06.07 08:00:01-07.07 07:59:59";
        // A present time of 14:00 ends the only row at 13:59:59.
        QTest::newRow("present time inside the period")
            << QList<Span>{} << Span{} << jul(5, 8) << jul(6, 8) << jul(5, 14) << "05.07 08:00:01-05.07 13:59:59";
        QTest::newRow("opening exactly at P1") << QList<Span>{{jul(5, 8), jul(5, 10)}} << Span{} << jul(5, 8)
                                               << jul(6, 8) << later << "05.07 10:00:01-06.07 07:59:59";
        // The opening with a null end, begun at 12:00, stops the walk, so the closed 20:00-21:00
        // opening after it adds no row.
        QTest::newRow("an open opening ends the walk")
            << QList<Span>{{jul(5, 9), jul(5, 10)}, {jul(5, 12), QDateTime()}, {jul(5, 20), jul(5, 21)}} << Span{}
            << jul(5, 8) << jul(6, 8) << later << "05.07 08:00:01-05.07 08:59:59, 05.07 10:00:01-05.07 11:59:59";
        // Both gaps, one minute (08:00-08:01) and two minutes (09:00-09:02), and the last minute
        // before P2 all give no row.
        QTest::newRow("gaps under two minutes offer nothing")
            << QList<Span>{{jul(5, 8, 1), jul(5, 9)}, {jul(5, 9, 2), jul(6, 7, 59)}} << Span{} << jul(5, 8)
            << jul(6, 8) << later << "";
        // before is an opening begun before P1. A closed one ending at 09:30 moves the first row's
        // start to 09:30:01.
        QTest::newRow("closed opening begun before P1")
            << QList<Span>{} << Span{jul(5, 6), jul(5, 9, 30)} << jul(5, 8) << jul(6, 8) << later
            << "05.07 09:30:01-06.07 07:59:59";
        // When that earlier opening is still open, nothing is offered, not even around the 12:00
        // opening.
        QTest::newRow("open opening begun before P1")
            << QList<Span>{{jul(5, 12), jul(5, 13)}} << Span{jul(5, 6), QDateTime()} << jul(5, 8) << jul(6, 8)
            << later << "";
        // An earlier opening that closed before P1 does not affect the period.
        QTest::newRow("opening before P1 closed before it")
            << QList<Span>{} << Span{jul(4, 20), jul(5, 2)} << jul(5, 8) << jul(6, 8) << later
            << "05.07 08:00:01-06.07 07:59:59";
        // Days from 10:00 to 06:00: the hours between belong to no day.
        QTest::newRow("DayEnd before DayBegin")
            << QList<Span>{} << Span{} << jul(5, 10) << jul(7, 6) << later
            << "05.07 10:00:01-06.07 05:59:59, 06.07 10:00:01-07.07 05:59:59";
        // The opening runs from 11:00 on the 5th to 07:00 on the 6th. Its end falls in hours that
        // belong to no day, so the next row begins at 10:00:01 on the 6th.
        QTest::newRow("a gap starting between DayEnd and DayBegin")
            << QList<Span>{{jul(5, 11), jul(6, 7)}} << Span{} << jul(5, 10) << jul(7, 6) << later
            << "05.07 10:00:01-05.07 10:59:59, 06.07 10:00:01-07.07 05:59:59";
    }
    void openingIntervals()
    {
        QFETCH(QList<Span>, openings);
        QFETCH(Span, before);
        QFETCH(QDateTime, p1);
        QFETCH(QDateTime, p2);
        QFETCH(QDateTime, now);
        QFETCH(QString, rows);
        QCOMPARE(show(openingRows(openings, before, p1, p2, now)), rows);
    }

    void gameIntervals_data()
    {
        QTest::addColumn<QList<Span>>("games");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("rows");
        const QDateTime later = jul(20, 12);
        // CutPeriod does not split at days, so one row runs across midnight up to 03:59:59.
        QTest::newRow("no game") << QList<Span>{} << later << "05.07 20:00:01-06.07 03:59:59";
        QTest::newRow("games around, across midnight not cut")
            << QList<Span>{{jul(5, 21), jul(5, 22)}, {jul(6, 1), jul(6, 2)}} << later
            << "05.07 20:00:01-05.07 20:59:59, 05.07 22:00:01-06.07 00:59:59, 06.07 02:00:01-06.07 03:59:59";
        QTest::newRow("a running game ends the walk")
            << QList<Span>{{jul(5, 21), QDateTime()}, {jul(6, 1), jul(6, 2)}} << later
            << "05.07 20:00:01-05.07 20:59:59";
        // A present time of 23:00 ends the row at 22:59:59.
        QTest::newRow("present time") << QList<Span>{} << jul(5, 23) << "05.07 20:00:01-05.07 22:59:59";
    }
    void gameIntervals()
    {
        QFETCH(QList<Span>, games);
        QFETCH(QDateTime, now);
        QFETCH(QString, rows);
        Intervals list;
        // Every case uses the same period, from 20:00 on the 5th to 04:00 on the 6th.
        for (const Span &g : gaps(games, jul(5, 20), jul(6, 4)))
            CutPeriod(list, 1, g.begin, g.end, now);
        QCOMPARE(show(list), rows);
    }

    void pickers_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<QDateTime>("typed");
        QTest::addColumn<QDateTime>("other");
        QTest::addColumn<QDateTime>("expected");
        // The row runs from 22:00 to 03:00 of the next day; the pickers keep their dates.
        QTest::newRow("after midnight, on the first date") << true << jul(5, 1) << jul(6, 3) << jul(6, 1);
        QTest::newRow("evening, on the second date") << false << jul(6, 23) << jul(5, 22) << jul(5, 23);
        // Outside the row either way: a day forward (back), then held at the row's end (begin).
        QTest::newRow("before the row, a day forward is past its end") << true << jul(5, 12) << jul(6, 3) << jul(6, 3);
        QTest::newRow("after the row, a day back is before its begin") << false << jul(6, 5) << jul(5, 22) << jul(5, 22);
        // 02:00 on the 6th lies in the row but after the second picker's 01:00, so the first
        // picker is held at 01:00 and never passes the second.
        QTest::newRow("first after the second") << true << jul(6, 2) << jul(6, 1) << jul(6, 1);
        QTest::newRow("second before the first") << false << jul(5, 23) << jul(6, 0, 30) << jul(6, 0, 30);
    }
    void pickers()
    {
        QFETCH(bool, first);
        QFETCH(QDateTime, typed);
        QFETCH(QDateTime, other);
        QFETCH(QDateTime, expected);
        // The row runs from 22:00 on the 5th to 03:00 on the 6th. other is the value of the
        // opposite picker.
        const Interval row{jul(5, 22), jul(6, 3)};
        QCOMPARE(first ? correctFirstPicker(typed, row, other) : correctSecondPicker(typed, row, other), expected);
    }

    void enableMatrix_data()
    {
        QTest::addColumn<int>("bits");    // input flags, in EnableInput order
        QTest::addColumn<QString>("on");  // enabled actions
        QTest::newRow("no opening") << 0 << "";
        QTest::newRow("open opening") << 0b0000001 << "";
        // 0b0000011 sets hasOpening and openingClosed. float and gameAdd appear only for a closed
        // opening, and the next row drops them again in a closed day.
        QTest::newRow("closed opening") << 0b0000011 << "float gameAdd";
        QTest::newRow("closed opening in a closed day") << 0b0000111 << "";
        QTest::newRow("with a running game") << 0b0001011 << "float gameAdd gameEdit";
        QTest::newRow("ended game") << 0b0011011 << "float gameAdd gameEdit betAdd";
        QTest::newRow("ended game with a bet") << 0b1011011 << "float gameAdd gameEdit betAdd betDel";
        // A game in a closed day removes both bet actions but keeps gameEdit and the opening's
        // actions.
        QTest::newRow("game in a closed day") << 0b1111011 << "float gameAdd gameEdit";
        // With the opening still open, only the bet actions of the ended game stay on.
        QTest::newRow("open opening, ended game with a bet") << 0b1011001 << "betAdd betDel";
    }
    void enableMatrix()
    {
        QFETCH(int, bits);
        QFETCH(QString, on);
        EnableInput in;
        // Bit n of the row's number sets the nth flag. For example, 0b0011011 = 27 sets
        // hasOpening, openingClosed, hasGame and gameEnded.
        in.hasOpening = bits & 1;
        in.openingClosed = bits & 2;
        in.openingDayClosed = bits & 4;
        in.hasGame = bits & 8;
        in.gameEnded = bits & 16;
        in.gameDayClosed = bits & 32;
        in.hasBet = bits & 64;
        const Enables e = enables(in);
        QStringList got;
        // Names are collected in this fixed order, so each expected string must list them in the
        // same order.
        if (e.floatHistEdit)
            got << "float";
        if (e.gameHistAdd)
            got << "gameAdd";
        if (e.gameHistEdit)
            got << "gameEdit";
        if (e.betHistAdd)
            got << "betAdd";
        if (e.betHistDel)
            got << "betDel";
        QCOMPARE(got.join(' '), on);
    }

    void locatePerson_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<int>("slot");
        QTest::newRow("inside the first") << jul(5, 9) << 0;
        // A slot's end belongs to the next slot; at 10:00 the index is 1, and a millisecond
        // earlier it is still 0.
        QTest::newRow("at the first's end: the next") << jul(5, 10) << 1;
        QTest::newRow("a millisecond before the end") << jul(5, 10).addMSecs(-1) << 0;
        QTest::newRow("between slots: the next") << jul(5, 13) << 2;
        // After every end, the last index, 2, is returned rather than -1.
        QTest::newRow("after every slot: the last") << jul(5, 20) << 2;
    }
    void locatePerson()
    {
        QFETCH(QDateTime, t);
        QFETCH(int, slot);
        // The three moments end three slots at 10:00, 12:00 and 16:00. An empty list gives -1 for
        // any moment.
        QCOMPARE(personSlot({jul(5, 10), jul(5, 12), jul(5, 16)}, t), slot);
        QCOMPARE(personSlot({}, t), -1);
    }

    void betTimeAndBounds()
    {
        const QDateTime start = jul(5, 23);
        const QDateTime end = jul(6, 1);
        // The game owns the second of its end.
        QCOMPARE(clampBetTime(jul(6, 1), start, end), jul(6, 1));
        QCOMPARE(clampBetTime(jul(6, 1, 0, 1), start, end), jul(6, 1));
        QCOMPARE(clampBetTime(jul(5, 23, 30), start, end), jul(5, 23, 30));
        // The picker keeps the start's date: after midnight is before the start.
        QCOMPARE(clampBetTime(jul(5, 0, 30), start, end), start);
        using TableSpans::rowsBound;
        // With no end, the bound is the next start if there is one, otherwise the fallback.
        QCOMPARE(rowsBound(QDateTime(), jul(5, 20), jul(6, 8)), jul(5, 20));
        QCOMPARE(rowsBound(QDateTime(), QDateTime(), jul(6, 8)), jul(6, 8));
        // An ended one owns its end's second; one stored before the rule with the next
        // start in that second leaves the second to the next.
        QCOMPARE(rowsBound(jul(5, 18), jul(5, 20), jul(6, 8)), jul(5, 18, 0, 1));
        QCOMPARE(rowsBound(jul(5, 18), QDateTime(), jul(6, 8)), jul(5, 18, 0, 1));
        // When the next start falls on the end itself, the bound stays at 18:00.
        QCOMPARE(rowsBound(jul(5, 18), jul(5, 18), jul(6, 8)), jul(5, 18));
        // A moment at 03:00, with days from 08:00 to 07:00, gives the period from 08:00 on the 5th
        // to 07:00 on the 6th.
        const Period p = defaultPeriod(jul(5, 3), QTime(8, 0), QTime(7, 0));
        QCOMPARE(p.begin, jul(5, 8));
        QCOMPARE(p.end, jul(6, 7));
    }
};

ORLENTA_TEST_MAIN(TestStolHistRules)
#include "tst_stolhist_rules.moc"
