#pragma once
// A small hall's play of one operating day (5 March 2026, 08:00 to 08:00) and the day
// around it, for the statistics and the close: books, clients, bets with and without a
// dealer, games and table openings inside and across the day's end, chip exchange.
#include "Sql.h"
#include "TestMain.h"

#include <QStringList>
#include <QVariantList>

namespace StatFixture {

inline const QDateTime Day = at(2026, 3, 5, 8);
inline const QDateTime DayEnd = at(2026, 3, 6, 8);
inline const QDateTime Next = DayEnd;

inline void insert(const QSqlDatabase &db, const QString &table, const QString &columns, const QVariantList &values)
{
    QStringList marks;
    QVariantMap params;
    for (int i = 0; i < values.size(); ++i) {
        marks << QStringLiteral(":p%1").arg(i);
        params.insert(QStringLiteral("p%1").arg(i), values.at(i));
    }
    Sql::exec(db, QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns, marks.join(QStringLiteral(", "))),
              params);
}

inline void bet(const QSqlDatabase &db, int client, const QVariant &pers, int game, int stol, const QDateTime &t,
                double bet, double win)
{
    insert(db, QStringLiteral("GameHist"), QStringLiteral("CLIENTCODE, PERSCODE, GAMECODE, STOLCODE, EVENTTIME, BET, WIN"),
           {client, pers, game, stol, t, bet, win});
}

inline void exchange(const QSqlDatabase &db, int clOpCode, int subCode, int client, const QDateTime &t, double sum)
{
    insert(db, QStringLiteral("ClCash"), QStringLiteral("CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHSUM"),
           {clOpCode, subCode, client, t, sum});
}

inline const QStringList &statTables()
{
    static const QStringList t = {"Client_Cash", "Client_Bets", "Stol_Result", "Game_Result", "Person_Bets",
                                  "Client_Game", "Person_Game", "Client_Person", "Client_Game_Person"};
    return t;
}

// The books and the play. Clients 1, 2 and 4 active (4 never plays), 3 deleted.
inline void fill(const QSqlDatabase &db)
{
    const QString none;
    for (const auto &g : {std::pair{1, "Рулетка"}, std::pair{2, "Блэкджек"}})
        insert(db, "TGame", "GAMECODE, GAMENAME", {g.first, QString::fromUtf8(g.second)});
    for (const auto &p : {std::pair{1, "Дилер А"}, std::pair{2, "Дилер Б"}})
        insert(db, "Person", "PERSCODE, FIO, ISACTIVE", {p.first, QString::fromUtf8(p.second), 1});
    insert(db, "Stoly", "STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE", {1, "R1", 1, 0});
    insert(db, "Stoly", "STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE", {2, "B1", 1, 0});
    insert(db, "Stoly", "STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE", {3, "X", 0, 0});
    insert(db, "Client", "CLIENTCODE, NICKNAME, ISACTIVE", {1, "Анна", 1});
    insert(db, "Client", "CLIENTCODE, NICKNAME, ISACTIVE", {2, "Борис", 1});
    insert(db, "Client", "CLIENTCODE, NICKNAME, ISACTIVE", {3, "Вера", 0});
    insert(db, "Client", "CLIENTCODE, NICKNAME, ISACTIVE, BETMIN, BETMAX, WINMAX, LOOSEMAX", {4, "Глеб", 1, 5, 50, 70, 30});

    bet(db, 1, 1, 1, 1, at(2026, 3, 5, 10), 100, 300);    // won 200
    bet(db, 1, 1, 1, 1, at(2026, 3, 5, 11), 50, 0);       // lost 50
    bet(db, 1, {}, 2, 2, at(2026, 3, 5, 12), 20, 10);     // no dealer, lost 10
    bet(db, 2, 2, 1, 1, at(2026, 3, 6, 7, 59, 59), 40, 0); // the day's last second
    bet(db, 2, 2, 1, 1, DayEnd, 1000, 0);                 // the next day
    bet(db, 1, 1, 1, 1, at(2026, 3, 5, 7, 59, 59), 500, 0); // the day before

    insert(db, "Games", "GAMECODE, STOLCODE, GAMESTART, GAMEEND, GAMEDROP, GAMERESULT",
           {1, 1, at(2026, 3, 5, 9), at(2026, 3, 5, 20), 150, 50});
    insert(db, "Games", "GAMECODE, STOLCODE, GAMESTART, GAMEEND, GAMEDROP, GAMERESULT",
           {2, 2, at(2026, 3, 5, 23), at(2026, 3, 6, 9), 70, 10}); // across the end
    insert(db, "StolHist", "STOLCODE, STOLOPEN, STOLCLOSE, SDROP, SRESULT", {1, at(2026, 3, 5, 9), at(2026, 3, 5, 21), 500, 120});
    insert(db, "StolHist", "STOLCODE, STOLOPEN, STOLCLOSE, SDROP, SRESULT", {2, at(2026, 3, 5, 22), at(2026, 3, 6, 9), 300, 30});
    insert(db, "StolHist", "STOLCODE, STOLOPEN, STOLCLOSE, SDROP, SRESULT", {3, at(2026, 3, 5, 10), at(2026, 3, 5, 11), 50, 5});

    exchange(db, 1, 0, 1, at(2026, 3, 5, 9, 30), 1000); // chips bought
    exchange(db, 0, 0, 1, at(2026, 3, 5, 22), 400);     // bought back
    exchange(db, 1, 0, 3, at(2026, 3, 5, 10), 200);     // a deleted client
    exchange(db, 1, 1, 2, at(2026, 3, 5, 10), 500);     // credit, not chips
}

// A row of every table for the next day and a stale one for the day.
inline void earlierStatistics(const QSqlDatabase &db)
{
    for (const QString &t : statTables())
        for (const QDateTime &d : {Day, Next})
            insert(db, t, "DAYBEGIN, CDROP, CRESULT", {d, 9, 9});
}

// The rows of a table for a day: the given columns joined by "|", sorted.
inline QStringList rows(const QSqlDatabase &db, const QString &table, const QString &columns, const QDateTime &day)
{
    QStringList out;
    for (const QVariantMap &r : Sql::rows(db, QStringLiteral("select %1 from %2 where DAYBEGIN = :B").arg(columns, table),
                                          {{QStringLiteral("B"), day}})) {
        QStringList v;
        for (const QString &c : columns.split(QStringLiteral(", ")))
            v << r.value(c.toUpper()).toString();
        out << v.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

}
