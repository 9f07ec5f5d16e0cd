#pragma once
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

// Qt's Firebird driver starts a connection's transaction with the engine's defaults (a
// snapshot that waits for any lock for ever) and takes no other options. Every statement
// of the connection runs in the transaction the driver holds, so this starts one through
// the client library with options of ours and hands it to the driver, which then commits
// or rolls it back as its own.
namespace DriverTransaction {

// A table the transaction holds from its start (none: an empty name).
enum class Hold { Read, Write };

// The options of a write transaction: a snapshot that waits at most lockWaitSeconds for
// another's lock, holding `table` (protected) when one is named.
QByteArray options(int lockWaitSeconds, const QString &table = {}, Hold hold = Hold::Read);

// Starts the connection's transaction with `options`. Answers false, having started
// nothing, when the driver's transaction cannot be handed over (a driver other than the
// one this program was built against): QSqlDatabase::transaction is then the way. Throws
// DbError when the engine refuses the start (a lock time-out on a held table).
bool begin(const QSqlDatabase &db, const QByteArray &options);

// How many starts run now in this program (one that waits for a held table stays under
// way until it gets the table or its wait reaches the limit). Tests see a wait by it.
int startsUnderWay();

}
