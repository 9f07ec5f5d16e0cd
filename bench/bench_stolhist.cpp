// Fills a fresh embedded database with a hall's history (tables opened every day with
// their floats, fills, games and roster slots, client visits and bets) and times the
// table history window's reads and writes: one table over a month and over a year (the
// show, a move to another opening and to another game), the bet dialog's clients, each
// correction, and the period report over every table for a day and a month with its
// statement count; each read beside isql fetching the same rows.
#include "AdminDb.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "Data_StolHistory.h"
#include "Dataset.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "StolHistWriter.h"
#include "StolyReport.h"
#include "WallTime.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {
using Bench::isqlMs;
using Bench::run;
using Bench::timeMs;
// Shared output stream for every figure in the run.
QTextStream out(stdout);
// First filled day; firstDay() builds its SQL literal at 08:00.
const QDate kFirstDay(2025, 1, 1);

// An SQL timestamp literal for 08:00 on kFirstDay, spliced into the fill statements.
QString firstDay() { return QStringLiteral("timestamp '%1 08:00:00'").arg(kFirstDay.toString(Qt::ISODate)); }

// Server-side loops in dependency order: chips, games, positions and staff, then clients, days and
// tables, then each day's openings, then visits and bets that point at them.
void fill(const QSqlDatabase &db, int tables, int days, int bets, int clients)
{
    // Six chips priced i × 50 (the prices the totals correction passes below), two games, and 300
    // staff in which every fifth holds position 2.
    run(db, QStringLiteral("execute block as declare i integer = 1; begin "
                           "while (i <= 6) do begin insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE) "
                           "values (:i, 'Ф' || :i, :i * 50); i = i + 1; end "
                           "insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка'); "
                           "insert into TGame (GAMECODE, GAMENAME) values (2, 'Блэкджек'); "
                           "insert into Positions (POSCODE, POSNAME, POSDEALER) values (1, 'Крупье', 1); "
                           "insert into Positions (POSCODE, POSNAME, POSDEALER) values (2, 'Инспектор', 2); "
                           "i = 1; while (i <= 300) do begin insert into Person (PERSCODE, FIO, POSCODE, ISACTIVE) "
                           "values (:i, 'Работник ' || :i, iif(mod(:i, 5) = 0, 2, 1), 1); i = i + 1; end end"));
    // Clients 1..clients; the visits and bets spread their CLIENTCODE over this range with mod.
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Client (CLIENTCODE, NICKNAME, ISACTIVE, STCODE) values (:i, 'Игрок ' || :i, 1, 0); "
                           "i = i + 1; end end")
                .arg(clients));
    // One OperDay per day with DAYSTATE 1 on the last two days only; each table is linked to both
    // games.
    run(db, QStringLiteral("execute block as declare d integer = 0; declare t integer = 1; begin "
                           "while (d < %1) do begin insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values "
                           "(dateadd(:d day to %3), dateadd(:d + 1 day to %3), iif(:d >= %1 - 2, 1, 0)); d = d + 1; end "
                           "while (t <= %2) do begin insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE) "
                           "values (:t, 'Стол ' || lpad(:t, 3, '0'), 1, 0); "
                           "insert into TableGames values (:t, 1); insert into TableGames values (:t, 2); t = t + 1; end end")
                .arg(days)
                .arg(tables)
                .arg(firstDay()));
    // Every table opens at 10:00 and closes at 04:00 with its floats, a fill and a credit,
    // three games of six hours and two roster slots of nine hours.
    run(db, QStringLiteral(
        "execute block as declare d integer = 0; declare t integer; declare c integer; declare o timestamp; begin "
        "while (d < %1) do begin t = 1; while (t <= %2) do begin o = dateadd(2 hour to dateadd(:d day to %3)); "
        "insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE, SDROP, SRESULT, SFILL, SCREDIT, OPENCHIPS, CLOSECHIPS) "
        "values (:t, :o, dateadd(18 hour to :o), 9000, 500, 1000, 500, 10500, 11500); "
        "c = 1; while (c <= 6) do begin "
        "insert into FloatHist (STOLCODE, CHIPCODE, STOLSTCODE, EVENTTIME, INPUTTIME, CHIPCOUNT) values (:t, :c, 1, :o, :o, 10); "
        "insert into FloatHist (STOLCODE, CHIPCODE, STOLSTCODE, EVENTTIME, INPUTTIME, CHIPCOUNT) "
        "values (:t, :c, 0, dateadd(18 hour to :o), :o, 11); c = c + 1; end "
        "insert into TableCash (STOLCODE, CHIPCODE, EVENTTIME, INPUTTIME, OPERCODE, CHIPCOUNT, CHIPSUM) "
        "values (:t, 2, dateadd(5 hour to :o), :o, 0, 10, 1000); "
        "insert into TableCash (STOLCODE, CHIPCODE, EVENTTIME, INPUTTIME, OPERCODE, CHIPCOUNT, CHIPSUM) "
        "values (:t, 1, dateadd(13 hour to :o), :o, 1, 10, 500); "
        "c = 0; while (c < 3) do begin insert into Games (GAMECODE, STOLCODE, GAMESTART, GAMEEND, GAMEDROP, GAMERESULT) "
        "values (mod(:c, 2) + 1, :t, dateadd(:c * 6 hour to :o), dateadd(:c * 6 + 6 hour to :o), 3000, 150); c = c + 1; end "
        "insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values "
        "(mod(:t * 2, 300) + 1, :t, dateadd(:d day to %3), :o, dateadd(9 hour to :o)); "
        "insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values "
        "(mod(:t * 2 + 1, 300) + 1, :t, dateadd(:d day to %3), dateadd(9 hour to :o), dateadd(18 hour to :o)); "
        "t = t + 1; end d = d + 1; end end")
                .arg(days)
                .arg(tables)
                .arg(firstDay()));
    // Visits of four hours, 200 a day.
    run(db, QStringLiteral("execute block as declare i integer = 0; declare i_in timestamp; begin "
                           "while (i < %1 * 200) do begin i_in = dateadd(mod(:i, %1) * 1440 + 120 + mod(:i, 900) minute "
                           "to %2); insert into ClientInOut (CLIENTCODE, CLIENTIN, CLIENTOUT) values "
                           "(mod(:i, %3) + 1, :i_in, dateadd(4 hour to :i_in)); i = i + 1; end end")
                .arg(days)
                .arg(firstDay())
                .arg(clients));
    // Bet i falls on day d = i mod days, table t = (i / days) mod tables + 1, game slot g = (i /
    // (days × tables)) mod 3; with 365 days and 100 tables, i = 36600 gives d = 100, t = 1, g = 1,
    // and its time of 120 + 360g + mod(i, 359) minutes past 08:00 lies inside that game's six
    // hours.
    run(db, QStringLiteral(
        "execute block as declare i integer = 0; declare d integer; declare t integer; declare g integer; begin "
        "while (i < %1) do begin d = mod(i, %2); t = mod(i / %2, %3) + 1; g = mod(i / (%2 * %3), 3); "
        "insert into GameHist (CLIENTCODE, PERSCODE, GAMECODE, STOLCODE, EVENTTIME, INPUTTIME, BET, WIN) values "
        "(mod(:i, %4) + 1, mod(:t * 2, 300) + 1, mod(:g, 2) + 1, :t, dateadd(120 + :g * 360 + mod(:i, 359) minute to "
        "dateadd(:d day to %5)), current_timestamp, 100, iif(mod(:i, 3) = 0, 200, 0)); i = i + 1; end end")
                .arg(bets)
                .arg(days)
                .arg(tables)
                .arg(clients)
                .arg(firstDay()));
}

