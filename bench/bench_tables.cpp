// Fills a fresh database with a year of a hall's play (tables opened every day, floats,
// fills and credits, games, bets, client cash operations, desk money and stock moves,
// clients) and times what the cash-desk monitor and the table monitor do most: the
// refresh of the cash desk's day, a switch of the current table with all its details (the
// data module's, and the monitor's own with its window painted), the floor, the running
// game's bets and a move to another client, embedded and again through the local server on
// a copy of the filled file; each read beside the bare read of the statements it runs in the
// same process and the engine's own time for them. Embedded also
// the cost of an unattended close, an opening and the cash desk's report queries.
//
//   bench_tables [tables=100] [days=365] [bets=1000000] [clients=100000] [both|embedded|server]
#include "AdminDb.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "Data_Kassa.h"
#include "Data_Stol.h"
#include "F_Stoly.h"
#include "F_StolCard.h"
#include "Frame_Table.h"
#include "KassaRefreshReads.h"
#include "StolCardOperations.h"
#include "StolGameOperations.h"
#include "SecuritySettings.h"
#include "Sql.h"
#include "WallTime.h"
#include "Openers.h"
#include "OperDayServices.h"
#include "TestDatabase.h"
#include "u_DM_Qel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {
using Bench::run;
using Bench::timeMs;
QTextStream out(stdout);

// A day of the year: day 0 begins at 2024-03-11 08:00, the last one is the current day.
const char *const kYearStart = "timestamp '2024-03-11 08:00:00'";

