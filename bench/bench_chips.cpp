// The chip operations on a filled embedded database: the unattended closing floats of
// every open table (the leader's share of a day close, due within seconds of the day's
// end) and one attended save of a fill counted by denomination. Each figure is the median
// of 3 runs (the tables reopened between the closing runs).
#include "AdminDb.h"
#include "BenchSupport.h"
#include "ChipOperations.h"
#include "DataModule.h"
#include "SecuritySettings.h"
#include "StolChipRules.h"
#include "WallTime.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {
QTextStream out(stdout);

// Writes one open operating day (DAYSTATE 1) from dayBegin to dayEnd, `chips` denominations where
// denomination i has price i * 5, count 1000 and sum i * 5000, and `tables` tables. Each table
// holds 20 of every denomination, so its CHIPSUM is 20 * 5 * (1 + ... + chips). With 10
// denominations that is 20 * 5 * 55 = 5500.
void fill(const QSqlDatabase &db, int tables, int chips, const QDateTime &dayBegin, const QDateTime &dayEnd)
{
    Sql::exec(db, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)"),
              {{QStringLiteral("B"), dayBegin}, {QStringLiteral("E"), dayEnd}});
    // Each loop runs inside the database as a single execute block rather than as one statement
    // per row from here.
    Bench::run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                                  "insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values "
                                  "(:i, 'N' || :i, :i * 5, 1000, :i * 5000); i = i + 1; end end")
                       .arg(chips));
    // Every table open with 20 chips of each denomination; CHIPSUM agrees with them.
    Bench::run(db, QStringLiteral("execute block as declare t integer = 1; declare c integer; begin "
                                  "while (t <= %1) do begin "
                                  "insert into Stoly (STOLCODE, STOLNAME, STOLSTCODE, ISACTIVE, CHIPSUM) values "
                                  "(:t, 'Стол ' || :t, 1, 1, %3); c = 1; while (c <= %2) do begin "
                                  "insert into CurChip (STOLCODE, CHIPCODE, CHIPCOUNT) values (:t, :c, 20); "
                                  "c = c + 1; end t = t + 1; end end")
                       .arg(tables)
                       .arg(chips)
                       .arg(20 * 5 * chips * (chips + 1) / 2));
}
} // namespace

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A non-numeric argument converts to 0, and the range check below refuses it along with values
    // out of range.
    const int tables = args.size() > 1 ? args.at(1).toInt() : 100;
    const int chips = args.size() > 2 ? args.at(2).toInt() : 10;
    if (tables < 1 || tables > 30000 || chips < 1 || chips > 700) {
        std::fprintf(stderr, "usage: bench_chips [tables=100] [denominations=10]\n");
        return 2;
    }
    // Checksums of this throw-away database only.
    SecuritySettings security;
    security.checkSumPrefix = QStringLiteral("bench");
    security.checkSumSeparator = QStringLiteral("|");
    security.checkSumOffset = 7;
    security.checkSumMultiplier = 31;
    security.checkSumModulus = 9999991;
    // Installed before the database is created and connected, so everything below runs under these
    // settings.
    SecuritySettings::setCurrent(security);
    // The database file lives in this directory, which QTemporaryDir removes with its contents
    // when main returns.
    QTemporaryDir dir;
    AdminDb::Target target;
    target.database = dir.filePath(QStringLiteral("bench.fdb"));
    // An empty text means the database was created. Any other text is the error, printed before
    // exiting with 1.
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
        for (const char *name : {"cpFloat", "cpFillCredit", "cpChips"})
            AdminDb::setSysParam(dm->ZConnection, QStringLiteral("System"), QString::fromLatin1(name),
                                 QStringLiteral("Chip"), QString());
        // The day ends now: the close comes just after it, as the timer runs it.
        const QDateTime now = WallTime::toSeconds(WallTime::now());
        const QDateTime dayBegin = now.addDays(-1);
        const QDateTime dayEnd = now;
        fill(dm->ZConnection, tables, chips, dayBegin, dayEnd);
        // Init runs only after the fill, once the day, the chips and the tables are in the
        // database.
        dm->Init();
        out << tables << " open tables, " << chips << " denominations\n";

        int closed = 0;
        // Each timed run first sets every table back to STOLSTCODE 1 and then closes each one.
        // `closed` is reset per run, so the printed count is that of the last run.
        const double all = Bench::medianMs([&] {
            Bench::run(dm->ZConnection, QStringLiteral("update Stoly set STOLSTCODE = 1"));
            closed = 0;
            for (int t = 1; t <= tables; ++t) {
                ChipOperRequest r;
                r.operKind = ChipKind::CloseFloat;
                r.stolCode = t;
                r.startTime = dayBegin;
                r.endTime = dayEnd;
                // The same sum that fill wrote into each table's CHIPSUM, e.g. 5500 for 10
                // denominations.
                r.chipSum = 20 * 5 * chips * (chips + 1) / 2;
                if (AutoChipsOper(*dm, r, false, 0))
                    ++closed;
            }
        });
        // The per-table figure divides the whole run by the table count, so the reopening update
        // is spread over the tables too.
        out << "closing floats, unattended: " << all << " ms for " << closed << " tables (" << all / tables
            << " ms per table; median of 3, the reopening included)\n";
        // The caller's own close of the table is not timed here; reopen for the fills.
        Bench::run(dm->ZConnection, QStringLiteral("update Stoly set STOLSTCODE = 1"));

        // Passed to medianMs below: each figure there is the mean of 20 calls, and the median of 3
        // such runs.
        const int repeat = 20;
        StolChipRules rules(*dm);
        ChipOperRequest fillRequest;
        fillRequest.operKind = ChipKind::Fill;
        fillRequest.stolCode = 1;
        fillRequest.startTime = dayBegin;
        fillRequest.endTime = dayEnd.addDays(1);
        // preset takes the request before prepare, and only prepare is timed as the show.
        rules.preset(fillRequest);
        const double show = Bench::medianMs([&] { rules.prepare(); }, repeat);
        // One chip of every denomination row is counted before result() takes the counted fill.
        for (int i = 0; i < rules.RxChip.size(); ++i)
            rules.setNeedChip(i, 1);
        ChipOperResult counted = rules.result();
        // One minute before the day's end, so the operation falls inside the day from dayBegin to
        // dayEnd.
        counted.operTime = now.addSecs(-60);
        QString failure;
        const double save =
            Bench::medianMs([&] { failure += ChipOperations(dm->ZConnection, 0).SaveChips(counted); }, repeat);
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        out << "  of the show: counting modes " << Bench::medianMs([&] { rules.readKindByChips(); }, repeat)
            << " ms, rows " << Bench::medianMs([&] { rules.LoadChips(); }, repeat) << " ms\n";
        out << "attended fill of " << chips << " denominations: show " << show << " ms, save " << save
            << " ms per operation (mean of " << repeat << ", median of 3)\n";
        // The connection is closed while the data module still exists. removeDatabase comes only
        // after the try block, once no handle to the connection remains in use, as Qt requires.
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
