// Fills a fresh embedded database with clients, their history, visits and a year of
// cash operations, then times what the client register and the client card do most:
// the register query (open, a name search, a sort, the birthday filter) and the
// current client's totals of today, next to a raw fetch of the same rows with isql.
#include "AdminDb.h"
#include "BenchSupport.h"
#include "ClientFilterSettings.h"
#include "ClientHistData.h"
#include "ClientVisits.h"
#include "DataModule.h"
#include "SecuritySettings.h"
#include "Sql.h"
#include "WallTime.h"
#include "u_Clients.h"
#include "u_DM_Qel.h"

#include <QLineEdit>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {
using Bench::isqlMs;
using Bench::run;
using Bench::timeMs;
QTextStream out(stdout);

// Server-side loops, one statement each: the fastest way to fill a table.
void fill(const QSqlDatabase &db, int clients, int history, int days)
{
    run(db, QStringLiteral(
        "execute block as declare i integer = 1; begin "
        "while (i <= %1) do begin "
        "insert into Client (CLIENTCODE, STCODE, USERCODE, CLIENTTCODE, REGDATE, NICKNAME, FIO, ADRES, PHONE, "
        "BITHDAY, ID, CLUBMEMBER, DEBET, CREDIT, CRESULT, CDROP, ISACTIVE, SEX) values (:i, mod(:i, 2), 1, "
        "mod(:i, 5) + 1, dateadd(mod(:i, 3000) day to timestamp '2010-01-01 12:00:00'), 'Ник' || :i, "
        "'Фамилия' || mod(:i, 997) || ' Имя' || :i, 'ул. Садовая ' || mod(:i, 150), '+7 9' || :i, "
        "dateadd(mod(:i * 7, 20000) day to timestamp '1940-01-01 00:00:00'), :i * 3, mod(:i, 2), mod(:i, 50), "
        "mod(:i, 70), 0, 0, 1, iif(mod(:i, 3) = 0, 'Ж', 'М')); "
        "insert into ClientInOut (CLIENTCODE, CLIENTIN, CLIENTOUT) values (:i, "
        "dateadd(-mod(:i, 400) day to timestamp '2025-03-10 20:00:00'), "
        "dateadd(-mod(:i, 400) * 1440 + 90 minute to timestamp '2025-03-10 20:00:00')); "
        "i = i + 1; end end").arg(clients));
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
    if (clients < 1 || history < 0 || days < 1) {
        std::fprintf(stderr, "usage: bench_clients [clients] [history rows] [days]\n");
        return 2;
    }

    QTemporaryDir dir;
    AdminDb::Target target;
    target.database = dir.filePath(QStringLiteral("bench.fdb"));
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
        out << "clients " << clients << ", history rows " << history << ", cash operations " << days * 300 << "\n";
        out << "fill: " << timeMs([&] { fill(dm->ZConnection, clients, history, days); }) << " ms\n";
        const QDateTime begin = WallTime::make(QDate(2025, 3, 10), QTime(8, 0));
        dm->curDayInsert(begin, begin.addDays(1), 0);
        // A select evaluates its function only when its row is fetched.
        Sql::scalar(dm->ZConnection, QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_CLOCK', "
                                                    "'2025-03-10 20:00:00') from rdb$database"));
        dm->Init();
        auto *qel = new TDM_Qel(*dm, &app);
        DM_Qel = qel;
        qel->clientsQuery().setSort(QStringLiteral("CLIENTCODE"), false);
        qel->applyClientsQuery();

        out << "register open:            " << timeMs([&] { qel->ZQ_Clients->open(); }) << " ms, "
            << qel->ZQ_Clients->rowCount() << " rows\n";
        qel->clientsQuery().setSearch(ClientRegisterQuery::Search::Fio, QStringLiteral("фамилия12 "));
        qel->applyClientsQuery();
        out << "name search:              " << timeMs([&] { qel->ZQ_Clients->open(); }) << " ms, "
            << qel->ZQ_Clients->rowCount() << " rows\n";
        qel->clientsQuery().clearSearches();
        qel->clientsQuery().setSort(QStringLiteral("FIO"), true);
        qel->applyClientsQuery();
        out << "sort by name:             " << timeMs([&] { qel->ZQ_Clients->open(); }) << " ms\n";
        out << "birthday filter +-3 days: " << timeMs([&] { qel->setBirthdayFilter(true, 3); }) << " ms, "
            << qel->ZQ_Clients->rowCount() << " rows\n";
        qel->setBirthdayFilter(false, 0);
        // Today's totals and history follow the current client: open them once, then move.
        for (Dataset *ds : {qel->ZQ_CDropToday, qel->ZQ_CResultToday, qel->ZQ_CDebetToday, qel->ZQ_DebetMinus,
                            qel->ZQ_CCreditToday, qel->ZQ_CreditMinus, qel->ZQ_BetWinToday, qel->ZQ_ClientHist})
            ds->open();
        qel->DS_CurDayDataChange();
        int code = 0;
        out << "today's totals of a client: "
            << timeMs([&] { qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), (++code % 1000) + 1); }, 50)
            << " ms per client (8 queries, mean of 50)\n";
        out << "  client " << qel->currentClientCode().toInt() << ": drop " << qel->ZQ_CDropToday->text("CDROP")
            << ", result " << qel->ZQ_CResultToday->text("CResult") << ", history rows "
            << qel->ZQ_ClientHist->rowCount() << "\n";

        // The register window over the same data: showing it, one keystroke in "ФИО:", a
        // click on a column, the "Не был больше" filter, a visit with its refresh.
        qel->clientsQuery().clearSort();
        qel->applyClientsQuery();
        Tf_Clients::settingsFile = dir.filePath(QStringLiteral("Tavrel.ini"));
        Tf_Clients *reg = nullptr;
        out << "register created (all queries): " << timeMs([&] { reg = new Tf_Clients; }) << " ms\n";
        out << "register shown (refresh):   " << timeMs([&] { reg->show(); }) << " ms, "
            << qel->ZQ_Clients->rowCount() << " rows\n";
        reg->act_Search->setChecked(true);
        out << "one keystroke in ФИО:       "
            << timeMs([&] { reg->searchBox(ClientRegisterQuery::Search::Fio)->setText(QStringLiteral("ф")); })
            << " ms, " << qel->ZQ_Clients->rowCount() << " rows\n";
        reg->act_Search->setChecked(false);
        out << "sort click (name):          " << timeMs([&] { reg->sortByColumn(1); }) << " ms\n";
        ClientFilterSettings notSince;
        notSince.active = true;
        notSince.on[ClientFilterSettings::NotSince] = true;
        notSince.value[ClientFilterSettings::NotSince] = 100;
        out << "filter \"Не был больше\" 100: " << timeMs([&] {
            qel->ZQ_Clients->close();
            notSince.applyTo(*qel);
            qel->ZQ_Clients->open();
        }) << " ms, " << qel->ZQ_Clients->rowCount() << " rows\n";
        qel->ZQ_Clients->close();
        ClientFilterSettings().applyTo(*qel);
        qel->ZQ_Clients->open();
        qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 2);
        out << "arrival + register refresh: " << timeMs([&] {
            ClientVisits(dm->ZConnection).arrive(2);
            reg->RefrashExecute();
        }) << " ms\n";
        // The history view of a client with 10,000 events in the period.
        run(dm->ZConnection, QStringLiteral(
            "execute block as declare i integer = 1; begin while (i <= 10000) do begin "
            "insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME) values (4, mod(:i, 11), "
            "dateadd(:i second to timestamp '2025-03-10 09:00:00')); i = i + 1; end end"));
        qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 4);
        ClientHistData hist(qel->ZQ_Clients);
        hist.setPeriod(begin, begin.addDays(1));
        out << "history view, 10,000 events: " << timeMs([&] { hist.open(); }) << " ms, "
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

    // The same rows fetched by isql (its own start included; an empty query for scale).
    const QString fixed = ClientRegisterQuery().lines().mid(0, 12).join(QLatin1Char('\n'));
    const double empty = isqlMs(target.database, QStringLiteral("select 1 from rdb$database;"));
    out << "isql start and empty query: " << empty << " ms\n";
    out << "isql register rows:         " << isqlMs(target.database, fixed + QStringLiteral(" order by c.CLIENTCODE;"))
        << " ms\n";
    out << "isql sorted by name:        "
        << isqlMs(target.database, fixed + QStringLiteral(" order by c.FIO desc;")) << " ms\n";
    out << "isql ФИО search:            "
        << isqlMs(target.database, fixed + QStringLiteral(" and upper(c.FIO) like '%Ф%';")) << " ms\n";
    out << "isql not since 100 days:    "
        << isqlMs(target.database, fixed + QStringLiteral(" and timestamp '2025-03-10 20:00:00' - (select max(i2.CLIENTIN) "
                                                          "from ClientInOut i2 where i2.CLIENTCODE = c.CLIENTCODE) >= 100;"))
        << " ms\n";
    out << "isql history of a client:   "
        << isqlMs(target.database, QStringLiteral("select * from ClientHist where CLIENTCODE = 4 and EVENTTIME >= "
                                                  "'2025-03-10 08:00' and EVENTTIME < '2025-03-11 08:00' "
                                                  "order by EVENTTIME, STCODE desc;"))
        << " ms\n";
    out.flush();
    return 0;
}
