#pragma once
#include <QSqlDatabase>

// Kept out of WallTime.h: the statement layer reads its times through WallTime, and this
// runs a statement.
namespace WallTime {
// Tells a freshly opened session the workstation's zone (the session variable
// ORLENTA_WALL_ZONE); call it after every open of a connection. Only the embedded
// engine's sessions use it. A failure is logged: the session then answers UTC.
void attachSession(const QSqlDatabase &db);
}
