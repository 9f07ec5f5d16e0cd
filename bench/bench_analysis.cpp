// Fills a fresh embedded database with a year of day statistics (each day 100 tables, 10
// game types, 50 dealers and 600 of 2,000 clients in both client lists) and times the
// day analysis: its opening on one day, a change of the period to the whole year (beside
// isql fetching the same ten statements), "День", the chart of every client and a pan
// along it, and an enlargement.
#include "AdminDb.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "Data_Stat.h"
#include "F_AnalizeDay.h"
#include "Frame_Client_Cash.h"
#include "StatBarChart.h"
#include "StatFrameData.h"
#include "Sql.h"
#include "WallTime.h"
#include "uLargeForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>

namespace {
using Bench::isqlMs;
using Bench::medianMs;
using Bench::run;
using Bench::timeMs;
// Shared by fill and main for the progress lines and the timings, written straight to stdout.
QTextStream out(stdout);

// Each table is filled by one server-side execute block, so the rows never cross the connection
// one at a time; the counts are put into the statement text with arg().
void fill(const QSqlDatabase &db, int days, int clients, int perDay, int tables, int games, int dealers)
{
    // Clients are coded 1 to clients. Every code divisible by 50 gets a null NICKNAME, and names
    // repeat modulo 1900, so with 2,000 clients the codes 1 and 1901 share one nickname.
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Client (CLIENTCODE, NICKNAME, ISACTIVE) values (:i, iif(mod(:i, 50) = 0, null, "
                           "'Клиент ' || mod(:i, 1900)), 1); i = i + 1; end end")
                .arg(clients));
    // Tables are coded 1 to tables, all active, each with STOLSTCODE 0.
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE) values (:i, 'Стол ' || :i, 1, 0); "
                           "i = i + 1; end end")
                .arg(tables));
    // Game types are coded 1 to games; the day loop gives each of them one Game_Result row a day.
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into TGame (GAMECODE, GAMENAME) values (:i, 'Игра ' || :i); i = i + 1; end end")
                .arg(games));
    // Dealers are coded 1 to dealers; the day loop gives each of them one Person_Bets row a day.
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Person (PERSCODE, FIO, ISACTIVE) values (:i, 'Крупье ' || :i, 1); "
                           "i = i + 1; end end")
                .arg(dealers));
    // Each day a window of perDay clients moving along the list, so every client plays.
    run(db, QStringLiteral(
                "execute block as declare d integer = 0; declare i integer; declare b timestamp; declare c integer; "
                "begin while (d < %1) do begin b = dateadd(:d day to timestamp '2024-01-01 08:00:00'); "
                "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, dateadd(1 day to :b), 0); "
                "i = 0; while (i < %3) do begin c = 1 + mod(:d * 97 + :i, %2); "
                "insert into Client_Cash (DAYBEGIN, CLIENTCODE, CDROP, CRESULT) values (:b, :c, :i * 10, mod(:i, 7) - 3); "
                "insert into Client_Bets (DAYBEGIN, CLIENTCODE, CDROP, CRESULT) values (:b, :c, :i * 5, mod(:i, 5) - 2); "
                "i = i + 1; end "
                "i = 1; while (i <= %4) do begin insert into Stol_Result (DAYBEGIN, STOLCODE, CDROP, CRESULT) "
                "values (:b, :i, :i * 100, :i); i = i + 1; end "
                "i = 1; while (i <= %5) do begin insert into Game_Result (DAYBEGIN, GAMECODE, CDROP, CRESULT) "
                "values (:b, :i, :i * 1000, :i); i = i + 1; end "
                "i = 1; while (i <= %6) do begin insert into Person_Bets (DAYBEGIN, PERSCODE, CDROP, CRESULT) "
                "values (:b, :i, :i * 300, :i); i = i + 1; end "
                "d = d + 1; end end")
                .arg(days)
                .arg(clients)
                .arg(perDay)
                .arg(tables)
                .arg(games)
                .arg(dealers));
}
} // namespace

