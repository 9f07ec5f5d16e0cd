#pragma once
#include <QSqlDatabase>
#include <QString>

// Opening a Firebird connection without waiting minutes for a server that does not
// answer. The Qt driver has no time limit of its own (the client library's default is
// three minutes), so a connection to a server host first attaches once through the
// client library with the limit, and only a server that answered is then opened by
// the driver. A database path without a host (the embedded engine) opens directly.
namespace FbConnect {

// Seconds to wait for a server that does not answer: the connection option
// "ISC_DPB_CONNECT_TIMEOUT=n" when it carries one, else this.
constexpr int DefaultTimeoutSeconds = 15;
int timeoutSeconds(const QSqlDatabase &db);

// Opens the connection with its own settings: probe() with its host, then attach().
// Answers the error message (the client library's or the driver's own text), empty on
// success.
QString open(QSqlDatabase &db);

// open()'s two steps. The probe of the connection's server (nothing to do for the
// embedded engine), within the time limit; the driver's own attachment, which has none.
QString probe(const QSqlDatabase &db);
QString attach(QSqlDatabase &db);

// Asks the engine whether the open connection's attachment still lives (it may have been
// ended on the server, or its server restarted). Answers the client library's message,
// empty when it lives.
QString ping(const QSqlDatabase &db);

// Attaches to host:database and detaches again, waiting at most timeoutSeconds for the
// server. Answers the client library's message, empty when the server let us in.
QString probe(const QString &host, int port, const QString &database, const QString &user,
              const QString &password, const QString &role, int timeoutSeconds);

// The client library's handle of an open connection (for calls the Qt driver does not
// make); 0 when the connection has none.
quintptr dbHandle(const QSqlDatabase &db);

}
