#include "CCardWriter.h"

#include "Sql.h"

void CCardWriter::insert(int ccardCode, int clientCode, const QVariant &ccardTCode, const QString &cardName,
                          const QVariant &cardDate, const QString &checkSum)
{
    Sql::exec(m_db,
              QStringLiteral("insert into CCards (CCARDCODE, CLIENTCODE, CCARDTCODE, CARDNAME, CARDDATE, CHECKSUM) "
                             "values (:code, :client, :t, :name, :d, :cs)"),
              {{QStringLiteral("code"), ccardCode},
               {QStringLiteral("client"), clientCode},
               {QStringLiteral("t"), ccardTCode},
               {QStringLiteral("name"), cardName},
               {QStringLiteral("d"), cardDate},
               {QStringLiteral("cs"), checkSum}});
}

int CCardWriter::modify(int ccardCode, const QVariant &ccardTCode, const QString &cardName, const QVariant &cardDate,
                         const QString &checkSum)
{
    return Sql::exec(m_db,
                     QStringLiteral("update CCards set CCARDTCODE = :t, CARDNAME = :name, CARDDATE = :d, "
                                    "CHECKSUM = :cs where CCARDCODE = :code"),
                     {{QStringLiteral("code"), ccardCode},
                      {QStringLiteral("t"), ccardTCode},
                      {QStringLiteral("name"), cardName},
                      {QStringLiteral("d"), cardDate},
                      {QStringLiteral("cs"), checkSum}});
}

int CCardWriter::remove(int ccardCode)
{
    return Sql::exec(m_db, QStringLiteral("delete from CCards where CCARDCODE = :code"),
                     {{QStringLiteral("code"), ccardCode}});
}
