// Fills a fresh database with a year of hourly table snapshots (100 tables by default:
// 876,000 rows) and times the snapshots' database work (an automatic snapshot of a slot, a
// manual write of every table) and the drop/result view (its show, refresh and a toggle)
// for one day and for the year, the view's reads beside the bare read of their statements
// and isql's time for one grouped pass over the year; embedded, then through the local
// server. Every figure is the median of 3 runs.
//
//   bench_snapshots [tables=100] [days=365] [both|embedded|server]
#include "AdminDb.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "F_StolTime.h"
#include "StolSnapshots.h"
#include "StolTimeData.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "WallTime.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {
using Bench::medianMs;
using Bench::run;
using Bench::timeMs;
// Shared output stream for the header and both runs; runOn flushes it before it returns true.
QTextStream out(stdout);

// First day of the history; fill's second statement and the isql pass spell this date out as
// literals, so a change here must be made there too.
const QDate kFirstDay(2024, 3, 11);

// Two server-side loops; every table gets 24 StolBalHist rows a day, so rows are tables × days ×
// 24, e.g. 100 × 365 × 24 = 876,000.
void fill(const QSqlDatabase &db, int tables, int days)
{
    // Tables 1..tables, each with SDROP t × 100 and SRESULT t × 10, all in pit 1.
    run(db, QStringLiteral("execute block as declare t integer = 1; begin while (t <= %1) do begin "
                           "insert into Stoly (STOLCODE, STOLNAME, STOLSTCODE, ISACTIVE, SDROP, SRESULT, PITCODE) "
                           "values (:t, 'Стол ' || :t, 1, 1, :t * 100, :t * 10, 1); t = t + 1; end end")
                .arg(tables));
    // One OperDay row a day, opening at 08:00 and lasting a day, with DAYSTATE 1 on the last day
    // only; EVENTTIME is a time of day on a fixed date, so h = 0 gives 08:00 and h = 16 gives
    // 00:00, and SRESULT for t = 3, h = 5 is mod(15, 97) × 10 − 300 = −150.
    run(db, QStringLiteral("execute block as declare d integer = 0; declare h integer; declare t integer; "
                           "declare b timestamp; begin while (d < %1) do begin "
                           "b = dateadd(:d day to timestamp '2024-03-11 08:00:00'); "
                           "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, dateadd(1 day to :b), "
                           "iif(:d = %1 - 1, 1, 0)); h = 0; while (h < 24) do begin t = 1; while (t <= %2) do begin "
                           "insert into StolBalHist (STOLCODE, DAYBEGIN, EVENTTIME, INPUTTIME, SRESULT, SDROP) values "
                           "(:t, :b, dateadd(mod(:h + 8, 24) hour to timestamp '2000-07-07 00:00:00'), :b, "
                           "mod(:t * :h, 97) * 10 - 300, (:h + 1) * 100 + :t); t = t + 1; end h = h + 1; end "
                           "d = d + 1; end end")
                .arg(days)
                .arg(tables));
}

