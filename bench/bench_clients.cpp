// Speed of the client register on a filled database, each figure beside its two floors:
// the server's own evaluation of the same statement (isql-fb running
// "select count(*) from (...)", the time the server reports) and a bare forward-only
// QSqlQuery that reads every value of every row on the program's connection. Also the
// current client's totals of today, and the register window's own steps (shown, a
// keystroke, a sort click, a filter, an arrival, the history view).
//
//   bench_clients [clients=100000] [history rows=1000000] [days of cash operations=365] [visits=clients]
//
// ORLENTA_BENCH_DB=/path/bench.fdb keeps the filled database there and uses it again on
// the next run with the same sizes (the fill takes a minute or more). Each figure is the
// best of ORLENTA_BENCH_RUNS runs (3); the first chunked read of the process, into memory
// the process has not used yet, is shown too.
#include "AdminDb.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "EngineFloor.h"
#include "ClientFilterSettings.h"
#include "ClientHistData.h"
#include "ClientVisits.h"
#include "DatasetModel.h"
#include "Sql.h"
#include "WallTime.h"
#include "u_Clients.h"
#include "u_DM_Qel.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include <functional>

namespace {
using Bench::run;
using Bench::timeMs;
QTextStream out(stdout);

// Server-side loops, one statement each: the fastest way to fill a table.
void fill(const QSqlDatabase &db, int clients, int history, int days, int visits)
{
    // The reference books the register shows names from (the states and the first type come
    // with every database).
    for (int i = 2; i <= 5; ++i)
        run(db, QStringLiteral("update or insert into clienttype (CLIENTTCODE, CLIENTTNAME) values (%1, 'Тип %2')").arg(i).arg(6 - i));
    for (int i = 1; i <= 4; ++i)
        run(db, QStringLiteral("update or insert into tgame (GAMECODE, GAMENAME) values (%1, 'Игра %2')").arg(i).arg(5 - i));
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= %1) do begin "
        "insert into Client (CLIENTCODE, STCODE, USERCODE, CLIENTTCODE, GAMECODE, REGDATE, NICKNAME, FIO, ADRES, PHONE, "
        "BITHDAY, ID, CLUBMEMBER, DEBET, CREDIT, CRESULT, CDROP, ISACTIVE, SEX) values (:i, mod(:i, 2), 1, "
        "mod(:i, 5) + 1, iif(mod(:i, 10) = 0, null, mod(:i, 4) + 1), dateadd(mod(:i, 3000) day to timestamp '2010-01-01 12:00:00'), 'Ник' || :i, "
        "'Фамилия' || mod(:i, 997) || ' Имя' || :i, 'ул. Садовая ' || mod(:i, 150), '+7 9' || :i, "
        "dateadd(mod(:i * 7, 20000) day to timestamp '1940-01-01 00:00:00'), :i * 3, mod(:i, 2), mod(:i, 50), "
        "mod(:i, 70), 0, 0, 1, iif(mod(:i, 3) = 0, 'Ж', 'М')); "
        "i = i + 1; end end").arg(clients));
    // The visits of the years before, spread over the clients: each one closed but one in
    // a thousand, left open (as a forgotten departure is).
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= %1) do begin "
        "insert into ClientInOut (CLIENTCODE, CLIENTIN, CLIENTOUT) values (mod(:i, %2) + 1, "
        "dateadd(-mod(:i, 1000) day to timestamp '2025-03-10 20:00:00'), "
        "iif(mod(:i, 1000) = 7, null, dateadd(-mod(:i, 1000) * 1440 + 90 minute to timestamp '2025-03-10 20:00:00'))); "
        "i = i + 1; end end").arg(visits).arg(clients));
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= %1) do begin "
        "insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME, INPUTTIME, CRESULT, TEXT) values (mod(:i, %2) + 1, "
        "mod(:i, 10), dateadd(-mod(:i, 525600) minute to timestamp '2025-03-11 08:00:00'), null, "
        "iif(mod(:i, 3) = 0, 100, null), null); i = i + 1; end end").arg(history).arg(clients));
    // A year of cash operations: 300 a day, spread over the six kinds and a thousand clients.
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= %1) do begin "
        "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHTYPE, CASHSUM) values "
        "(mod(:i, 2), mod(:i / 2, 3), mod(:i, 1000) + 1, "
        "dateadd(-mod(:i, %2) * 1440 - mod(:i, 1200) minute to timestamp '2025-03-11 07:59:00'), 0, "
        "mod(:i, 20) * 50 + 50); i = i + 1; end end").arg(days * 300).arg(days));
}

