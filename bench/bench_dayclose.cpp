// Fills a fresh database with a year of closed days, a big hall (clients, tables, staff)
// and two open days of heavy play, then times "Расчет итогов" of the current day (the
// second open one) with its parts apart (the reads, the totals, the clients' extremes and
// each statistics table), by the rules and in the operating-day window (its list re-read
// and painted), each the median of 3 runs beside the sum of the parts, and the close of
// the two days (one run: it closes them). Embedded, then through the local server.
#include "AdminDb.h"
#include "BenchSupport.h"
#include "DataModule.h"
#include "Data_Kassa.h"
#include "Data_Stat.h"
#include "F_OperDay.h"
#include "FormStorage.h"
#include "KassaRefreshReads.h"
#include "MessageRecorder.h"
#include "DayCloseRules.h"
#include "DayGuard.h"
#include "DayStatWriter.h"
#include "OperDayRules.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "WallTime.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {
using Bench::run;
using Bench::timeMs;
QTextStream out(stdout);

// Play of the day that begins at `day` (an SQL timestamp): openings of every table,
// games, bets (every tenth without a dealer) and client cash operations.
void play(const QSqlDatabase &db, const QString &day, int tables, int games, int bets, int players, int cash)
{
    run(db, QStringLiteral("execute block as declare t integer = 1; declare k integer; begin while (t <= %1) do begin "
                           "k = 0; while (k < 4) do begin insert into StolHist (STOLCODE, STOLOPEN, STOLCLOSE, SDROP, SRESULT) "
                           "values (:t, dateadd(60 + :k * 300 minute to %2), dateadd(60 + :k * 300 + 240 minute to %2), "
                           "1000 + :t, 100 + :k); k = k + 1; end t = t + 1; end end")
                .arg(tables)
                .arg(day));
    run(db, QStringLiteral("execute block as declare g integer = 0; begin while (g < %1) do begin "
                           "insert into Games (GAMECODE, STOLCODE, GAMESTART, GAMEEND, GAMEDROP, GAMERESULT) values "
                           "(mod(:g, 4) + 1, mod(:g, %2) + 1, dateadd(mod(:g, 20) * 60 minute to %3), "
                           "dateadd(mod(:g, 20) * 60 + 50 minute to %3), 500, 50); g = g + 1; end end")
                .arg(games)
                .arg(tables)
                .arg(day));
    run(db, QStringLiteral("execute block as declare b integer = 0; begin while (b < %1) do begin "
                           "insert into GameHist (CLIENTCODE, PERSCODE, GAMECODE, STOLCODE, EVENTTIME, BET, WIN) values "
                           "(mod(:b, %2) + 1, iif(mod(:b, 10) = 0, null, mod(:b, 200) + 1), mod(:b, 4) + 1, "
                           "mod(:b, %3) + 1, dateadd(mod(:b, 80000) second to %4), 100 + mod(:b, 50) * 10, "
                           "iif(mod(:b, 3) = 0, 300 + mod(:b, 50) * 20, 0)); b = b + 1; end end")
                .arg(bets)
                .arg(players)
                .arg(tables)
                .arg(day));
    run(db, QStringLiteral("execute block as declare c integer = 0; begin while (c < %1) do begin "
                           "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHTYPE, CASHSUM) values "
                           "(mod(:c, 2), iif(mod(:c, 5) = 0, 1, 0), mod(:c, %2) + 1, dateadd(mod(:c, 80000) second to %3), "
                           "0, 1000); c = c + 1; end end")
                .arg(cash)
                .arg(players)
                .arg(day));
}

