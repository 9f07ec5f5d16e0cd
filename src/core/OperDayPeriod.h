#pragma once
#include <QDateTime>
#include <QSqlDatabase>

// Snaps a report period to whole operating days. The first day is the operating day that
// begins exactly at the chosen begin, else a day later, up to 31 tries; the last day is the
// one that ends exactly one day after the chosen end, else a day earlier, up to 31 tries.
// The days are read with a statement of their own, whatever another window shows.
struct OperDayPeriod
{
    bool found = false;
    QDateTime begin;       // begin of the first operating day
    QDateTime end;         // the chosen end moved onto the last operating day's date
    bool lastDayOpen = false;

    static constexpr int Tries = 31;
    // Throws DbError on a failed read.
    static OperDayPeriod snap(const QSqlDatabase &db, const QDateTime &begin, const QDateTime &end);
};
