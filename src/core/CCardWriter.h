#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The writes of a client's payment cards (CCards), each one write operation
// (Sql::runWrite: run again when another workstation's write clashes with it).
class CCardWriter
{
public:
    explicit CCardWriter(const QSqlDatabase &db) : m_db(db) {}

    // A new card under the next free code, taken inside the write; answers the code.
    int add(int clientCode, const QVariant &ccardTCode, const QString &cardName, const QVariant &cardDate,
            const QString &checkSum = {});
    // A new card under a code the caller chose.
    void insert(int ccardCode, int clientCode, const QVariant &ccardTCode, const QString &cardName,
                const QVariant &cardDate, const QString &checkSum = {});
    int modify(int ccardCode, const QVariant &ccardTCode, const QString &cardName, const QVariant &cardDate,
               const QString &checkSum = {});
    int remove(int ccardCode);

private:
    QSqlDatabase m_db;
};
