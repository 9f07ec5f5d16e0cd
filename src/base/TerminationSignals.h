#pragma once
#include <functional>

// SIGTERM and SIGINT end the program within a second, whatever it is doing: a message box
// on screen, a database call waiting on the server, a pause. The database client library
// catches both signals for a shutdown of its own that leaves the process running, so the
// program takes them first. The handler only writes to a pipe; a thread of its own reads
// it, asks the user-interface thread to roll back and close the connection, and ends the
// process itself when that thread does not get to it in time. Ending with a transaction
// still open leaves nothing of it behind either: the server (or the embedded engine at
// its next attachment) rolls back what a vanished attachment had open.
namespace TerminationSignals {
// How long the user-interface thread has to roll back before the process ends anyway.
inline constexpr int GraceMilliseconds = 600;

// Takes over SIGTERM and SIGINT; call once, after the application object exists and
// before the database is first used. `rollBack` runs on the user-interface thread.
void install(std::function<void()> rollBack);
}
