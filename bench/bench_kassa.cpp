// The cash-desk monitor on a big hall: 100,000 clients, a million client history rows, a
// year of cash operations and a current day of 5,000. Times what a cashier waits for:
// the monitor's refresh (on every activation and after every operation), the window's
// own refresh with its grids, a page switch and one client operation's transaction,
// each beside isql running the same statements.
//
//   bench_kassa [clients=100000] [history rows=1000000] [days=365] [operations today=5000]
#include "AdminDb.h"
#include "BenchSupport.h"
#include "ClientCashRules.h"
#include "DataModule.h"
#include "Data_Kassa.h"
#include "F_Kassa.h"
#include "Sql.h"
#include "WallTime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {
using Bench::isqlMs;
using Bench::literalSql;
using Bench::run;
QTextStream out(stdout);

// The current day begins here; the year lies before it.
const QDateTime kDayBegin = WallTime::make(QDate(2025, 3, 10), QTime(8, 0));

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
        "SDROP, PITCODE) values (:i, 'Стол ' || :i, 1, 1, 100000, 0, 1); i = i + 1; end "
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
    // 300 client cash operations a day over the year, 20 desk money moves and 10 stock moves.
    const QString ops = QStringLiteral(
        "execute block as declare i integer = 0; declare t timestamp; begin while (i < %1) do begin "
        "t = %2; "
        "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, PERSCODE, STOLCODE, CLIENTCODE, EVENTTIME, INPUTTIME, CASHTYPE, "
        "CASHSUM) values (mod(:i, 2), mod(:i / 2, 3), mod(:i, 200) + 1, mod(:i, 100) + 1, mod(:i * 7919, %3) + 1, "
        ":t, :t, mod(:i, 3), mod(:i, 20) * 50 + 50); "
        "if (mod(i, 15) = 0) then insert into CashHist (EVENTTIME, CASHVALUE, TEXT, INPUTTIME, CSHFLCODE, CSHFLSUBCODE, "
        "USERCODE) values (:t, 100, 'Запись', :t, mod(:i / 15, 2), 2 - mod(:i / 15, 2), 1); "
        "if (mod(i, 30) = 0) then insert into ChipGeneral (CHSUBCODE, CHFLOWCODE, CHIPCODE, USERCODE, EVENTTIME, "
        "INPUTTIME, CHIPCOUNT, CHIPSUM) values (0, mod(:i / 30, 2), mod(:i, 5) + 1, 1, :t, :t, 10, "
        "(mod(:i, 5) + 1) * 1000); i = i + 1; end end");
    run(db, ops.arg(days * 300)
                .arg(QStringLiteral("dateadd(-(mod(:i, %1) + 1) * 1440 + mod(:i, 1400) minute to "
                                    "timestamp '2025-03-10 08:00:00')")
                         .arg(days))
                .arg(clients));
    // The current day: from 08:00 to 20:00.
    run(db, ops.arg(today)
                .arg(QStringLiteral("dateadd(mod(:i * 37, 43200) second to timestamp '2025-03-10 08:00:00')"))
                .arg(clients));
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// The median of `runs` runs of f, in milliseconds.
template <typename F> double medianMs(F f, int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times << Bench::timeMs(f);
    return median(times);
}

QString fmt(double ms) { return ms < 0 ? QStringLiteral("-") : QString::number(ms, 'f', 1); }

// Lets a chunked read of the list run to its end with the event loop turning; answers
// how long that took and raises `longest` to the longest turn (what an input event
// would have waited).
double finishList(const Dataset *ds, double &longest)
{
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer turn;
    while (ds->isReading()) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    return whole.nsecsElapsed() / 1e6;
}

