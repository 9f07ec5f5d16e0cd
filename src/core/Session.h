#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The signed-in user's rights over a connection. Every check runs the rights query anew,
// so what the administrator grants or takes away counts from the next check on.
class UserRights
{
public:
    // Nobody signed in: every check refuses.
    UserRights() = default;
    UserRights(const QSqlDatabase &db, const QString &login);

    // Whether the user holds kind "S", "I", "U" or "D" on the rights object through any
    // role; a check that fails is logged and refused.
    bool allows(const QString &object, const QString &kind) const;
    // The same for a caller that tells the user when a check fails: it throws.
    bool allowsOrThrow(const QString &object, const QString &kind) const;

private:
    QSqlDatabase m_db;
    QString m_login;
    bool m_signedIn = false;
};

// What the running program knows of its user and what its windows share: who signed in,
// the unattended day close in progress, and the picks one window leaves for another.
// Windows use the program's one session (Session::current()); rules and data modules are
// handed what they need of it.
struct Session
{
    // The login (rights checks and the audit log) and the Users code written as the acting
    // user into business rows.
    QString login;
    int userCode = 0;
    UserRights rights;

    // The automatic day close is running (a timer's tick must not start another).
    bool inAutoClose = false;
    // It runs at start-up for a day that ended while no workstation was running.
    bool startupClose = false;

    // The table last chosen on the floor or in a table's card.
    int curStolCode = 0;
    // The last filter or pick list was closed with a choice.
    bool filterSelected = false;
    // The client card is open for a new client or a change (1), or not (0).
    quint8 clientEditMode = 0;
    // This workstation leads the automatic close of the day.
    bool dayCloseLeader = false;
    // The day whose close this workstation waited for in vain while its leader was at work:
    // the close goes on there. A later close call shows no dialog; it only clears that day
    // once the leader is gone or has ended its close, and does nothing once the day is replaced.
    QDateTime dayLeftToLeader;

    // Signs the user in: the login, the code and the rights over the connection.
    void signIn(const QSqlDatabase &db, const QString &userLogin, int code);

    // The running program's session.
    static Session &current();
};
