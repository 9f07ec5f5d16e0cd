#include "DemoHall.h"

#include "ClientWriter.h"
#include "Dataset.h"
#include "OperDayServices.h"
#include "Data_Stat.h"
#include "DayCloseRules.h"
#include "DayStatWriter.h"
#include "Sql.h"
#include "TableRoster.h"
#include "U_Hash.h"
#include "WallTime.h"

#include <QDir>
#include <QList>
#include <cmath>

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


// Hourly table snapshots from the day's begin up to the moment (every hour of a whole
// day): the drop grows through the day, the result follows it at a table's own margin.
void insertSnapshots(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &upTo)
{
    const auto tables = Sql::rows(db, QStringLiteral("select STOLCODE from Stoly where ISACTIVE = 1"));
    for (int k = 0; k < 24; ++k) {
        const QDateTime at = dayBegin.addSecs(3600LL * k);
        if (at > upTo)
            break;
        for (const QVariantMap &t : tables) {
            const int code = t.value(QStringLiteral("STOLCODE")).toInt();
            const double drop = (k + 1) * (300.0 + 50 * code) + (k * code * 37) % 200;
            const double result = std::round(drop * (0.22 - 0.05 * (code % 4)) - ((k + code) % 5 == 0 ? 400 : 0));
            Sql::exec(db,
                      QStringLiteral("update or insert into StolBalHist (STOLCODE, DAYBEGIN, EVENTTIME, INPUTTIME, "
                                     "SRESULT, SDROP) values (:S, :D, :E, :I, :R, :P) matching (STOLCODE, DAYBEGIN, EVENTTIME)"),
                      {{QStringLiteral("S"), code},
                       {QStringLiteral("D"), dayBegin},
                       {QStringLiteral("E"), WallTime::make(QDate(2000, 7, 7), QTime(at.time().hour(), 0))},
                       {QStringLiteral("I"), at},
                       {QStringLiteral("R"), result},
                       {QStringLiteral("P"), drop}});
        }
    }
}
// Three tables of the floor are at work: open since up to two hours ago in the current day
// (never before its begin) with their basic float counted as the opening float, the first
// of them filled once since. A table that is open already (a second placing) is left alone.
void openTables(const QSqlDatabase &db, const DemoHall::Placed &placed)
{
    // (CHIPCODE, count): 20 x 100, 10 x 500, 5 x 1000 = 12000.
    const QList<QPair<int, int>> basic = {{4, 20}, {5, 10}, {6, 5}};
    const double value = 12000;
    QDateTime open = placed.now.addSecs(-2 * 3600);
    if (open < placed.dayBegin)
        open = placed.dayBegin;
    open = WallTime::make(open.date(), QTime(open.time().hour(), open.time().minute()));
    const QDateTime fillTime = open.addSecs(30 * 60);
    const bool filled = fillTime <= placed.now;
    for (const int stol : {1, 2, 5}) {
        const QVariantMap key{{QStringLiteral("S"), stol}};
        if (Sql::exec(db, QStringLiteral("update Stoly set STOLSTCODE = 1, BASICFLOAT = :V, CHIPSUM = :V + :F, SFILL = :F, "
                                         "SCREDIT = 0, SDROP = 0, SRESULT = 0 where STOLCODE = :S and STOLSTCODE = 0"),
                      {{QStringLiteral("S"), stol},
                       {QStringLiteral("V"), value},
                       {QStringLiteral("F"), stol == 1 && filled ? 2000.0 : 0.0}})
            == 0)
            continue;
        Sql::exec(db, QStringLiteral("delete from OpenFloat where STOLCODE = :S"), key);
        Sql::exec(db, QStringLiteral("delete from CurChip where STOLCODE = :S"), key);
        for (const auto &c : basic) {
            const QVariantMap row{{QStringLiteral("S"), stol},
                                  {QStringLiteral("C"), c.first},
                                  {QStringLiteral("N"), c.second + (stol == 1 && filled && c.first == 5 ? 4 : 0)},
                                  {QStringLiteral("B"), c.second},
                                  {QStringLiteral("T"), open}};
            Sql::exec(db, QStringLiteral("insert into OpenFloat (STOLCODE, CHIPCODE, CHIPCOUNT) values (:S, :C, :B)"), row);
            Sql::exec(db, QStringLiteral("insert into CurChip (STOLCODE, CHIPCODE, CHIPCOUNT) values (:S, :C, :N)"), row);
            Sql::exec(db, QStringLiteral("insert into FloatHist (STOLCODE, CHIPCODE, STOLSTCODE, EVENTTIME, INPUTTIME, "
                                         "CHIPCOUNT) values (:S, :C, 1, :T, :T, :B)"),
                      row);
        }
        Sql::exec(db, QStringLiteral("insert into StolHist (STOLCODE, STOLOPEN, OPENCHIPS, SFILL) values (:S, :T, :V, :F)"),
                  {{QStringLiteral("S"), stol},
                   {QStringLiteral("T"), open},
                   {QStringLiteral("V"), value},
                   {QStringLiteral("F"), stol == 1 && filled ? QVariant(2000.0) : QVariant()}});
        if (stol == 1 && filled)
            Sql::exec(db, QStringLiteral("insert into TableCash (STOLCODE, CHIPCODE, EVENTTIME, INPUTTIME, OPERCODE, "
                                         "CHIPCOUNT, CHIPSUM) values (:S, 5, :T, :T, 0, 4, 2000)"),
                      {{QStringLiteral("S"), stol}, {QStringLiteral("T"), fillTime}});
    }
}