// What the window reads for its current opening and game, as a script.
QString windowScript(TDM_StolHistory &h)
{
    // Built from the datasets open at the call, so it depends on the opening and game selected
    // then.
    QString s;
    // Only open datasets are kept; a closed one adds nothing to the script.
    for (Dataset *ds : {h.ZQ_StolHist, h.ZQ_NextOpen, h.ZQ_Chips, h.ZQ_TableCash, h.ZQ_Tab, h.ZQ_Games, h.ZQ_NextGame,
                        h.ZQ_GameHist, h.ZQ_GameResult})
        if (ds->isOpen())
            s += Bench::literalSql(ds) + QLatin1Char('\n');
    return s;
}

} // namespace

// Arguments: tables, days, bets, clients, each with a default.
int main(int argc, char *argv[])
{
    WallTime::initProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int tables = args.size() > 1 ? args.at(1).toInt() : 100;
    const int days = args.size() > 2 ? args.at(2).toInt() : 365;
    const int bets = args.size() > 3 ? args.at(3).toInt() : 1000000;
    const int clients = args.size() > 4 ? args.at(4).toInt() : 20000;
    // At least 35 days keeps the 30-day span back from the last day inside the filled history.
    if (tables < 2 || days < 35 || bets < 0 || clients < 1) {
        std::fprintf(stderr, "usage: bench_stolhist [tables] [days >= 35] [bets] [clients]\n");
        return 2;
    }
    // Holds the database file; it must outlive the data module and the isql runs below.
    QTemporaryDir dir;
    TDM *dm = Bench::freshDataModule(dir, QStringLiteral(BENCH_DB_SCRIPTS));
    if (!dm)
        return 1;
    // The file isql reads once the program's connection is closed.
    const QString database = dir.filePath(QStringLiteral("bench.fdb"));
    const int repeat = 10;
    // isql runs once the program's connection is closed (the embedded engine holds the file).
    QList<QPair<QString, QString>> isqlScripts;
    try {
        const QSqlDatabase db = dm->ZConnection;
        out << tables << " tables, " << days << " days, " << bets << " bets, " << clients << " clients\n";
        out << "fill: " << timeMs([&] { fill(db, tables, days, bets, clients); }) << " ms\n";
        // 08:00 on the last filled day: with 365 days, kFirstDay 08:00 plus 364 days is 2025-12-31
        // 08:00.
        const QDateTime lastDay = WallTime::make(kFirstDay, QTime(8, 0)).addDays(days - 1);
        // Sets the session variable ORLENTA_CLOCK to one hour before the last day ends (2026-01-01
        // 07:00 for 365 days); this comes before Init, the next step.
        run(db, QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', '%1') from rdb$database")
                    .arg(lastDay.addDays(1).addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        dm->Init();

        TDM_StolHistory h(db);
        // The year span is days − 1, so its start is kFirstDay itself.
        for (const auto &[label, span] : {std::pair{"a month", 30}, std::pair{"a year", days - 1}}) {
            const QDateTime p1 = lastDay.addDays(-span);
            h.setPeriod(p1, lastDay.addDays(1));
            // Opens the middle table for the period, timed over repeat runs.
            const double show = timeMs([&] { h.open(tables / 2); }, repeat);
            // Every table opens once a day, so this is span + 1 rows and never zero.
            const int openings = h.ZQ_StolHist->rowCount();
            // Taken right after the show, before the moves below change the current opening.
            const QString script = windowScript(h);
            int row = 0;
            // ++row % openings moves to a new row on each run, wrapping at the end.
            const double opening = timeMs([&] { h.ZQ_StolHist->setCurrentRow(++row % openings); }, repeat);
            int game = 0;
            // The game count is read on each run because the game list follows the current
            // opening.
            const double gameMove = timeMs([&] { h.ZQ_Games->setCurrentRow(++game % h.ZQ_Games->rowCount()); }, repeat);
            out << "one table over " << label << " (" << openings << " openings): show " << show << " ms, another opening "
                << opening << " ms, another game " << gameMove << " ms\n";
            // Stored until the connection is closed; isql cannot open the file before then.
            isqlScripts << qMakePair(QStringLiteral("one table over ") + QString::fromLatin1(label), script);
        }
        // The last opening, so the client read concerns the latest day.
        h.ZQ_StolHist->setCurrentRow(h.ZQ_StolHist->rowCount() - 1);
        const double clientsMs = timeMs([&] { h.readClientsInHall(); }, repeat);
        out << "bet dialog's clients: " << clientsMs << " ms, " << h.ZQ_ClientInHall->rowCount() << " clients\n";
        isqlScripts << qMakePair(QStringLiteral("bet dialog's clients"), Bench::literalSql(h.ZQ_ClientInHall));

        // Corrections in the open days at the end.
        StolHistWriter w(db);
        // The middle table, the same one the window opened.
        const int stol = tables / 2;
        // The day before the last, one of the two days with DAYSTATE 1.
        const QDateTime day = lastDay.addDays(-1);
        // The table closes at 04:00 of the next date (10:00 plus 18 hours), so an opening from
        // 04:01 to 04:11 fits before the next 10:00 opening.
        const QDateTime gap = day.addSecs(20 * 3600 + 60); // after the close at 04:00 of the next date
        out << "add an opening: " << timeMs([&] { w.addOpening(stol, gap, gap.addSecs(600)); }) << " ms\n";
        QList<StolHistWriter::FloatCount> counts;
        // One count per chip, codes 1..6 at the prices the fill gave them.
        for (int c = 1; c <= 6; ++c)
            counts << StolHistWriter::FloatCount{c, c * 50.0, 12, 13};
        out << "opening totals: "
            << timeMs([&] { w.rewriteTotals(stol, gap, gap.addSecs(600), 100, 50, 900, counts); }, repeat) << " ms\n";
        // A game from 04:02 to 04:06, inside the opening just added.
        out << "add a game: "
            << timeMs([&] { w.addGame(stol, 1, gap.addSecs(60), gap.addSecs(300), 100, 10); }) << " ms\n";
        // The key of that game: game 1 at its 04:02 start.
        const StolWriter::GameKey g{1, stol, gap.addSecs(60)};
        out << "game totals: " << timeMs([&] { w.editGameTotals(g, 200, QVariant()); }, repeat) << " ms\n";
        StolHistWriter::NewBet bet;
        bet.game = g;
        bet.clientCode = 1;
        bet.eventTime = gap.addSecs(120);
        bet.bet = 10;
        bet.historyText = QStringLiteral("Рулетка:Стол");
        // Each of the ten runs adds a bet at 04:03 in that game.
        out << "add a bet: " << timeMs([&] { w.addBet(bet); }, repeat) << " ms\n";
        StolWriter::Bet stored;
        stored.clientCode = 1;
        stored.gameCode = 1;
        stored.stolCode = stol;
        stored.eventTime = bet.eventTime;
        stored.bet = 10.0;
        stored.win = 0.0;
        // The dealer the writer finds for that table and time, so this row describes a bet that
        // was written.
        stored.persCode = w.dealerAt(stol, bet.eventTime);
        // Input times are set when a bet is written, so one is read back to match a stored row.
        const QVariantMap any = Sql::rows(db, QStringLiteral("select first 1 INPUTTIME from GameHist where STOLCODE = :S "
                                                               "and EVENTTIME = :T"),
                                          {{QStringLiteral("S"), stol}, {QStringLiteral("T"), bet.eventTime}})
                                    .value(0);
        stored.inputTime = any.value(QStringLiteral("INPUTTIME")).toDateTime();
        // Timed once, on one of the bets added above.
        out << "delete a bet: " << timeMs([&] { w.deleteBet(stored, g.gameStart); }) << " ms\n";

        for (const auto &[label, span] : {std::pair{"a day", 1}, std::pair{"a month", 30}}) {
            // A new report for each period, so neither period reuses the other's data.
            StolyReport report(db);
            const QDateTime p1 = lastDay.addDays(-span);
            const double read = timeMs([&] {
                report.prepare(p1, lastDay, ReportTemplate::reportPath(QStringLiteral("Stoly")));
            });
            QTemporaryDir pdfDir;
            // The PDF goes into a temporary directory that is removed when the loop body ends.
            const double pdf = timeMs([&] { report.frReport1->exportPdf(pdfDir.filePath(QStringLiteral("r.pdf"))); });
            QString script;
            // The report's three datasets, in the order the output line counts them.
            for (Dataset *ds : {report.frDS_Stol, report.frDS_StolHist, report.frDS_Chips})
                script += Bench::literalSql(ds) + QLatin1Char('\n');
            out << "report for " << label << ": read " << read << " ms (3 statements: " << report.frDS_Stol->rowCount()
                << " tables, " << report.frDS_StolHist->rowCount() << " openings, " << report.frDS_Chips->rowCount()
                << " float rows), PDF " << pdf << " ms\n";
            isqlScripts << qMakePair(QStringLiteral("report for ") + QString::fromLatin1(label), script);
        }
        // Must come before the isql loop below.
        dm->ZConnection.close();
        // Each stored script is fetched by isql, with its start-up left out of the figure.
        for (const auto &[label, script] : isqlScripts)
            out << "isql raw fetch, " << label << ": " << Bench::isqlFloorMs(database, script)
                << " ms (its start left out, median of 3)\n";
    } catch (const DbError &e) {
        // Database failures print their details and end with exit code 1.
        std::fprintf(stderr, "%s\n", qPrintable(e.details()));
        return 1;
    } catch (const std::exception &e) {
        // Any other standard exception also ends with exit code 1.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