void fill(const QSqlDatabase &db, int tables, int days, int bets, int clients)
{
    const QString y = QString::fromLatin1(kYearStart);
    run(db, QStringLiteral("execute block as declare i integer = 1; begin "
                           "while (i <= 5) do begin insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) "
                           "values (:i, :i * 100, :i * 100, 1000, :i * 100000); "
                           "insert into TGame (GAMECODE, GAMENAME) values (:i, 'Игра ' || :i); i = i + 1; end "
                           "insert into Chips (CHIPCODE, CHIPSUM) values (777, 5000); "
                           "i = 1; while (i <= 200) do begin insert into Person (PERSCODE, FIO, ISACTIVE) "
                           "values (:i, 'Сотрудник ' || :i, 1); i = i + 1; end "
                           "insert into Users (USERCODE, USERNAME, LOGIN) values (1, 'Кассир', 'kass'); "
                           "insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (1, 1, 'Взнос'); "
                           "insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (0, 2, 'Расход'); end"));
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT, CDROP, CRESULT, STCODE, "
                           "STOLCODE) values (:i, 'Ник' || :i, 'Клиент ' || :i, 1, mod(:i, 7) * 10, mod(:i, 5) * 10, 0, 0, "
                           "iif(:i <= 400, 1, 0), iif(:i <= 400, mod(:i, %2) + 1, null)); i = i + 1; end end")
                .arg(clients)
                .arg(tables));
    // Days, tables and what each table holds now.
    run(db, QStringLiteral("execute block as declare d integer = 0; declare t integer; declare c integer; begin "
                           "while (d < %1) do begin insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, "
                           "STARTCHIP, STARTDEB, STARTCRED) values (dateadd(:d day to %3), dateadd(:d + 1 day to %3), "
                           "iif(:d = %1 - 1, 1, 0), 100000, 500000, 1000, 2000); d = d + 1; end "
                           "t = 1; while (t <= %2) do begin insert into Stoly (STOLCODE, GAMECODE, PERSCODE, STOLSTCODE, "
                           "STOLNAME, STOLX, STOLY, CHIPSUM, SDROP, SRESULT, SFILL, SCREDIT, ISACTIVE, BASICFLOAT, PITCODE) "
                           "values (:t, mod(:t, 4) + 1, :t, 1, 'Стол ' || :t, 50, 50, 10000, 0, 0, 0, 0, 1, 15000, 1); "
                           "c = 1; while (c <= 5) do begin insert into CurChip values (:t, :c, 10); "
                           "insert into OpenFloat values (:t, :c, 10); c = c + 1; end "
                           "c = 1; while (c <= 4) do begin insert into TableGames values (:t, :c); c = c + 1; end "
                           "t = t + 1; end end")
                .arg(days)
                .arg(tables)
                .arg(y));
    // An opening of every table every day from 10:00 to 04:00 (the current day's still
    // open), its floats, two fills and a credit, and four games of four hours.
    run(db, QStringLiteral(
        "execute block as declare d integer = 0; declare t integer; declare c integer; declare o timestamp; "
        "declare last integer; begin while (d < %1) do begin t = 1; last = iif(d = %1 - 1, 1, 0); "
        "while (t <= %2) do begin o = dateadd(120 + :t minute to dateadd(:d day to %3)); "
        "insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE, SDROP, SRESULT, SFILL, SCREDIT, OPENCHIPS, CLOSECHIPS) "
        "values (:t, :o, iif(:last = 1, null, dateadd(18 hour to :o)), 5000, 700, 2000, 1000, 15000, 15700); "
        "c = 1; while (c <= 5) do begin "
        "insert into FloatHist (STOLCODE, CHIPCODE, STOLSTCODE, EVENTTIME, INPUTTIME, CHIPCOUNT) values (:t, :c, 1, :o, :o, 10); "
        "if (last = 0) then insert into FloatHist (STOLCODE, CHIPCODE, STOLSTCODE, EVENTTIME, INPUTTIME, CHIPCOUNT) "
        "values (:t, :c, 0, dateadd(18 hour to :o), :o, 11); c = c + 1; end "
        "insert into TableCash (STOLCODE, CHIPCODE, EVENTTIME, INPUTTIME, OPERCODE, CHIPCOUNT, CHIPSUM) "
        "values (:t, 2, dateadd(3 hour to :o), :o, 0, 5, 1000); "
        "insert into TableCash (STOLCODE, CHIPCODE, EVENTTIME, INPUTTIME, OPERCODE, CHIPCOUNT, CHIPSUM) "
        "values (:t, null, dateadd(7 hour to :o), :o, 0, null, 1000); "
        "insert into TableCash (STOLCODE, CHIPCODE, EVENTTIME, INPUTTIME, OPERCODE, CHIPCOUNT, CHIPSUM) "
        "values (:t, 5, dateadd(11 hour to :o), :o, 1, 2, 1000); "
        "c = 0; while (c < 4) do begin insert into Games (GAMECODE, STOLCODE, GAMESTART, GAMEEND, GAMEDROP, GAMERESULT) "
        "values (mod(:t, 4) + 1, :t, dateadd(:c * 4 hour to :o), iif(:last = 1 and :c = 3, null, "
        "dateadd(:c * 4 + 4 hour to :o)), 1000, 100); c = c + 1; end "
        "t = t + 1; end d = d + 1; end end")
                .arg(days)
                .arg(tables)
                .arg(y));
    // The bets, spread over every game of every opening.
    run(db, QStringLiteral(
        "execute block as declare i integer = 0; declare d integer; declare t integer; declare g integer; begin "
        "while (i < %1) do begin d = mod(i, %2); t = mod(i / %2, %3) + 1; g = mod(i / (%2 * %3), 4); "
        "insert into GameHist (CLIENTCODE, PERSCODE, GAMECODE, STOLCODE, EVENTTIME, INPUTTIME, BET, WIN) values "
        "(mod(:i, %4) + 1, :t, mod(:t, 4) + 1, :t, dateadd(120 + :t + :g * 240 + mod(:i, 239) minute to "
        "dateadd(:d day to %5)), current_timestamp, 100, iif(mod(:i, 3) = 0, 200, 0)); i = i + 1; end end")
                .arg(bets)
                .arg(days)
                .arg(tables)
                .arg(qMin(clients, 5000))
                .arg(y));
    // 300 client cash operations a day at the tables, 20 desk money moves, 10 stock moves.
    run(db, QStringLiteral(
        "execute block as declare i integer = 0; begin while (i < %1 * 300) do begin "
        "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, PERSCODE, STOLCODE, CLIENTCODE, EVENTTIME, INPUTTIME, CASHTYPE, "
        "CASHSUM) values (mod(:i, 2), mod(:i / 2, 3), mod(:i, 200) + 1, mod(:i, %2) + 1, mod(:i, %3) + 1, "
        "dateadd(mod(:i, %1) * 1440 + 125 + mod(:i, 1000) minute to %4), current_timestamp, mod(:i, 3), "
        "mod(:i, 20) * 50 + 50); "
        "if (mod(i, 15) = 0) then insert into CashHist (EVENTTIME, CASHVALUE, TEXT, INPUTTIME, CSHFLCODE, CSHFLSUBCODE, "
        "USERCODE) values (dateadd(mod(:i, %1) * 1440 + mod(:i, 1400) minute to %4), 100, 'Запись', current_timestamp, "
        "mod(:i, 2), 2 - mod(:i, 2), 1); "
        "if (mod(i, 30) = 0) then insert into ChipGeneral (CHSUBCODE, CHFLOWCODE, CHIPCODE, USERCODE, EVENTTIME, "
        "INPUTTIME, CHIPCOUNT, CHIPSUM) values (0, mod(:i, 2), mod(:i, 5) + 1, 1, "
        "dateadd(mod(:i, %1) * 1440 + mod(:i, 1400) minute to %4), current_timestamp, 10, (mod(:i, 5) + 1) * 1000); "
        "i = i + 1; end end")
                .arg(days)
                .arg(tables)
                .arg(clients)
                .arg(y));
}