// Returns 2 on bad arguments and 1 when the data module cannot be made or a DbError escapes;
// otherwise it returns 0 after printing every timing.
int main(int argc, char *argv[])
{
    WallTime::initProcess();
    // This is set before QApplication is built because the platform plugin is chosen at
    // construction. Windows are then shown and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // toInt() gives 0 for a missing or non-numeric argument, and the check below rejects 0 for
    // every one of the three sizes.
    const int days = args.size() > 1 ? args.at(1).toInt() : 365;
    const int clients = args.size() > 2 ? args.at(2).toInt() : 2000;
    const int perDay = args.size() > 3 ? args.at(3).toInt() : 600;
    // perDay above clients would repeat a client within one day, because the day loop picks
    // clients as 1 + mod(d * 97 + i, clients).
    if (days < 2 || clients < 2 || perDay < 1 || perDay > clients) {
        std::fprintf(stderr, "usage: bench_analysis [days] [clients] [clients per day]\n");
        return 2;
    }
    // The directory and its database file are removed when dir is destroyed at the end of main.
    // That is after the closing isql run, which still reads bench.fdb from it.
    QTemporaryDir dir;
    TDM *dm = Bench::freshDataModule(dir, QStringLiteral(BENCH_DB_SCRIPTS));
    if (!dm)
        return 1;
    const QSqlDatabase db = dm->ZConnection;
    // This is the same instant the fill block uses for day 0, so the period parameters cover
    // exactly the filled days. With days = 365 in the leap year 2024, lastBegin is 2024-12-30
    // 08:00 and yearEnd is 2024-12-31 08:00.
    const QDateTime first = WallTime::make(QDate(2024, 1, 1), QTime(8, 0));
    const QDateTime lastBegin = first.addDays(days - 1);
    const QDateTime yearEnd = first.addDays(days);
    QString script;
    try {
        out << "filling " << days << " days, " << clients << " clients (" << perDay << " a day)..." << Qt::endl;
        // The fill uses 100 tables, 10 game types and 50 dealers, as the header describes.
        const double fillMs = timeMs([&] { fill(db, days, clients, perDay, 100, 10, 50); });
        out << "filled in " << fillMs / 1000 << " s" << Qt::endl;
        TDM_Stat stat(db);
        // The global points at a stack object, and it is set back to nullptr before the try block
        // ends.
        DM_Stat = &stat;
        fLargeForm = new TfLargeForm;
        dm->ZQ_OperDay->open();
        dm->ZQ_OperDay->first(); // the last day
        // The ten datasets are bound to the whole period and written out with their parameters as
        // literals, one statement per line, for the isql comparison at the end.
        for (Dataset *ds : {stat.ZQ_Client_Cash, stat.ZQ_C_Sum, stat.ZQ_Stol_Result, stat.ZQ_S_sum, stat.ZQ_Game_Result,
                            stat.ZQ_G_sum, stat.ZQ_Person_Bets, stat.ZQ_P_sum, stat.ZQ_Client_Bets, stat.ZQ_B_sum}) {
            ds->setParam(QStringLiteral("DayBegin"), first);
            ds->setParam(QStringLiteral("DayEnd"), yearEnd);
            script += Bench::literalSql(ds) + QLatin1Char('\n');
        }

        // The lists are read away from the window: the events are run until every list
        // shows rows, then until the read is complete.
        const auto everyListShows = [&](const TAnalizeDay &a) {
            // Only the ZQ_Stat list of frames 1 to 5 is checked; the sum lists are counted only
            // after the read is complete.
            for (int n = 1; n <= 5; ++n)
                if (a.frame(n)->ZQ_Stat()->rowCount() == 0)
                    return false;
            return true;
        };
        // The longest the window was kept from its events while a read ran.
        double longestPause = 0;
        // processEvents is given at most 1 ms per turn, but a single event handler can run longer.
        // Each turn's measured length is therefore the window's pause, and the maximum is kept
        // across every read that follows.
        const auto runUntil = [&longestPause](const std::function<bool()> &done) {
            QElapsedTimer pause;
            while (!done()) {
                pause.start();
                QApplication::processEvents(QEventLoop::AllEvents, 1);
                longestPause = qMax(longestPause, pause.nsecsElapsed() / 1e6);
            }
        };
        TAnalizeDay w;
        w.resize(1200, 900);
        // The first opening also pays one-time costs, so it is a single run and is not folded into
        // a median.
        out << "opening on one day:            " << timeMs([&] {
            w.show();
            // Once the read has ended, one more processEvents lets the posted paints of the last
            // rows happen inside the timing.
            runUntil([&] { return !w.isReading(); });
            QApplication::processEvents();
        }) << " ms (the first one, a single run)\n";
        // Each run makes, shows and destroys its own window, so no cached state from w is reused.
        out << "opening again (made and shown):" << medianMs([&] {
            TAnalizeDay another;
            another.resize(1200, 900);
            another.show();
            runUntil([&] { return !another.isReading(); });
            QApplication::processEvents();
        }) << " ms (median of 3)\n";
        double firstRows = 0;
        // Both pickers are set with their signals blocked, so the period changes once, through the
        // explicit DateTimePicker1Change call, rather than once per setDateTime.
        const auto toYear = [&](const QDateTime &end) {
            QElapsedTimer clock;
            clock.start();
            {
                const QSignalBlocker b1(w.DateTimePicker1());
                const QSignalBlocker b2(w.DateTimePicker2());
                w.DateTimePicker1()->setDateTime(first);
                w.DateTimePicker2()->setDateTime(end);
            }
            w.DateTimePicker1Change();
            // The !isReading() test ends the wait when a read finishes with some list still empty,
            // which would otherwise spin for ever.
            runUntil([&] { return everyListShows(w) || !w.isReading(); });
            QApplication::processEvents(); // the rows painted
            firstRows = clock.nsecsElapsed() / 1e6;
            runUntil([&] { return !w.isReading(); });
            QApplication::processEvents();
        };
        // From the last day to the year, three times (back to the day between, untimed).
        QList<double> wholeRuns, firstRuns;
        for (int i = 0; i < 3; ++i) {
            // This untimed change to first..lastBegin makes the timed move to yearEnd a real
            // change of period on every run, not only the first.
            if (i > 0)
                toYear(lastBegin);
            wholeRuns << timeMs([&] { toYear(yearEnd); });
            firstRuns << firstRows;
        }
        // Each list holds three runs, so after sorting at(1) is the median.
        std::sort(wholeRuns.begin(), wholeRuns.end());
        std::sort(firstRuns.begin(), firstRuns.end());
        // Each of the five frames contributes its detail and sum lists, which makes the ten lists
        // the output names.
        int rows = 0;
        for (int n = 1; n <= 5; ++n)
            rows += w.frame(n)->ZQ_Stat()->rowCount() + w.frame(n)->ZQ_StatSum()->rowCount();
        out << "change to the year, first rows:" << firstRuns.at(1)
            << " ms (median of 3; every list shows rows, painted)\n";
        out << "change to the year (complete): " << wholeRuns.at(1) << " ms (median of 3; " << rows
            << " rows in the ten lists)\n";
        out << "longest pause of the window:   " << longestPause << " ms (one turn of its events while reading)\n";
        // Frame 1 serves the rest of the run: the "День" toggle, the chart, the pan and both
        // enlargements.
        TFrmClient_Cash *clientsFrame = w.frame(1);
        // Off and on in turn, three times each.
        QList<double> dayOff, dayOn;
        // Each pass clicks CheckBox3 twice, once into dayOff and once into dayOn, so the box ends
        // each pass in the state it started.
        for (int i = 0; i < 3; ++i)
            for (QList<double> *runs : {&dayOff, &dayOn})
                *runs << timeMs([&] {
                    clientsFrame->CheckBox3()->click();
                    QApplication::processEvents();
                });
        std::sort(dayOff.begin(), dayOff.end());
        std::sort(dayOn.begin(), dayOn.end());
        out << "\"День\" off, the year:          " << dayOff.at(1) << " ms (median of 3)\n";
        out << "\"День\" on, the year:           " << dayOn.at(1) << " ms (median of 3)\n";
        const QStringList labels = clientsFrame->data()->chartLabels();
        QList<double> drop, result;
        for (int r = 0; r < clientsFrame->ZQ_StatSum()->rowCount(); ++r) {
            drop << clientsFrame->ZQ_StatSum()->valueAt(r, QStringLiteral("CDROP")).toDouble();
            result << clientsFrame->ZQ_StatSum()->valueAt(r, QStringLiteral("CRESULT")).toDouble();
        }
        // RB2 shows the chart, so the chart timings below draw it; RB1 switches back to the table
        // before the second enlargement.
        clientsFrame->RB2()->click();
        QApplication::processEvents();
        StatBarChart *chart = clientsFrame->DBChart1();
        out << "chart of " << labels.size() << " names:          "
            << medianMs([&] { clientsFrame->showData(); QApplication::processEvents(); }, 5) << " ms (mean of 5, median of 3; "
            << chart->shownCount() << " drawn)\n";
        int at = 0;
        // at grows by 7 on every call, so each of the 20 pans moves to a new position instead of
        // repeating one.
        out << "chart pan:                     "
            << medianMs([&] { chart->panTo(at += 7); QApplication::processEvents(); }, 20) << " ms (mean of 20, median of 3)\n";
        QTimer closer;
        // A zero-interval timer fires on every turn of the event loop, including the turns run
        // inside SB_LargeClick. It closes the enlarged form as soon as it is visible and no longer
        // reading.
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (fLargeForm->isVisible() && !fLargeForm->isReading())
                fLargeForm->close();
        });
        closer.start(0);
        // An enlargement reads its list afresh; it is timed until its read is complete.
        out << "enlargement (year, chart):     " << medianMs([&] { clientsFrame->SB_LargeClick(); }) << " ms (median of 3)\n";
        clientsFrame->RB1()->click();
        out << "enlargement (year, table):     " << medianMs([&] { clientsFrame->SB_LargeClick(); }) << " ms (median of 3)\n";
        // The timer is stopped before fLargeForm is deleted, because its slot dereferences that
        // pointer.
        closer.stop();
        delete fLargeForm;
        DM_Stat = nullptr;
        // The connection is closed before isql opens the same database file below.
        dm->ZConnection.close();
    } catch (const DbError &e) {
        // Every database failure inside the timed section ends the bench with its details on
        // stderr and exit code 1.
        std::fprintf(stderr, "%s\n", qPrintable(e.details()));
        return 1;
    }
    const QString database = dir.filePath(QStringLiteral("bench.fdb"));
    // isql runs the ten statements collected earlier against the filled file, as the engine's own
    // floor for the change to the year.
    out << "isql, the ten statements:      " << Bench::isqlFloorMs(database, script) << " ms (median of 3)\n";
    return 0;
}
