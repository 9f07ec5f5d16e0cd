// Speed of the client register on a filled database, embedded and through the local server
// (on a copy of the same fill). Each read stands beside its two floors: the bare read of the
// same statement (prepared once on the program's connection, read forward-only with every
// value) and the engine's own time for it (isql-fb's statistics). The current client's
// totals of today, and the register window's steps (shown, "Обновить", a keystroke, a sort
// click, a filter, an arrival, a rare name, the history view), the counters included; a card
// read right after a sort click.
//
//   bench_clients [clients=100000] [history rows=1000000] [days of cash operations=365]
//                 [visits=clients] [both|embedded|server]
//
// Every figure is the median of three runs (a step repeated within a run gives its mean).
// ORLENTA_BENCH_DB=/path/bench.fdb keeps the filled database there and uses it again on the
// next run with the same sizes (the fill takes minutes); each place works on a copy of it.
#include "AdminDb.h"
#include "BenchSupport.h"
#include "ClientsHallFill.h"
#include "ClientFilterSettings.h"
#include "ClientHistData.h"
#include "ClientVisits.h"
#include "ClientsModal.h"
#include "ClubCards.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "FormStorage.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "WallTime.h"
#include "u_Cards.h"
#include "u_Clients.h"
#include "u_Comm.h"
#include "u_DM_Qel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
using Bench::run;
using Bench::timeMs;
QTextStream out(stdout);
constexpr int Runs = 3;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

QString fmt(double ms)
{
    return ms < 0 ? QStringLiteral("-") : QString::number(ms, 'f', ms < 100 ? 1 : 0);
}