// The cash desk's refresh of the day, a switch of the table monitor's table (the data
// module's, and the monitor's own with the window painted) and the floor over 10 pits,
// each the median of 3 runs of the mean of `repeat`.
void timeMonitors(TDM &dm, const QDateTime &dayBegin, int repeat, QList<Bench::Figure> &figures)
{
    const QSqlDatabase db = dm.ZConnection;
    auto *kassa = new TDM_Kassa;
    DM_Kassa = kassa;
    kassa->refresh();
    Bench::Figure refresh{QStringLiteral("cash desk refresh of the day"), Bench::medianMs([&] { kassa->refresh(); }, repeat)};
    Bench::KassaRefreshFloor refreshReads(db, kassa);
    refresh.statements = refreshReads.statements();
    refresh.bare = Bench::medianMs([&] { refreshReads.read(); }, repeat);
    refresh.note = QStringLiteral("%1 exchange rows, balance end %2; bare: kept statements, one snapshot, and the "
                                  "list's first screen")
                       .arg(kassa->ZQ_ChipClient->rowCount())
                       .arg(kassa->balance()->balanceEnd);
    figures << refresh;
    out << "day figures in one read:       "
        << Bench::medianMs([&] { KassaDay::read(db, dayBegin, dayBegin.addDays(1)); }, repeat) << " ms\n";

    auto *stol = new TDM_Stol;
    DM_Stol = stol;
    stol->openAll();
    // What a switch reads, per table, for the floor: every dataset that reads its
    // statement while the table becomes current, as often as it does. The running game's
    // totals are summed from its bets as read (no statement).
    const int count = stol->ZQ_T->rowCount();
    const auto tableAt = [&](int n) { return stol->ZQ_T->valueAt(n % count, QStringLiteral("STOLCODE")).toInt(); };
    QList<Dataset *> reading;
    for (Dataset *ds : stol->datasets())
        if (ds != stol->ZQ_GameResult)
            reading << ds;
    const auto switchFigure = [&](const QString &name, const QList<Dataset *> &readers,
                                  const std::function<void(int)> &show, const QString &note) {
        // Each a move from the table before (the list stands on its first table).
        QList<QList<Bench::Statement>> perTable(count);
        {
            Bench::DatasetReads reads(readers);
            for (int k = 1; k <= count; ++k)
                perTable[k % count] = reads.during([&] { show(tableAt(k)); });
        }
        int n = 0;
        Bench::Figure figure{name, Bench::medianMs([&] { show(tableAt(++n)); }, repeat)};
        Bench::KeptReads bare(db, perTable, true);
        int m = 0;
        figure.bare = Bench::medianMs([&] { bare.read(++m); }, repeat);
        figure.statements = perTable.at(n % count);
        figure.note = QStringLiteral("%1 statements, %2 bets of the running game%3")
                          .arg(figure.statements.size())
                          .arg(stol->ZQ_GameHist->rowCount())
                          .arg(note);
        figures << figure;
    };
    switchFigure(QStringLiteral("table switch, the data module"), reading,
                 [&](int code) { stol->showTable(code); }, QStringLiteral("; bare: kept statements, one snapshot"));
    // The monitor's own switch: the current day re-read, the module's switch, the buttons
    // and fields, the grids rebuilt and the window painted.
    {
        auto *card = new TStolCard;
        card->resize(1200, 800);
        card->show();
        QApplication::processEvents();
        switchFigure(QStringLiteral("table switch, the monitor painted"), reading + QList<Dataset *>{dm.ZQ_CurDay},
                     [&](int code) {
                         card->showTable(code);
                         QApplication::processEvents();
                     },
                     QStringLiteral("; its fields and grids shown; bare: kept statements, one snapshot"));
        delete card;
    }

    run(db, QStringLiteral("execute block as declare p integer = 1; begin while (p <= 10) do begin "
                           "update or insert into Pits (PITCODE, PITNAME) values (:p, 'Пит ' || :p); p = p + 1; "
                           "end end"));
    run(db, QStringLiteral("update Stoly set PITCODE = mod(STOLCODE, 10) + 1"));
    TStoly *floor = nullptr;
    out << "floor creation:                " << timeMs([&] { floor = new TStoly; }) << " ms, "
        << floor->frames().size() << " frames\n";
    floor->resize(1280, 900);
    floor->show();
    QApplication::processEvents();
    // The refresh as the user sees it: its frames, grid and the table module re-read, the
    // window painted. Its floor: what it read, in the transactions it read in (the frames'
    // statements prepared anew and the datasets' kept ones, each in a transaction of its
    // own).
    const auto floorRefresh = [&] {
        floor->StolRefreshExecute();
        QApplication::processEvents();
    };
    Bench::Figure floorFigure{QStringLiteral("floor refresh (StolRefresh), painted"), Bench::medianMs(floorRefresh, repeat)};
    QList<Bench::Statement> datasetReads;
    {
        Bench::DatasetReads reads(floor->findChildren<Dataset *>() + stol->datasets());
        floorFigure.statements = Bench::SqlRuns().during([&] { datasetReads = reads.during(floorRefresh); });
    }
    Bench::FreshReads frameReads(db, floorFigure.statements);
    Bench::KeptReads gridReads(db, {datasetReads}, false);
    floorFigure.bare = Bench::medianMs([&] {
        frameReads.read();
        gridReads.read(0);
    }, repeat);
    floorFigure.note = QStringLiteral("%1 statements prepared anew, %2 kept ones, each on its own")
                           .arg(floorFigure.statements.size())
                           .arg(datasetReads.size());
    floorFigure.statements += datasetReads;
    figures << floorFigure;
    delete floor;
    delete stol;
    DM_Stol = nullptr;
    delete kassa;
    DM_Kassa = nullptr;
}