using EngineFloor::Cost;
using EngineFloor::serverCost;
using EngineFloor::withLiterals;

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Measures the clock and the processor over some work.
class Meter
{
public:
    Meter() { restart(); }
    void restart()
    {
        m_cpu = cpuMs();
        m_clock.start();
    }
    double wallMs() const { return m_clock.nsecsElapsed() / 1e6; }
    Cost cost() const { return Cost{wallMs(), cpuMs() - m_cpu}; }

private:
    QElapsedTimer m_clock;
    double m_cpu = 0;
};

template <typename F> Cost measure(F f)
{
    const Meter meter;
    f();
    return meter.cost();
}

// The floor on the program's side: a forward-only query reading every value.
Cost bareRead(const QSqlDatabase &db, const QString &sql, const QVariantMap &params, int *rows)
{
    const Meter meter;
    QSqlQuery q = Sql::run(db, sql, params);
    const int columns = q.record().count();
    qint64 sink = 0;
    int n = 0;
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            sink += q.value(i).isNull() ? 0 : 1;
        ++n;
    }
    q = QSqlQuery(); // the statement released, as a dataset does
    const Cost cost = meter.cost();
    *rows = n + static_cast<int>(sink & 0); // read, not optimised away
    return cost;
}

QString fmt(double ms)
{
    return ms < 0 ? QStringLiteral("-") : QString::number(ms, 'f', ms < 100 ? 1 : 0);
}

// The register's grid: a view that tells when it has painted its rows.
class Grid : public QTableView
{
public:
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QTableView::paintEvent(e);
        if (painted)
            painted();
    }
};

struct Chunked
{
    double firstScreen = 0;  // until the grid has painted a screen of rows
    Cost whole;              // until the last row is in and the statement released
    double longestStall = 0; // the longest wait of the event loop meanwhile
    int chunks = 0;
};

