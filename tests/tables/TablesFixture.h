#pragma once
// What the tables tests read back and hand in: a table's Stoly row, counts of the rows of
// one table, what breaks the sharing-out of its rows among openings and games, and a chip
// count as the chip dialog answers it. A test class inherits the
// reads and points them at its connection in initTestCase (useConnection).
#include "ChipOperation.h"
#include "Sql.h"
#include "TableChipWriter.h"

#include <QDateTime>
#include <QPair>
#include <QStringList>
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

    // What breaks the sharing-out of a table's rows among its openings and games (each
    // owns its rows from its start to its end, both seconds included): openings or games
    // that overlap, a fill, credit, cash-desk row or bet in no opening or in two, a bet in
    // no game or in two, a game outside its opening or ending after its close, a closed
    // opening whose fill, credit or drop differs from its rows, an ended game whose drop
    // differs from its bets. Empty when all holds.
    QStringList spanFaults(int stolCode) const
    {
        static const QString inOpenings =
            QStringLiteral("(select count(*) from StolHist h where h.STOLCODE = r.STOLCODE and h.STOLOPEN <= r.EVENTTIME "
                           "and (h.STOLCLOSE is null or r.EVENTTIME <= h.STOLCLOSE))");
        static const QString bets = QStringLiteral("(select coalesce(sum(b.BET), 0) from GameHist b where "
                                                   "b.STOLCODE = g.STOLCODE and b.GAMECODE = g.GAMECODE "
                                                   "and b.EVENTTIME between g.GAMESTART and g.GAMEEND)");
        const QList<QPair<QString, QString>> checks = {
            {QStringLiteral("openings overlap"),
             QStringLiteral("select count(*) from StolHist a join StolHist b on b.STOLCODE = a.STOLCODE "
                            "and b.STOLOPEN > a.STOLOPEN where a.STOLCODE = :S "
                            "and (a.STOLCLOSE is null or a.STOLCLOSE >= b.STOLOPEN)")},
            {QStringLiteral("games overlap"),
             QStringLiteral("select count(*) from Games a join Games b on b.STOLCODE = a.STOLCODE "
                            "and b.GAMESTART > a.GAMESTART where a.STOLCODE = :S "
                            "and (a.GAMEEND is null or a.GAMEEND >= b.GAMESTART)")},
            {QStringLiteral("a fill or credit in no opening or two"),
             QStringLiteral("select count(*) from TableCash r where r.STOLCODE = :S and %1 <> 1").arg(inOpenings)},
            {QStringLiteral("a cash-desk row in no opening or two"),
             QStringLiteral("select count(*) from ClCash r where r.STOLCODE = :S and %1 <> 1").arg(inOpenings)},
            {QStringLiteral("a bet in no opening or two"),
             QStringLiteral("select count(*) from GameHist r where r.STOLCODE = :S and %1 <> 1").arg(inOpenings)},
            {QStringLiteral("a bet in no game or two"),
             QStringLiteral("select count(*) from GameHist r where r.STOLCODE = :S and (select count(*) from Games g "
                            "where g.STOLCODE = r.STOLCODE and g.GAMECODE = r.GAMECODE and g.GAMESTART <= r.EVENTTIME "
                            "and (g.GAMEEND is null or r.EVENTTIME <= g.GAMEEND)) <> 1")},
            {QStringLiteral("a game outside its opening"),
             QStringLiteral("select count(*) from Games g where g.STOLCODE = :S and not exists (select 1 from StolHist h "
                            "where h.STOLCODE = g.STOLCODE and h.STOLOPEN <= g.GAMESTART and (h.STOLCLOSE is null "
                            "or (g.GAMEEND is not null and g.GAMEEND <= h.STOLCLOSE)))")},
            {QStringLiteral("an opening's totals differ from its rows"),
             QStringLiteral("select count(*) from StolHist h where h.STOLCODE = :S and h.STOLCLOSE is not null and ("
                            "coalesce(h.SFILL, 0) <> (select coalesce(sum(CHIPSUM), 0) from TableCash r where "
                            "r.STOLCODE = h.STOLCODE and r.OPERCODE = 0 and r.EVENTTIME between h.STOLOPEN and h.STOLCLOSE) "
                            "or coalesce(h.SCREDIT, 0) <> (select coalesce(sum(CHIPSUM), 0) from TableCash r where "
                            "r.STOLCODE = h.STOLCODE and r.OPERCODE = 1 and r.EVENTTIME between h.STOLOPEN and h.STOLCLOSE) "
                            "or coalesce(h.SDROP, 0) <> (select coalesce(sum(CASHSUM), 0) from ClCash r where "
                            "r.STOLCODE = h.STOLCODE and r.CLOPCODE = 1 and r.CSHFLSUBCODE2 = 0 "
                            "and r.EVENTTIME between h.STOLOPEN and h.STOLCLOSE))")},
            {QStringLiteral("a game's drop differs from its bets"),
             QStringLiteral("select count(*) from Games g where g.STOLCODE = :S and g.GAMEEND is not null "
                            "and %1 <> 0 and coalesce(g.GAMEDROP, 0) <> %1")
                 .arg(bets)},
        };
        QStringList faults;
        for (const auto &[what, sql] : checks)
            if (const int n = count(sql, stolCode); n != 0)
                faults << QStringLiteral("%1: %2").arg(what).arg(n);
        return faults;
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
