#pragma once
#include <QSqlDatabase>
#include <QString>

class DbError;

// A lost attachment (the server shut the connection down, the network or the disk failed)
// is logged and told to the user once, in a notice that blocks nothing; the next statement
// on that connection opens it again. Sql runs every statement through here.
namespace ConnectionWatch {

// The notice shown when the connection is lost.
QString lostText();

// Looks at a statement's error: a lost connection is marked, logged and told once (no
// second notice while the first is on screen or the connection stays lost).
void noteError(const QSqlDatabase &db, const DbError &error);

// Before a statement: a connection marked lost is opened again, outside a transaction
// (one that was running died with the attachment). Throws DbError when that fails; a
// failed attempt is not repeated for a few seconds, so the timers do not wait on a dead
// server at every tick.
void reconnectIfLost(const QSqlDatabase &db);

bool isLost(const QSqlDatabase &db);

}
