/*
 * Checks the signed-in user's rights and holds the program's one session. Each rights check builds
 * a fresh ZQ_CheckRight dataset on the stored connection and hands it to CheckRight or
 * CheckRightOrThrow. Signing in replaces the login, the code and the rights together.
 */
#include "Session.h"

#include "Dataset.h"
#include "U_Hash.h"

UserRights::UserRights(const QSqlDatabase &db, const QString &login) : m_db(db), m_login(login), m_signedIn(true) {}

bool UserRights::allows(const QString &object, const QString &kind) const
{
    // A default-constructed object refuses here without touching the database.
    if (!m_signedIn)
        return false;
    Dataset query(QStringLiteral("ZQ_CheckRight"));
    query.setDatabase(m_db);
    return CheckRight(query, m_login, object, kind);
}

bool UserRights::allowsOrThrow(const QString &object, const QString &kind) const
{
    if (!m_signedIn)
        return false;
    Dataset query(QStringLiteral("ZQ_CheckRight"));
    query.setDatabase(m_db);
    return CheckRightOrThrow(query, m_login, object, kind);
}

void Session::signIn(const QSqlDatabase &db, const QString &userLogin, int code)
{
    login = userLogin;
    userCode = code;
    rights = UserRights(db, userLogin);
}

Session &Session::current()
{
    // A function-local static: it is created on the first call and then shared by every caller for
    // the rest of the program's run.
    static Session session;
    return session;
}
