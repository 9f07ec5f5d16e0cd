#include "DemoHall.h"

#include "Data_Stat.h"
#include "Dataset.h"
#include "DayCloseRules.h"
#include "DayStatWriter.h"
#include "Sql.h"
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

// A quiet evening of the day before: three tables open for some hours with their game,
// a few regulars buy chips at the desk, play with the dealers on duty (some bets taken
// without a dealer) and sell back what is left.
void playDay(const QSqlDatabase &db, const QDateTime &begin)
{
    struct Table
    {
        int stol, game, dealer;
        double unit;
    };
    // Placed once: a day that holds openings already is left as it is.
    if (Sql::scalar(db, QStringLiteral("select count(*) from StolHist where STOLOPEN >= :B and STOLOPEN < :E"),
                    {{QStringLiteral("B"), begin}, {QStringLiteral("E"), begin.addDays(1)}})
            .toInt()
        > 0)
        return;
    const Table tables[] = {{1, 1, 1, 100}, {5, 2, 2, 200}, {4, 3, 3, 500}};
    const auto at = [&begin](int minutes) { return begin.addSecs(60LL * minutes); };
    const auto insert = [&db](const QString &sql, const QVariantMap &values) { Sql::exec(db, sql, values); };
    for (int t = 0; t < 3; ++t) {
        const Table &table = tables[t];
        const int open = 120 + 30 * t, close = 840 - 20 * t; // 10:00 to 22:00 and so on
        double drop = 0, result = 0;
        for (int k = 0; k < 12; ++k) {
            const int client = 1 + (t * 3 + k) % 8;
            const double bet = table.unit * (1 + (k * 7 + t) % 5);
            // Every third bet wins twice the stake, the others are lost.
            const double win = k % 3 == 0 ? 2 * bet : 0;
            insert(QStringLiteral("insert into GameHist (CLIENTCODE, PERSCODE, GAMECODE, STOLCODE, EVENTTIME, "
                                  "INPUTTIME, BET, WIN) values (:C, :P, :G, :S, :T, :T, :B, :W)"),
                   {{QStringLiteral("C"), client},
                    {QStringLiteral("P"), k == 5 ? QVariant() : QVariant(table.dealer)},
                    {QStringLiteral("G"), table.game},
                    {QStringLiteral("S"), table.stol},
                    {QStringLiteral("T"), at(open + 15 + 50 * k)},
                    {QStringLiteral("B"), bet},
                    {QStringLiteral("W"), win}});
            drop += bet;
            result += bet - win;
        }
        const QVariantMap figures{{QStringLiteral("S"), table.stol}, {QStringLiteral("G"), table.game},
                                  {QStringLiteral("O"), at(open)},     {QStringLiteral("E"), at(close)},
                                  {QStringLiteral("D"), drop},         {QStringLiteral("R"), result}};
        insert(QStringLiteral("insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE, SDROP, SRESULT, INPUTTIME) "
                              "values (:S, :O, :E, :D, :R, :E)"),
               figures);
        insert(QStringLiteral("insert into Games (GAMECODE, STOLCODE, GAMESTART, GAMEEND, GAMEDROP, GAMERESULT, "
                              "INPUTTIME) values (:G, :S, :O, :E, :D, :R, :E)"),
               figures);
    }
    for (int client = 1; client <= 8; ++client) {
        const double bought = 1000.0 * client;
        for (const auto &[clOpCode, minutes, sum] :
             {std::tuple{1, 100 + 5 * client, bought}, std::tuple{0, 880 + 5 * client, bought * 0.4}})
            insert(QStringLiteral("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, INPUTTIME, "
                                  "CASHTYPE, CASHSUM) values (:O, 0, :C, :T, :T, 0, :S)"),
                   {{QStringLiteral("O"), clOpCode},
                    {QStringLiteral("C"), client},
                    {QStringLiteral("T"), at(minutes)},
                    {QStringLiteral("S"), sum}});
    }
}

// The closed day counted as its close counts it: totals, end values carried into the
// next day, the players' bet extremes and the day's statistics.
void countClosedDay(const QSqlDatabase &db, const QDateTime &begin, const QDateTime &end)
{
    DayCloseRules::writeTotals(db, begin);
    DayCloseRules::writeEndValues(db, begin, end);
    DayCloseRules::writeBetExtremes(db, begin, end);
    TDM_Stat stat(db);
    DayStatWriter(stat).writeDay(begin, end);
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
    const QDateTime before = WallTime::make(date.addDays(-1), begin);
    insertDay(db, before, WallTime::make(date, end), false);
    insertDay(db, placed.dayBegin, placed.dayEnd, true);
    playDay(db, before);
    countClosedDay(db, before, WallTime::make(date, end));
    Sql::exec(db, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)"),
              {{QStringLiteral("B"), placed.dayBegin}, {QStringLiteral("E"), placed.dayEnd}});
    insertRoster(db, date.addDays(1 - date.dayOfWeek()));
    tr.commit();
    return placed;
}
