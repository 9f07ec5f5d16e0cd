#pragma once
#include "PersonCard.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <stdexcept>

// The staff register's writes of Person, each one operation in one transaction with its
// audit row: an add takes the next free code (again after a clash with another
// workstation's add), an edit writes only the card's columns of a live row, a delete only
// clears ISACTIVE. A failed write throws and leaves nothing behind, audit row included.
class PersonWriter
{
public:
    // The person is no longer live (deleted on another workstation): nothing was written.
    class NotLive : public std::runtime_error
    {
    public:
        NotLive() : std::runtime_error("the staff member was deleted meanwhile") {}
    };

    PersonWriter(const QSqlDatabase &db, const QString &login) : m_db(db), m_login(login) {}

    // Answers the new code. Throws DbError.
    int add(const PersonCard &card);
    // The state is written only when the user changed it (the shift change owns it
    // otherwise), the photo only when it changed. Throws NotLive or DbError.
    void edit(int persCode, const PersonCard &card, bool stateChanged, bool photoChanged);
    // Throws NotLive or DbError.
    void remove(int persCode, const QString &fio);

    // Runs inside each attempt of an add, after the code is taken and before the insert
    // (tests let another workstation act there).
    void setBeforeInsert(std::function<void()> hook) { m_beforeInsert = std::move(hook); }

private:
    void log(const QString &operation, const QString &oldValue, const QString &newValue) const;

    QSqlDatabase m_db;
    QString m_login;
    std::function<void()> m_beforeInsert;
};
