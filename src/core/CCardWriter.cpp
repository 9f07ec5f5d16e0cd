/*
 * Writes the CCards table. add builds its parameters first and binds the code inside the write
 * operation, so each rerun of the write takes a fresh code from GetNextCode. insert binds a code
 * chosen by the caller and fails on a clash instead of rerunning. modify and remove each run one
 * statement through Sql::write and answer its integer result.
 */
#include "CCardWriter.h"

#include "Sql.h"
#include "u_GlobalFunction.h"

namespace {
// add and insert share this one statement and bind the same six parameters.
const QString insertSql = QStringLiteral("insert into CCards (CCARDCODE, CLIENTCODE, CCARDTCODE, CARDNAME, CARDDATE, "
                                         "CHECKSUM) values (:code, :client, :t, :name, :d, :cs)");
}

int CCardWriter::add(int clientCode, const QVariant &ccardTCode, const QString &cardName, const QVariant &cardDate,
                     const QString &checkSum)
{
    QVariantMap params = {{QStringLiteral("client"), clientCode},
                          {QStringLiteral("t"), ccardTCode},
                          {QStringLiteral("name"), cardName},
                          {QStringLiteral("d"), cardDate},
                          {QStringLiteral("cs"), checkSum}};
    int code = 0;
    Sql::runWrite(m_db, [&] {
        code = GetNextCode(m_db, QStringLiteral("CCARDS"), QStringLiteral("CCARDCODE"));
        // QVariantMap::insert replaces an existing key, so a rerun binds the new code in place of
        // the old one.
        params.insert(QStringLiteral("code"), code);
        Sql::exec(m_db, insertSql, params);
    });
    return code;
}

void CCardWriter::insert(int ccardCode, int clientCode, const QVariant &ccardTCode, const QString &cardName,
                         const QVariant &cardDate, const QString &checkSum)
{
    // A code the caller chose: a clash on it is not cured by running again.
    Sql::runWrite(
        m_db,
        [&] {
            Sql::exec(m_db, insertSql,
                      {{QStringLiteral("code"), ccardCode},
                       {QStringLiteral("client"), clientCode},
                       {QStringLiteral("t"), ccardTCode},
                       {QStringLiteral("name"), cardName},
                       {QStringLiteral("d"), cardDate},
                       {QStringLiteral("cs"), checkSum}});
        },
        Sql::OnClash::Fail);
}

int CCardWriter::modify(int ccardCode, const QVariant &ccardTCode, const QString &cardName, const QVariant &cardDate,
                        const QString &checkSum)
{
    // Every column is written. A call that leaves checkSum at its default therefore stores an
    // empty CHECKSUM over the old one.
    return Sql::write(m_db,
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
    // The row is deleted outright; the card itself has no active flag to clear.
    return Sql::write(m_db, QStringLiteral("delete from CCards where CCARDCODE = :code"),
                      {{QStringLiteral("code"), ccardCode}});
}
