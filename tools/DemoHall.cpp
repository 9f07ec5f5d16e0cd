#include "DemoHall.h"

#include "ClientCashRules.h"
#include "ClientWriter.h"
#include "Dataset.h"
#include "DayGuard.h"
#include "OperDayServices.h"
#include "Data_Stat.h"
#include "DayCloseRules.h"
#include "DayStatWriter.h"
#include "KassaWriter.h"
#include "Sql.h"
#include "StolGameOperations.h"
#include "StolSnapshots.h"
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

// A day starts open with its opening balances; the day before the current one is closed
// once its play is written, as the close leaves it.
void insertDay(const QSqlDatabase &db, const QDateTime &begin, const QDateTime &end)
{
    Sql::exec(db,
              QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, STARTCHIP, STARTDEB, "
                             "STARTCRED) values (:B, :E, 1, 0, 0, 0, 0)"),
              {{QStringLiteral("B"), begin}, {QStringLiteral("E"), end}});
}

// One client cash operation through the cash desk's own writer: its row, the client's
// history row and running totals, and (in the current day) the open table's drop.
void cashOperation(const QSqlDatabase &db, const ClientCash::CashDay &day, int oper, int kind, int client,
                   const QVariant &stol, const QDateTime &t, double sum)
{
    ClientCash::Operation op;
    op.oper = oper;
    op.kind = kind;
    op.clientCode = client;
    op.stolCode = stol;
    op.sum = sum;
    op.eventTime = t;
    if (const ClientCash::Outcome out = ClientCash::Rules(db).save(day, op); !out.ok)
        throw DbError(out.message, {}, {}, QStringLiteral("demo client operation"));
}

void deskMoney(const QSqlDatabase &db, const QDateTime &t, int flow, int article, double value, const char *text)
{
    ClientCash::Money m;
    m.cshFlCode = flow;
    m.article = article;
    m.sum = value;
    m.text = QString::fromUtf8(text);
    m.eventTime = t;
    m.userCode = 2;
    if (const ClientCash::Outcome out = ClientCash::Rules(db).saveMoney(m); !out.ok)
        throw DbError(out.message, {}, {}, QStringLiteral("demo desk money"));
}

