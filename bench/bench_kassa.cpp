// The cash-desk monitor on a big hall: 100,000 clients, a million client history rows, a
// year of cash operations and a current day of 5,000 (or as many as given). Times what a
// cashier waits for: the module's refresh (the figures and the first screen of the day's
// client operations, the rest of the list read between events after it), the window's own
// refresh with its grids, a page switch, and one client operation with what the program
// does after it (the current client's history of today re-read, the window refreshed).
// Each read is the median of three runs beside the bare read of the same statements on the
// same connection, through the same paths and in the same transactions, and the engine's own
// time for them; a write is one run each. Embedded, then through the local server on a copy of the same fill.
//
//   bench_kassa [clients=100000] [history rows=1000000] [days=365] [operations today=5000]
//               [both|embedded|server]
#include "AdminDb.h"
#include "BenchSupport.h"
#include "ClientCashRules.h"
#include "DataModule.h"
#include "Data_Kassa.h"
#include "F_Kassa.h"
#include "KassaRefreshReads.h"
#include "Openers.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "WallTime.h"
#include "u_DM_Qel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {
using Bench::Figure;
using Bench::run;
QTextStream out(stdout);

// The current day begins here; the year lies before it.
const QDateTime kDayBegin = WallTime::make(QDate(2025, 3, 10), QTime(8, 0));
// The rows of the list's first screen, as the module reads them first.

void fill(const QSqlDatabase &db, int clients, int history, int days, int today)
{
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= 5) do begin insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) "
        "values (:i, :i * 100, :i * 100, 1000, :i * 100000); i = i + 1; end "
        "insert into Chips (CHIPCODE, CHIPSUM) values (777, 5000); "
        "i = 1; while (i <= 200) do begin insert into Person (PERSCODE, FIO, ISACTIVE) "
        "values (:i, 'Сотрудник ' || :i, 1); i = i + 1; end "
        "i = 1; while (i <= 100) do begin insert into Stoly (STOLCODE, STOLNAME, STOLSTCODE, ISACTIVE, CHIPSUM, "
        "SDROP, PITCODE) values (:i, 'Стол ' || :i, 1, 1, 100000, 0, 1); "
        "insert into StolHist (STOLCODE, STOLOPEN, INPUTTIME, OPENCHIPS) values (:i, timestamp '2025-03-10 08:00:00', "
        "timestamp '2025-03-10 08:00:00', 100000); i = i + 1; end "
        "insert into Users (USERCODE, USERNAME, LOGIN) values (1, 'Кассир', 'kass'); "
        "insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (1, 1, 'Взнос'); "
        "insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (0, 2, 'Расход'); end"));
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin while (i <= %1) do begin "
        "insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT, CDROP, CRESULT) values (:i, "
        "'Ник' || :i, 'Фамилия' || mod(:i, 997) || ' Имя' || :i, 1, mod(:i, 7) * 10, mod(:i, 5) * 10, 0, 0); "
        "i = i + 1; end end").arg(clients));
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin while (i <= %1) do begin "
        "insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME, CRESULT) values (mod(:i, %2) + 1, mod(:i, 10), "
        "dateadd(-mod(:i, 525600) minute to timestamp '2025-03-10 08:00:00'), iif(mod(:i, 3) = 0, 100, null)); "
        "i = i + 1; end end").arg(history).arg(clients));
    // The year's days (closed) and the current one (open).
    run(db, QStringLiteral(
        "execute block as declare d integer = 0; begin while (d <= %1) do begin "
        "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, STARTCHIP, STARTDEB, STARTCRED) values "
        "(dateadd(-:d day to timestamp '2025-03-10 08:00:00'), dateadd(1 - :d day to timestamp '2025-03-10 08:00:00'), "
        "iif(:d = 0, 1, 0), 100000, 500000, 1000, 2000); d = d + 1; end end").arg(days));
    // Each table opened and closed on every day of the year, as the program's close leaves them.
    run(db, QStringLiteral(
        "execute block as declare d integer = 1; declare i integer; begin while (d <= %1) do begin i = 1; "
        "while (i <= 100) do begin insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE, INPUTTIME, SDROP, SRESULT, "
        "OPENCHIPS, CLOSECHIPS) values (:i, dateadd(-:d day to timestamp '2025-03-10 08:00:00'), "
        "dateadd(1 - :d day to timestamp '2025-03-10 07:59:00'), dateadd(-:d day to timestamp '2025-03-10 08:00:00'), "
        "mod(:i * :d, 50) * 100, mod(:i * :d, 30) * 100 - 1000, 100000, 100000); i = i + 1; end d = d + 1; end end")
            .arg(days));
    // Client cash operations (300 a day over the year); the desk's own money and its stock
    // move 20 and 10 times a day whatever the number of client operations.
    const QString ops = QStringLiteral(
        "execute block as declare i integer = 0; declare t timestamp; begin while (i < %1) do begin "
        "t = %2; "
        "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, PERSCODE, STOLCODE, CLIENTCODE, EVENTTIME, INPUTTIME, CASHTYPE, "
        "CASHSUM) values (mod(:i, 2), mod(:i / 2, 3), mod(:i, 200) + 1, mod(:i, 100) + 1, mod(:i * 7919, %3) + 1, "
        ":t, :t, mod(:i, 3), mod(:i, 20) * 50 + 50); "
        "if (mod(i, %4) = 0) then insert into CashHist (EVENTTIME, CASHVALUE, TEXT, INPUTTIME, CSHFLCODE, CSHFLSUBCODE, "
        "USERCODE) values (:t, 100, 'Запись', :t, mod(:i / %4, 2), 2 - mod(:i / %4, 2), 1); "
        "if (mod(i, %5) = 0) then insert into ChipGeneral (CHSUBCODE, CHFLOWCODE, CHIPCODE, USERCODE, EVENTTIME, "
        "INPUTTIME, CHIPCOUNT, CHIPSUM) values (0, mod(:i / %5, 2), mod(:i, 5) + 1, 1, :t, :t, 10, "
        "(mod(:i, 5) + 1) * 1000); i = i + 1; end end");
    run(db, ops.arg(days * 300)
                .arg(QStringLiteral("dateadd(-(mod(:i, %1) + 1) * 1440 + mod(:i, 1400) minute to "
                                    "timestamp '2025-03-10 08:00:00')")
                         .arg(days))
                .arg(clients)
                .arg(15)
                .arg(30));
    // The current day: from 08:00 to 20:00.
    run(db, ops.arg(today)
                .arg(QStringLiteral("dateadd(mod(:i * 37, 43200) second to timestamp '2025-03-10 08:00:00')"))
                .arg(clients)
                .arg(qMax(1, today / 20))
                .arg(qMax(1, today / 10)));
}

