// Fills a fresh embedded database with a hall's staff and a year of day roster (every
// staff member on every day), then times the day roster window's load of a month and of
// the year (rows read, grid rebuilt and shown) and the save of each period.
#include "AdminDb.h"
#include "DataModule.h"
#include "DayRoster.h"
#include "DayRosterModel.h"
#include "F_PersTabSm.h"
#include "SecuritySettings.h"
#include "Sql.h"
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

void run(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError().text());
}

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

template <typename F> double timeMs(F f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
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
        std::fprintf(stderr, "usage: bench_staff [staff=300] [days=365, at least 31]\n");
        return 2;
    }
    QTemporaryDir dir;
    AdminDb::Target target;
    target.database = dir.filePath(QStringLiteral("bench.fdb"));
    const QString err = AdminDb::createDatabase(target, QStringLiteral(BENCH_DB_SCRIPTS));
    if (!err.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    try {
        auto *dm = new TDM;
        DM = dm;
        ConnectionSettings s;
        s.database = target.database;
        s.user = target.user;
        if (!dm->DB_connect(s))
            return 1;
        out << "staff " << staff << ", roster rows " << staff * days << "\n";
        out << "fill: " << timeMs([&] { fill(dm->ZConnection, staff, days); }) << " ms\n";
        dm->Init();
        auto *window = new TPersTabSm;
        window->resize(1200, 800);
        window->show();
        app.processEvents();
        const QDate first(2025, 1, 1);
        for (const int period : {31, days}) {
            const QDate last = first.addDays(period - 1);
            const double load = timeMs([&] {
                window->setPickers(first, last);
                app.processEvents(); // the grid painted
            });
            out << period << " days: load and show " << load << " ms (" << window->gridModel()->rowCount() << " rows, "
                << window->gridModel()->columnCount() << " columns)\n";
            // Every cell changes, so the save deletes and inserts the whole period.
            DayRoster *r = window->roster();
            for (int row = 0; row < r->rowCount(); ++row)
                for (int d = 0; d < r->dayCount(); ++d)
                    r->setCell(row, d, r->cell(row, d).smCode.toInt() == 1 ? 2 : 1);
            out << period << " days: save " << timeMs([&] { r->save(); }) << " ms ("
                << Sql::scalar(dm->ZConnection, QStringLiteral("select count(*) from DayGraf where WORKDATE <= :l"),
                               {{QStringLiteral("l"), WallTime::make(last)}})
                       .toInt()
                << " rows stored)\n";
        }
        delete window;
        dm->ZConnection.close();
        delete dm;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QSqlDatabase::removeDatabase(TDM::connectionName());
    out.flush();
    return 0;
}
