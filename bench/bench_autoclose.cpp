// The automatic day close under load: a number of workstations (processes of the
// program as main() assembles it, so the leader makes the floor and the table monitor as
// the program does) close a big day of a hall of 100,000 clients at once, round after
// round, on the local server; one round in ten the leader is killed at a random moment.
// Each round begins on an emptied database with a fresh day. Per round: the leaders
// counted, the time from the instant of DAYEND (each workstation's minute timer noticing
// it within the following second, as the program's does) to the end of every
// workstation's dialog, and every invariant of the close checked. The dialogs keep the
// program's own last resort (three minutes), so a round whose leader was killed shows the
// time the program takes to clear the day without it; those rounds are reported apart.
// Every second round four other workstations (threads of this process) keep writing into
// the day from before its end until the close has refused them (AutoCloseHall::DayWriters);
// those rounds are reported apart as well, with the writes committed from DAYEND on.
// Run by hand:
//   bench_autoclose [workstations=10] [rounds=100]
#include "AutoCloseHall.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <utility>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
struct Round
{
    int leaders = 0;
    bool killed = false;
    qint64 worstMs = 0;
    qint64 leaderMs = -1;
    qint64 killedMs = -1; // when the leader was killed, from DAYEND
    bool writers = false;
    int written = -1;     // writes the writers committed from DAYEND on
    QStringList wrong;
};

