#pragma once
#include "AdminDb.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QTime>

// The demo hall: a small hall in working order that a new user can explore. Its books,
// floor, staff, clients and club cards come from db/demo.sql; the operating days and the
// day roster are placed around the moment the demo is made.
namespace DemoHall {

// Whether db holds no hall yet (no game types, chips, pits, tables, staff, clients, club
// cards or operating days), so that the demo can go into it.
bool isEmptyHall(const QSqlDatabase &db);

// Runs demo.sql from scriptsDir on a database made by AdminDb::createDatabase. Answers an
// empty text on success, else the error.
QString fillHall(const AdminDb::Target &target, const QString &scriptsDir);

struct Placed
{
    QDateTime now;      // the server time the demo was placed at
    QDateTime dayBegin; // the current operating day
    QDateTime dayEnd;
};

// Places the demo at the server's present time on db (getExactTimestamp, the program's
// business clock): the operating day that holds that moment open and current, the day
// before it closed with some play counted as its close counts it (totals, end values,
// bet extremes, statistics), a day roster of every staff member for the weeks from the
// current day's to the calendar date's and a table roster of both dates' shifts, three
// tables open in the current day with their floats, a game running at one of them with
// bets of its seated clients, the desk's chip stock, its client operations written by the
// cash desk's own writer (the clients' totals follow them) and hourly snapshots of the
// tables open at each hour. The day bounds follow "DayBegin" and "DayEnd" (08:00 when
// unset). One transaction. Throws DbError.
Placed placeInTime(const QSqlDatabase &db);

// The date of the operating day that holds t: the date of t from dayBegin on, the day
// before earlier.
QDate operatingDate(const QDateTime &t, const QTime &dayBegin);

}
