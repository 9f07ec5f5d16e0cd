// Five workstations close the hall's day at once, each a process of its own on the local
// server, started at one instant as their minute timers would: one leads, the others
// wait in the dialog, and the database is left as one close leaves it, also when the
// parameter says no new day, when a table cannot be closed, when the leader is slower
// than the others' last resort, when it hangs (stopped, its connection alive) and when it
// dies. And the close of a hundred tables while other workstations keep writing into the
// day: the close gets through every time.
#include "AutoCloseHall.h"
#include "F_DayClose.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QProcess>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <signal.h>
#include <vector>

namespace {
const int Workstations = 5;

QString workstationPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/autoclose_workstation");
}

} // namespace

class TestAutoCloseMulti : public QObject
{
    Q_OBJECT
    TestDatabase tdb{TestDatabase::Mode::Server};

    QSqlDatabase hallDb()
    {
        const QString name = QStringLiteral("hall");
        return QSqlDatabase::contains(name) ? QSqlDatabase::database(name) : tdb.openConnection(name);
    }
    // Starts the workstations, waits until each is ready, then tells them all at one
    // instant to go.
    static void startWorkstations(int count, const AutoCloseHall::Start &start,
                                  std::vector<std::unique_ptr<QProcess>> &ws, std::vector<QByteArray> &out)
    {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->setProcessEnvironment(AutoCloseHall::environment(start));
            p->start(workstationPath(), AutoCloseHall::arguments(start));
            QVERIFY(p->waitForStarted(30000));
            ws.push_back(std::move(p));
        }
        out.assign(ws.size(), {});
        for (int i = 0; i < count; ++i) {
            QDeadlineTimer limit(60000);
            while (!out[i].contains("ready\n")) {
                QVERIFY2(ws[i]->state() == QProcess::Running && !limit.hasExpired(), out[i].constData());
                ws[i]->waitForReadyRead(500);
                out[i] += ws[i]->readAllStandardOutput();
            }
        }
        for (auto &p : ws)
            p->write("go\n");
    }