// A chunked open as the register does it, with the event loop running: a timer ticking
// every 5 ms shows how long an input event would have waited.
Chunked readInChunks(Dataset *ds, Grid &grid)
{
    Chunked r;
    Meter meter;
    QElapsedTimer sinceTick;
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        r.longestStall = qMax(r.longestStall, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    const int screen = qMax(1, grid.viewport()->height() / qMax(1, grid.verticalHeader()->defaultSectionSize()));
    grid.painted = [&] {
        if (r.firstScreen == 0 && (grid.model()->rowCount() >= screen || !ds->isReading()))
            r.firstScreen = meter.wallMs();
    };
    QMetaObject::Connection c1 = QObject::connect(ds, &Dataset::rowsAppended, [&] { ++r.chunks; });
    QMetaObject::Connection c2 = QObject::connect(ds, &Dataset::readFinished, &loop, &QEventLoop::quit);
    meter.restart();
    ds->openInChunks();
    ++r.chunks;
    if (ds->isReading()) {
        sinceTick.start();
        ticker.start();
        loop.exec();
        ticker.stop();
    }
    r.whole = meter.cost();
    // The grid paints what it was last told; a read done within its first chunk has not
    // been painted yet.
    while (r.firstScreen == 0 && meter.wallMs() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    grid.painted = nullptr;
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    return r;
}

// A window step that reads the register: until it returns (its first rows are there) and
// until the last row is in.
struct Step
{
    double firstRows = 0;
    double lastRow = 0;
};

template <typename F> Step windowStep(Dataset *ds, F f)
{
    Step s;
    QElapsedTimer t;
    t.start();
    f();
    s.firstRows = t.nsecsElapsed() / 1e6;
    while (ds->isReading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    s.lastRow = t.nsecsElapsed() / 1e6;
    return s;
}

QString stepText(const Step &s, const Dataset *ds)
{
    return QStringLiteral("%1 ms to the first rows, %2 ms to the last, %3 rows")
        .arg(fmt(s.firstRows), fmt(s.lastRow))
        .arg(ds->rowCount());
}

// Lets the grid finish what it was told (layout, painting) before the next timing.
void settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct Case
{
    QString name;
    QString sql;
    QVariantMap params;
    Cost server;
};

QString ratio(double value, double floor)
{
    if (floor <= 0 || value <= 0)
        return QStringLiteral("-");
    return QString::number(value / floor, 'f', 2) + QLatin1Char('x');
}

// One line of the table: a cost and its ratios to the two floors.
void printLine(const QString &what, const Cost &c, const Cost &bare, const Cost &server)
{
    out << "  " << what.leftJustified(30) << fmt(c.wall).rightJustified(7) << fmt(c.cpu).rightJustified(7)
        << ratio(c.wall, bare.wall).rightJustified(12) << ratio(c.cpu, bare.cpu).rightJustified(10)
        << ratio(c.wall, server.wall).rightJustified(14) << ratio(c.cpu, server.cpu).rightJustified(12) << "\n";
}
} // namespace

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int clients = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int history = args.size() > 2 ? args.at(2).toInt() : 1000000;
    const int days = args.size() > 3 ? args.at(3).toInt() : 365;
    const int visits = args.size() > 4 ? args.at(4).toInt() : clients;
    if (clients < 1 || history < 0 || days < 1 || visits < 0) {
        std::fprintf(stderr, "usage: bench_clients [clients] [history rows] [days] [visits]\n");
        return 2;
    }
    const QString sizeText = QStringLiteral("%1 %2 %3 %4").arg(clients).arg(history).arg(days).arg(visits);

    QTemporaryDir dir;
    AdminDb::Target target;
    const QString kept = qEnvironmentVariable("ORLENTA_BENCH_DB");
    target.database = kept.isEmpty() ? dir.filePath(QStringLiteral("bench.fdb")) : kept;
    // The sizes a kept database was filled with stand in a file beside it.
    QFile sizeFile(target.database + QStringLiteral(".size"));
    bool filled = false;
    if (QFile::exists(target.database) && sizeFile.open(QIODevice::ReadOnly)) {
        filled = QString::fromUtf8(sizeFile.readAll()) == sizeText;
        sizeFile.close();
    }
    if (!filled) {
        QFile::remove(sizeFile.fileName());
        QFile::remove(target.database);
        const QString err = AdminDb::createDatabase(target, QStringLiteral(BENCH_DB_SCRIPTS));
        if (!err.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
    }

    // The register statements timed.
    TDM statementsModule(nullptr, QStringLiteral("bench-statements"));
    TDM_Qel statements(statementsModule);
    QList<Case> cases;
    const auto addCase = [&](const QString &name) {
        statements.applyClientsQuery();
        cases << Case{name, statements.ZQ_Clients->sql(), {}, {}};
        for (const QString &p : statements.ZQ_Clients->paramNames())
            cases.last().params.insert(p, statements.ZQ_Clients->param(p));
    };
    statements.clientsQuery().setSort(QStringLiteral("CLIENTCODE"), false);
    addCase(QStringLiteral("register by code"));
    statements.clientsQuery().setSearch(ClientRegisterQuery::Search::Fio, QStringLiteral("фамилия12 "));
    addCase(QStringLiteral("name search"));
    statements.clientsQuery().clearSearches();
    statements.clientsQuery().setSort(QStringLiteral("FIO"), true);
    addCase(QStringLiteral("sort by name"));

    try {
        out << "clients " << clients << ", history rows " << history << ", cash operations " << days * 300
            << ", visits " << visits << "\n";
        if (!filled) {
            {
                QSqlDatabase fillDb = AdminDb::open(target, QStringLiteral("bench-fill"));
                out << "fill: " << timeMs([&] { fill(fillDb, clients, history, days, visits); }) << " ms\n";
                fillDb.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
            if (!kept.isEmpty() && sizeFile.open(QIODevice::WriteOnly))
                sizeFile.write(sizeText.toUtf8());
            sizeFile.close();
        } else
            out << "fill: kept from an earlier run (" << target.database << ")\n";
        out.flush();
        // The run writes (the day, an arrival, a history of 10,000 events): it works on a
        // copy, so a kept database stays as it was found.
        if (!kept.isEmpty()) {
            const QString copy = dir.filePath(QStringLiteral("work.fdb"));
            if (!QFile::copy(kept, copy)) {
                std::fprintf(stderr, "cannot copy %s\n", qPrintable(kept));
                return 1;
            }
            target.database = copy;
        }
        // The embedded engine opens a database file in one process at a time: isql runs
        // before the program's connection opens.
        for (Case &c : cases)
            c.server = serverCost(target.database, withLiterals(c.sql, c.params));
        auto *dm = new TDM;
        DM = dm;
        ConnectionSettings s;
        s.database = target.database;
        s.user = target.user;
        if (!dm->DB_connect(s))
            return 1;

        const QDateTime begin = WallTime::make(QDate(2025, 3, 10), QTime(8, 0));
        if (Sql::scalar(dm->ZConnection, QStringLiteral("select count(*) from CurDay")).toInt() == 0)
            dm->curDayInsert(begin, begin.addDays(1), 0);
        run(dm->ZConnection, QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', "
                                            "'2025-03-10 20:00:00') from rdb$database"));
        dm->Init();
        auto *qel = new TDM_Qel(*dm, &app);
        DM_Qel = qel;
        qel->ZQ_Users->open();
        Dataset *clientsDs = qel->ZQ_Clients;

        // The register as the window shows it: a grid on the list.
        DatasetModel model(clientsDs);
        Grid view;
        view.setModel(&model);
        view.resize(1200, 800);
        view.show();
        const int runs = qEnvironmentVariableIsSet("ORLENTA_BENCH_RUNS")
            ? qMax(1, qEnvironmentVariableIntValue("ORLENTA_BENCH_RUNS"))
            : 3;

        out << "\nms of the clock and of the processor, best of " << runs << " runs, and their ratios to the floors:\n"
               "server = isql-fb's own time for select count(*) from (the statement), bare = a forward-only\n"
               "QSqlQuery reading every value of every row on the program's connection\n";
        for (const Case &c : cases) {
            clientsDs->setSql(c.sql);
            for (auto it = c.params.constBegin(); it != c.params.constEnd(); ++it)
                clientsDs->setParam(it.key(), it.value());
            int rows = 0;
            bareRead(dm->ZConnection, c.sql, c.params, &rows); // the page cache warmed
            Cost bare, chunked, whole, firstRun;
            double first = 1e9, stall = 0;
            int chunks = 0;
            for (int run = 0; run < runs; ++run) {
                clientsDs->close();
                settle();
                bare.keepBest(bareRead(dm->ZConnection, c.sql, c.params, &rows));
                const Chunked r = readInChunks(clientsDs, view);
                if (run == 0)
                    firstRun = r.whole;
                chunked.keepBest(r.whole);
                first = qMin(first, r.firstScreen);
                stall = qMax(stall, r.longestStall);
                chunks = r.chunks;
                clientsDs->close();
                settle();
                whole.keepBest(measure([&] { clientsDs->open(); }));
                bare.keepBest(bareRead(dm->ZConnection, c.sql, c.params, &rows)); // a floor on either side
            }
            out << "\n" << QStringLiteral("%1 (%2 rows)").arg(c.name).arg(rows).leftJustified(32)
                << "  clock    cpu  clock/bare  cpu/bare  clock/server  cpu/server\n";
            printLine(QStringLiteral("floor: server"), c.server, bare, c.server);
            printLine(QStringLiteral("floor: bare QSqlQuery"), bare, bare, c.server);
            printLine(QStringLiteral("openInChunks, whole read"), chunked, bare, c.server);
            if (cases.first().name == c.name)
                printLine(QStringLiteral("  the first of the process"), firstRun, bare, c.server);
            printLine(QStringLiteral("open, every row at once"), whole, bare, c.server);
            out << "  " << QStringLiteral("openInChunks, first screen").leftJustified(30)
                << fmt(first).rightJustified(7) << "   (" << chunks
                << " chunks; input waited at most " << fmt(stall) << " ms)\n";
            out.flush();
        }

        clientsDs->close();
        out << "\nbirthday filter +-3 days: " << timeMs([&] {
            clientsDs->open();
            qel->setBirthdayFilter(true, 3);
        }) << " ms (open included), " << clientsDs->rowCount() << " rows\n";
        qel->setBirthdayFilter(false, 0);
        // Today's totals and history follow the current client: open them once, then move.
        for (Dataset *ds : {qel->ZQ_CDropToday, qel->ZQ_CResultToday, qel->ZQ_CDebetToday, qel->ZQ_DebetMinus,
                            qel->ZQ_CCreditToday, qel->ZQ_CreditMinus, qel->ZQ_BetWinToday, qel->ZQ_ClientHist})
            ds->open();
        qel->followCurrentDay();
        int code = 0;
        out << "today's totals of a client: "
            << timeMs([&] { clientsDs->locate(QStringLiteral("CLIENTCODE"), (++code % 1000) + 1); }, 50)
            << " ms per client (8 queries, mean of 50)\n";

        // The register window over the same data: shown, one keystroke in "ФИО:", a click on
        // a column, the "Не был больше" filter, a visit with its refresh, the history view.
        view.hide();
        clientsDs->close();
        qel->clientsQuery().clearSort();
        qel->applyClientsQuery();
        Tf_Clients::settingsFile = dir.filePath(QStringLiteral("Tavrel.ini"));
        Tf_Clients *reg = nullptr;
        out << "\nthe register window\n";
        out << "  created (all its queries):  " << fmt(timeMs([&] { reg = new Tf_Clients; })) << " ms\n";
        reg->resize(1200, 800);
        out << "  shown:                      " << stepText(windowStep(clientsDs, [&] { reg->show(); }), clientsDs)
            << "\n";
        reg->act_Search->setChecked(true);
        const Step key = windowStep(clientsDs, [&] {
            reg->searchBox(ClientRegisterQuery::Search::Fio)->setText(QStringLiteral("ф"));
        });
        out << "  one keystroke in ФИО:       " << stepText(key, clientsDs) << "\n";
        reg->act_Search->setChecked(false);
        out << "  sort click (name):          "
            << stepText(windowStep(clientsDs, [&] { reg->sortByColumn(1); }), clientsDs) << "\n";
        // Every column the register sorts by, both ways: the click until its first rows
        // (a newer click would end the read under way, so the rest is not waited for).
        out << "  first rows of each sort click, ms (ascending / descending):\n";
        {
            const QAbstractItemModel *gridModel = reg->gr_Clients()->model();
            QStringList slow;
            double worst = 0;
            for (int c = 0; c < gridModel->columnCount(); ++c) {
                const QString field = gridModel->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
                if (!ClientRegisterQuery::canSortBy(field))
                    continue;
                QList<double> both;
                while (both.size() < 2) {
                    clientsDs->close();
                    both << windowStep(clientsDs, [&] {
                                reg->sortByColumn(c);
                                clientsDs->close(); // the rest of the read is not timed
                            }).firstRows;
                    if (reg->sortState().field.compare(field, Qt::CaseInsensitive) != 0)
                        break; // refused
                }
                worst = qMax(worst, *std::max_element(both.begin(), both.end()));
                const QString text = QStringLiteral("%1 %2").arg(field, -12).arg(
                    both.size() == 2 ? fmt(both.at(0)) + QStringLiteral(" / ") + fmt(both.at(1)) : fmt(both.at(0)));
                out << "    " << text << "\n";
                if (*std::max_element(both.begin(), both.end()) >= 100)
                    slow << field;
            }
            out << "  slowest first rows of a sort click: " << fmt(worst) << " ms; 100 ms or more: "
                << (slow.isEmpty() ? QStringLiteral("none") : slow.join(QStringLiteral(", "))) << "\n";
            clientsDs->close();
            qel->clientsQuery().clearSort();
            qel->applyClientsQuery();
            windowStep(clientsDs, [&] { reg->RefrashExecute(); });
        }
        ClientFilterSettings notSince;
        notSince.active = true;
        notSince.on[ClientFilterSettings::NotSince] = true;
        notSince.value[ClientFilterSettings::NotSince] = 100;
        const Step filtered = windowStep(clientsDs, [&] {
            clientsDs->close();
            notSince.applyTo(*qel);
            reg->RefrashExecute();
        });
        out << "  filter \"Не был больше\" 100: " << stepText(filtered, clientsDs) << "\n";
        clientsDs->close();
        ClientFilterSettings().applyTo(*qel);
        windowStep(clientsDs, [&] { reg->RefrashExecute(); });
        clientsDs->locate(QStringLiteral("CLIENTCODE"), 2);
        const Step arrival = windowStep(clientsDs, [&] {
            ClientVisits(dm->ZConnection).arrive(2);
            reg->RefrashExecute();
        });
        out << "  arrival + register refresh: " << stepText(arrival, clientsDs) << "\n";
        // The history view of a client with 10,000 events in the period.
        run(dm->ZConnection, QStringLiteral(
            "execute block as declare i integer = 1; begin while (i <= 10000) do begin "
            "insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME) values (4, mod(:i, 11), "
            "dateadd(:i second to timestamp '2025-03-10 09:00:00')); i = i + 1; end end"));
        clientsDs->locate(QStringLiteral("CLIENTCODE"), 4);
        ClientHistData hist(clientsDs);
        hist.setPeriod(begin, begin.addDays(1));
        out << "  history view, 10,000 events: " << fmt(timeMs([&] { hist.open(); })) << " ms, "
            << hist.ZQ_ClientHist->rowCount() << " rows\n";
        delete reg;
        delete qel;
        dm->ZConnection.close();
        delete dm;
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    QSqlDatabase::removeDatabase(TDM::connectionName());
    out.flush();
    return 0;
}