Round runRound(TestDatabase &tdb, const QSqlDatabase &db, int workstations, bool kill, bool writers)
{
    Round round;
    round.writers = writers;
    AutoCloseHall::reset(db);
    AutoCloseHall::Hall hall;
    hall.tables = 100;
    hall.games = 30;
    hall.betsPerGame = 700; // 21,000 bets, as the day-close benchmark's open day
    hall.cashOps = 2000;
    hall.clients = 100000;
    AutoCloseHall::fill(db, hall);

    AutoCloseHall::Start start; // the program's last resort
    start.target = tdb.target();
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/autoclose_workstation");
    std::vector<std::unique_ptr<QProcess>> ws;
    std::vector<QByteArray> out(workstations);
    for (int i = 0; i < workstations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(AutoCloseHall::environment(start));
        p->start(program, AutoCloseHall::arguments(start));
        if (!p->waitForStarted(30000))
            throw std::runtime_error("a workstation did not start");
        ws.push_back(std::move(p));
    }
    for (int i = 0; i < workstations; ++i) {
        QDeadlineTimer limit(60000);
        while (!out[i].contains("ready\n")) {
            if (ws[i]->state() != QProcess::Running || limit.hasExpired())
                throw std::runtime_error("a workstation did not connect: " + out[i].toStdString());
            ws[i]->waitForReadyRead(200);
            out[i] += ws[i]->readAllStandardOutput();
        }
    }
    AutoCloseHall::DayWriters dayWriters;
    int writtenBefore = 0;
    if (writers) {
        dayWriters.start(tdb.target());
        QDeadlineTimer writing(30000);
        while (dayWriters.committed < 20 && !writing.hasExpired())
            QThread::msleep(10);
        writtenBefore = dayWriters.committed;
    }
    // Now is the day's end; each workstation notices it at its own minute tick.
    const qint64 dayEndAt = QDateTime::currentMSecsSinceEpoch();
    const QByteArray go = "go " + QByteArray::number(dayEndAt) + "\n";
    for (auto &p : ws)
        p->write(go);
    const int killAfter = int(QRandomGenerator::global()->bounded(1500));
    int leading = -1;
    QElapsedTimer sinceLeading;
    QDeadlineTimer limit(start.errorMs + 120000);
    for (bool running = true; running;) {
        if (limit.hasExpired()) {
            round.wrong << QStringLiteral("a dialog did not end within two minutes of its last resort");
            for (auto &p : ws)
                p->kill();
            break;
        }
        running = false;
        for (int i = 0; i < workstations; ++i) {
            if (ws[i]->state() == QProcess::NotRunning)
                continue;
            running = true;
            ws[i]->waitForReadyRead(5);
            out[i] += ws[i]->readAllStandardOutput();
            if (leading < 0 && out[i].contains("leading\n")) {
                leading = i;
                sinceLeading.start();
            }
            if (kill && i == leading && !round.killed && sinceLeading.elapsed() >= killAfter) {
                ws[i]->kill();
                ws[i]->waitForFinished(5000);
                round.killed = true;
                round.killedMs = QDateTime::currentMSecsSinceEpoch() - dayEndAt;
            }
        }
    }
    for (int i = 0; i < workstations; ++i) {
        out[i] += ws[i]->readAllStandardOutput();
        const AutoCloseHall::Report r = AutoCloseHall::parse(out[i]);
        if (r.leading)
            ++round.leaders;
        if (round.killed && i == leading) {
            if (r.ended) // it finished before the kill came
                round.killed = false;
            else
                continue;
        }
        if (!r.ended)
            round.wrong << QStringLiteral("workstation %1's dialog did not end").arg(i);
        if (r.blocking > 0)
            round.wrong << QStringLiteral("workstation %1 showed a blocking box").arg(i);
        round.worstMs = std::max(round.worstMs, r.endedMs);
        if (r.role == QLatin1String("leader"))
            round.leaderMs = r.endedMs;
    }
    if (writers) {
        round.written = dayWriters.committed - writtenBefore;
        // A day left open takes their writes for ever: they are stopped all the same.
        QDeadlineTimer refusing(30000);
        while (dayWriters.refused < 8 && !refusing.hasExpired())
            QThread::msleep(10);
        for (const QString &e : dayWriters.finish())
            round.wrong << QStringLiteral("a writer failed: %1").arg(e);
    }
    if (round.leaders != 1)
        round.wrong << QStringLiteral("%1 leaders").arg(round.leaders);
    AutoCloseHall::Expect expect;
    expect.tables = hall.tables;
    expect.killed = round.killed;
    round.wrong << AutoCloseHall::violations(db, expect);
    return round;
}
} // namespace

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    QCoreApplication app(argc, argv);
    const int workstations = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 100;
    std::printf("automatic day close: %d workstations, %d rounds, 100 open tables, 21000 bets, 100000 clients; "
                "times from DAYEND\n",
                workstations, rounds);
    std::printf("round  killed  writers  leaders  leader-ms  last-dialog-ms  written  result\n");
    int oneLeader = 0;
    int clean = 0;
    // Rounds whose leader closed the day, without and with the writers.
    struct Kind
    {
        int within10s = 0;
        std::vector<qint64> worst;
    } alone, underWriters;
    std::vector<Round> killed;   // rounds whose leader was killed before it ended
    TestDatabase tdb(TestDatabase::Mode::Server);
    if (!tdb.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(tdb.error()));
        return 2;
    }
    const QSqlDatabase db = tdb.openConnection(QStringLiteral("hall"));
    for (int r = 0; r < rounds; ++r) {
        const bool kill = r % 10 == 9;
        const bool writers = r % 2 == 1;
        Round round;
        try {
            round = runRound(tdb, db, workstations, kill, writers);
        } catch (const std::exception &e) {
            round.wrong << QString::fromLocal8Bit(e.what());
        }
        oneLeader += round.leaders == 1 ? 1 : 0;
        clean += round.wrong.isEmpty() ? 1 : 0;
        if (round.killed) {
            killed.push_back(round);
        } else {
            // Counted from the instant of DAYEND, the minute timers' delay included.
            Kind &kind = writers ? underWriters : alone;
            kind.within10s += round.worstMs <= 10000 ? 1 : 0;
            kind.worst.push_back(round.worstMs);
        }
        std::printf("%5d  %6s  %7s  %7d  %9lld  %14lld  %7d  %s\n", r + 1, round.killed ? "yes" : "no",
                    writers ? "yes" : "no", round.leaders, static_cast<long long>(round.leaderMs),
                    static_cast<long long>(round.worstMs), round.written,
                    round.wrong.isEmpty() ? "ok" : qPrintable(round.wrong.join(QStringLiteral("; "))));
        std::fflush(stdout);
    }
    std::printf("one leader: %d of %d rounds; every invariant held: %d of %d\n", oneLeader, rounds, clean, rounds);
    for (auto [kind, what] : {std::pair{&alone, "without writers"}, std::pair{&underWriters, "with four writers"}}) {
        if (kind->worst.empty())
            continue;
        std::sort(kind->worst.begin(), kind->worst.end());
        std::printf("rounds %s whose leader closed the day: every dialog ended within 10 s of DAYEND in %d of %zu; "
                    "last dialog's end after DAYEND: median %lld ms, worst %lld ms\n",
                    what, kind->within10s, kind->worst.size(),
                    static_cast<long long>(kind->worst[kind->worst.size() / 2]),
                    static_cast<long long>(kind->worst.back()));
    }
    // The program's own time without its leader: the followers' last resort clears the day.
    for (const Round &k : killed)
        std::printf("leader killed %lld ms after DAYEND: the followers' dialogs ended %lld ms after DAYEND "
                    "(their last resort after %d s)\n",
                    static_cast<long long>(k.killedMs), static_cast<long long>(k.worstMs),
                    AutoCloseHall::Start().errorMs / 1000);
    return clean == rounds ? 0 : 1;
}
