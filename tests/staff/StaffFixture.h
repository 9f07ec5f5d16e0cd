#pragma once
// Rows of the staff tests: shifts, positions, staff members, operating days, roster rows.
#include "Sql.h"
#include "TestMain.h"

#include <QSqlDatabase>
#include <QVariantMap>

namespace StaffFixture {

// A shift from begin to end (times of day); an end not after the begin is on the next day.
inline void addShift(const QSqlDatabase &db, int code, const QString &name, const QTime &begin, const QTime &end)
{
    Sql::exec(db, QStringLiteral("insert into smena (SMCODE, SMNAME, SMBEGIN, SMEND) values (:c, :n, :b, :e)"),
              {{"c", code},
               {"n", name},
               {"b", at(2000, 1, 1, begin.hour(), begin.minute())},
               {"e", end > begin ? at(2000, 1, 1, end.hour(), end.minute()) : at(2000, 1, 2, end.hour(), end.minute())}});
}

inline void addPosition(const QSqlDatabase &db, int code, const QString &name, int dealer = 0)
{
    Sql::exec(db, QStringLiteral("insert into Positions (POSCODE, POSNAME, POSPAY, POSDEALER) values (:c, :n, :c, :d)"),
              {{"c", code}, {"n", name}, {"d", dealer}});
}

// A live staff member with the given columns (PERSCODE and FIO at least).
inline void addPerson(const QSqlDatabase &db, const QVariantMap &columns)
{
    QVariantMap v = columns;
    if (!v.contains("ISACTIVE"))
        v.insert("ISACTIVE", 1);
    QStringList names;
    QStringList params;
    for (auto it = v.cbegin(); it != v.cend(); ++it) {
        names << it.key();
        params << QLatin1Char(':') + it.key();
    }
    Sql::exec(db, QStringLiteral("insert into Person (%1) values (%2)").arg(names.join(", "), params.join(", ")), v);
}

inline void addDay(const QSqlDatabase &db, const QDateTime &begin, const QDateTime &end, int state)
{
    Sql::exec(db, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, :e, :s)"),
              {{"b", begin}, {"e", end}, {"s", state}});
}

inline void addRoster(const QSqlDatabase &db, int persCode, const QDate &date, int smCode)
{
    Sql::exec(db, QStringLiteral("insert into DayGraf (SMCODE, PERSCODE, WORKDATE) values (:s, :p, :d)"),
              {{"s", smCode}, {"p", persCode}, {"d", WallTime::make(date)}});
}

// The stored roster as "person:date:shift" lines in a fixed order.
inline QStringList roster(const QSqlDatabase &db)
{
    QStringList out;
    for (const QVariantMap &r : Sql::rows(db, QStringLiteral("select PERSCODE, WORKDATE, SMCODE from DayGraf "
                                                              "order by WORKDATE, PERSCODE, SMCODE")))
        out << QStringLiteral("%1:%2:%3")
                   .arg(r.value("PERSCODE").toString(), r.value("WORKDATE").toDateTime().toString("dd.MM"),
                        r.value("SMCODE").toString());
    return out;
}

inline QMap<int, int> states(const QSqlDatabase &db)
{
    QMap<int, int> out;
    for (const QVariantMap &r : Sql::rows(db, QStringLiteral("select PERSCODE, PERSTCODE from Person")))
        out.insert(r.value("PERSCODE").toInt(), r.value("PERSTCODE").isNull() ? -1 : r.value("PERSTCODE").toInt());
    return out;
}

}
