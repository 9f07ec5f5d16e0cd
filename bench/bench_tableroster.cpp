// Fills a fresh database with a large hall: 100 active tables, 300 staff (150 dealers), a
// day roster and more than a million table-roster rows (two shifts a day of 150 dealers in
// 20-minute slots), then times what every workstation runs each minute (the dealer
// assignment and the shift change) and the table roster's load (beside the bare read of
// its statements), rotation and save of one shift of 150 dealers at 100 tables; embedded,
// then through the local server. The load is timed twice: the roster's own and the window's
// "Обновить" with its grid rebuilt and painted.
//
//   bench_tableroster [days=100] [both|embedded|server]
#include "AdminDb.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "F_PersTabDay.h"
#include "FormStorage.h"
#include "SecuritySettings.h"
#include "ShiftChange.h"
#include "Sql.h"
#include "TableRoster.h"
#include "TestDatabase.h"
#include "WallTime.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

using Bench::medianMs;
using Bench::run;
using Bench::timeMs;

namespace {
QTextStream out(stdout);
const int Tables = 100;
const int Staff = 300;   // codes 1..150 dealers, 151..300 other positions
const int Dealers = 150;
const QDate First(2025, 1, 1);

void fill(const QSqlDatabase &db, int days)
{
    run(db, QStringLiteral("insert into Positions (POSCODE, POSNAME, POSPAY, POSDEALER) values (1, 'Крупье', 1, 1)"));
    run(db, QStringLiteral("insert into Positions (POSCODE, POSNAME, POSPAY, POSDEALER) values (2, 'Кассир', 1, 0)"));
    run(db, QStringLiteral("insert into smena (SMCODE, SMNAME, SMBEGIN, SMEND) values "
                           "(1, 'Дневная', '2000-01-01 08:00:00', '2000-01-01 20:00:00')"));
    run(db, QStringLiteral("insert into smena (SMCODE, SMNAME, SMBEGIN, SMEND) values "
                           "(2, 'Ночная', '2000-01-01 20:00:00', '2000-01-02 08:00:00')"));
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE) values (:i, 'Стол ' || :i, 1, 0); "
                           "i = i + 1; end end")
            .arg(Tables));
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Person (PERSCODE, PERSTCODE, POSCODE, FIO, ISACTIVE) values (:i, 0, "
                           "iif(:i <= %2, 1, 2), 'Сотрудник ' || lpad(:i, 3, '0'), 1); i = i + 1; end end")
            .arg(Staff)
            .arg(Dealers));
    // Every staff member works the day shift on odd days and the night on even ones.
    run(db, QStringLiteral("execute block as declare p integer = 1; declare d integer; begin "
                           "while (p <= %1) do begin d = 0; while (d < %2) do begin "
                           "insert into DayGraf (SMCODE, PERSCODE, WORKDATE) values (mod(:d, 2) + 1, :p, "
                           "dateadd(:d day to timestamp '2025-01-01 00:00:00')); d = d + 1; end p = p + 1; end end")
            .arg(Staff)
            .arg(days));
    // Table rows: on each day and shift each dealer at a table in each 20-minute slot.
    run(db, QStringLiteral("execute block as declare d integer = 0; declare s integer; declare p integer; "
                           "declare b timestamp; begin while (d < %1) do begin s = 0; while (s < 72) do begin "
                           "b = dateadd(:s * 20 minute to dateadd(:d day to timestamp '2025-01-01 08:00:00')); "
                           "p = 1; while (p <= %2) do begin "
                           "insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (:p, mod(:p + :s, %3) + 1, "
                           "dateadd(:d day to timestamp '2025-01-01 00:00:00'), :b, dateadd(20 minute to :b)); "
                           "p = p + 1; end s = s + 1; end d = d + 1; end end")
            .arg(days)
            .arg(Dealers)
            .arg(Tables));
}
// One run of the bench on a fresh database of the given kind; false when it failed.
bool runOn(TestDatabase::Mode mode, int days)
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
        const QSqlDatabase db = dm->ZConnection;
        out << "fill: " << timeMs([&] { fill(db, days); }) << " ms\n";
        out << "HGraf rows " << Sql::scalar(db, QStringLiteral("select count(*) from HGraf")).toLongLong() << ", tables "
            << Tables << ", staff " << Staff << "\n";
        const QDate last = First.addDays(days - 1);
        Sql::exec(db, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, :e, 1)"),
                  {{QStringLiteral("b"), WallTime::make(last, QTime(8, 0))},
                   {QStringLiteral("e"), WallTime::make(last.addDays(1), QTime(8, 0))}});
        Sql::exec(db, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:b, :e)"),
                  {{QStringLiteral("b"), WallTime::make(last, QTime(8, 0))},
                   {QStringLiteral("e"), WallTime::make(last.addDays(1), QTime(8, 0))}});

        // The dealer assignment: the first tick writes every table, the later ones nothing.
        const QDateTime t = WallTime::make(last, QTime(14, 10));
        out << "ChangePersTab, writing 100 dealers: " << timeMs([&] { ShiftChange::changePersTab(db, t); }) << " ms\n";
        out << "ChangePersTab, nothing to write: " << medianMs([&] { ShiftChange::changePersTab(db, t); }, 20)
            << " ms (mean of 20, median of 3)\n";
        // The shift change, alternating between the shifts of the last day (300 staff).
        const QDateTime night = WallTime::make(last, QTime(21, 0));
        out << "ChangeSmena, shift changed: "
            << medianMs([&] {
                   ShiftChange::changeSmena(db, night, false);
                   ShiftChange::changeSmena(db, t, false);
               }, 5) / 2
            << " ms (mean of 10, median of 3)\n";
        out << "ChangeSmena, same shift: " << medianMs([&] { ShiftChange::changeSmena(db, t, false); }, 20)
            << " ms (mean of 20, median of 3)\n";

        // The table roster of the last day's day shift (the last day is odd or even: pick
        // the shift the day roster plans there).
        TableRoster roster(db);
        roster.setDate(last);
        roster.readShifts();
        roster.setShift((days - 1) % 2 + 1);
        const double load = medianMs([&] { roster.LoadTab(); });
        // Its floor: the statements it runs (the shifts, the tables, the shift's stored rows,
        // its staff), each prepared anew and read in a transaction of its own, as it reads them.
        const QList<Bench::Statement> loadReads = Bench::SqlRuns().during([&] { roster.LoadTab(); });
        Bench::FreshReads bare(db, loadReads);
        int rows = 0;
        const double floor = medianMs([&] { rows = bare.read(); });
        out << "LoadTab: " << load << " ms, median of 3 (" << roster.rowCount() << " rows, " << roster.slotCount()
            << " slots); bare read of its " << loadReads.size() << " statements " << floor << " ms ("
            << Bench::ratio(load, floor) << ", " << rows << " rows read)\n";
        // The window's "Обновить" on the same shift: the shifts read again, the load, the
        // grid rebuilt and painted; its floor reads the statements it runs, as it runs them.
        {
            QTemporaryDir forms;
            FormStorage::directoryOverride = forms.path();
            tdb.addUser(1, QStringLiteral("bench"), QStringLiteral("bench"), 1, {"VX_PersTab:SU"});
            signInAs(QStringLiteral("bench"), 1);
            TestDatabase::setServerTime(db, t);
            auto *w = new TPersTabDay;
            w->resize(1400, 900);
            w->show();
            QApplication::processEvents();
            w->ZQ_Smena->locate(QStringLiteral("SMCODE"), (days - 1) % 2 + 1);
            const auto refresh = [&] {
                w->RefreshExecute();
                QApplication::processEvents();
            };
            const double shown = medianMs(refresh);
            const QList<Bench::Statement> refreshReads = Bench::SqlRuns().during(refresh);
            Bench::FreshReads windowReads(db, refreshReads);
            const double windowFloor = medianMs([&] { windowReads.read(); });
            out << "the window's \"Обновить\", painted: " << shown << " ms, median of 3 (" << w->roster()->rowCount()
                << " rows, " << w->roster()->slotCount() << " slots); bare read of its " << refreshReads.size()
                << " statements " << windowFloor << " ms (" << Bench::ratio(shown, windowFloor) << ")\n";
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QStringList refused;
        out << "Generate: " << timeMs([&] { refused = roster.Generate(); }) << " ms, one run" << (refused.isEmpty() ? "" : " (refused)")
            << "\n";
        out << "save: " << timeMs([&] { roster.save(); }) << " ms, one run ("
            << Sql::scalar(db, QStringLiteral("select count(*) from HGraf where WORKDAY = :d"),
                           {{QStringLiteral("d"), WallTime::make(last)}})
                   .toInt()
            << " rows of the day stored)\n";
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
    const int days = args.size() > 1 ? args.at(1).toInt() : 100;
    const Bench::Places places = Bench::placesOf(args.value(2));
    if (days < 2 || !places.valid) {
        std::fprintf(stderr, "usage: bench_tableroster [days=100, at least 2] [both|embedded|server]\n");
        return 2;
    }
    bool ok = true;
    if (places.embedded)
        ok = runOn(TestDatabase::Mode::Embedded, days) && ok;
    if (places.server)
        ok = runOn(TestDatabase::Mode::Server, days) && ok;
    return ok ? 0 : 1;
}
