#pragma once
#include <QSqlDatabase>

// Saves of one roster pass one at a time: each save first rewrites its roster's row of
// RosterLock, so a second save meets an update conflict and runs again on what the first
// stored. The rows belong to the rosters alone: a save never waits on an edit of a
// reference book, nor an edit on a save.
namespace RosterLock {
enum class Kind { DayRoster = 1, TableRoster = 2 };
// Call inside the save's transaction, before it reads what it checks. Throws DbError.
void take(const QSqlDatabase &db, Kind kind);
}
