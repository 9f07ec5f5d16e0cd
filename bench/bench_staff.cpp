// Fills a fresh database with a hall's staff and a year of day roster (every staff member
// on every day), then times the day roster window's load of a month and of the year (rows
// read, grid rebuilt and shown) beside the bare read of its statements, and the save of
// each period; embedded, then through the local server.
//
//   bench_staff [staff=300] [days=365] [both|embedded|server]
#include "AdminDb.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "DayRoster.h"
#include "DayRosterModel.h"
#include "F_PersTabSm.h"
#include "SecuritySettings.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "WallTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {
QTextStream out(stdout);

using Bench::run;

// Server-side loops: staff in six positions, two shifts, a shift or a free day for each of
// them on each day of the year from 2025-01-01.
void fill(const QSqlDatabase &db, int staff, int days)
{
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= 6) do begin "
                           "insert into Positions (POSCODE, POSNAME, POSPAY, POSDEALER) values (:i, 'Должность ' || :i, "
                           ":i * 1000, iif(:i = 1, 1, 0)); i = i + 1; end end"));
    run(db, QStringLiteral("insert into smena (SMCODE, SMNAME, SMBEGIN, SMEND) values "
                           "(1, 'Дневная', '2000-01-01 08:00:00', '2000-01-01 20:00:00')"));
    run(db, QStringLiteral("insert into smena (SMCODE, SMNAME, SMBEGIN, SMEND) values "
                           "(2, 'Ночная', '2000-01-01 20:00:00', '2000-01-02 08:00:00')"));
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Person (PERSCODE, PERSTCODE, POSCODE, FIO, ISACTIVE) values (:i, 0, "
                           "mod(:i, 6) + 1, 'Сотрудник ' || :i, 1); i = i + 1; end end")
            .arg(staff));
    run(db, QStringLiteral("execute block as declare p integer = 1; declare d integer; begin "
                           "while (p <= %1) do begin d = 0; while (d < %2) do begin "
                           "insert into DayGraf (SMCODE, PERSCODE, WORKDATE) values (mod(:p + :d, 2) + 1, :p, "
                           "dateadd(:d day to timestamp '2025-01-01 00:00:00')); d = d + 1; end p = p + 1; end end")
            .arg(staff)
            .arg(days));
}

// One run of the bench on a fresh database of the given kind; false when it failed.
bool runOn(TestDatabase::Mode mode, int staff, int days)
{
    TestDatabase tdb(mode);
    if (!tdb.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(tdb.error()));
        return false;
    }
    out << (mode == TestDatabase::Mode::Server ? "local server" : "embedded") << ":\n";
    try {
        TDM *dm = tdb.connectDM();
        if (!dm)
            return false;
        out << "fill: " << Bench::timeMs([&] { fill(dm->ZConnection, staff, days); }) << " ms\n";
        auto *window = new TPersTabSm;
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
        const QDate first(2025, 1, 1);
        for (const int period : {31, days}) {
            const QDate last = first.addDays(period - 1);
            window->setPickers(first, last);
            QApplication::processEvents();
            const auto loadAndShow = [&] {
                window->LoadTab();
                QApplication::processEvents(); // the grid painted
            };
            const double load = Bench::medianMs(loadAndShow);
            // Its floor: the statements it runs (the stored rows, the shifts, the staff), each
            // prepared anew and read in a transaction of its own, as it reads them.
            const QList<Bench::Statement> loadReads = Bench::SqlRuns().during(loadAndShow);
            Bench::FreshReads bare(dm->ZConnection, loadReads);
            int rows = 0;
            const double floor = Bench::medianMs([&] { rows = bare.read(); });
            out << period << " days: load and show " << load << " ms, bare read of its " << loadReads.size()
                << " statements " << floor
                << " ms (" << Bench::ratio(load, floor) << ", " << rows << " rows read; grid "
                << window->gridModel()->rowCount() << " rows, " << window->gridModel()->columnCount()
                << " columns)\n";
            // Every cell changes, so the save deletes and inserts the whole period (once:
            // a save of nothing changed would not write).
            DayRoster *r = window->roster();
            for (int row = 0; row < r->rowCount(); ++row)
                for (int d = 0; d < r->dayCount(); ++d)
                    r->setCell(row, d, r->cell(row, d).smCode.toInt() == 1 ? 2 : 1);
            out << period << " days: save " << Bench::timeMs([&] { r->save(); }) << " ms, one run ("
                << Sql::scalar(dm->ZConnection, QStringLiteral("select count(*) from DayGraf where WORKDATE <= :l"),
                               {{QStringLiteral("l"), WallTime::make(last)}})
                       .toInt()
                << " rows stored)\n";
        }
        delete window;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    out.flush();
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int staff = args.size() > 1 ? args.at(1).toInt() : 300;
    const int days = args.size() > 2 ? args.at(2).toInt() : 365;
    if (staff < 1 || staff > 30000 || days < 31) {
        std::fprintf(stderr, "usage: bench_staff [staff=300] [days=365, at least 31] [both|embedded|server]\n");
        return 2;
    }
    const Bench::Places places = Bench::placesOf(args.value(3));
    if (!places.valid) {
        std::fprintf(stderr, "usage: bench_staff [staff=300] [days=365, at least 31] [both|embedded|server]\n");
        return 2;
    }
    out << "staff " << staff << ", roster rows " << staff * days << "; load figures are medians of 3 runs\n";
    bool ok = true;
    if (places.embedded)
        ok = runOn(TestDatabase::Mode::Embedded, staff, days) && ok;
    if (places.server)
        ok = runOn(TestDatabase::Mode::Server, staff, days) && ok;
    return ok ? 0 : 1;
}
