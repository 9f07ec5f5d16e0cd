#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// The client register's add, edit and delete: each is one transaction with its audit row
// ("Клиент", parameter "ФИО"). Database errors throw DbError and leave nothing written.
class ClientRegisterWriter
{
public:
    ClientRegisterWriter(const QSqlDatabase &db, const QString &login, int userCode)
        : m_db(db), m_login(login), m_userCode(userCode)
    {
    }

    // Inserts a new client from the card's values under the next free code, taken at the
    // write (a code taken meanwhile by another workstation makes the write run again with
    // the next one). The client is live, not in the hall, registered by this user; an empty
    // nickname gets the name's default. Answers the new code.
    int add(QVariantMap values);
    // Writes the profile columns the card changed; the nickname default applies when the
    // nickname ends up empty (`fio` and `nickname` are the card's final values). False
    // when the client is no longer live (nothing written).
    bool edit(int clientCode, QVariantMap changed, const QString &fio, const QString &nickname);
    // Marks the client deleted; its visits, history and cards stay. False when it was no
    // longer live.
    bool remove(int clientCode, const QString &fio);

private:
    void audit(const QString &operation, const QString &oldValue, const QString &newValue);

    QSqlDatabase m_db;
    QString m_login;
    int m_userCode;
};