// An unattended close and an opening of 10 tables, and the cash desk's report queries
// (embedded only: they write, and the report queries are not on a workstation's path).
void timeClosesAndReports(TDM &dm, const QDateTime &dayBegin, int tables)
{
    StolCardOperations ops(dm.ZConnection, 0);
    // The last table keeps its running game for the bets below.
    const int closes = qMin(10, tables - 1);
    out << "unattended close with its game: "
        << timeMs([&] {
               for (int t = 1; t <= closes; ++t)
                   ops.autoCloseStol(dm, t, false);
           }) / closes
        << " ms per table\n";
    out << "opening in money:              "
        << timeMs([&] {
               for (int t = 1; t <= closes; ++t) {
                   ChipOperResult count;
                   count.byChips = false;
                   count.operSum = 10000;
                   count.operTime = dayBegin.addSecs(12 * 3600);
                   ops.open(t, [&](const ChipOperRequest &) { return std::optional<ChipOperResult>(count); });
               }
           }) / closes
        << " ms per table\n";
    auto *kassa = new TDM_Kassa;
    DM_Kassa = kassa;
    // The report queries, opened as their reports open them.
    for (Dataset *ds : {kassa->ZQ_ChipChange, kassa->ZQ_DebetOper, kassa->ZQ_CreditOper, kassa->ZQ_ClientBalance})
        out << "report " << ds->name() << ": " << timeMs([&] { ds->open(); }) << " ms, " << ds->rowCount()
            << " rows\n";
    for (Dataset *ds : {kassa->ZQ_CashOutPeriod, kassa->ZQ_OperBal}) {
        ds->setParam(QStringLiteral("DayBegin"), WallTime::make(QDate(2024, 3, 11), QTime(8, 0)));
        ds->setParam(QStringLiteral("DayEnd"), dayBegin.addDays(1));
        out << "report " << ds->name() << " over the year: " << timeMs([&] { ds->open(); }) << " ms, "
            << ds->rowCount() << " rows\n";
    }
    delete kassa;
    DM_Kassa = nullptr;
}