// The longest time the event loop waited between two turns while `busy` holds: a timer
// ticking every 5 ms shows how long an input event would have waited.
class StallWatch
{
public:
    StallWatch()
    {
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = qMax(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_sinceTick.start();
        m_ticker.start();
    }
    // The longest wait, the last one (until now) included.
    double stop()
    {
        m_ticker.stop();
        return qMax(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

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

// One read of the list with the event loop running: until the grid painted a screen of
// rows, until the last row is in, and the longest wait of an event meanwhile.
struct ListRead
{
    double firstScreen = -1;
    double whole = 0;
    double stall = 0;
};

ListRead readList(Dataset *ds, Grid &grid, const std::function<void()> &open)
{
    ListRead r;
    QElapsedTimer clock;
    const int screen = qMax(1, grid.viewport()->height() / qMax(1, grid.verticalHeader()->defaultSectionSize()));
    grid.painted = [&] {
        if (r.firstScreen < 0 && ds->isOpen() && (grid.model()->rowCount() >= screen || !ds->isReading()))
            r.firstScreen = clock.nsecsElapsed() / 1e6;
    };
    StallWatch stalls;
    clock.start();
    stalls.start();
    open();
    QEventLoop loop;
    const QMetaObject::Connection c1 = QObject::connect(ds, &Dataset::readFinished, &loop, &QEventLoop::quit);
    const QMetaObject::Connection c2 = QObject::connect(ds, &Dataset::readFailed, &loop, &QEventLoop::quit);
    if (ds->isReading())
        loop.exec();
    r.whole = clock.nsecsElapsed() / 1e6;
    r.stall = stalls.stop();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    // The grid paints what it was last told; a read done at once has not been painted yet.
    while (r.firstScreen < 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    grid.painted = nullptr;
    return r;
}

// A window step that reads the register: until it returns (its first rows are there), until
// the last row is in, and the longest wait of an event meanwhile.
struct Step
{
    double firstRows = 0;
    double lastRow = 0;
    double stall = 0;
};

template <typename F> Step windowStep(Dataset *ds, F f)
{
    Step s;
    StallWatch stalls;
    QElapsedTimer t;
    t.start();
    stalls.start();
    f();
    s.firstRows = t.nsecsElapsed() / 1e6;
    while (ds->isReading())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    s.lastRow = t.nsecsElapsed() / 1e6;
    s.stall = stalls.stop();
    return s;
}

// The median of each figure of `runs` steps.
Step medianStep(const QList<Step> &steps)
{
    QList<double> first, last, stall;
    for (const Step &s : steps) {
        first << s.firstRows;
        last << s.lastRow;
        stall << s.stall;
    }
    return {median(first), median(last), median(stall)};
}

QString stepText(const Step &s, const Dataset *ds)
{
    return QStringLiteral("%1 ms to the first rows, %2 ms to the last (%3 rows), events waited at most %4 ms")
        .arg(fmt(s.firstRows), fmt(s.lastRow))
        .arg(ds->rowCount())
        .arg(fmt(s.stall));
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
    Bench::Statement statement;
    double engine = -1;
};

// The statements of the register timed as lists.
QList<Case> registerCases()
{
    TDM statementsModule(nullptr, QStringLiteral("bench-statements"));
    TDM_Qel statements(statementsModule);
    QList<Case> cases;
    const auto add = [&](const QString &name) {
        statements.applyClientsQuery();
        cases << Case{name, Bench::statementOf(statements.ZQ_Clients)};
    };
    statements.clientsQuery().setSort(QStringLiteral("CLIENTCODE"), false);
    add(QStringLiteral("register by code"));
    statements.clientsQuery().setSearch(ClientRegisterQuery::Search::Fio, QStringLiteral("фамилия12 "));
    add(QStringLiteral("name search"));
    statements.clientsQuery().setSearch(ClientRegisterQuery::Search::Fio, QStringLiteral("имя9999"));
    add(QStringLiteral("rare name"));
    statements.clientsQuery().clearSearches();
    statements.clientsQuery().setSort(QStringLiteral("FIO"), true);
    add(QStringLiteral("sort by name"));
    return cases;
}

// A data module on the database, embedded or through the local server; null when it
// cannot connect.
TDM *connect(const QString &file, bool server)
{
    auto *dm = new TDM;
    DM = dm;
    ConnectionSettings s;
    if (server) {
        s.hostName = QStringLiteral("localhost");
        s.password = TestDatabase::serverPassword();
    }
    s.database = file;
    s.user = QStringLiteral("SYSDBA");
    if (dm->DB_connect(s))
        return dm;
    delete dm;
    DM = nullptr;
    return nullptr;
}

void printCase(const Case &c, int rows, double bare, const ListRead &chunked, const ListRead &away, double whole)
{
    out << "\n" << QStringLiteral("%1 (%2 rows)").arg(c.name).arg(rows).leftJustified(36)
        << QStringLiteral("program").rightJustified(9) << QStringLiteral("/bare").rightJustified(8)
        << QStringLiteral("/engine").rightJustified(9) << "\n";
    const auto line = [&](const QString &what, double ms, const QString &note = {}) {
        out << "  " << what.leftJustified(34) << fmt(ms).rightJustified(9) << Bench::ratio(ms, bare).rightJustified(8)
            << Bench::ratio(ms, c.engine).rightJustified(9) << note << "\n";
    };
    line(QStringLiteral("floor: engine (isql statistics)"), c.engine);
    line(QStringLiteral("floor: bare read"), bare);
    line(QStringLiteral("in chunks: whole read"), chunked.whole,
         QStringLiteral("   events waited at most %1 ms").arg(fmt(chunked.stall)));
    line(QStringLiteral("in chunks: first screen"), chunked.firstScreen);
    line(QStringLiteral("away: whole read"), away.whole,
         QStringLiteral("   events waited at most %1 ms").arg(fmt(away.stall)));
    line(QStringLiteral("away: first screen"), away.firstScreen);
    line(QStringLiteral("every row at once"), whole);
    out.flush();
}

// The register's reads on one side; every figure the median of three runs.
void timeLists(TDM &dm, TDM_Qel &qel, QList<Case> &cases)
{
    Dataset *ds = qel.ZQ_Clients;
    DatasetModel model(ds);
    Grid view;
    view.setModel(&model);
    view.resize(1200, 800);
    view.show();
    out << "\nthe register's reads, ms (median of " << Runs << " runs; bare = forward-only read of the same "
           "statement on the program's connection; engine = isql's statistics for it; in chunks = between "
           "events on the program's connection, away = on a connection and thread of its own):\n";
    for (const Case &c : cases) {
        ds->setSql(c.statement.sql);
        for (auto it = c.statement.params.constBegin(); it != c.statement.params.constEnd(); ++it)
            ds->setParam(it.key(), it.value());
        Bench::BareReads bare(dm.ZConnection, {c.statement});
        int rows = bare.read(); // the page cache warmed
        QList<double> bareMs, wholeMs, chunkedWhole, chunkedFirst, chunkedStall, awayWhole, awayFirst, awayStall;
        for (int r = 0; r < Runs; ++r) {
            ds->close();
            settle();
            bareMs << timeMs([&] { rows = bare.read(); });
            const ListRead chunked = readList(ds, view, [&] { ds->openInChunks(); });
            chunkedWhole << chunked.whole;
            chunkedFirst << chunked.firstScreen;
            chunkedStall << chunked.stall;
            ds->close();
            settle();
            const ListRead away = readList(ds, view, [&] { ds->openAway(); });
            awayWhole << away.whole;
            awayFirst << away.firstScreen;
            awayStall << away.stall;
            ds->close();
            settle();
            wholeMs << timeMs([&] { ds->open(); });
        }
        printCase(c, rows, median(bareMs), {median(chunkedFirst), median(chunkedWhole), median(chunkedStall)},
                  {median(awayFirst), median(awayWhole), median(awayStall)}, median(wholeMs));
    }
    ds->close();
    view.hide();
}

// A card read right after a sort click on "Дата рождения", for a client near the end of the
// new order: until the read returns, until the client's monitor opens (its row read), until
// the list's last row is in, and the longest wait of input from the click on; beside it the
// floor, the card's lookup and the bare read of the sorted list to its end. The session's
// first read (it makes the card register, whose cards are then read) comes first, a single run.
void timeCardRead(TDM &dm, TDM_Qel &qel, Tf_Clients *reg, const QString &settingsDir, int cards)
{
    Dataset *ds = qel.ZQ_Clients;
    const auto cardOf = [](int client) { return QStringLiteral("8%1").arg(client, 7, 10, QLatin1Char('0')); };
    // One card issued to each of the first clients.
    run(dm.ZConnection, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                                       "insert into cards (CARDCODE, CARDTCODE, USERCODE, CLIENTCODE, STATECODE, "
                                       "CARDDATE, CARDNAME, ISACTIVE) values (:i, 1, 1, :i, 1, "
                                       "timestamp '2025-01-05 12:00:00', '8' || lpad(:i, 7, '0'), 1); "
                                       "i = i + 1; end end")
                            .arg(cards));
    FormStorage::directoryOverride = settingsDir;
    Tf_Comm reader; // no port here: the reads are handed to it as its port hands them
    QElapsedTimer clock;
    double monitorAt = -1;
    int monitorClient = 0;
    ClientsModalRunner = [&](QDialog *) {
        monitorAt = clock.nsecsElapsed() / 1e6;
        monitorClient = qel.currentClientCode().toInt();
        return int(QDialog::Rejected);
    };
    const auto toEnd = [&] {
        while (ds->isReading() || (monitorAt < 0 && clock.elapsed() < 60000))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    };
    const auto gridColumn = [&](const QString &field) {
        const QAbstractItemModel *m = reg->gr_Clients()->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == field)
                return c;
        return -1;
    };
    const int birth = gridColumn(QStringLiteral("BITHDAY"));
    const int name = gridColumn(QStringLiteral("FIO"));

    StallWatch stalls;
    clock.start();
    stalls.start();
    reader.GetCard(cardOf(1));
    const double firstRead = clock.nsecsElapsed() / 1e6;
    while (f_Cards && f_Cards->ZQ_Cards->isReading())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    out << "\n  the session's first card read (" << cards << " cards; single run): returns in " << fmt(firstRead)
        << " ms, the card register's list read in " << fmt(clock.nsecsElapsed() / 1e6) << " ms ("
        << (f_Cards ? f_Cards->ZQ_Cards->rowCount() : 0) << " cards), events waited at most " << fmt(stalls.stop())
        << " ms\n";

    // Going up by birth date; the client near the end of that order who holds a card.
    monitorAt = 0;
    for (int c : {name, birth}) {
        reg->sortByColumn(c);
        toEnd();
    }
    if (reg->sortState().descending) {
        reg->sortByColumn(birth);
        toEnd();
    }
    int target = 0;
    int targetRow = 0;
    for (int r = ds->rowCount() - 10; r >= 0 && target == 0; --r)
        if (const int code = ds->valueAt(r, QStringLiteral("CLIENTCODE")).toInt(); code <= cards) {
            target = code;
            targetRow = r;
        }
    Bench::BareReads bare(dm.ZConnection, {Bench::statementOf(ds)});
    bare.read(); // the page cache warmed
    ClubCards lookup(dm.ZConnection, QStringLiteral("bench"), 1);
    // From the client's row made current to its monitor on screen the program answers the
    // read (the row's totals read, the monitor prepared): timed apart from the waits of input
    // before and after it.
    double rowAt = -1;
    double beforeRow = 0;
    const QMetaObject::Connection rowCame = QObject::connect(ds, &Dataset::currentRowChanged, [&] {
        if (rowAt < 0 && monitorAt < 0 && qel.currentClientCode().toInt() == target) {
            rowAt = clock.nsecsElapsed() / 1e6;
            beforeRow = stalls.stop();
        }
    });
    ClientsModalRunner = [&](QDialog *) {
        monitorAt = clock.nsecsElapsed() / 1e6;
        monitorClient = qel.currentClientCode().toInt();
        stalls.start();
        return int(QDialog::Rejected);
    };
    QList<double> clicked, returned, came, shown, last, stall, floor;
    bool right = true;
    for (int r = 0; r < Runs; ++r) {
        reg->sortByColumn(name);
        monitorAt = 0;
        toEnd();
        settle();
        monitorAt = -1;
        rowAt = -1;
        beforeRow = 0;
        clock.restart();
        stalls.start();
        reg->sortByColumn(birth);
        clicked << clock.nsecsElapsed() / 1e6;
        // The read in a turn of its own, as the reader's port hands it over.
        QTimer::singleShot(0, [&] {
            QElapsedTimer t;
            t.start();
            reader.GetCard(cardOf(target));
            returned << t.nsecsElapsed() / 1e6;
        });
        toEnd();
        last << clock.nsecsElapsed() / 1e6;
        stall << qMax(beforeRow, stalls.stop());
        came << rowAt;
        shown << monitorAt;
        right = right && monitorClient == target;
        floor << timeMs([&] {
            lookup.findByNumber(cardOf(target));
            bare.read();
        });
    }
    QObject::disconnect(rowCame);
    QList<double> answer;
    for (int r = 0; r < Runs; ++r)
        answer << shown.at(r) - came.at(r);
    out << "  card read right after a sort click on \"Дата рождения\", the client at row " << targetRow + 1 << " of "
        << ds->rowCount() << " (median of " << Runs << " runs):\n"
        << "    the click returns in " << fmt(median(clicked)) << " ms, the read in " << fmt(median(returned))
        << " ms (a turn of its own, as the port hands it over); the client's row comes at " << fmt(median(came))
        << " ms, its monitor opens " << fmt(median(answer)) << " ms later" << (right ? "" : " ON ANOTHER CLIENT")
        << "; the last row is in at " << fmt(median(last)) << " ms\n"
        << "    events waited at most " << fmt(median(stall)) << " ms (the monitor's opening apart)\n"
        << "    floor (the card's lookup and the bare read of the sorted list): " << fmt(median(floor)) << " ms\n";
    ClientsModalRunner = [](QDialog *d) { return d->exec(); };
    delete f_Cards;
}

// The register window over the filled hall, its counters included.
void timeWindow(TDM &dm, TDM_Qel &qel, const QString &settingsDir, const QDateTime &dayBegin)
{
    Dataset *ds = qel.ZQ_Clients;
    out << "\nbirthday filter +-3 days: " << fmt(Bench::medianMs([&] {
        ds->close();
        ds->open();
        qel.setBirthdayFilter(true, 3);
    })) << " ms (open included), " << ds->rowCount() << " rows\n";
    qel.setBirthdayFilter(false, 0);
    // Today's totals and history follow the current client: open them once, then move.
    for (Dataset *d : {qel.ZQ_CDropToday, qel.ZQ_CResultToday, qel.ZQ_CDebetToday, qel.ZQ_DebetMinus,
                       qel.ZQ_CCreditToday, qel.ZQ_CreditMinus, qel.ZQ_BetWinToday, qel.ZQ_ClientHist})
        d->open();
    qel.followCurrentDay();
    int code = 0;
    out << "today's totals of a client: "
        << fmt(Bench::medianMs([&] { ds->locate(QStringLiteral("CLIENTCODE"), (++code % 1000) + 1); }, 50))
        << " ms per client (8 queries, mean of 50)\n";

    ds->close();
    qel.clientsQuery().clearSort();
    qel.applyClientsQuery();
    Tf_Clients::settingsFile = settingsDir + QStringLiteral("/Tavrel.ini");
    Tf_Clients *reg = nullptr;
    out << "\nthe register window (median of " << Runs << " runs; each step with its three counters)\n";
    out << "  created (all its queries, one run): " << fmt(timeMs([&] { reg = new Tf_Clients; })) << " ms\n";
    reg->resize(1200, 800);
    while (ds->isReading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const auto steps = [&](const std::function<void()> &before, const std::function<void()> &step) {
        QList<Step> each;
        for (int r = 0; r < Runs; ++r) {
            before();
            settle();
            each << windowStep(ds, step);
        }
        return medianStep(each);
    };
    const auto nothing = [] {};
    out << "  shown:                      "
        << stepText(steps([&] { reg->hide(); }, [&] { reg->show(); }), ds) << "\n";
    out << "  \"Обновить\":                 " << stepText(steps(nothing, [&] { reg->Refrash->trigger(); }), ds)
        << "\n";
    reg->act_Search->setChecked(true);
    QLineEdit *fio = reg->searchBox(ClientRegisterQuery::Search::Fio);
    const auto emptyBox = [&] {
        fio->clear();
        while (ds->isReading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    out << "  one keystroke in ФИО:       "
        << stepText(steps(emptyBox, [&] { fio->setText(QStringLiteral("ф")); }), ds) << "\n";
    // A name that a pass over every client finds in a few rows: the window waits no longer
    // than a turn of its own meanwhile.
    out << "  rare name in ФИО:           "
        << stepText(steps(emptyBox, [&] { fio->setText(QStringLiteral("имя9999")); }), ds) << "\n";
    emptyBox();
    reg->act_Search->setChecked(false);
    while (ds->isReading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    out << "  sort click (name):          " << stepText(steps(nothing, [&] { reg->sortByColumn(1); }), ds) << "\n";
    // Every column the register sorts by, both ways: the click until its first rows (a newer
    // click ends the read under way, so the rest is not waited for).
    out << "  first rows of each sort click, ms (ascending / descending, one click each):\n";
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
                ds->close();
                both << windowStep(ds, [&] {
                            reg->sortByColumn(c);
                            ds->close(); // the rest of the read is not timed
                        }).firstRows;
                if (reg->sortState().field.compare(field, Qt::CaseInsensitive) != 0)
                    break; // refused
            }
            worst = qMax(worst, *std::max_element(both.begin(), both.end()));
            out << "    " << QStringLiteral("%1 %2").arg(field, -12).arg(
                both.size() == 2 ? fmt(both.at(0)) + QStringLiteral(" / ") + fmt(both.at(1)) : fmt(both.at(0)))
                << "\n";
            if (*std::max_element(both.begin(), both.end()) >= 100)
                slow << field;
        }
        out << "  slowest first rows of a sort click: " << fmt(worst) << " ms; 100 ms or more: "
            << (slow.isEmpty() ? QStringLiteral("none") : slow.join(QStringLiteral(", "))) << "\n";
        ds->close();
        qel.clientsQuery().clearSort();
        qel.applyClientsQuery();
        windowStep(ds, [&] { reg->RefrashExecute(); });
    }
    ClientFilterSettings notSince;
    notSince.active = true;
    notSince.on[ClientFilterSettings::NotSince] = true;
    notSince.value[ClientFilterSettings::NotSince] = 100;
    const Step filtered = steps(
        [&] {
            ds->close();
            ClientFilterSettings().applyTo(qel);
        },
        [&] {
            ds->close();
            notSince.applyTo(qel);
            reg->RefrashExecute();
        });
    out << "  filter \"Не был больше\" 100: " << stepText(filtered, ds) << "\n";
    ds->close();
    ClientFilterSettings().applyTo(qel);
    windowStep(ds, [&] { reg->RefrashExecute(); });
    // Three arrivals of three clients not in the hall, each with the register's refresh.
    int arriving = 0;
    const Step arrival = steps(
        [&] {
            arriving += 2;
            ds->locate(QStringLiteral("CLIENTCODE"), arriving);
        },
        [&] {
            ClientVisits(dm.ZConnection).arrive(arriving);
            reg->RefrashExecute();
        });
    out << "  arrival + register refresh: " << stepText(arrival, ds) << "\n";
    out << "  counters: \"" << reg->panelText(0) << "\", \"" << reg->panelText(1) << "\", \"" << reg->panelText(2)
        << "\"\n";
    // The history view of a client with 10,000 events in the period.
    run(dm.ZConnection, QStringLiteral("execute block as declare i integer = 1; begin while (i <= 10000) do begin "
                                       "insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME) values (4, mod(:i, 11), "
                                       "dateadd(:i second to timestamp '2025-03-10 09:00:00')); i = i + 1; end end"));
    ds->locate(QStringLiteral("CLIENTCODE"), 4);
    ClientHistData hist(ds);
    hist.setPeriod(dayBegin, dayBegin.addDays(1));
    out << "  history view, 10,000 events: " << fmt(Bench::medianMs([&] { hist.open(); })) << " ms, "
        << hist.ZQ_ClientHist->rowCount() << " rows\n";
    timeCardRead(dm, qel, reg, settingsDir, qMin(ds->rowCount(), 90000));
    delete reg;
    out.flush();
}

// Every figure on one side, on its own copy of the fill.
bool runOn(bool server, const QString &file, QList<Case> cases, const QString &settingsDir)
{
    out << "\n==== " << (server ? "local server" : "embedded") << " ====\n";
    // The embedded engine opens a file in one process at a time: isql before the program's
    // connection.
    const QString engineDb = server ? QStringLiteral("localhost:") + file : file;
    for (Case &c : cases)
        c.engine = Bench::engineMs(engineDb, {c.statement});
    TDM *dm = connect(file, server);
    if (!dm) {
        out << "not reached: its figures are left out\n";
        return false;
    }
    const QDateTime begin = WallTime::make(QDate(2025, 3, 10), QTime(8, 0));
    // The open operating day whose visits " Сегодня: " counts.
    if (Sql::scalar(dm->ZConnection, QStringLiteral("select count(*) from CurDay")).toInt() == 0) {
        Sql::exec(dm->ZConnection, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, :e, 1)"),
                  {{QStringLiteral("b"), begin}, {QStringLiteral("e"), begin.addDays(1)}});
        dm->curDayInsert(begin, begin.addDays(1), 0);
    }
    TestDatabase::setServerTime(dm->ZConnection, WallTime::make(QDate(2025, 3, 10), QTime(20, 0)));
    dm->Init();
    auto *qel = new TDM_Qel(*dm);
    DM_Qel = qel;
    qel->ZQ_Users->open();
    timeLists(*dm, *qel, cases);
    timeWindow(*dm, *qel, settingsDir, begin);
    delete qel;
    dm->ZConnection.close();
    delete dm;
    DM = nullptr;
    QSqlDatabase::removeDatabase(TDM::connectionName());
    return true;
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
    const Bench::Places places = Bench::placesOf(args.value(5));
    if (clients < 1 || history < 0 || days < 1 || visits < 0 || !places.valid) {
        std::fprintf(stderr, "usage: bench_clients [clients] [history rows] [days] [visits] [both|embedded|server]\n");
        return 2;
    }
    QTemporaryDir dir;
    ClientsHall::openToServer(dir);
    try {
        out << "clients " << clients << ", history rows " << history << ", cash operations " << days * 300
            << ", visits " << visits << "\n";
        const QString filled = ClientsHall::filledDatabase(dir, QStringLiteral(BENCH_DB_SCRIPTS),
                                                           {clients, history, days, visits}, out);
        if (filled.isEmpty())
            return 1;
        const QList<Case> cases = registerCases();
        bool ok = true;
        // Each side writes (the day, arrivals, a client's history) on a copy of its own.
        for (const bool server : {false, true}) {
            if (!(server ? places.server : places.embedded))
                continue;
            const QString copy = ClientsHall::placeCopy(dir, filled, server);
            if (copy.isEmpty())
                return 1;
            if (server)
                qputenv("ISC_PASSWORD", TestDatabase::serverPassword().toUtf8());
            ok = runOn(server, copy, cases, dir.path()) && ok;
            QFile::remove(copy);
        }
        out.flush();
        return ok ? 0 : 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.details()));
        return 1;
    }
}
