#pragma once
// Operating days as test data: rows of OperDay and CurDay, the audit rows written, the
// system parameters of the day.
#include "DataModule.h"
#include "DayRun.h"
#include "Messages.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QStringList>
#include <QVariantList>

namespace DayFixture {

// The signed-in user running the day actions: attended, the questions go through the
// message service (a recorder answers them); unattended, as the automatic day close.
inline DayRun attended()
{
    return {Session::current().login, false, [](const QString &question) { return Messages::ask(question); }};
}
inline DayRun unattended() { return {Session::current().login, true, {}}; }

// The texts an action told, in order.
inline QStringList texts(const QList<DayMessage> &messages)
{
    QStringList out;
    for (const DayMessage &m : messages)
        out << m.text;
    return out;
}

// A day that begins on the date at 08:00 and ends on the next date at 08:00, with its
// four end values when given.
inline void addDay(const QSqlDatabase &db, const QDate &date, int state, const QVariantList &ends = {})
{
    const QVariant v[4] = {ends.value(0), ends.value(1), ends.value(2), ends.value(3)};
    Sql::exec(db,
              QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, ENDCASH, ENDCHIP, ENDDEB, ENDCRED) "
                             "values (:B, :E, :S, :C, :Ch, :D, :Cr)"),
              {{QStringLiteral("B"), at(date.year(), date.month(), date.day(), 8)},
               {QStringLiteral("E"), at(date.year(), date.month(), date.day(), 8).addDays(1)},
               {QStringLiteral("S"), state},
               {QStringLiteral("C"), v[0]},
               {QStringLiteral("Ch"), v[1]},
               {QStringLiteral("D"), v[2]},
               {QStringLiteral("Cr"), v[3]}});
}

inline void setCurDay(const QSqlDatabase &db, const QDateTime &begin, const QVariant &ready = {})
{
    Sql::exec(db, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND, READY) values (:B, :E, :R)"),
              {{QStringLiteral("B"), begin}, {QStringLiteral("E"), begin.addDays(1)}, {QStringLiteral("R"), ready}});
}

inline int dayState(const QSqlDatabase &db, const QDateTime &begin)
{
    const QVariant s = Sql::scalar(db, QStringLiteral("select DAYSTATE from OperDay where DAYBEGIN = :B"),
                                   {{QStringLiteral("B"), begin}});
    return s.isNull() ? -1 : s.toInt();
}

inline QList<QDateTime> curDays(const QSqlDatabase &db)
{
    QList<QDateTime> out;
    for (const QVariantMap &r : Sql::rows(db, QStringLiteral("select DAYBEGIN from CurDay")))
        out << r.value(QStringLiteral("DAYBEGIN")).toDateTime();
    return out;
}

// "object|operation|event type|parameter|old|new", in the order written.
inline QStringList audit(const QSqlDatabase &db)
{
    QStringList out;
    for (const QVariantMap &r :
         Sql::rows(db, QStringLiteral("select OBJNAME, OPERNAME, EVENTTYPE, PARNAME, PAROLDVALUE, PARNEWVALUE "
                                      "from Logs order by rdb$db_key")))
        out << QStringList{r.value(QStringLiteral("OBJNAME")).toString(), r.value(QStringLiteral("OPERNAME")).toString(),
                           r.value(QStringLiteral("EVENTTYPE")).toString(), r.value(QStringLiteral("PARNAME")).toString(),
                           r.value(QStringLiteral("PAROLDVALUE")).toString(),
                           r.value(QStringLiteral("PARNEWVALUE")).toString()}
                   .join(QLatin1Char('|'));
    return out;
}

// A system parameter, or none for "-"; the data module rereads them.
inline void setParam(TestDatabase &tdb, const QString &name, const QString &value)
{
    Sql::exec(DM->ZConnection, QStringLiteral("delete from SysParams where SYSPARNAME = :N"),
              {{QStringLiteral("N"), name}});
    if (value != QLatin1String("-"))
        tdb.setParam(name, value);
    DM->ZQ_Params->refresh();
}

inline void clear(const QSqlDatabase &db)
{
    for (const char *table : {"CurDay", "OperDay", "Logs"})
        Sql::exec(db, QStringLiteral("delete from %1").arg(QLatin1String(table)));
}

}