// The running game of one table: its bets and totals re-read as the monitor does after
// every operation, and a bet entry of 10 seated clients (all of them in a smaller hall)
// with the clients' module loaded as the program has it (today's history of the current
// client re-read after the entry), and a move to another client of the register. The
// re-read and the move are floored right after their timing, on the same rows. The table
// runs the last game of the current day.
void timeGames(TDM &dm, const QDateTime &dayBegin, int tables, int clients, int repeat, QList<Bench::Figure> &figures)
{
    const int table = tables; // the monitor part closed and reopened the tables before it
    // Ten clients from 1001 on, or the last ten (all) of a smaller hall.
    const int firstSeat = qMax(1, qMin(1001, clients - 9));
    run(dm.ZConnection, QStringLiteral("update Client set STOLCODE = null where STOLCODE = %1").arg(table));
    run(dm.ZConnection, QStringLiteral("update Client set STOLCODE = %1 where CLIENTCODE between %2 and %3")
                            .arg(table)
                            .arg(firstSeat)
                            .arg(firstSeat + 9));
    // Late in the day, after the running game began.
    // Fetched, so that the context is set.
    Sql::scalar(dm.ZConnection, QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', '%1') from rdb$database")
                                    .arg(dayBegin.addSecs(20 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    auto *qel = new TDM_Qel(dm);
    DM_Qel = qel;
    qel->openAll();
    qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), firstSeat);
    openers().clientHistWritten = [] {
        if (DM_Qel)
            DM_Qel->clientHistWritten();
    };
    auto *stol = new TDM_Stol;
    DM_Stol = stol;
    stol->openAll();
    stol->showTable(table);
    // The program sums the bets it read instead of reading the totals.
    Bench::Figure reread{QStringLiteral("running game's bets and totals"), Bench::medianMs([&] { stol->followGame(); }, repeat)};
    {
        Bench::DatasetReads reads({stol->ZQ_NextGame, stol->ZQ_GameHist});
        reread.statements = reads.during([&] { stol->followGame(); });
    }
    Bench::KeptReads rereadReads(dm.ZConnection, {reread.statements}, true);
    reread.bare = Bench::medianMs([&] { rereadReads.read(0); }, repeat);
    reread.note = QStringLiteral("%1 bets; bare: kept statements, one snapshot").arg(stol->ZQ_GameHist->rowCount());
    figures << reread;

    // Each move re-reads what follows the current client: the floor reads the same
    // statements for the same ten clients in turn.
    // Each a move from the client before (the register stands on the first of them).
    QList<QList<Bench::Statement>> perClient(10);
    {
        Bench::DatasetReads reads(qel->datasets());
        for (int k = 1; k <= 10; ++k)
            perClient[k % 10] =
                reads.during([&] { qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), firstSeat + k % 10); });
    }
    int moves = 0;
    Bench::Figure move{QStringLiteral("move to another client"), Bench::medianMs([&] {
                    qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), firstSeat + (++moves % 10));
                }, repeat)};
    // The client's details follow the new row in one snapshot (Dataset::setCurrentRow).
    Bench::KeptReads moveReads(dm.ZConnection, perClient, true);
    int bareMoves = 0;
    move.bare = Bench::medianMs([&] { moveReads.read(++bareMoves); }, repeat);
    move.statements = perClient.at(moves % 10);
    move.note = QStringLiteral("%1 statements; bare: kept statements, one snapshot").arg(move.statements.size());
    figures << move;

    StolGameOperations ops(dm.ZConnection);
    int seats = 0;
    const double entry = Bench::medianMs(
        [&] {
            const StolGameOperations::Entry e = ops.beginEntry(table);
            if (!e.refusal.done())
                throw DbError(e.refusal.message);
            QList<StolGameOperations::BetRow> rows;
            for (const StolGameOperations::Seat &s : e.seats)
                rows.append({s.clientCode, 100, 50});
            seats = rows.size();
            const StolGameOperations::Result r = ops.writeEntry(e, rows);
            if (!r.done())
                throw DbError(r.message);
        },
        repeat);
    figures << Bench::Figure{QStringLiteral("bet entry of %1 clients").arg(seats), entry, -1, {}, QStringLiteral("a write, no floor")};
    delete stol;
    DM_Stol = nullptr;
    openers().clientHistWritten = nullptr;
    delete qel;
    DM_Qel = nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int tables = args.size() > 1 ? args.at(1).toInt() : 100;
    const int days = args.size() > 2 ? args.at(2).toInt() : 365;
    const int bets = args.size() > 3 ? args.at(3).toInt() : 1000000;
    const int clients = args.size() > 4 ? args.at(4).toInt() : 100000;
    const Bench::Places places = Bench::placesOf(args.value(5));
    if (tables < 2 || days < 2 || bets < 0 || clients < 1 || !places.valid) {
        std::fprintf(stderr, "usage: bench_tables [tables] [days] [bets] [clients] [both|embedded|server]\n");
        return 2;
    }

    const int repeat = 20;
    const QDateTime dayBegin = WallTime::make(QDate(2024, 3, 11), QTime(8, 0)).addDays(days - 1);
    try {
        const bool done = Bench::runFilledBothWays(
            out, QStringLiteral(BENCH_DB_SCRIPTS), places, TestDatabase::serverPassword(),
            [&](TDM &dm) {
                out << tables << " tables, " << days << " days, " << bets << " bets, " << clients << " clients\n";
                out << "fill: " << timeMs([&] { fill(dm.ZConnection, tables, days, bets, clients); }) << " ms\n";
                dm.curDayInsert(dayBegin, dayBegin.addDays(1), 0);
            },
            [&](TDM &dm, bool server, QList<Bench::Figure> &figures) {
                out << "\n" << (server ? "local server" : "embedded") << ":\n";
                Sql::scalar(dm.ZConnection,
                            QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', '%1') from rdb$database")
                                .arg(dayBegin.addSecs(12 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
                timeMonitors(dm, dayBegin, repeat, figures);
                if (!server)
                    timeClosesAndReports(dm, dayBegin, tables);
                timeGames(dm, dayBegin, tables, clients, repeat, figures);
            });
        if (!done)
            return 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.details()));
        return 1;
    }
    out.flush();
    return 0;
}
