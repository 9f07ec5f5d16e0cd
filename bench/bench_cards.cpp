// Speed of the club cards on a filled database: the lookup of one card read, the
// register's opening (window, list and grid), a card number typed digit by digit into its
// search as a user types it, and one card's history. Each read is shown beside the
// engine's own time for the same statement (isql-fb with its statistics on, counting the
// rows); the register's steps give their first rows (the target: under 100 ms) and the
// whole read. Embedded, then through the local server.
//
//   bench_cards [cards=100000] [history rows=1000000] [both|embedded|server]
#include "AdminDb.h"
#include "BenchSupport.h"
#include "CardListQuery.h"
#include "ClubCards.h"
#include "DataModule.h"
#include "EngineFloor.h"
#include "Dataset.h"
#include "FormStorage.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "WallTime.h"
#include "u_Cards.h"
#include "u_DM_Qel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {
using Bench::run;
using Bench::timeMs;
QTextStream out(stdout);

void fill(const QSqlDatabase &db, int cards, int history)
{
    const int clients = qMax(1, cards / 2);
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Client (CLIENTCODE, STCODE, USERCODE, FIO, NICKNAME, ISACTIVE) values "
                           "(:i, 0, 1, 'Фамилия' || mod(:i, 997) || ' Имя' || :i, 'Ник' || :i, 1); "
                           "i = i + 1; end end")
                .arg(clients));
    // Every tenth card written off, every fifth blocked, half of them issued.
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into cards (CARDCODE, CARDTCODE, USERCODE, CLIENTCODE, STATECODE, CARDDATE, CARDNAME, "
                           "ISACTIVE) values (:i, 1, 1, iif(mod(:i, 2) = 0, mod(:i, %2) + 1, null), "
                           "iif(mod(:i, 5) = 0, 2, 1), dateadd(-mod(:i, 3000) day to timestamp '2025-03-10 12:00:00'), "
                           "'7001' || lpad(:i, 6, '0'), iif(mod(:i, 10) = 0, 0, 1)); i = i + 1; end end")
                .arg(cards)
                .arg(clients));
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into CardHist (USERCODE, CARDCODE, CLIENTCODE, FLOWCODE, SUBCODE, STATECODE, EVENTTIME, "
                           "INPUTTIME) values (1, mod(:i, %2) + 1, null, mod(:i, 2), mod(:i, 3), null, "
                           "dateadd(-mod(:i, 525600) minute to timestamp '2025-03-10 12:00:00'), "
                           "dateadd(-mod(:i, 525600) minute to timestamp '2025-03-10 12:00:00')); "
                           "i = i + 1; end end")
                .arg(history)
                .arg(cards));
}

QString number(int i) { return QStringLiteral("7001%1").arg(i, 6, 10, QLatin1Char('0')); }