void line(const QString &what, double ms, const QString &note = {})
{
    out << "  " << what.leftJustified(44) << fmt(ms).rightJustified(8) << " ms" << (ms > 100 ? "  OVER 100" : "")
        << (note.isEmpty() ? QString() : QStringLiteral("  ") + note) << "\n";
    out.flush();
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
    if (clients < 1 || history < 0 || days < 1 || today < 1) {
        std::fprintf(stderr, "usage: bench_kassa [clients] [history rows] [days] [operations today]\n");
        return 2;
    }
    const int runs = 15;
    QTemporaryDir dir;
    TDM *dm = Bench::freshDataModule(dir, QStringLiteral(BENCH_DB_SCRIPTS));
    if (!dm)
        return 1;
    const QString database = dir.filePath(QStringLiteral("bench.fdb"));
    QString refreshScript;
    QList<QString> pageScripts;
    QString operationScript;
    try {
        const QSqlDatabase db = dm->ZConnection;
        out << clients << " clients, " << history << " history rows, " << days << " days of 300 cash operations, "
            << today << " operations today\n";
        out << "fill: " << fmt(Bench::timeMs([&] { fill(db, clients, history, days, today); })) << " ms\n";
        dm->curDayInsert(kDayBegin, kDayBegin.addDays(1), 0);
        run(db, QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', '2025-03-10 20:00:00') "
                               "from rdb$database"));
        dm->Init();

        auto *kassa = new TDM_Kassa(&app);
        DM_Kassa = kassa;
        kassa->refresh(); // the pickers read once, the page cache warm
        out << "\nmedian of " << runs << " runs\n";
        double longest = 0;
        QList<double> steps, lists;
        for (int i = 0; i < runs; ++i) {
            steps << Bench::timeMs([&] { kassa->refresh(); });
            lists << finishList(kassa->ZQ_ChipClient, longest);
        }
        line(QStringLiteral("module refresh (activation, after an operation)"), median(steps),
             QStringLiteral("figures and the list's first screen"));
        line(QStringLiteral("  the day's exchange list, in chunks after it"), median(lists),
             QStringLiteral("%1 rows; longest event %2 ms").arg(kassa->ZQ_ChipClient->rowCount()).arg(fmt(longest)));
        // What a refresh reads again: every open dataset but the pickers read once, the
        // client operations' sums and the tables' drop in their one pass.
        const QList<const Dataset *> sums = {kassa->ZR_DebetMinus,     kassa->ZR_DebetPlus,      kassa->ZR_CreditMinus,
                                             kassa->ZR_CreditPlus,     kassa->ZR_ChipClientPlus, kassa->ZR_ChipClientMinus,
                                             kassa->ZR_ChipFlowPlus,   kassa->ZR_ChipFlowMinus,  kassa->ZR_CashPlus,
                                             kassa->ZR_CashMinus};
        QList<const Dataset *> inPass = {kassa->ZQ_SDropDay};
        for (int i = 0; i < sums.size(); ++i)
            if (KassaDay::inClientPass(i))
                inPass << sums.at(i);
        for (Dataset *ds : kassa->datasets())
            if (ds->isOpen() && ds != kassa->ZQ_User && ds != kassa->ZQ_ClCashFlow && ds != kassa->ZQ_CCardType
                && !inPass.contains(ds))
                refreshScript += literalSql(ds) + QLatin1Char('\n');
        Dataset pass(QStringLiteral("pass"), KassaDay::clientPassSql());
        pass.setParam(QStringLiteral("DayBegin"), kDayBegin);
        pass.setParam(QStringLiteral("DayEnd"), kDayBegin.addDays(1));
        refreshScript += literalSql(&pass) + QLatin1Char('\n');
        for (int kind : {2, 1, 0}) {
            kassa->setChipClientKind(kind);
            longest = 0;
            const double switched = medianMs(
                [&] {
                    kassa->setChipClientKind(kind);
                    finishList(kassa->ZQ_ChipClient, longest);
                },
                runs);
            line(QStringLiteral("module page switch to kind %1").arg(kind), switched,
                 QStringLiteral("%1 rows, read to the last; longest event %2 ms")
                     .arg(kassa->ZQ_ChipClient->rowCount())
                     .arg(fmt(longest)));
            pageScripts << literalSql(kassa->ZQ_ChipClient);
        }

        // The window: its grids and figures follow the module.
        auto *window = new TKassa;
        Kassa = window;
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
        const auto settled = [&](const std::function<void()> &f) {
            return medianMs(
                [&] {
                    f();
                    QApplication::processEvents(); // laid out and painted
                },
                runs);
        };
        line(QStringLiteral("window refresh (Refrash), painted"), settled([&] { window->Refrash(); }));
        auto *pages = window->findChild<QTabWidget *>();
        int page = 0;
        line(QStringLiteral("window page switch, painted"), settled([&] {
                 page = page == 0 ? 3 : page == 3 ? 4 : 0;
                 pages->setCurrentIndex(page);
             }));
        pages->setCurrentIndex(0);

        // One client operation: a chip sale paid in cash at an open table, then the
        // window's re-read, as the desk does it.
        const ClientCash::Rules rules(db);
        const ClientCash::CashDay day{0, kDayBegin, kDayBegin.addDays(1)};
        int n = 0;
        const auto operation = [&] {
            ClientCash::Operation op;
            op.oper = 1;
            op.kind = 0;
            op.clientCode = 1 + (++n * 7919) % clients;
            op.stolCode = 1 + n % 100;
            op.cashType = 0;
            op.sum = 500;
            op.eventTime = WallTime::make(QDate(2025, 3, 10), QTime(19, 0)).addSecs(n);
            const ClientCash::Outcome done = rules.save(day, op);
            if (!done.ok)
                throw DbError(done.message);
        };
        line(QStringLiteral("one operation's transaction"), medianMs(operation, runs));
        line(QStringLiteral("one operation and the window's refresh"), settled([&] {
                 operation();
                 window->Refrash();
             }));
        longest = 0;
        const double drained = settled([&] {
            operation();
            window->Refrash();
            finishList(kassa->ZQ_ChipClient, longest);
        });
        line(QStringLiteral("  and its list read to the last row"), drained,
             QStringLiteral("longest event %1 ms").arg(fmt(longest)));
        // The same statements for isql: the day's lock, the rows, the totals.
        for (int i = 0; i < 20; ++i) {
            const int client = 1 + (i * 104729) % clients;
            operationScript += QStringLiteral(
                "select DAYSTATE from OperDay where DAYBEGIN = timestamp '2025-03-10 08:00:00' with lock;\n"
                "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, PERSCODE, STOLCODE, CLIENTCODE, EVENTTIME, INPUTTIME, "
                "CASHTYPE, CASHSUM) values (1, 0, null, %1, %2, timestamp '2025-03-10 19:30:00', "
                "timestamp '2025-03-10 19:30:00', 0, 500);\n"
                "insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME, INPUTTIME, CRESULT, TEXT) values "
                "(%2, 3, timestamp '2025-03-10 19:30:00', timestamp '2025-03-10 19:30:00', 500, null);\n"
                "update Client set CDROP = coalesce(CDROP, 0) + 500, CRESULT = coalesce(CRESULT, 0) - 500 "
                "where CLIENTCODE = %2;\n"
                "update Stoly set SDROP = coalesce(SDROP, 0) + 500, CHIPSUM = coalesce(CHIPSUM, 0) - 500 "
                "where STOLCODE = %1 and STOLSTCODE = 1;\ncommit;\n")
                                   .arg(1 + i % 100)
                                   .arg(client);
        }
        delete window;
        delete kassa;
        dm->ZConnection.close();
        delete dm;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (const auto *dbe = dynamic_cast<const DbError *>(&e))
            std::fprintf(stderr, "%s\n", qPrintable(dbe->details()));
        return 1;
    }
    QSqlDatabase::removeDatabase(TDM::connectionName());

    // isql: each script many times over in one run, its start left out (median of 3 runs).
    const int repeat = 50;
    out << "\nisql (its start left out; mean of " << repeat << ", median of 3 runs)\n";
    line(QStringLiteral("isql: the refresh's statements"),
         Bench::isqlFloorMs(database, refreshScript, repeat));
    const QList<int> kinds{2, 1, 0};
    for (int i = 0; i < pageScripts.size(); ++i)
        line(QStringLiteral("isql: the page's list, kind %1").arg(kinds.at(i)),
             Bench::isqlFloorMs(database, pageScripts.at(i), repeat));
    line(QStringLiteral("isql: one operation's statements"), Bench::isqlFloorMs(database, operationScript) / 20);
    return 0;
}
