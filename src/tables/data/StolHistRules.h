#pragma once
#include <QDateTime>
#include <QList>
#include <QTime>

// The rules of the table history window and its editors that need no database: the
// default period, the free intervals offered
// for a new opening or game, the correction of the two time pickers, the enabled states
// of the editing actions, the time of an added bet and the roster slot shown for a time.
namespace StolHistRules {

// One offered interval (RxBegin, RxEnd), both inclusive.
struct Interval
{
    QDateTime begin;
    QDateTime end;
    bool operator==(const Interval &o) const { return begin == o.begin && end == o.end; }
};
using Intervals = QList<Interval>;

// Something that ran from `begin` to `end`; an invalid end: it still runs.
struct Span
{
    QDateTime begin;
    QDateTime end;
};

// Times closer than a millisecond are the same time.
bool sameTime(const QDateTime &a, const QDateTime &b);
// B lies after A and the whole minutes between them exceed `minMinutes`.
bool longEnough(const QDateTime &a, const QDateTime &b, int minMinutes);

// The period shown first: the server's date at "DayBegin" to the next date at "DayEnd".
struct Period
{
    QDateTime begin;
    QDateTime end;
};
Period defaultPeriod(const QDateTime &now, const QTime &dayBegin, const QTime &dayEnd);

// The gaps between the spans (sorted by begin) from `after` to `until`: each begins one
// second after what went before; a span still running ends the walk.
QList<Span> gaps(const QList<Span> &spans, const QDateTime &after, const QDateTime &until);
// The gaps of a table's openings in [P1, P2). `before` is the table's latest opening
// begun before P1 (an invalid begin: none): the walk starts after its close and offers
// nothing while it is open.
QList<Span> openingGaps(const QList<Span> &openings, const Span &before, const QDateTime &p1, const QDateTime &p2);

// Adds the rows of one opening gap, cut at the ends of operating days (days run from
// the time of day of periodBegin to that of periodEnd; when the end comes earlier in the
// day than the begin, the hours between belong to no day and are offered in no row).
// Starts and ends after `now` become `now`.
void CutPeriodToDays(Intervals &list, int minMinutes, QDateTime from, QDateTime to, const QDateTime &periodBegin,
                     const QDateTime &periodEnd, const QDateTime &now);
// Adds the one row of a game gap (not cut at day ends).
void CutPeriod(Intervals &list, int minMinutes, QDateTime from, QDateTime to, const QDateTime &now);

// The pickers edit a time of day on a kept date: a time before the row is taken as the
// next day's, one after it as the previous day's, then held inside the row and on its
// side of the other picker.
QDateTime correctFirstPicker(QDateTime value, const Interval &row, const QDateTime &second);
QDateTime correctSecondPicker(QDateTime value, const Interval &row, const QDateTime &first);

// The time of an added bet: inside [GAMESTART, GAMEEND] so that the game owns it.
QDateTime clampBetTime(const QDateTime &value, const QDateTime &gameStart, const QDateTime &gameEnd);

struct EnableInput
{
    bool hasOpening = false;
    bool openingClosed = false;    // STOLCLOSE set
    bool openingDayClosed = false; // IsDayClosed(STOLOPEN)
    bool hasGame = false;
    bool gameEnded = false;        // GAMEEND set
    bool gameDayClosed = false;    // IsDayClosed(GAMESTART)
    bool hasBet = false;
};
struct Enables
{
    bool floatHistEdit = false;
    bool gameHistAdd = false;
    bool gameHistEdit = false;
    bool betHistAdd = false;
    bool betHistDel = false;
};
Enables enables(const EnableInput &in);

// LocatePerson: the roster slot (slot ends in begin order) to show for a time: the first
// that ends after it, else the last one; -1 without slots.
int personSlot(const QList<QDateTime> &slotEnds, const QDateTime &t);

}