// Lets a chunked read of the list run to its end with the event loop turning; raises
// `longest` to the longest turn (what an input event would have waited).
void finishList(const Dataset *ds, double &longest)
{
    QElapsedTimer turn;
    while (ds->isReading()) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
}

QString fmt(double ms) { return QString::number(ms, 'f', 1); }

// The median of three runs of `timed`, each after `before` and followed by `after`, neither
// of them timed.
double medianBetween(const std::function<void()> &before, const std::function<void()> &timed,
                     const std::function<void()> &after)
{
    QList<double> runs;
    for (int i = 0; i < 3; ++i) {
        if (before)
            before();
        runs << Bench::timeMs(timed);
        if (after)
            after();
    }
    std::sort(runs.begin(), runs.end());
    return runs.at(1);
}

// The steps of one place on the filled day.
void timeKassa(TDM &dm, int clients, QList<Figure> &figures)
{
    const QSqlDatabase db = dm.ZConnection;
    // The clients' module as the program has it: the register open, today's history of
    // the current client following every history row written.
    auto *qel = new TDM_Qel(dm);
    DM_Qel = qel;
    qel->openAll();
    const int client = qMin(1001, clients);
    qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), client);
    openers().clientHistWritten = [] {
        if (DM_Qel)
            DM_Qel->clientHistWritten();
    };
    auto *kassa = new TDM_Kassa;
    DM_Kassa = kassa;
    double longest = 0;
    kassa->refresh(); // the pickers read once
    finishList(kassa->ZQ_ChipClient, longest);

    const auto drain = [&] { finishList(kassa->ZQ_ChipClient, longest); };
    Figure refresh{QStringLiteral("module refresh"), medianBetween({}, [&] { kassa->refresh(); }, drain)};
    Bench::KassaRefreshFloor refreshReads(db, kassa);
    refresh.statements = refreshReads.statements();
    refresh.bare = Bench::medianMs([&] { refreshReads.read(); });
    refresh.note = QStringLiteral("the figures and the list's first %1 rows; bare: kept statements, one snapshot, "
                                  "and the list's first screen")
                       .arg(TDM_Kassa::ScreenRows);
    figures << refresh;

    // A read of the whole list: beside the bare read of its statement, with its rows and the
    // longest event while it was read.
    const auto listFigure = [&](const QString &name, double ms) {
        Figure f{name, ms, -1, {Bench::statementOf(kassa->ZQ_ChipClient)}};
        Bench::FreshReads reads(db, f.statements);
        f.bare = Bench::medianMs([&] { reads.read(); });
        f.note = QStringLiteral("%1 rows to the last; longest event %2 ms")
                     .arg(kassa->ZQ_ChipClient->rowCount())
                     .arg(fmt(longest));
        figures << f;
    };
    longest = 0;
    listFigure(QStringLiteral("  the list after it, in chunks"), medianBetween([&] { kassa->refresh(); }, drain, {}));
    for (int kind : {2, 1, 0}) {
        kassa->setChipClientKind(kind);
        drain();
        longest = 0;
        listFigure(QStringLiteral("module page switch to kind %1").arg(kind), Bench::medianMs([&] {
                       kassa->setChipClientKind(kind);
                       drain();
                   }));
    }

    // The window: its grids and figures follow the module.
    auto *window = new TKassa;
    Kassa = window;
    window->resize(1200, 800);
    window->show();
    QApplication::processEvents();
    // Laid out and painted; the list's rest read after the timing.
    const auto painted = [&](const std::function<void()> &f) {
        return medianBetween({}, [&] {
            f();
            QApplication::processEvents();
        }, drain);
    };
    figures << Figure{QStringLiteral("window refresh (Refrash), painted"), painted([&] { window->Refrash(); }),
                      refresh.bare, refresh.statements, QStringLiteral("floor: the module refresh's statements")};
    auto *pages = window->findChild<QTabWidget *>();
    int page = 0;
    figures << Figure{QStringLiteral("window page switch, painted"), painted([&] {
                          page = page == 0 ? 3 : page == 3 ? 4 : 0;
                          pages->setCurrentIndex(page);
                      }),
                      -1, {}, QStringLiteral("exchange, debit, credit in turn; the list's rest read after it")};
    pages->setCurrentIndex(0);
    drain();

    // One client operation of the current client: a chip sale paid in cash at an open
    // table, written as the desk writes it (its history re-read after the commit), then
    // the window's refresh. Writes: one run each, three operations.
    const ClientCash::Rules rules(db);
    const ClientCash::CashDay day{0, kDayBegin, kDayBegin.addDays(1)};
    int n = 0;
    const auto operation = [&] {
        ClientCash::Operation op;
        op.oper = 1;
        op.kind = 0;
        op.clientCode = qel->ZQ_Clients->value(QStringLiteral("CLIENTCODE")).toInt();
        op.stolCode = 1 + ++n % 100;
        op.cashType = 0;
        op.sum = 500;
        op.eventTime = WallTime::make(QDate(2025, 3, 10), QTime(19, 0)).addSecs(n);
        const ClientCash::Outcome done = rules.save(day, op);
        if (!done.ok)
            throw DbError(done.message);
    };
    const auto threeWrites = [&](const QString &name, const std::function<void()> &step, const QString &note) {
        QList<double> runs;
        for (int i = 0; i < 3; ++i) {
            runs << Bench::timeMs([&] {
                step();
                QApplication::processEvents();
            });
            drain();
        }
        QList<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        figures << Figure{name, sorted.at(1), -1, {},
                          QStringLiteral("a write, one run each: %1, %2, %3 ms; %4")
                              .arg(fmt(runs[0]), fmt(runs[1]), fmt(runs[2]), note)};
    };
    threeWrites(QStringLiteral("one operation"), operation, {});
    figures.last().note += QStringLiteral("with the client's history of today re-read (%1 rows)")
                               .arg(qel->ZQ_ClientHist->isOpen() ? qel->ZQ_ClientHist->rowCount() : -1);
    threeWrites(QStringLiteral("one operation and Refrash, painted"), [&] {
        operation();
        window->Refrash();
    }, QStringLiteral("the list's rest read after it"));
    longest = 0;
    threeWrites(QStringLiteral("  and the list read to the last row"), [&] {
        operation();
        window->Refrash();
        drain();
    }, {});
    figures.last().note += QStringLiteral("longest event %1 ms").arg(fmt(longest));

    delete window;
    Kassa = nullptr;
    delete kassa;
    DM_Kassa = nullptr;
    openers().clientHistWritten = nullptr;
    delete qel;
    DM_Qel = nullptr;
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
    const int today = args.size() > 4 ? args.at(4).toInt() : 5000;
    const Bench::Places places = Bench::placesOf(args.value(5));
    if (clients < 1 || history < 0 || days < 1 || today < 1 || !places.valid) {
        std::fprintf(stderr, "usage: bench_kassa [clients] [history rows] [days] [operations today] "
                             "[both|embedded|server]\n");
        return 2;
    }
    try {
        const bool done = Bench::runFilledBothWays(
            out, QStringLiteral(BENCH_DB_SCRIPTS), places, TestDatabase::serverPassword(),
            [&](TDM &dm) {
                out << clients << " clients, " << history << " history rows, " << days
                    << " days of 300 cash operations, " << today << " operations today\n";
                out << "fill: " << fmt(Bench::timeMs([&] { fill(dm.ZConnection, clients, history, days, today); }))
                    << " ms\n";
                out.flush();
                dm.curDayInsert(kDayBegin, kDayBegin.addDays(1), 0);
            },
            [&](TDM &dm, bool, QList<Figure> &figures) {
                run(dm.ZConnection, QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', "
                                                   "'2025-03-10 20:00:00') from rdb$database"));
                timeKassa(dm, clients, figures);
            });
        if (!done)
            return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (const auto *dbe = dynamic_cast<const DbError *>(&e))
            std::fprintf(stderr, "%s\n", qPrintable(dbe->details()));
        return 1;
    }
    return 0;
}