private slots:
    void initTestCase() { QVERIFY2(tdb.isValid(), qPrintable(tdb.error())); }

    void fiveWorkstations_data()
    {
        QTest::addColumn<QString>("dayNewAuto");
        QTest::addColumn<bool>("stuck");
        QTest::addColumn<bool>("slowLeader");
        QTest::addColumn<bool>("stopLeader"); // the slow leader is also stopped (SIGSTOP) meanwhile
        QTest::addColumn<bool>("killLeader");
        QTest::addColumn<bool>("refused"); // the database refuses the day's close for good
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("newDay");
        QTest::newRow("new day") << "Yes" << false << false << false << false << false << true << true;
        QTest::newRow("lower-case yes: no new day")
            << "yes" << false << false << false << false << false << true << false;
        QTest::newRow("unset: no new day") << "-" << false << false << false << false << false << true << false;
        QTest::newRow("a table cannot be closed") << "Yes" << true << false << false << false << false << false << false;
        QTest::newRow("the leader slower than the last resort")
            << "Yes" << false << true << false << false << false << true << true;
        QTest::newRow("the leader hangs, its connection alive")
            << "Yes" << false << true << true << false << false << true << true;
        QTest::newRow("the leader dies after its election")
            << "Yes" << false << false << false << true << false << false << false;
        QTest::newRow("the day's close refused for good")
            << "Yes" << false << false << false << false << true << false << false;
    }
    void fiveWorkstations()
    {
        QFETCH(QString, dayNewAuto);
        QFETCH(bool, stuck);
        QFETCH(bool, slowLeader);
        QFETCH(bool, stopLeader);
        QFETCH(bool, killLeader);
        QFETCH(bool, refused);
        QFETCH(bool, closed);
        QFETCH(bool, newDay);
        const QSqlDatabase db = hallDb();
        AutoCloseHall::reset(db);
        AutoCloseHall::Hall hall;
        hall.dayNewAuto = dayNewAuto;
        AutoCloseHall::fill(db, hall);
        const int stuckTable = 5;
        if (stuck)
            AutoCloseHall::makeStuck(db, stuckTable);
        if (refused)
            AutoCloseHall::refuseDayClose(db);
        const auto unrefused = qScopeGuard([&] {
            if (refused)
                AutoCloseHall::allowDayClose(db);
        });

        AutoCloseHall::Start start;
        start.target = tdb.target();
        // Only the runs whose leader cannot finish, or is slow, meet the last resort; the
        // program waits three minutes, the test a few seconds.
        if (stuck || killLeader || slowLeader || refused)
            start.errorMs = 3000;
        if (killLeader)
            start.stallMs = 20000;
        // The slow leader goes on only once every other workstation has left the close to it
        // and its minute timer has come round again without a dialog.
        if (slowLeader)
            start.stallMs = AutoCloseHall::Start::HoldUntilTold;

        std::vector<std::unique_ptr<QProcess>> ws;
        std::vector<QByteArray> out;
        startWorkstations(Workstations, start, ws, out);
        if (QTest::currentTestFailed())
            return;

        int killed = -1;
        int held = -1;
        bool resumed = false;
        QDeadlineTimer limit(60000);
        for (bool running = true; running;) {
            if (limit.hasExpired()) {
                QByteArray said;
                for (int i = 0; i < Workstations; ++i)
                    said += QByteArray::number(i) + ":\n" + out[i];
                QFAIL(qPrintable(QStringLiteral("a workstation's close did not end:\n") + QString::fromUtf8(said)));
            }
            running = false;
            for (int i = 0; i < Workstations; ++i) {
                if (ws[i]->state() == QProcess::NotRunning)
                    continue;
                running = true;
                ws[i]->waitForReadyRead(50);
                out[i] += ws[i]->readAllStandardOutput();
                if (killLeader && killed < 0 && out[i].contains("leading\n")) {
                    ws[i]->kill(); // SIGKILL: no clean-up of any kind
                    ws[i]->waitForFinished(5000);
                    killed = i;
                }
                if (slowLeader && held < 0 && out[i].contains("leading\n")) {
                    held = i;
                    if (stopLeader)
                        QCOMPARE(::kill(pid_t(ws[i]->processId()), SIGSTOP), 0);
                }
            }
            if (held >= 0 && !resumed && std::all_of(out.begin(), out.end(), [&](const QByteArray &o) {
                    return &o == &out[held] || AutoCloseHall::parse(o).ticks >= 2;
                })) {
                // Nothing was cleared while the leader lives: its day is still being closed.
                const QList<QVariantMap> cur = Sql::rows(db, QStringLiteral("select DAYBEGIN, READY from CurDay"));
                QCOMPARE(cur.size(), 1);
                QCOMPARE(WallTime::wall(cur.first().value(QStringLiteral("DAYBEGIN")).toDateTime()),
                         AutoCloseHall::dayBegin());
                QCOMPARE(cur.first().value(QStringLiteral("READY")).toInt(), 1);
                if (stopLeader)
                    QCOMPARE(::kill(pid_t(ws[held]->processId()), SIGCONT), 0);
                ws[held]->write("resume\n");
                resumed = true;
            }
        }

        int leaders = 0;
        for (int i = 0; i < Workstations; ++i) {
            out[i] += ws[i]->readAllStandardOutput();
            leaders += AutoCloseHall::parse(out[i]).leading ? 1 : 0;
            if (i == killed)
                continue;
            QCOMPARE(ws[i]->exitCode(), 0);
            const AutoCloseHall::Report r = AutoCloseHall::parse(out[i]);
            QVERIFY2(r.ended, out[i].constData());
            QVERIFY2(r.blocking == 0, out[i].constData());
            QVERIFY(r.readerClosed && r.readerOpened);
            if (r.role == QLatin1String("leader")) {
                QVERIFY(r.leading);
                if (stuck)
                    QVERIFY2(r.notices.contains(QStringLiteral("Не все столы закрыты!\nНевозможно закрыть день!")),
                             out[i].constData());
                if (refused) {
                    // Run again until its last resort, then given up: each failure told once.
                    QVERIFY2(r.notices.count(QStringLiteral("Ошибка записи!")) == 1, out[i].constData());
                    QVERIFY2(r.notices.count(QStringLiteral("Ошибка закрытия дня!")) == 1, out[i].constData());
                }
            } else {
                QCOMPARE(r.role, QStringLiteral("follower"));
                QVERIFY(!r.leading);
                if (slowLeader) {
                    // One dialog, ended after its wait with the notice; the ticks after it
                    // showed none.
                    QCOMPARE(r.dialogs, 1);
                    QVERIFY2(r.notices.contains(TDayClose::LeftToLeaderText), out[i].constData());
                    QCOMPARE(r.blocking, 0);
                }
            }
        }
        QCOMPARE(leaders, 1);
        if (killLeader)
            QVERIFY(killed >= 0);
        if (slowLeader)
            QVERIFY(resumed);

        AutoCloseHall::Expect expect;
        expect.closed = closed;
        expect.newDay = newDay;
        expect.tables = hall.tables;
        const QStringList wrong = AutoCloseHall::violations(db, expect);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        if (stuck) {
            // Every other table was closed inside the old day; the stuck one stays open.
            QCOMPARE(Sql::scalar(db, QStringLiteral("select count(*) from Stoly where ISACTIVE = 1 and STOLSTCODE = 1"))
                         .toInt(),
                     1);
            QCOMPARE(Sql::scalar(db, QStringLiteral("select STOLSTCODE from Stoly where STOLCODE = :S"),
                                 {{QStringLiteral("S"), stuckTable}})
                         .toInt(),
                     1);
        }
        if (killLeader) {
            // Nothing of the close was written: every table stays open.
            QCOMPARE(Sql::scalar(db, QStringLiteral("select count(*) from StolHist where STOLCLOSE is null")).toInt(),
                     hall.tables);
        }
    }

    // Four workstations write into the open day back to back for a minute: cash-desk
    // operations, the desk's money, and the day roster of sixty staff saved again and
    // again among them. They share the day: none waits for another's write into it, and
    // none gives up.
    void writersNeverGiveUp()
    {
        const QSqlDatabase db = hallDb();
        AutoCloseHall::reset(db);
        AutoCloseHall::fill(db, {});
        const QDate date = AutoCloseHall::dayBegin().date();
        Sql::exec(db, QStringLiteral("delete from DayGraf"));
        Sql::exec(db, QStringLiteral("delete from Person"));
        Sql::exec(db, QStringLiteral("delete from Positions"));
        Sql::exec(db, QStringLiteral("delete from Smena"));
        Sql::exec(db, QStringLiteral("insert into Positions (POSCODE, POSNAME, POSDEALER) values (1, 'Дилер', 1)"));
        Sql::exec(db, QStringLiteral("insert into Smena (SMCODE, SMNAME, SMBEGIN, SMEND) values (1, 'День', :b, :e)"),
                  {{QStringLiteral("b"), WallTime::make(QDate(1900, 1, 1), QTime(8, 0))},
                   {QStringLiteral("e"), WallTime::make(QDate(1900, 1, 1), QTime(20, 0))}});
        for (int p = 1; p <= 60; ++p) {
            Sql::exec(db, QStringLiteral("insert into Person (PERSCODE, POSCODE, FIO, ISACTIVE) values (:p, 1, :f, 1)"),
                      {{QStringLiteral("p"), p}, {QStringLiteral("f"), QStringLiteral("Сотрудник %1").arg(p)}});
            Sql::exec(db, QStringLiteral("insert into DayGraf (SMCODE, PERSCODE, WORKDATE) values (1, :p, :d)"),
                      {{QStringLiteral("p"), p}, {QStringLiteral("d"), WallTime::make(date)}});
        }
        AutoCloseHall::DayWriters writers;
        writers.start(tdb.target());
        QTest::qWait(60000);
        const QStringList errors = writers.finish();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QStringLiteral("; "))));
        QCOMPARE(writers.refused.load(), 0);
        QVERIFY2(writers.committed > 200, qPrintable(QString::number(writers.committed.load())));
        QCOMPARE(Sql::scalar(db, QStringLiteral("select count(*) from DayGraf")).toInt(), 60);
    }

    // A hundred open tables close while four other workstations keep committing writes
    // into the day, each holding the day as it checks the day is open: the close waits
    // for the writes under way and every later one waits for it. One leader, the day closed with
    // every write that got in before it (the chips sold are its drop), the next day
    // current; every writer after it is refused as for a closed day, none fails otherwise.
    void closeUnderWriters_data()
    {
        QTest::addColumn<int>("run");
        for (int run = 1; run <= 5; ++run)
            QTest::addRow("run %d", run) << run;
    }
    void closeUnderWriters()
    {
        const QSqlDatabase db = hallDb();
        AutoCloseHall::reset(db);
        AutoCloseHall::Hall hall;
        hall.tables = 100;
        hall.games = 30;
        hall.betsPerGame = 20;
        hall.cashOps = 300;
        hall.clients = 100;
        AutoCloseHall::fill(db, hall);
        const auto attachments = [&db] {
            return Sql::scalar(db, QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0"))
                .toInt();
        };
        const int attachedBefore = attachments();

        AutoCloseHall::DayWriters writers;
        writers.start(tdb.target());
        // They write into the day before it ends.
        QTRY_VERIFY_WITH_TIMEOUT(writers.committed >= 20, 30000);
        AutoCloseHall::Start start;
        start.target = tdb.target();
        // A close that gives up leaves its followers to their last resort: sooner than the
        // program's three minutes here.
        start.errorMs = 30000;
        std::vector<std::unique_ptr<QProcess>> ws;
        std::vector<QByteArray> out;
        const int stations = 3;
        startWorkstations(stations, start, ws, out);
        if (QTest::currentTestFailed())
            return;
        const int committedAtGo = writers.committed;
        const qint64 goMs = writers.clock.elapsed();

        QDeadlineTimer limit(240000);
        for (bool running = true; running;) {
            running = false;
            for (int i = 0; i < stations; ++i) {
                if (ws[i]->state() == QProcess::NotRunning)
                    continue;
                running = true;
                ws[i]->waitForReadyRead(50);
                out[i] += ws[i]->readAllStandardOutput();
            }
            if (limit.hasExpired()) {
                QByteArray said;
                for (int i = 0; i < stations; ++i)
                    said += QByteArray::number(i) + ":\n" + out[i];
                QFAIL(qPrintable(QStringLiteral("a workstation's close did not end:\n") + QString::fromUtf8(said)));
            }
        }
        int leaders = 0;
        for (int i = 0; i < stations; ++i) {
            out[i] += ws[i]->readAllStandardOutput();
            const AutoCloseHall::Report r = AutoCloseHall::parse(out[i]);
            QCOMPARE(ws[i]->exitCode(), 0);
            QVERIFY2(r.ended, out[i].constData());
            QVERIFY2(r.blocking == 0, out[i].constData());
            for (const char *failure : {"Не все столы закрыты!\nНевозможно закрыть день!", "Ошибка закрытия дня!",
                                        "Ошибка записи!"})
                QVERIFY2(!r.notices.contains(QString::fromUtf8(failure)), out[i].constData());
            leaders += r.leading ? 1 : 0;
        }
        QCOMPARE(leaders, 1);
        // Writing went on through the close and was refused only once the day was closed.
        QTRY_VERIFY_WITH_TIMEOUT(writers.refused >= 8, 30000);
        const QStringList failed = writers.finish();
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QStringLiteral("; "))));
        const qint64 closeMs = writers.firstRefusalMs - goMs;
        const int during = writers.committed - committedAtGo;
        qInfo("close under writers: %lld ms from go to the first refusal, %d writes committed meanwhile", closeMs,
              during);
        AutoCloseHall::Expect expect;
        expect.tables = hall.tables;
        const QStringList wrong = AutoCloseHall::violations(db, expect);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
        // The writers' pace, and they kept writing until the close had the day's row.
        QVERIFY2(committedAtGo * 1000 >= 5 * goMs, qPrintable(QStringLiteral("%1 writes in %2 ms").arg(committedAtGo).arg(goMs)));
        QVERIFY(during > 0);
        // Nothing of them is left on the server.
        QTRY_COMPARE(attachments(), attachedBefore);
    }
};

ORLENTA_TEST_MAIN(TestAutoCloseMulti)
#include "tst_autoclose_multi.moc"