// One run of the bench on a fresh database of the given kind; false when it failed.
bool runOn(TestDatabase::Mode mode, int tables, int days)
{
    // A new database for each mode, so the embedded and server figures start from the same empty
    // state.
    TestDatabase tdb(mode);
    if (!tdb.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(tdb.error()));
        return false;
    }
    out << (mode == TestDatabase::Mode::Server ? "local server" : "embedded") << ":\n";
    // Set before the isql pass at the end, which runs outside this connection and takes its
    // password from the environment.
    if (mode == TestDatabase::Mode::Server)
        qputenv("ISC_PASSWORD", tdb.target().password.toUtf8());
    // The last filled day: with the default 365 days, 2024-03-11 plus 364 days is 2025-03-10.
    const QDate lastDay = kFirstDay.addDays(days - 1);
    const int repeat = 10;
    try {
        TDM *dm = tdb.connectDM();
        if (!dm)
            return false;
        // The data module's connection; the fill, the snapshot calls and the bare reads all run
        // through it.
        const QSqlDatabase db = dm->ZConnection;
        out << "fill: " << timeMs([&] { fill(db, tables, days); }) << " ms, "
            << Sql::scalar(db, QStringLiteral("select count(*) from StolBalHist")).toInt() << " rows\n";
        // 08:00 on the last day, the same start the fill gave that day's OperDay row.
        const QDateTime dayBegin = WallTime::make(lastDay, QTime(8, 0));
        dm->curDayInsert(dayBegin, dayBegin.addDays(1), 0);

        // Slots of the current day not yet taken: a fresh slot each run (minutes 1..).
        int minute = 0;
        out << "automatic snapshot of a slot:  " << medianMs([&] {
            StolSnapshots::writeAuto(db, StolSnapshots::slotOf(QTime(9, ++minute)));
        }, repeat) << " ms (mean of " << repeat << ", " << tables << " rows each)\n";
        // Minute 1 of 09 was written by the first run above, so every run here meets a slot
        // already taken.
        out << "the same slot again (nothing): "
            << medianMs([&] { StolSnapshots::writeAuto(db, StolSnapshots::slotOf(QTime(9, 1))); }, repeat) << " ms\n";
        // Read once outside the timing and reused by every manual write below.
        const QList<StolSnapshots::Entry> entries =
            StolSnapshots::readEntries(db, dayBegin, StolSnapshots::slotOf(QTime(10, 0)),
                                       StolSnapshots::activeTablesOfPit(db, 0));
        out << "manual entry read:             "
            << medianMs([&] {
                   // The active-table list is fetched inside the lambda, so its cost is part of
                   // each timed read.
                   StolSnapshots::readEntries(db, dayBegin, StolSnapshots::slotOf(QTime(10, 0)),
                                              StolSnapshots::activeTablesOfPit(db, 0));
               }, repeat)
            << " ms\n";
        // Each of the 10 runs writes the same entries to the same 10:00 slot.
        out << "manual write of every table:   "
            << medianMs([&] { StolSnapshots::writeManual(db, dayBegin, StolSnapshots::slotOf(QTime(10, 0)), entries); },
                      repeat)
            << " ms\n";

        // The view, as the user works it: show (a fresh view each run), refresh, toggle "По
        // столам"; each read beside the bare read of the statements its data left open.
        const auto bareOf = [&](TStolTime &v, double program) {
            // Gathered from the view's data object after a read, so only statements that read left
            // open are replayed.
            QList<Bench::Statement> statements;
            for (Dataset *ds : v.data()->findChildren<Dataset *>())
                if (ds->isOpen() && !ds->sql().trimmed().isEmpty()) // not the rows kept in memory
                    statements << Bench::statementOf(ds);
            Bench::BareReads bare(db, statements);
            int rows = 0;
            // No repeat count, so the default number of runs; the rows figure comes from the last
            // run.
            const double ms = medianMs([&] { rows = bare.read(); });
            return QStringLiteral("bare read of its %1 statements %2 ms (%3), %4 rows")
                .arg(statements.size())
                .arg(ms)
                .arg(Bench::ratio(program, ms))
                .arg(rows);
        };
        // Construction, dates, show and destruction all fall inside each timed run.
        const double show = medianMs([&] {
            TStolTime fresh;
            fresh.resize(1200, 700);
            fresh.setDates(lastDay);
            fresh.show();
        });
        // One kept view for the refresh and toggle timings, which need a view already shown.
        TStolTime view;
        view.resize(1200, 700);
        view.setDates(lastDay);
        view.show();
        // bareOf reads the kept view, since each fresh view is gone when its lambda returns.
        out << "view show, one day:            " << show << " ms (a fresh view each run), " << bareOf(view, show) << "\n";
        out << "view refresh, one day:         " << medianMs([&] { view.RefreshExecute(); }, repeat) << " ms\n";
        // Each run flips the toggle, so ten runs alternate between the two layouts and end where
        // they began.
        out << "view toggle, one day:          " << medianMs([&] { view.ByTables->toggle(); }, repeat) << " ms\n";
        // The editors only change their dates; the timed datesChanged call below starts the
        // rebuild.
        view.DateFrom->setDate(kFirstDay);
        view.DateTo->setDate(lastDay);
        // Rebuild count before the change; the loop below waits until it moves, so the figure
        // covers the pause before the rebuild as well.
        const int before = view.rebuilds();
        const double yearShow = timeMs([&] {
            view.datesChanged();
            // Blocks until events arrive instead of spinning while the rebuild is pending.
            while (view.rebuilds() == before)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        });
        out << "view dates to the year:        " << yearShow << " ms, one run (one rebuild after the pause, "
            << view.rebuilds() - before << " rebuild)\n";
        const double yearRefresh = medianMs([&] { view.RefreshExecute(); });
        out << "view refresh, the year:        " << yearRefresh << " ms, " << bareOf(view, yearRefresh) << "\n";
        // Two runs, so the view ends in the layout it had.
        out << "view toggle, the year:         " << medianMs([&] { view.ByTables->toggle(); }, 2) << " ms\n";
        // The pivot on its own, with no view, over the whole filled range.
        TStolTimeData data(db);
        data.setRange(kFirstDay, lastDay);
        out << "pivot of the year alone:       " << medianMs([&] { data.MakeReport(); }) << " ms\n";
        // Closed before isql opens the same database file.
        dm->ZConnection.close();
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.details()));
        return false;
    }
    // The year as a half-open range: from the first day up to the day after the last, e.g. before
    // 2025-03-11 for 365 days.
    const QString pass = QStringLiteral("select STOLCODE, EVENTTIME, sum(SDROP), sum(SRESULT) from StolBalHist "
                                        "where DAYBEGIN >= '2024-03-11 00:00:00' and DAYBEGIN < '%1' "
                                        "group by EVENTTIME, STOLCODE;")
                             .arg(lastDay.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
    out << "isql one grouped pass, year:   " << Bench::isqlFloorMs(tdb.target().database, pass) << " ms (median of 3)\n";
    out.flush();
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    // Set before QApplication is built, so the windows are created and shown with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A non-numeric argument turns into 0 and is then refused by the check below.
    const int tables = args.size() > 1 ? args.at(1).toInt() : 100;
    const int days = args.size() > 2 ? args.at(2).toInt() : 365;
    const Bench::Places places = Bench::placesOf(args.value(3));
    if (tables < 2 || days < 2 || !places.valid) {
        std::fprintf(stderr, "usage: bench_snapshots [tables] [days] [both|embedded|server]\n");
        return 2;
    }
    out << tables << " tables, " << days << " days of hourly snapshots; medians of 3 runs\n";
    bool ok = true;
    // runOn is called before && ok, so the server run still happens after a failed embedded run.
    if (places.embedded)
        ok = runOn(TestDatabase::Mode::Embedded, tables, days) && ok;
    if (places.server)
        ok = runOn(TestDatabase::Mode::Server, tables, days) && ok;
    return ok ? 0 : 1;
}
