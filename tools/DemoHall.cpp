#include "DemoHall.h"

#include "Dataset.h"
#include "Sql.h"
#include "TableRoster.h"
#include "U_Hash.h"
#include "WallTime.h"

#include <QDir>
#include <QList>

namespace {

// A day-boundary parameter as the program reads it: "08:00" when missing, not matching its
// checksum or not a time.
QTime dayTime(Dataset &params, const QString &name)
{
    const QString text = GetSysPar(params, name).trimmed();
    for (const QString &format : {QStringLiteral("H:mm"), QStringLiteral("H:mm:ss")})
        if (const QTime t = QTime::fromString(text, format); t.isValid())
            return t;
    return QTime(8, 0);
}

void insertDay(const QSqlDatabase &db, const QDateTime &begin, const QDateTime &end, bool open)
{
    // A closed day carries its totals (nothing happened in it); an open day has only its
    // opening balances until it is counted.
    const QString sql =
        open ? QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, STARTCHIP, STARTDEB, "
                              "STARTCRED) values (:B, :E, 1, 0, 0, 0, 0)")
             : QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, CASHIN, CASHOUT, ENDCASH, "
                              "DAYDROP, CHANGEOUT, DAYRESULT, STARTCHIP, CHIPIN, CHIPOUT, ENDCHIP, STARTDEB, DEBIN, "
                              "DEBOUT, ENDDEB, STARTCRED, CREDIN, CREDOUT, ENDCRED, CLIENTCOUNT) "
                              "values (:B, :E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    Sql::exec(db, sql, {{QStringLiteral("B"), begin}, {QStringLiteral("E"), end}});
}

// Every staff member the day roster lists works the shifts in turn with a free day after
// them; neighbours in the list (by position) start the turn on different days, so every
// shift has some of each position.
void insertRoster(const QSqlDatabase &db, const QDate &monday)
{
    QList<int> shifts;
    for (const QVariantMap &r : Sql::rows(db, QStringLiteral("select SMCODE from smena order by SMBEGIN")))
        shifts << r.value(QStringLiteral("SMCODE")).toInt();
    if (shifts.isEmpty())
        return;
    const int turn = static_cast<int>(shifts.size()) + 1;
    int place = 0;
    const QList<QVariantMap> staff =
        Sql::rows(db, QStringLiteral("select p.PERSCODE from Person p "
                                     "join Positions s on s.POSCODE = p.POSCODE "
                                     "where p.ISACTIVE = 1 and p.FIREDATE is null order by p.POSCODE, p.FIO"));
    for (const QVariantMap &person : staff) {
        for (int day = 0; day < 7; ++day) {
            const int slot = (place + day) % turn;
            if (slot >= shifts.size())
                continue;
            Sql::exec(db, QStringLiteral("insert into DayGraf (SMCODE, PERSCODE, WORKDATE) values (:S, :P, :D)"),
                      {{QStringLiteral("S"), shifts.at(slot)},
                       {QStringLiteral("P"), person.value(QStringLiteral("PERSCODE"))},
                       {QStringLiteral("D"), WallTime::make(monday.addDays(day))}});
        }
        ++place;
    }
}

// The table roster of every shift planned on the operating day's date, by the rotation
// the roster window offers: every active table has a dealer at every moment of the day.
void insertTableRoster(const QSqlDatabase &db, const QDate &date)
{
    TableRoster roster(db);
    roster.setDate(date);
    const QList<TableRoster::Shift> shifts = roster.readShifts();
    for (const TableRoster::Shift &s : shifts) {
        roster.setShift(s.code);
        roster.LoadTab();
        roster.Generate();
        roster.save();
    }
}

} // namespace

QString DemoHall::fillHall(const AdminDb::Target &target, const QString &scriptsDir)
{
    return AdminDb::runScript(target, QDir(scriptsDir).filePath(QStringLiteral("demo.sql")));
}

QDate DemoHall::operatingDate(const QDateTime &t, const QTime &dayBegin)
{
    return t.time() < dayBegin ? t.date().addDays(-1) : t.date();
}

DemoHall::Placed DemoHall::placeInTime(const QSqlDatabase &db)
{
    Dataset params(QStringLiteral("DemoParams"), QStringLiteral("select * from SysParams"));
    params.setDatabase(db);
    params.open();
    const QTime begin = dayTime(params, QStringLiteral("DayBegin"));
    const QTime end = dayTime(params, QStringLiteral("DayEnd"));
    params.close();

    Placed placed;
    SqlTransaction tr(db);
    placed.now = WallTime::toSeconds(
        Sql::scalar(db, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime());
    const QDate date = operatingDate(placed.now, begin);
    placed.dayBegin = WallTime::make(date, begin);
    placed.dayEnd = WallTime::make(date.addDays(1), end);
    insertDay(db, WallTime::make(date.addDays(-1), begin), WallTime::make(date, end), false);
    insertDay(db, placed.dayBegin, placed.dayEnd, true);
    Sql::exec(db, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)"),
              {{QStringLiteral("B"), placed.dayBegin}, {QStringLiteral("E"), placed.dayEnd}});
    insertRoster(db, date.addDays(1 - date.dayOfWeek()));
    insertTableRoster(db, date);
    tr.commit();
    return placed;
}
