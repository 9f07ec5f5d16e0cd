/*
 * Pure time rules for a table's history: equal and long-enough tests, the default period, the gaps
 * between openings or games, cutting a period into working-day intervals, keeping picked times
 * inside a row or a game, which edits the history allows, and which person slot a moment falls in.
 * Nothing here touches the database; each function works only on the values it is given.
 */
#include "StolHistRules.h"

#include <algorithm>

namespace StolHistRules {

bool sameTime(const QDateTime &a, const QDateTime &b)
{
    // Equal to the millisecond: moments 1 ms apart already differ.
    return std::abs(a.msecsTo(b)) < 1;
}

bool longEnough(const QDateTime &a, const QDateTime &b, int minMinutes)
{
    // Either end invalid, or b not after a, is never long enough.
    if (!a.isValid() || !b.isValid() || a.msecsTo(b) < 1)
        return false;
    // Whole minutes are truncated and must exceed the minimum: 10 min 59 s against 10 gives 10,
    // which is not enough.
    return a.secsTo(b) / 60 > minMinutes;
}

Period defaultPeriod(const QDateTime &now, const QTime &dayBegin, const QTime &dayEnd)
{
    const QDate d = now.date();
    // The day ends on the next date, so a day from 10:00 to 04:00 begun on the 5th ends at 04:00
    // on the 6th.
    return {QDateTime(d, dayBegin), QDateTime(d.addDays(1), dayEnd)};
}

QList<Span> gaps(const QList<Span> &spans, const QDateTime &after, const QDateTime &until)
{
    QList<Span> out;
    QDateTime last = after;
    for (const Span &s : spans) {
        // Each gap starts one second after the previous end and runs to the next span's begin.
        out << Span{last.addSecs(1), s.begin};
        // A span with no end is still open, so nothing after it is free.
        if (!s.end.isValid())
            return out;
        last = s.end;
    }
    out << Span{last.addSecs(1), until};
    return out;
}

QList<Span> openingGaps(const QList<Span> &openings, const Span &before, const QDateTime &p1, const QDateTime &p2)
{
    QDateTime after = p1;
    if (before.begin.isValid()) {
        // An opening begun earlier and still open holds the table: no gap at all.
        if (!before.end.isValid())
            return {};
        // The free time starts no earlier than p1 and after the earlier opening ended.
        after = std::max(after, before.end);
    }
    return gaps(openings, after, p2);
}

namespace {
QDateTime notAfter(const QDateTime &t, const QDateTime &now)
{
    return now.isValid() && t > now ? now : t;
}
} // namespace

void CutPeriodToDays(Intervals &list, int minMinutes, QDateTime from, QDateTime to, const QDateTime &periodBegin,
                     const QDateTime &periodEnd, const QDateTime &now)
{
    from = notAfter(from, now);
    to = notAfter(to, now);
    const QTime dayBegin = periodBegin.time();
    const QTime dayEnd = periodEnd.time();
    const bool hoursOutside = dayEnd < dayBegin;
    QDateTime start = from;
    // With day 10:00–04:00, from 12:00 on the 1st until 02:00 on the 3rd gives 12:00 on the 1st to
    // 04:00 on the 2nd, then 10:00:01 on the 2nd to 02:00 on the 3rd. Each stored end is one
    // second before the cut.
    while (longEnough(start, to, minMinutes)) {
        // Between an earlier "DayEnd" and a later "DayBegin" no day runs: resume at its begin.
        if (hoursOutside && start.time() >= dayEnd && start.time() < dayBegin) {
            start = QDateTime(start.date(), dayBegin).addSecs(1);
            continue;
        }
        const QDate endDate = start.time() < dayBegin ? start.date() : start.date().addDays(1);
        const QDateTime pieceEnd = std::min(QDateTime(endDate, dayEnd), to);
        if (longEnough(start, pieceEnd, minMinutes))
            list << Interval{start, pieceEnd.addSecs(-1)};
        start = pieceEnd.addSecs(1);
    }
}

void CutPeriod(Intervals &list, int minMinutes, QDateTime from, QDateTime to, const QDateTime &now)
{
    from = notAfter(from, now);
    to = notAfter(to, now);
    if (longEnough(from, to, minMinutes))
        list << Interval{from, to.addSecs(-1)};
}

namespace {
QDateTime intoRow(QDateTime value, const Interval &row)
{
    // A time of day that a picker placed on the wrong date is moved one day toward the row, then
    // clamped to its bounds.
    if (value < row.begin)
        value = value.addDays(1);
    else if (value > row.end)
        value = value.addDays(-1);
    if (value > row.end)
        value = row.end;
    if (value < row.begin)
        value = row.begin;
    return value;
}
} // namespace

QDateTime correctFirstPicker(QDateTime value, const Interval &row, const QDateTime &second)
{
    value = intoRow(value, row);
    return second.isValid() && value > second ? second : value;
}

QDateTime correctSecondPicker(QDateTime value, const Interval &row, const QDateTime &first)
{
    value = intoRow(value, row);
    return first.isValid() && value < first ? first : value;
}

QDateTime clampBetTime(const QDateTime &value, const QDateTime &gameStart, const QDateTime &gameEnd)
{
    QDateTime t = value;
    // The clamp to the game's end comes first, so the start wins when they conflict.
    if (gameEnd.isValid() && t > gameEnd)
        t = gameEnd;
    if (t < gameStart)
        t = gameStart;
    return t;
}

Enables enables(const EnableInput &in)
{
    Enables e;
    e.gameHistAdd = in.hasOpening && in.openingClosed && !in.openingDayClosed;
    e.floatHistEdit = e.gameHistAdd;
    e.gameHistEdit = e.gameHistAdd && in.hasGame;
    e.betHistAdd = in.hasGame && in.gameEnded && !in.gameDayClosed;
    e.betHistDel = e.betHistAdd && in.hasBet;
    return e;
}

int personSlot(const QList<QDateTime> &slotEnds, const QDateTime &t)
{
    for (int i = 0; i < slotEnds.size(); ++i)
        if (slotEnds.at(i).isValid() && slotEnds.at(i) > t && !sameTime(slotEnds.at(i), t))
            return i;
    // A moment after every slot's end falls in the last slot, and an empty list gives -1.
    return static_cast<int>(slotEnds.size()) - 1;
}

}
