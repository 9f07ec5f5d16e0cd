// Write clashes under load: a number of cash-desk workstations (processes of their own on
// the local server) write client operations into one open day back to back, all at once,
// sharing the day. Per run: the operations done and failed (those given
// up after clashing for the whole budget apart), the runs again, and the longest and
// the 99th percentile of one operation's time, clashes included. Run by hand:
//   bench_clash [workstations=8] [operations each=470] [runs=3]
#include "ClientCashRules.h"
#include "Logging.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

using namespace ClientCash;

namespace {
// A day from 08:00 to 08:00 next morning. Operation times below start at 09:00 plus up to 20 hours
// less a second, so the latest is 04:59:59 and still inside the day.
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
// Shared by main's fill and the workstations' random picks, so every client code (1..50) and table
// code (1..10) an operation uses was inserted.
const int kClients = 50;
const int kTables = 10;

// Each workstation is a process of its own, so these counts belong to that one workstation. They
// are atomic because the message handler may be called from any thread.
std::atomic<int> reruns{0};
std::atomic<int> givenUp{0};

// The retry loop tells an operation's clashes in the log, once, with their count; the
// workstation counts them there.
void countClashes(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    // Only messages of the "orlenta.db" category are counted.
    if (qstrcmp(context.category, "orlenta.db") != 0)
        return;
    // For example, "write clashed 3 times, given up" adds 3 to reruns and 1 to givenUp.
    static const QRegularExpression clashed(QStringLiteral("write clashed (\\d+) times"));
    const QRegularExpressionMatch m = clashed.match(text);
    if (!m.hasMatch())
        return;
    reruns += m.captured(1).toInt();
    if (text.contains(QLatin1String("given up")))
        ++givenUp;
}

void say(const QByteArray &line)
{
    // stdout into a pipe is fully buffered by the C library, so the flush is what lets the parent
    // see the line at once.
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// One workstation: waits for "go", writes its operations back to back and answers
// "done ok failed given-up reruns worst-ms p99-ms".
int workstationMain(const QStringList &args)
{
    AdminDb::Target target;
    // The positions match what runOnce starts the process with: "--workstation", the database, the
    // user, the index, the operations and the run. The password comes through the environment, not
    // the command line.
    target.database = args.at(2);
    target.user = args.at(3);
    target.password = qEnvironmentVariable("ORLENTA_WORKSTATION_PASSWORD");
    const int index = args.at(4).toInt();
    const int operations = args.at(5).toInt();
    const int run = args.at(6).toInt();
    // Installed before the database is opened, so clashes from the first operation on are counted.
    qInstallMessageHandler(countClashes);
    QSqlDatabase db = AdminDb::open(target, QStringLiteral("cashier"));
    const Rules rules(db);
    const CashDay today{0, kDayBegin, kDayEnd};
    // Repeatable, and distinct per workstation and run while the index stays below 1000. For
    // example, run 2, workstation 3 gives seed 2003.
    QRandomGenerator rnd(quint32(run * 1000 + index));
    say("ready");
    char go[16] = {};
    // Blocks until the parent writes "go". End of input (the parent gone) ends the workstation
    // with 2.
    if (!std::fgets(go, sizeof go, stdin))
        return 2;
    int ok = 0;
    int failed = 0;
    std::vector<qint64> times;
    for (int i = 0; i < operations; ++i) {
        Operation op;
        op.oper = rnd.bounded(2);
        op.kind = rnd.bounded(3);
        op.clientCode = 1 + rnd.bounded(kClients);
        op.cashType = rnd.bounded(2) * 2; // cash or a cheque
        // Half of the operations, on average, are made at a table.
        if (rnd.bounded(2))
            op.stolCode = 1 + rnd.bounded(kTables);
        op.sum = 1 + rnd.bounded(500);
        op.eventTime = at(2025, 3, 10, 9).addSecs(rnd.bounded(20 * 3600));
        QElapsedTimer t;
        t.start();
        (rules.save(today, op).ok ? ok : failed)++;
        // The time includes any retries after clashes.
        times.push_back(t.elapsed());
    }
    // Sorted so back() is the longest time and index size * 99 / 100 the 99th percentile. With 470
    // operations that is index 465, and the index stays below size for any non-empty list.
    std::sort(times.begin(), times.end());
    // The fields are read back by runOnce in this order. givenUp and reruns are totals for this
    // process.
    say(QStringLiteral("done %1 %2 %3 %4 %5 %6")
            .arg(ok)
            .arg(failed)
            .arg(givenUp.load())
            .arg(reruns.load())
            .arg(times.empty() ? 0 : times.back())
            .arg(times.empty() ? 0 : times[times.size() * 99 / 100])
            .toUtf8());
    return 0;
}

// Counts are summed over the workstations, and times take the worst workstation.
struct RunResult
{
    int ok = 0;
    int failed = 0;
    int givenUp = 0;
    int reruns = 0;
    qint64 worstMs = 0;
    qint64 p99Ms = 0; // the worst of the workstations' 99th percentiles
    // From the "go" lines being written until every workstation has answered "done".
    qint64 wallMs = 0;
};

// Each workstation is this same program started again with "--workstation".
RunResult runOnce(const AdminDb::Target &target, int workstations, int operations, int run)
{
    std::vector<std::unique_ptr<QProcess>> ws;
    std::vector<QByteArray> out(static_cast<size_t>(workstations));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORLENTA_WORKSTATION_PASSWORD"), target.password);
    for (int i = 0; i < workstations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        // A workstation's stderr goes straight to this process's stderr, while its stdout is
        // captured for the replies.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--workstation"), target.database, target.user, QString::number(i),
                  QString::number(operations), QString::number(run)});
        if (!p->waitForStarted(30000))
            throw std::runtime_error("a workstation did not start");
        ws.push_back(std::move(p));
    }
    // Goes through the workstations in turn, each with a deadline of its own that starts when its
    // turn comes. Output is only ever appended, so a mark that arrived earlier together with other
    // text is still found. It throws with the output so far when a process has ended with nothing
    // left to read, or when the deadline passes.
    const auto readUntil = [&](const QByteArray &mark, int ms) {
        for (int i = 0; i < workstations; ++i) {
            QDeadlineTimer limit(ms);
            while (!out[size_t(i)].contains(mark)) {
                if ((ws[size_t(i)]->state() != QProcess::Running && !ws[size_t(i)]->bytesAvailable())
                    || limit.hasExpired())
                    throw std::runtime_error("workstation " + std::to_string(i) + " stopped: " + out[size_t(i)].toStdString());
                ws[size_t(i)]->waitForReadyRead(100);
                out[size_t(i)] += ws[size_t(i)]->readAllStandardOutput();
            }
        }
    };
    readUntil("ready\n", 60000);
    QElapsedTimer wall;
    // Started only once every workstation is ready, so process start and connecting are left out
    // of the wall time.
    wall.start();
    // Every workstation told at once: the line leaves now, not when this process next
    // waits on that workstation.
    for (auto &p : ws)
        p->write("go\n");
    for (auto &p : ws)
        p->waitForBytesWritten(5000);
    // Up to 30 minutes for each workstation.
    readUntil("done ", 30 * 60000);
    RunResult r;
    r.wallMs = wall.elapsed();
    for (int i = 0; i < workstations; ++i) {
        ws[size_t(i)]->waitForFinished(10000);
        const QByteArray &o = out[size_t(i)];
        // The fields split from "done " on: f[0] is "done", then ok, failed, given-up, reruns,
        // worst and p99. value() gives an empty field, read as 0, where one is missing.
        const QList<QByteArray> f = o.mid(o.indexOf("done ")).trimmed().split(' ');
        r.ok += f.value(1).toInt();
        r.failed += f.value(2).toInt();
        r.givenUp += f.value(3).toInt();
        r.reruns += f.value(4).toInt();
        r.worstMs = std::max(r.worstMs, f.value(5).toLongLong());
        r.p99Ms = std::max(r.p99Ms, f.value(6).toLongLong());
    }
    return r;
}
} // namespace

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Workstation mode needs all six arguments after the program name; otherwise the arguments are
    // read as the bench's own.
    if (args.value(1) == QLatin1String("--workstation") && args.size() >= 7)
        return workstationMain(args);
    // atoi gives 0 for a non-number, which max turns into 1.
    const int workstations = argc > 1 ? std::max(1, atoi(argv[1])) : 8;
    const int operations = argc > 2 ? std::max(1, atoi(argv[2])) : 470;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    // The server mode lets the separate workstation processes open the same database at once.
    TestDatabase tdb(TestDatabase::Mode::Server);
    if (!tdb.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(tdb.error()));
        return 2;
    }
    const QSqlDatabase db = tdb.openConnection(QStringLiteral("hall"));
    Sql::exec(db, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)"),
              {{QStringLiteral("B"), kDayBegin}, {QStringLiteral("E"), kDayEnd}});
    for (int c = 1; c <= kClients; ++c)
        Sql::exec(db, QStringLiteral("insert into Client (CLIENTCODE, NICKNAME, ISACTIVE) values (:C, :N, 1)"),
                  {{QStringLiteral("C"), c}, {QStringLiteral("N"), QStringLiteral("Клиент %1").arg(c)}});
    for (int t = 1; t <= kTables; ++t)
        Sql::exec(db,
                  QStringLiteral("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM) "
                                 "values (:T, :N, 1, 1, 1000000)"),
                  {{QStringLiteral("T"), t}, {QStringLiteral("N"), QStringLiteral("Стол %1").arg(t)}});
    // Open since the day began: a cash row at a table belongs to the table's open opening.
    for (int t = 1; t <= kTables; ++t)
        Sql::exec(db, QStringLiteral("insert into StolHist (STOLCODE, STOLOPEN, OPENCHIPS) values (:T, :B, 1000000)"),
                  {{QStringLiteral("T"), t}, {QStringLiteral("B"), kDayBegin}});

    std::printf("write clashes: %d cash-desk workstations x %d client operations into one day, %d runs "
                "(budget %lld ms)\n",
                workstations, operations, runs, static_cast<long long>(Sql::ClashBudget.count()));
    std::printf("run  operations  failed  given-up  runs-again  wall-ms  ops/s  worst-op-ms  p99-op-ms\n");
    int failedRuns = 0;
    for (int run = 1; run <= runs; ++run) {
        RunResult r;
        try {
            r = runOnce(tdb.target(), workstations, operations, run);
        } catch (const std::exception &e) {
            std::printf("%3d  %s\n", run, e.what());
            ++failedRuns;
            continue;
        }
        // A run counts as failed when any of its operations failed, as well as when it threw.
        failedRuns += r.failed > 0 ? 1 : 0;
        // Operations per second are (ok + failed) * 1000 / wall ms. For example, 8 × 470 = 3760
        // operations in 4000 ms give 940.
        std::printf("%3d  %10d  %6d  %8d  %10d  %7lld  %5.0f  %11lld  %9lld\n", run, r.ok + r.failed, r.failed,
                    r.givenUp, r.reruns, static_cast<long long>(r.wallMs), (r.ok + r.failed) * 1000.0 / r.wallMs,
                    static_cast<long long>(r.worstMs), static_cast<long long>(r.p99Ms));
        std::fflush(stdout);
    }
    // Exits with 1 when any run failed in either way.
    return failedRuns == 0 ? 0 : 1;
}
