#pragma once
// What the tables tests read back and hand in: a table's Stoly row, counts of the rows of
// one table, and a chip count as the chip dialog answers it. A test class inherits the
// reads and points them at its connection in initTestCase (useConnection).
#include "ChipOperation.h"
#include "Sql.h"
#include "TableChipWriter.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

class TablesFixture
{
protected:
    void useConnection(const QSqlDatabase &db) { m_tablesDb = db; }

    // The table's Stoly row (names upper case); empty when there is no such table.
    QVariantMap stol(int code) const
    {
        return Sql::rows(m_tablesDb, QStringLiteral("select * from Stoly where STOLCODE = :S"),
                         {{QStringLiteral("S"), code}})
            .value(0);
    }
    // The number a count statement answers for a table (its parameter :S).
    int count(const QString &sql, int stolCode = 0) const
    {
        return Sql::scalar(m_tablesDb, sql, {{QStringLiteral("S"), stolCode}}).toInt();
    }
    // How many rows of a history table belong to a table.
    int rowsOf(const QString &table, int stolCode) const
    {
        return count(QStringLiteral("select count(*) from %1 where STOLCODE = :S").arg(table), stolCode);
    }

private:
    QSqlDatabase m_tablesDb;
};

// A count as the chip dialog answers it: in money, or by denomination (the fixtures'
// prices: 1 = 100, any other = 500).
inline ChipOperResult counted(double sum, const QDateTime &t, const TableChipWriter::Counts &counts = {})
{
    ChipOperResult c;
    c.operSum = sum;
    c.operTime = t;
    c.byChips = !counts.isEmpty();
    for (const auto &n : counts) {
        ChipRow row;
        row.chipCode = n.first;
        row.chipName = QString::number(n.first);
        row.chipPrice = n.first == 1 ? 100 : 500;
        row.needChip = n.second;
        c.rows << row;
    }
    return c;
}