// One run of the bench on a fresh database of the given kind; false when it failed.
bool runOn(TestDatabase::Mode mode, int cards, int history)
{
    TestDatabase tdb(mode);
    if (!tdb.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(tdb.error()));
        return false;
    }
    const bool server = mode == TestDatabase::Mode::Server;
    out << "\n" << (server ? "local server" : "embedded") << ":\n";
    if (server)
        qputenv("ISC_PASSWORD", tdb.target().password.toUtf8());
    try {
        TDM *dm = tdb.connectDM();
        if (!dm)
            return false;
        out << "fill: " << timeMs([&] { fill(dm->ZConnection, cards, history); }) << " ms\n";
        out.flush();

        const int probe = cards / 2 + 1;
        // What the user types into the number box, one digit after another ("1" matches
        // nearly every card).
        const QString typed = QStringLiteral("12345");
        CardListQuery list;
        QList<QPair<QString, QString>> floors = {
            {QStringLiteral("a read's lookup"),
             QStringLiteral("select first 1 CARDCODE, CARDNAME, ISACTIVE, STATECODE, CLIENTCODE from cards where "
                            "CARDNAME = '%1' order by iif(ISACTIVE = 1, 0, 1), CARDCODE desc")
                 .arg(number(probe))},
            {QStringLiteral("register list"), EngineFloor::withLiterals(list.sql(), list.params())},
            {QStringLiteral("one card's history"),
             EngineFloor::withLiterals(CardListQuery::historySql(), {{QStringLiteral("card"), probe}})},
        };
        for (int n = 1; n <= typed.size(); ++n) {
            CardListQuery searched;
            searched.setSearch(CardListQuery::Search::CardName, typed.left(n));
            floors.append({QStringLiteral("number \"%1\"").arg(typed.left(n)),
                           EngineFloor::withLiterals(searched.sql(), searched.params())});
        }
        // The embedded engine opens a database file in one process at a time.
        if (!server)
            dm->ZConnection.close();
        QMap<QString, double> engine;
        for (const auto &[name, select] : floors)
            engine.insert(name, EngineFloor::serverCost(tdb.target().database, select).wall);
        if (!server) {
            dm->ZConnection.open();
            dm->Init();
        }
        DM_Qel = new TDM_Qel(*dm);

        out << "\nms (the program: first rows, whole read; the engine's own time for the whole statement)\n";
        const auto line = [&](const QString &name, double first, double whole, const QString &rows) {
            out << "  " << name.leftJustified(22) << (first < 0 ? QStringLiteral("-") : QString::number(first, 'f', 1)).rightJustified(10)
                << (whole < 0 ? QStringLiteral("-") : QString::number(whole, 'f', 1)).rightJustified(10)
                << QString::number(engine.value(name, -1), 'f', 1).rightJustified(10) << "   " << rows << "\n";
        };
        out << "  " << QString().leftJustified(22) << QStringLiteral("first").rightJustified(10)
            << QStringLiteral("whole").rightJustified(10) << QStringLiteral("engine").rightJustified(10) << "\n";

        ClubCards rules(dm->ZConnection, QStringLiteral("bench"), 1);
        int found = 0;
        const double lookup = timeMs(
            [&] {
                static int i = 0;
                i = (i * 7919 + 13) % cards;
                found += rules.findByNumber(number(i + 1)) ? 1 : 0;
            },
            200);
        line(QStringLiteral("a read's lookup"), -1, lookup, QStringLiteral("mean of 200 reads, %1 found").arg(found));

        // The first upper() over the database's code page loads the engine's character-set
        // module: once per engine process (a server has long done it; an embedded workstation
        // pays it at its first search). Shown apart so that it does not pass for a keystroke.
        const double charsetLoad = timeMs([&] {
            Sql::scalar(dm->ZConnection,
                        QStringLiteral("select upper(cast('a' as varchar(1) character set win1251)) from rdb$database"));
        });
        line(QStringLiteral("first upper() of process"), -1, charsetLoad, QStringLiteral("once per engine process"));

        // The register opened three times, each a window made and shown afresh and read to
        // its end (the last one stays for the search); the medians.
        Tf_Cards *window = nullptr;
        QList<double> shownFirsts, shownWholes;
        for (int i = 0; i < 3; ++i) {
            delete window;
            QElapsedTimer shownClock;
            shownClock.start();
            window = new Tf_Cards;
            window->resize(1000, 700);
            window->show();
            shownFirsts << shownClock.nsecsElapsed() / 1e6;
            while (window->ZQ_Cards->isReading())
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            shownWholes << shownClock.nsecsElapsed() / 1e6;
        }
        std::sort(shownFirsts.begin(), shownFirsts.end());
        std::sort(shownWholes.begin(), shownWholes.end());
        line(QStringLiteral("register list"), shownFirsts.at(1), shownWholes.at(1),
             QStringLiteral("window made and shown, median of 3 openings, %1 live cards").arg(window->ZQ_Cards->rowCount()));

        // Typed as a user types: a keystroke every 150 ms, each ending the read of the one
        // before; the last one's read runs to its end.
        window->action(QStringLiteral("act_Search"))->setChecked(true);
        QLineEdit *box = window->searchBox(CardListQuery::Search::CardName);
        double slowest = 0;
        for (int n = 1; n <= typed.size(); ++n) {
            QElapsedTimer t;
            t.start();
            box->setText(typed.left(n));
            const double first = t.nsecsElapsed() / 1e6;
            slowest = qMax(slowest, first);
            const bool last = n == typed.size();
            while (last ? window->ZQ_Cards->isReading() : t.elapsed() < 150)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            line(QStringLiteral("number \"%1\"").arg(typed.left(n)), first,
                 last ? t.nsecsElapsed() / 1e6 : -1,
                 QStringLiteral("%1 cards read%2").arg(window->ZQ_Cards->rowCount())
                     .arg(last ? QString() : QStringLiteral(" when the next digit came")));
        }
        out << "  slowest keystroke to its first rows: " << QString::number(slowest, 'f', 1) << " ms\n";

        Dataset hist(QStringLiteral("ZQ_CardHist"), CardListQuery::historySql());
        hist.setDatabase(dm->ZConnection);
        hist.setParam(QStringLiteral("card"), probe);
        const double histMs = timeMs(
            [&] {
                hist.close();
                hist.open();
            },
            20);
        line(QStringLiteral("one card's history"), -1, histMs, QStringLiteral("mean of 20, %1 rows").arg(hist.rowCount()));
        delete window;
        delete DM_Qel;
        DM_Qel = nullptr;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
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
    const int cards = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int history = args.size() > 2 ? args.at(2).toInt() : 1000000;
    const Bench::Places places = Bench::placesOf(args.value(3));
    if (cards < 10 || history < 0 || !places.valid) {
        std::fprintf(stderr, "usage: bench_cards [cards=100000] [history rows=1000000] [both|embedded|server]\n");
        return 2;
    }
    QTemporaryDir dir;
    FormStorage::directoryOverride = dir.path();
    out << "cards " << cards << ", history rows " << history << "\n";
    bool ok = true;
    if (places.embedded)
        ok = runOn(TestDatabase::Mode::Embedded, cards, history) && ok;
    if (places.server)
        ok = runOn(TestDatabase::Mode::Server, cards, history) && ok;
    return ok ? 0 : 1;
}
