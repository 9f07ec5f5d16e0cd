#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The writes of a client's payment cards (CCards), one statement each.
class CCardWriter
{
public:
    explicit CCardWriter(const QSqlDatabase &db) : m_db(db) {}

    void insert(int ccardCode, int clientCode, const QVariant &ccardTCode, const QString &cardName,
                const QVariant &cardDate, const QString &checkSum = {});
    int modify(int ccardCode, const QVariant &ccardTCode, const QString &cardName, const QVariant &cardDate,
               const QString &checkSum = {});
    int remove(int ccardCode);

private:
    QSqlDatabase m_db;
};