// The desk's chip stock, delivered in the morning of the day before: the close counts it
// into the day's end values, so the current day starts with it.
void stockChips(const QSqlDatabase &db, const QDateTime &t)
{
    const QList<QPair<int, int>> delivery = {{1, 200}, {2, 200}, {3, 200}, {4, 300}, {5, 100}, {6, 50}, {7, 10}};
    KassaWriter desk(db);
    for (const auto &[chip, count] : delivery) {
        desk.addChipStock(chip, count);
        const double price =
            Sql::scalar(db, QStringLiteral("select CHIPPRICE from Chips where CHIPCODE = :C"), {{QStringLiteral("C"), chip}})
                .toDouble();
        desk.insertChipMove({1, chip, 2, t, t, count, price * count});
    }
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


// Hourly table snapshots of the day up to the moment, as the snapshot timer takes them: a
// row for each table open at the slot, with its drop (chips sold at the table) and its
// result (the takings of its bets) since the opening.
void insertSnapshots(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &upTo)
{
    const QList<QVariantMap> openings =
        Sql::rows(db, QStringLiteral("select STOLCODE, STOLOPEN, STOLCLOSE from StolHist where STOLOPEN <= :U "
                                     "and (STOLCLOSE is null or STOLCLOSE > :B)"),
                  {{QStringLiteral("B"), dayBegin}, {QStringLiteral("U"), upTo}});
    for (const QVariantMap &o : openings) {
        const QDateTime open = o.value(QStringLiteral("STOLOPEN")).toDateTime();
        const QVariant closed = o.value(QStringLiteral("STOLCLOSE"));
        for (int k = 0; k < 24; ++k) {
            const QDateTime at = dayBegin.addSecs(3600LL * k);
            if (at > upTo || (!closed.isNull() && at >= closed.toDateTime()))
                break;
            if (at < open)
                continue;
            Sql::exec(db,
                      QStringLiteral("insert into StolBalHist (STOLCODE, DAYBEGIN, EVENTTIME, INPUTTIME, SDROP, SRESULT) "
                                     "select :S, :D, :E, :T, "
                                     "(select coalesce(sum(CASHSUM), 0) from ClCash where STOLCODE = :S and CLOPCODE = 1 "
                                     "and CSHFLSUBCODE2 = 0 and EVENTTIME >= :O and EVENTTIME <= :T), "
                                     "(select coalesce(sum(coalesce(BET, 0) - coalesce(WIN, 0)), 0) from GameHist "
                                     "where STOLCODE = :S and EVENTTIME >= :O and EVENTTIME <= :T) from rdb$database"),
                      {{QStringLiteral("S"), o.value(QStringLiteral("STOLCODE"))},
                       {QStringLiteral("D"), dayBegin},
                       {QStringLiteral("E"), StolSnapshots::slotOf(at)},
                       {QStringLiteral("T"), at},
                       {QStringLiteral("O"), open}});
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

// The roulette's players are in a game: it started at the moment of placing and holds a
// bet of each, entered as the table monitor enters them.
void runGame(const QSqlDatabase &db)
{
    StolGameOperations games(db);
    if (!games.start(1, {}).done())
        throw DbError(QStringLiteral("the demo game did not start"));
    const StolGameOperations::Entry entry = games.beginEntry(1);
    if (!entry.refusal.done())
        throw DbError(entry.refusal.message);
    QList<StolGameOperations::BetRow> bets;
    for (const StolGameOperations::Seat &seat : entry.seats)
        bets.append({seat.clientCode, 100.0 * seat.clientCode, seat.clientCode == 1 ? QVariant(200.0) : QVariant()});
    if (const auto written = games.writeEntry(entry, bets); !written.done())
        throw DbError(written.message);
}

// The cash desk's work of the current day so far: money into the desk, chip sales and a
// purchase, a credit and a compensation, spread between the day's begin and now.
void insertCashDay(const QSqlDatabase &db, const ClientCash::CashDay &day, const QDateTime &now)
{
    struct Oper
    {
        int oper, kind, client;
        double sum;
    };
    const QList<Oper> opers = {{1, 0, 1, 5000}, {1, 0, 2, 2000}, {0, 0, 1, 3500},
                               {0, 1, 3, 1000}, {1, 2, 2, 300},  {1, 0, 4, 1500}};
    const qint64 span = qMax<qint64>(day.dayBegin.secsTo(now), 0);
    const int steps = static_cast<int>(opers.size()) + 3;
    const auto moment = [&](int i) { return day.dayBegin.addSecs(span * (i + 1) / (steps + 1)); };
    deskMoney(db, moment(0), 1, 1, 100000, "Утреннее подкрепление");
    for (int i = 0; i < opers.size(); ++i) {
        const Oper &o = opers.at(i);
        cashOperation(db, day, o.oper, o.kind, o.client, QVariant(), moment(i + 1), o.sum);
    }
    deskMoney(db, moment(steps - 2), 0, 5, 1200, "Канцелярия");
    deskMoney(db, moment(steps - 1), 0, 4, 8000, "Аванс");
}

// A quiet evening of the day before: three tables open for some hours with their game,
// a few regulars buy chips at the tables, play with the dealers on duty (some bets taken
// without a dealer) and sell back what is left at the desk. Each table's close is counted
// as the close counts it: the drop is what was sold at the table, the result the closing
// float less the opening one, plus the credit, less the fill, which here equals the
// takings of its bets.
void playDay(const QSqlDatabase &db, const ClientCash::CashDay &day)
{
    struct Table
    {
        int stol, game, dealer;
        double unit;
    };
    const QDateTime &begin = day.dayBegin;
    // Placed once: a day that holds openings already is left as it is.
    if (Sql::scalar(db, QStringLiteral("select count(*) from StolHist where STOLOPEN >= :B and STOLOPEN < :E"),
                    {{QStringLiteral("B"), begin}, {QStringLiteral("E"), begin.addDays(1)}})
            .toInt()
        > 0)
        return;
    const Table tables[] = {{1, 1, 1, 100}, {5, 2, 2, 200}, {4, 3, 3, 500}};
    const auto at = [&begin](int minutes) { return begin.addSecs(60LL * minutes); };
    const auto insert = [&db](const QString &sql, const QVariantMap &values) { Sql::exec(db, sql, values); };
    const auto openAt = [](int t) { return 120 + 30 * t; }; // 10:00, 10:30, 11:00
    // Each regular buys at one table soon after it opens and sells back at the desk late.
    double tableDrop[3] = {0, 0, 0};
    for (int client = 1; client <= 8; ++client) {
        const int t = (client - 1) % 3;
        const double bought = 1000.0 * client;
        cashOperation(db, day, 1, 0, client, tables[t].stol, at(openAt(t) + 5 * client), bought);
        cashOperation(db, day, 0, 0, client, QVariant(), at(880 + 5 * client), bought * 0.4);
        tableDrop[t] += bought;
    }
    // Opening float 20 x 100 + 16 x 500, a fill of 2 x 500 and a credit of 5 x 100.
    const double openChips = 10000, fill = 1000, credit = 500;
    for (int t = 0; t < 3; ++t) {
        const Table &table = tables[t];
        const int open = openAt(t), close = 840 - 20 * t; // 10:00 to 22:00 and so on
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
        // The closing float holds what the result leaves: some 100s, the rest in 500s.
        const double closeChips = openChips + fill - credit + result;
        const int hundreds = 10 + static_cast<int>(std::fmod(closeChips - 1000, 500.0) / 100);
        const int fiveHundreds = static_cast<int>((closeChips - 100.0 * hundreds) / 500);
        const QVariantMap figures{{QStringLiteral("S"), table.stol},     {QStringLiteral("G"), table.game},
                                  {QStringLiteral("O"), at(open)},         {QStringLiteral("E"), at(close)},
                                  {QStringLiteral("D"), tableDrop[t]},     {QStringLiteral("R"), result},
                                  {QStringLiteral("GD"), drop},            {QStringLiteral("OC"), openChips},
                                  {QStringLiteral("CC"), closeChips},      {QStringLiteral("F"), fill},
                                  {QStringLiteral("K"), credit}};
        insert(QStringLiteral("insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE, SDROP, SRESULT, INPUTTIME, "
                              "OPENCHIPS, CLOSECHIPS, SFILL, SCREDIT) values (:S, :O, :E, :D, :R, :E, :OC, :CC, :F, :K)"),
               figures);
        insert(QStringLiteral("insert into Games (GAMECODE, STOLCODE, GAMESTART, GAMEEND, GAMEDROP, GAMERESULT, "
                              "INPUTTIME) values (:G, :S, :O, :E, :GD, :R, :E)"),
               figures);
        // For the table history: the floats counted at the opening and the close, the fill
        // and the credit between them, and the dealer's roster slot.
        for (const auto &[side, time, chipCode, count] :
             {std::tuple{1, open, 4, 20}, std::tuple{1, open, 5, 16}, std::tuple{0, close, 4, hundreds},
              std::tuple{0, close, 5, fiveHundreds}})
            insert(QStringLiteral("insert into FloatHist (STOLCODE, CHIPCODE, STOLSTCODE, EVENTTIME, INPUTTIME, "
                                  "CHIPCOUNT) values (:S, :C, :K, :T, :T, :N)"),
                   {{QStringLiteral("S"), table.stol}, {QStringLiteral("C"), chipCode}, {QStringLiteral("K"), side},
                    {QStringLiteral("T"), at(time)}, {QStringLiteral("N"), count}});
        for (const auto &[operCode, minutes, chipCode, count] :
             {std::tuple{0, open + 200, 5, 2}, std::tuple{1, close - 60, 4, 5}})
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

bool DemoHall::isEmptyHall(const QSqlDatabase &db)
{
    // The tables a working hall fills and a new database leaves empty; the fixed books,
    // users, rights and parameters may be there already.
    for (const char *table : {"TGAME", "CHIPS", "PITS", "STOLY", "PERSON", "CLIENT", "CARDS", "OPERDAY"})
        if (Sql::scalar(db, QStringLiteral("select count(*) from (select first 1 1 as ROWFOUND from %1)")
                                .arg(QLatin1String(table)))
                .toInt()
            > 0)
            return false;
    return true;
}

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
    // The whole hall in one transaction that holds the days alone: it makes them.
    SqlTransaction tr(db, DayGuard::change());
    placed.now = WallTime::toSeconds(
        Sql::scalar(db, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime());
    const QDate date = operatingDate(placed.now, begin);
    placed.dayBegin = WallTime::make(date, begin);
    placed.dayEnd = WallTime::make(date.addDays(1), end);
    const ClientCash::CashDay previous{1, WallTime::make(date.addDays(-1), begin), WallTime::make(date, end)};
    const ClientCash::CashDay current{0, placed.dayBegin, placed.dayEnd};
    insertDay(db, previous.dayBegin, previous.dayEnd);
    insertDay(db, current.dayBegin, current.dayEnd);
    stockChips(db, previous.dayBegin.addSecs(3600));
    playDay(db, previous);
    Sql::exec(db, QStringLiteral("update OperDay set DAYSTATE = 0 where DAYBEGIN = :B"),
              {{QStringLiteral("B"), previous.dayBegin}});
    countClosedDay(db, previous.dayBegin, previous.dayEnd);
    Sql::exec(db, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)"),
              {{QStringLiteral("B"), placed.dayBegin}, {QStringLiteral("E"), placed.dayEnd}});
    // Past midnight the rosters open on the calendar date, which follows the operating
    // day's: both are planned.
    const QDate today = placed.now.date();
    for (QDate monday = date.addDays(1 - date.dayOfWeek()); monday <= today; monday = monday.addDays(7))
        insertRoster(db, monday);
    openTables(db, placed);
    seatClients(db, placed);
    runGame(db);
    insertCashDay(db, current, placed.now);
    insertSnapshots(db, previous.dayBegin, previous.dayEnd);
    insertSnapshots(db, placed.dayBegin, placed.now);
    insertTableRoster(db, date);
    if (today != date)
        insertTableRoster(db, today);
    tr.commit();
    return placed;
}