// Players in the hall at two of the open tables: two at the roulette, which runs one game,
// and two at the blackjack table, which may run two. Clients in the hall already (a second
// placing) are left where they are.
void seatClients(const QSqlDatabase &db, const DemoHall::Placed &placed)
{
    QDateTime arrival = placed.now.addSecs(-30 * 60);
    if (arrival < placed.dayBegin)
        arrival = placed.dayBegin;
    ClientWriter clients(db);
    for (const QPair<int, int> &seat : QList<QPair<int, int>>{{1, 1}, {3, 1}, {2, 5}, {4, 5}})
        if (clients.arrive(seat.first, arrival))
            clients.seat(seat.first, seat.second, QVariant());
}

// The cash desk's work of the current day so far: money into the desk, chip sales and a
// purchase, a credit and a compensation, spread between the day's begin and now, each with
// its history row and the client's totals, as the cash desk writes them.
void insertCashDay(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &now)
{
    struct Oper
    {
        int oper, kind, client, hist;
        double sum;
    };
    const QList<Oper> opers = {{1, 0, 1, 3, 5000}, {1, 0, 2, 3, 2000}, {0, 0, 1, 2, 3500},
                               {0, 1, 3, 4, 1000}, {1, 2, 2, 6, 300},  {1, 0, 4, 3, 1500}};
    const qint64 span = qMax<qint64>(dayBegin.secsTo(now), 0);
    const int steps = static_cast<int>(opers.size()) + 3;
    const auto moment = [&](int i) { return dayBegin.addSecs(span * (i + 1) / (steps + 1)); };
    const auto money = [&](int i, int flow, int article, double value, const char *text) {
        Sql::exec(db, QStringLiteral("insert into CashHist (EVENTTIME, CASHVALUE, TEXT, INPUTTIME, CSHFLCODE, "
                                     "CSHFLSUBCODE, USERCODE) values (:E, :V, :X, :E, :F, :A, 2)"),
                  {{QStringLiteral("E"), moment(i)},
                   {QStringLiteral("V"), value},
                   {QStringLiteral("X"), QString::fromUtf8(text)},
                   {QStringLiteral("F"), flow},
                   {QStringLiteral("A"), article}});
    };
    money(0, 1, 1, 100000, "Утреннее подкрепление");
    for (int i = 0; i < opers.size(); ++i) {
        const Oper &o = opers.at(i);
        const QDateTime t = moment(i + 1);
        Sql::exec(db, QStringLiteral("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, INPUTTIME, "
                                     "CASHTYPE, CASHSUM) values (:O, :K, :C, :E, :E, 0, :S)"),
                  {{QStringLiteral("O"), o.oper},
                   {QStringLiteral("K"), o.kind},
                   {QStringLiteral("C"), o.client},
                   {QStringLiteral("E"), t},
                   {QStringLiteral("S"), o.sum}});
        OperDayServices::InsertClientHist(db, o.client, o.hist, t, t, o.sum, QString());
        ClientWriter::TotalsChange change;
        if (o.kind == 0) {
            change.drop = o.oper == 1 ? o.sum : 0;
            change.result = o.oper == 1 ? -o.sum : o.sum;
        } else if (o.kind == 1) {
            change.credit = o.oper == 0 ? o.sum : -o.sum;
        } else {
            change.debet = o.oper == 1 ? o.sum : -o.sum;
        }
        ClientWriter(db).addTotals(o.client, change);
    }
    money(steps - 2, 0, 5, 1200, "Канцелярия");
    money(steps - 1, 0, 4, 8000, "Аванс");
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
        insert(QStringLiteral("insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE, SDROP, SRESULT, INPUTTIME, "
                              "OPENCHIPS, CLOSECHIPS, SFILL, SCREDIT) values (:S, :O, :E, :D, :R, :E, 450, 400, 100, 50)"),
               figures);
        insert(QStringLiteral("insert into Games (GAMECODE, STOLCODE, GAMESTART, GAMEEND, GAMEDROP, GAMERESULT, "
                              "INPUTTIME) values (:G, :S, :O, :E, :D, :R, :E)"),
               figures);
        // For the table history: the floats counted at the opening and the close, a fill
        // and a credit between them, and the dealer's roster slot.
        for (const auto &[side, time, chipCode, count] :
             {std::tuple{1, open, 2, 20}, std::tuple{1, open, 3, 10}, std::tuple{0, close, 2, 25},
              std::tuple{0, close, 3, 6}})
            insert(QStringLiteral("insert into FloatHist (STOLCODE, CHIPCODE, STOLSTCODE, EVENTTIME, INPUTTIME, "
                                  "CHIPCOUNT) values (:S, :C, :K, :T, :T, :N)"),
                   {{QStringLiteral("S"), table.stol}, {QStringLiteral("C"), chipCode}, {QStringLiteral("K"), side},
                    {QStringLiteral("T"), at(time)}, {QStringLiteral("N"), count}});
        for (const auto &[operCode, minutes, chipCode, count] :
             {std::tuple{0, open + 200, 2, 10}, std::tuple{1, close - 60, 3, 2}})
            insert(QStringLiteral("insert into TableCash (STOLCODE, CHIPCODE, EVENTTIME, INPUTTIME, OPERCODE, "
                                  "CHIPCOUNT, CHIPSUM) values (:S, :C, :T, :T, :O, :N, "
                                  "(select CHIPPRICE * cast(:N as integer) from Chips where CHIPCODE = cast(:C as integer)))"),
                   {{QStringLiteral("S"), table.stol}, {QStringLiteral("C"), chipCode}, {QStringLiteral("O"), operCode},
                    {QStringLiteral("T"), at(minutes)}, {QStringLiteral("N"), count}});
        insert(QStringLiteral("insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (:P, :S, :D, :B, :E)"),
               {{QStringLiteral("P"), table.dealer}, {QStringLiteral("S"), table.stol},
                {QStringLiteral("D"), WallTime::make(begin.date(), QTime(0, 0))}, {QStringLiteral("B"), at(open)},
                {QStringLiteral("E"), at(close)}});
    }
    // The regulars' visits of that evening.
    for (int client = 1; client <= 8; ++client)
        insert(QStringLiteral("insert into ClientInOut (CLIENTCODE, CLIENTIN, CLIENTOUT) values (:C, :I, :O)"),
               {{QStringLiteral("C"), client}, {QStringLiteral("I"), at(90 + 5 * client)},
                {QStringLiteral("O"), at(890 + 5 * client)}});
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
    const QDateTime before = WallTime::make(date.addDays(-1), begin);
    insertDay(db, before, WallTime::make(date, end), false);
    insertDay(db, placed.dayBegin, placed.dayEnd, true);
    playDay(db, before);
    countClosedDay(db, before, WallTime::make(date, end));
    Sql::exec(db, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)"),
              {{QStringLiteral("B"), placed.dayBegin}, {QStringLiteral("E"), placed.dayEnd}});
    insertRoster(db, date.addDays(1 - date.dayOfWeek()));
    insertSnapshots(db, WallTime::make(date.addDays(-1), begin), placed.dayBegin);
    insertSnapshots(db, placed.dayBegin, placed.now);
    openTables(db, placed);
    seatClients(db, placed);
    insertCashDay(db, placed.dayBegin, placed.now);
    insertTableRoster(db, date);
    tr.commit();
    return placed;
}
