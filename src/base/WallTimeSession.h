#pragma once
#include <QSqlDatabase>
#include <QVariant>

// Kept out of WallTime.h: the statement layer reads its times through WallTime, and this
// runs a statement.
namespace WallTime {
// Tells a freshly opened session the workstation's zone (the session variable
// ORLENTA_WALL_ZONE); call it after every open of a connection. Only the embedded
// engine's sessions use it. A failure is logged: the session then answers UTC. The new
// session has no clock pinned.
void attachSession(const QSqlDatabase &db);

// Pins what getExactTimestamp() answers on the connection's session (the session variable
// ORLENTA_CLOCK: a time as text, or what the session is to fail on); null unpins it.
// Throws DbError.
void pinClock(const QSqlDatabase &db, const QVariant &clock);
// The clock pinned on the connection (null when none), as remembered when it was pinned:
// a read on a connection of its own takes it over without asking the engine.
QVariant pinnedClock(const QSqlDatabase &db);
}
