#pragma once
// Statistics of two closed days (5 and 6 March 2024) as the day close writes them, with
// names that are not unique: two clients sharing a nickname, one without any, two
// dealers of one name; and a row of the day after at the second day's end.
#include "DayFixture.h"

namespace AnalysisFixture {

inline const QDateTime Day1 = at(2024, 3, 5, 8);
inline const QDateTime Day2 = at(2024, 3, 6, 8);
inline const QDateTime Day3 = at(2024, 3, 7, 8);

inline void stat(const QSqlDatabase &db, const char *table, const char *key, int code, const QDateTime &day, double drop,
                 double result)
{
    Sql::exec(db,
              QStringLiteral("insert into %1 (%2, DAYBEGIN, CDROP, CRESULT) values (:K, :D, :Dr, :R)")
                  .arg(QLatin1String(table), QLatin1String(key)),
              {{QStringLiteral("K"), code}, {QStringLiteral("D"), day}, {QStringLiteral("Dr"), drop},
               {QStringLiteral("R"), result}});
}

inline void fill(const QSqlDatabase &db)
{
    for (const char *t : {"Client_Cash", "Client_Bets", "Stol_Result", "Game_Result", "Person_Bets", "Client",
                          "Person", "Stoly", "TGame", "OperDay"})
        Sql::exec(db, QStringLiteral("delete from %1").arg(QLatin1String(t)));
    DayFixture::addDay(db, Day1.date(), 0);
    DayFixture::addDay(db, Day2.date(), 0);
    const auto exec = [&db](const char *sql) { Sql::exec(db, QString::fromUtf8(sql)); };
    exec("insert into Client (CLIENTCODE, NICKNAME, ISACTIVE) values (1, 'Анна', 1)");
    exec("insert into Client (CLIENTCODE, NICKNAME, ISACTIVE) values (2, 'Анна', 1)");
    exec("insert into Client (CLIENTCODE, NICKNAME, ISACTIVE) values (3, null, 1)");
    exec("insert into Person (PERSCODE, FIO, ISACTIVE) values (1, 'Дилер', 1)");
    exec("insert into Person (PERSCODE, FIO, ISACTIVE) values (2, 'Дилер', 1)");
    exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE) values (1, 'R1', 1, 0)");
    exec("insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка')");
    for (const char *t : {"Client_Cash", "Client_Bets"}) {
        stat(db, t, "CLIENTCODE", 1, Day1, 100, 10);
        stat(db, t, "CLIENTCODE", 2, Day1, 200, -20);
        stat(db, t, "CLIENTCODE", 3, Day1, 300, 30);
        stat(db, t, "CLIENTCODE", 1, Day2, 50, 5);
        stat(db, t, "CLIENTCODE", 3, Day3, 999, 99); // the next day, at the second day's end
    }
    stat(db, "Person_Bets", "PERSCODE", 1, Day1, 70, 7);
    stat(db, "Person_Bets", "PERSCODE", 2, Day1, 80, 8);
    stat(db, "Stol_Result", "STOLCODE", 1, Day1, 500, 50);
    stat(db, "Stol_Result", "STOLCODE", 1, Day2, 400, 40);
    stat(db, "Game_Result", "GAMECODE", 1, Day2, 600, 60);
}

}
