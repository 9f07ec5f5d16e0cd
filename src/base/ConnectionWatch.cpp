/*
 * Keeps a state per connection name: whether the connection is lost, whether its notice is
 * showing, and when a reconnect may be tried again. noteError must run first: it marks a name lost
 * at the first connection-lost error and shows one notice. reconnectIfLost then runs before later
 * statements and reopens only marked connections, spacing out failed attempts. isLost only reads
 * the mark.
 */
#include "ConnectionWatch.h"

#include "DbError.h"
#include "FbConnect.h"
#include "Logging.h"
#include "Messages.h"
#include "RunningTransactions.h"
#include "WallTimeSession.h"

#include <QDeadlineTimer>
#include <QHash>

namespace {

// Ten seconds between a failed reopen and the next attempt.
constexpr int RetryPauseMs = 10000;

// A default State (not lost, no notice, timer unset) stands for a name that has had no trouble
// yet.
struct State
{
    bool lost = false;
    bool noticeOnScreen = false;
    QDeadlineTimer retryAfter; // after a failed attempt to open again
};

// The user-interface thread only, like every database use of the program.
QHash<QString, State> &states()
{
    // Built at first use and kept for the program's life; entries are never removed.
    static QHash<QString, State> s;
    return s;
}

} // namespace

namespace ConnectionWatch {

QString lostText()
{
    return QStringLiteral("Потеряно соединение с базой данных. "
                          "При следующем обращении к базе программа подключится заново.");
}

// A name never seen answers the default State, so false.
bool isLost(const QSqlDatabase &db) { return states().value(db.connectionName()).lost; }

void noteError(const QSqlDatabase &db, const DbError &error)
{
    // Any other error leaves the state untouched.
    if (!error.isConnectionLost())
        return;
    const QString name = db.connectionName();
    State &st = states()[name];
    // Further errors while already marked are neither logged nor told again.
    if (st.lost)
        return;
    st.lost = true;
    // A deadline of 0 has already expired, so the first reconnect after a loss is tried at once.
    st.retryAfter = QDeadlineTimer(0);
    qCWarning(lcDb) << "connection" << name << "lost:" << error.details();
    // A notice from an earlier loss may still be showing; the flag is cleared only by the callback
    // handed to Messages::notify.
    if (st.noticeOnScreen)
        return;
    st.noticeOnScreen = true;
    Messages::notify(lostText(), [name] { states()[name].noticeOnScreen = false; });
}

void reconnectIfLost(const QSqlDatabase &db)
{
    const QString name = db.connectionName();
    auto it = states().find(name);
    // Unknown or healthy names, and names with a transaction registered as running, go on without
    // a reopen.
    if (it == states().end() || !it->lost || RunningTransactions::contains(name))
        return;
    // Inside the pause the call fails at once, without reaching the server.
    if (!it->retryAfter.hasExpired())
        throw DbError(QStringLiteral("Нет соединения с базой данных"), {}, {}, QStringLiteral("reconnect"));
    // The copy is a handle to the same named connection, so closing and opening it acts on the
    // caller's connection.
    QSqlDatabase handle = db;
    handle.close();
    const QString problem = FbConnect::open(handle);
    it = states().find(name); // a notice's handler may have touched the table meanwhile
    if (!problem.isEmpty()) {
        // lost stays true, so the next statement after the pause tries again.
        it->retryAfter = QDeadlineTimer(RetryPauseMs);
        qCWarning(lcDb) << "connection" << name << "could not be opened again:" << problem;
        throw DbError(problem, {}, {}, QStringLiteral("reconnect"));
    }
    it->lost = false;
    WallTime::attachSession(handle); // a new session knows nothing of the old one's zone
    qCInfo(lcDb) << "connection" << name << "opened again";
}

}
