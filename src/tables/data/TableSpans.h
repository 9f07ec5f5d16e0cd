#pragma once
#include <QDateTime>

// How a table's rows are shared out among its openings and games. Times are whole
// seconds taken from the server's getExactTimestamp(), so one second can belong to one
// span only: an opening owns every row of the table stamped from its STOLOPEN to its
// STOLCLOSE, both seconds included, and a game the bets from its GAMESTART to its
// GAMEEND. The table's next opening (game) starts strictly after the previous close
// (end): a start in the second of that end is refused, never stamped past the server's
// clock. An end never lies before a row it owns: an unattended close or game end moves
// up to the last one.
namespace TableSpans {

// The exclusive bound of the rows owned by a span that ended at `end`.
inline QDateTime ownedUntil(const QDateTime &end)
{
    return end.addSecs(1);
}

// The exclusive bound of a span's rows: after its own end when it has one, else the next
// span's start, else `periodEnd`. Rows written before the rule, where a start shared the
// previous end's second, stay with the later span.
inline QDateTime rowsBound(const QDateTime &ownEnd, const QDateTime &nextStart, const QDateTime &periodEnd)
{
    if (!ownEnd.isValid())
        return nextStart.isValid() ? nextStart : periodEnd;
    const QDateTime bound = ownedUntil(ownEnd);
    return nextStart.isValid() && nextStart < bound ? nextStart : bound;
}

} // namespace TableSpans