// One run of the whole bench on a fresh database of the given kind; false when it failed.
bool runOn(TestDatabase::Mode mode, int clients, int days, int bets)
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
        const QDateTime first = WallTime::make(QDate(2025, 1, 1), QTime(8, 0));
        const QDateTime open1 = first.addDays(days), open2 = first.addDays(days + 1);
        const auto literal = [](const QDateTime &t) {
            return QStringLiteral("timestamp '%1'").arg(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        };
        const double fillMs = timeMs([&] {
            run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                                   "insert into Client (CLIENTCODE, NICKNAME, ISACTIVE) values (:i, 'Ник' || :i, 1); "
                                   "i = i + 1; end i = 1; while (i <= 200) do begin insert into Person (PERSCODE, FIO, "
                                   "ISACTIVE) values (:i, 'Сотрудник ' || :i, 1); i = i + 1; end i = 1; "
                                   "while (i <= 4) do begin insert into TGame (GAMECODE, GAMENAME) values (:i, 'Игра ' || :i); "
                                   "i = i + 1; end i = 1; while (i <= 100) do begin insert into Stoly (STOLCODE, STOLNAME, "
                                   "STOLSTCODE, ISACTIVE) values (:i, 'Стол ' || :i, 0, 1); i = i + 1; end end")
                        .arg(clients));
            run(db, QStringLiteral("execute block as declare d integer = 0; begin while (d < %1 + 2) do begin "
                                   "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, STARTCHIP, STARTDEB, "
                                   "STARTCRED) values (dateadd(:d day to %2), dateadd(:d + 1 day to %2), iif(:d >= %1, 1, 0), "
                                   "0, 0, 0, 0); d = d + 1; end end")
                        .arg(days)
                        .arg(literal(first)));
            // A year of statistics behind the two days (the deletes meet them).
            run(db, QStringLiteral("execute block as declare d integer = 0; declare c integer; begin while (d < %1) do begin "
                                   "c = 1; while (c <= 50) do begin insert into Client_Game_Person (DAYBEGIN, CLIENTCODE, "
                                   "PERSCODE, GAMECODE, CDROP, CRESULT) values (dateadd(:d day to %2), :c, 1, 1, 10, 1); "
                                   "insert into Client_Bets (CLIENTCODE, DAYBEGIN, CDROP, CRESULT) values "
                                   "(:c, dateadd(:d day to %2), 10, 1); c = c + 1; end d = d + 1; end end")
                        .arg(days)
                        .arg(literal(first)));
            for (const QDateTime &d : {open1, open2})
                play(db, literal(d), 100, 1000, bets, 2000, 5000);
        });
        out << "fill: " << fillMs << " ms\n";
        dm->curDayInsert(open2, open2.addDays(1), 0);
        dm->Init();
        const DayRun unattended{QString(), true, {}};
        TDM_Stat stat(db);
        DM_Stat = &stat;
        struct StatGone
        {
            ~StatGone() { DM_Stat = nullptr; }
        } statGone;
        // The cash desk's module, as the program keeps it: "Расчет итогов" of the current
        // day re-reads it.
        TDM_Kassa kassa;
        DM_Kassa = &kassa;
        kassa.refresh();
        kassa.ZQ_ChipClient->readRest();
        DayCloseRules rules(dm, &stat);
        // "Расчет итогов" runs on the current day (the second open one): the cash desk
        // re-read, then in one transaction the day locked, its totals, the clients'
        // extremes and the statistics tables.
        const QDateTime day = open2;

        // The parts: the reads the step runs before its transaction, read bare, then its
        // writes, each on its own transaction (each rewrites what it wrote, so a run again
        // does the same work).
        double parts = 0;
        const auto part = [&](const QString &name, double ms, const QString &note = {}) {
            parts += ms;
            out << "  " << name << ": " << ms << " ms" << note << "\n";
        };
        out << "parts of \"Расчет итогов\" of the current day (medians of 3):\n";
        // The current day read alone, then the cash desk's refresh in its own transactions.
        Bench::KeptReads curDay(db, {{Bench::statementOf(dm->ZQ_CurDay)}}, false);
        Bench::KassaRefreshFloor kassaReads(db, &kassa);
        part(QStringLiteral("reads: the current day, the cash desk's refresh"), Bench::medianMs([&] {
                 curDay.read(0);
                 kassaReads.read();
             }),
             QStringLiteral(" (bare, %1 statements)").arg(1 + kassaReads.statements().size()));
        part(QStringLiteral("the day's lock"), Bench::medianMs([&] { Sql::runWrite(db, [&] { DayGuard::lockOpenDay(db, day); }); }));
        part(QStringLiteral("totals"), Bench::medianMs([&] { Sql::runWrite(db, [&] { DayCloseRules::writeTotals(db, day); }); }));
        part(QStringLiteral("client extremes"), Bench::medianMs([&] {
                 Sql::runWrite(db, [&] { DayCloseRules::writeBetExtremes(db, day, day.addDays(1)); });
             }));
        DayStatWriter writer(stat);
        const Dataset *targets[] = {stat.ZQ_Client_Cash, stat.ZQ_Client_Bets, stat.ZQ_Stol_Result,
                                    stat.ZQ_Game_Result, stat.ZQ_Person_Bets, stat.ZQ_Client_Game,
                                    stat.ZQ_Person_Game, stat.ZQ_Client_Person, stat.ZQ_Client_Game_Person};
        const int tableCount = static_cast<int>(std::size(targets));
        QList<QList<double>> each(tableCount);
        for (int runs = 0; runs < 3; ++runs) {
            QElapsedTimer t;
            t.start();
            writer.writeDay(day, day.addDays(1), [&](int n) {
                each[n - 1] << t.nsecsElapsed() / 1e6;
                t.restart();
            });
        }
        for (int n = 0; n < tableCount; ++n) {
            std::sort(each[n].begin(), each[n].end());
            const int rows = Sql::scalar(db, QStringLiteral("select count(*) from %1 where DAYBEGIN = :B")
                                                 .arg(stat.tableOf(targets[n]).name),
                                         {{QStringLiteral("B"), day}})
                                 .toInt();
            part(stat.tableOf(targets[n]).name, each[n].value(each[n].size() / 2, -1),
                 QStringLiteral(", %1 rows").arg(rows));
        }
        // The cash desk's list of the day is read in chunks after its first screen; the
        // rest is read between runs, outside the timing.
        const auto medianRuns = [&](const std::function<void()> &step) {
            QList<double> runs;
            for (int i = 0; i < 3; ++i) {
                runs << timeMs(step);
                kassa.ZQ_ChipClient->readRest();
            }
            std::sort(runs.begin(), runs.end());
            return runs.at(1);
        };

        dm->ZQ_OperDay->refresh();
        dm->ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), day);
        const double calc = medianRuns([&] {
            if (!rules.calcResults().result)
                throw DbError(QStringLiteral("\"Расчет итогов\" failed"));
        });
        out << "\"Расчет итогов\" of the current day, the rules: " << calc << " ms (median of 3), its parts together "
            << parts << " ms (" << Bench::ratio(calc, parts) << ")\n";

        // The operating-day window's "Расчет итогов": the rules, the day list re-read, its
        // grid rebuilt and painted.
        {
            MessageRecorder said;
            QTemporaryDir forms;
            FormStorage::directoryOverride = forms.path();
            tdb.addUser(1, QStringLiteral("bench"), QStringLiteral("bench"), 1, {"VX_OperDay:IU", "VX_Kassa:SU"});
            signInAs(QStringLiteral("bench"), 1);
            TestDatabase::setServerTime(db, day.addSecs(12 * 3600));
            auto *window = new TOperDay;
            window->resize(1200, 800);
            window->show();
            QApplication::processEvents();
            // Every day listed, the current one among them whatever the month.
            {
                const QSignalBlocker block(window->CheckBox1());
                window->CheckBox1()->setChecked(true);
            }
            window->CheckBox1Click();
            QApplication::processEvents();
            dm->ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), day);
            QAction *act = window->action(QStringLiteral("act_DayResult"));
            Bench::BareReads list(db, {Bench::statementOf(dm->ZQ_OperDay)});
            const double listRead = Bench::medianMs([&] { list.read(); });
            const double shown = medianRuns([&] {
                if (!act->isEnabled())
                    throw DbError(QStringLiteral("\"Расчет итогов\" is not offered"));
                act->trigger();
                QApplication::processEvents();
            });
            out << "\"Расчет итогов\" in the operating-day window, painted: " << shown
                << " ms (median of 3), its parts and the day list's bare read together " << parts + listRead << " ms ("
                << Bench::ratio(shown, parts + listRead) << ")" << (said.shown.isEmpty() ? "" : ", with a message") << "\n";
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        out << "  the close's own part, not in \"Расчет итогов\": end values and carry "
            << Bench::medianMs([&] {
                   Sql::runWrite(db, [&] { DayCloseRules::writeEndValues(db, open1, open1.addDays(1)); });
               })
            << " ms (median of 3)\n";

        dm->ZQ_OperDay->refresh();
        dm->ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), open2);
        DayCloseRules::CloseRun result;
        out << "close of the two open days: " << timeMs([&] { result = rules.closeDays(unattended); }) << " ms (one run), "
            << result.closed.size() << " days closed\n";
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.details()));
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
    const int clients = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int days = args.size() > 2 ? args.at(2).toInt() : 365;
    const int bets = args.size() > 3 ? args.at(3).toInt() : 20000;
    const QString where = args.size() > 4 ? args.at(4) : QStringLiteral("both");
    if (clients < 2000 || days < 1 || bets < 0
        || !QStringList{QStringLiteral("both"), QStringLiteral("embedded"), QStringLiteral("server")}.contains(where)) {
        std::fprintf(stderr, "usage: bench_dayclose [clients>=2000] [days] [bets per day] [both|embedded|server]\n");
        return 2;
    }
    out << clients << " clients, " << days << " earlier days, two open days of " << bets << " bets\n";
    bool ok = true;
    if (where != QLatin1String("server"))
        ok = runOn(TestDatabase::Mode::Embedded, clients, days, bets) && ok;
    if (where != QLatin1String("embedded"))
        ok = runOn(TestDatabase::Mode::Server, clients, days, bets) && ok;
    return ok ? 0 : 1;
}
