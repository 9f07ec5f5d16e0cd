// The demo hall as the run command makes it: the script that run-demo.sh calls builds it in
// a folder of its own, then the program's own services judge what a new user meets there
// (the login of each user, the current day, the books, the floor, staff and clients). The
// placing of the days is checked at pinned server times on a database of its own.
#include "ConnectionSettings.h"
#include "DataModule.h"
#include "DemoFolder.h"
#include "DemoHall.h"
#include "F_Login.h"
#include "F_VX_main.h"
#include "IniFile.h"
#include "MessageRecorder.h"
#include "OperDayServices.h"
#include "RefBooks.h"
#include "SecuritySettings.h"
#include "Openers.h"
#include "ShiftHooks.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "U_Hash.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#ifndef ORLENTA_CREATE_DEMO
#error "ORLENTA_CREATE_DEMO must name scripts/create-demo.sh"
#endif

namespace {
const QStringList AllObjects = {"VX_Start", "VX_Stol",  "VX_StolAuto", "VX_Client",  "VX_Card", "VX_Person",
                                "VX_PersTab", "VX_Kassa", "VX_OperDay", "VX_Stat", "VX_Params"};

// object -> kinds the user holds; objects not named hold none
using Rights = QMap<QString, QString>;
Rights adminRights()
{
    Rights r;
    for (const QString &o : AllObjects)
        r.insert(o, QStringLiteral("SIUD"));
    return r;
}
const Rights CashierRights = {{"VX_Start", "S"}, {"VX_Kassa", "SIUD"}, {"VX_OperDay", "IU"},
                              {"VX_Client", "SIU"}, {"VX_Card", "S"}};
const Rights PitBossRights = {{"VX_Start", "S"},   {"VX_Stol", "SIUD"}, {"VX_StolAuto", "I"}, {"VX_PersTab", "SU"},
                              {"VX_Person", "S"}, {"VX_Client", "SU"}, {"VX_Stat", "S"}};
} // namespace

Q_DECLARE_METATYPE(Rights)

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every other test and sets up the globals they all share: the demo must
    // report no error and must have printed its logins, and only then is the global DM connected
    // and the Login form created, so later tests must not run without it.
    void initTestCase()
    {
        QVERIFY2(demo.error().isEmpty(), qPrintable(demo.error()));
        QVERIFY2(demo.output.contains(demo.loginText), "the logins are printed");

        // Connect as the program does: the deployment's keys, then database.ini beside it.
        const ConnectionSettings settings = demo.connection();
        // The error is checked again after connection() so that a failure while reading the
        // settings stops here rather than showing up later as a path mismatch.
        QVERIFY2(demo.error().isEmpty(), qPrintable(demo.error()));
        // The connection must point at demo/hall.fdb inside the demo folder, so the tests judge
        // the hall that was built rather than some other database.
        QCOMPARE(settings.database, demo.filePath(QStringLiteral("demo/hall.fdb")));
        // DM is global, and every later test queries through it; Init follows DB_connect because
        // it runs on the open connection.
        DM = new TDM;
        QVERIFY(DM->DB_connect(settings));
        DM->Init();
        // The Login form is kept for its ZQ_CheckUser query, which usersHoldTheirRights uses to
        // test passwords.
        Login = new TLogin;
    }

    void cleanupTestCase()
    {
        // Runs once after the last test and hands the program back through
        // DemoFolder::releaseProgram.
        DemoFolder::releaseProgram();
    }

    void loginsKeptForTheOwnerOnly()
    {
        // The comparison is order-sensitive, so the three logins must come back in exactly this
        // order; each password must be ten characters long.
        QCOMPARE(demo.passwords.keys(), (QStringList{"admin", "cashier", "pitboss"}));
        for (const QString &p : demo.passwords)
            QCOMPARE(p.size(), 10);
        // Only the owner may read and write the login file; any group or other bit makes the
        // permission set unequal. The ReadUser and WriteUser bits are also included because Qt
        // sets them for the current user when that user owns the file.
        QCOMPARE(QFile::permissions(demo.filePath(QStringLiteral("demo/login.txt"))),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    // Made between the start and the end of the script, the demo's current day holds that
    // moment; the day before it is closed.
    void currentDayHoldsCreationMoment()
    {
        // The time is read after the script has finished. The day must begin at or before it and
        // end after it minus the script's run time and one more second, so a day that ran out
        // while the script was running still passes. For example, with creationMs 4000, dayEnd
        // only has to be later than t minus 5 seconds.
        const QDateTime t = GetCurTime();
        const auto check = OperDayServices::checkCurDay(*DM, t);
        QVERIFY(check.state == OperDayServices::CurDayCheck::State::Current
                || check.state == OperDayServices::CurDayCheck::State::Expired);
        QVERIFY(check.dayBegin <= t);
        QVERIFY(check.dayEnd > t.addMSecs(-demo.creationMs - 1000));
        // The day begins at 08:00 and lasts exactly one calendar day.
        QCOMPARE(check.dayBegin.time(), QTime(8, 0));
        QCOMPARE(check.dayEnd, check.dayBegin.addDays(1));

        // Exactly two days are expected, in order: a closed one that ends where the current day
        // begins, then the current one with DAYSTATE 1.
        const QList<QVariantMap> days =
            Sql::rows(DM->ZConnection, QStringLiteral("select DAYBEGIN, DAYEND, DAYSTATE from OperDay order by DAYBEGIN"));
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].value("DAYBEGIN").toDateTime(), check.dayBegin.addDays(-1));
        QCOMPARE(days[0].value("DAYEND").toDateTime(), check.dayBegin);
        QCOMPARE(days[1].value("DAYBEGIN").toDateTime(), check.dayBegin);
        QCOMPARE(days[1].value("DAYSTATE").toInt(), 1);
        // One second before the current begin falls inside the closed day, while the begin itself
        // does not.
        QVERIFY(OperDayServices::IsDayClosed(*DM, check.dayBegin.addSecs(-1)));
        QVERIFY(!OperDayServices::IsDayClosed(*DM, check.dayBegin));
    }

    // The closed day before holds play counted as its close counts it: totals, the end
    // values carried into the current day, the players' extremes and all nine statistics.
    void previousDayCounted()
    {
        const QSqlDatabase db = DM->ZConnection;
        const QList<QVariantMap> days = Sql::rows(
            db, QStringLiteral("select DAYDROP, CHANGEOUT, DAYRESULT, ENDCASH, STARTCASH from OperDay order by DAYBEGIN"));
        QCOMPARE(days.size(), 2);
        const QVariantMap &before = days[0];
        // The previous day must have a positive drop and DAYRESULT equal to DAYDROP minus
        // CHANGEOUT; for example, a drop of 1000 with 300 changed out gives 700. These doubles are
        // compared exactly.
        QVERIFY(before.value("DAYDROP").toDouble() > 0);
        QCOMPARE(before.value("DAYRESULT").toDouble(),
                 before.value("DAYDROP").toDouble() - before.value("CHANGEOUT").toDouble());
        // The current day's starting cash is the previous day's ending cash carried over.
        QCOMPARE(days[1].value("STARTCASH").toDouble(), before.value("ENDCASH").toDouble());
        // Each of the nine statistics tables needs at least one row joined to a closed day
        // (DAYSTATE 0); when one is empty, its name is reported as the failure message.
        for (const char *table : {"Client_Cash", "Client_Bets", "Stol_Result", "Game_Result", "Person_Bets",
                                  "Client_Game", "Person_Game", "Client_Person", "Client_Game_Person"})
            QVERIFY2(Sql::scalar(db, QStringLiteral("select count(*) from %1 s join OperDay d on d.DAYBEGIN = s.DAYBEGIN "
                                                    "where d.DAYSTATE = 0")
                                         .arg(QLatin1String(table)))
                             .toInt()
                         > 0,
                     table);
        // At least one client must have a recorded BETMAX above zero.
        QVERIFY(Sql::scalar(db, QStringLiteral("select count(*) from Client where BETMAX > 0")).toInt() > 0);
    }

    // Every book of the reference-book window shows rows.
    void everyBookIsFilled()
    {
        // Every book that has data must return at least one row from its own select, with Reserved
        // bound to ReservedChipCode; books without data are skipped, and a failure names the
        // book's title.
        for (const RefBookDef &book : RefBooks::all()) {
            if (!book.hasData())
                continue;
            const int rows = static_cast<int>(
                Sql::rows(DM->ZConnection, book.selectSql, {{QStringLiteral("Reserved"), ReservedChipCode}}).size());
            QVERIFY2(rows > 0, qPrintable(book.title));
        }
        // Gathers the first column of each row as text, in the order of the query.
        auto values = [](const QString &sql) {
            QStringList v;
            for (const QVariantMap &r : Sql::rows(DM->ZConnection, sql))
                v << r.first().toString();
            return v;
        };
        // Only games with a positive minimum bet and a maximum above it are listed, in game-code
        // order, and they must be exactly these three.
        QCOMPARE(values(QStringLiteral("select GAMENAME from TGame where BETMIN > 0 and BETMAX > BETMIN order by GAMECODE")),
                 (QStringList{"Рулетка", "Блэкджек", "Покер"}));
        // The prices are compared as text, so each must convert to a string with no fractional
        // part, and they must appear in ascending order.
        QCOMPARE(values(QStringLiteral("select CHIPPRICE from Chips order by CHIPPRICE")),
                 (QStringList{"5", "10", "25", "100", "500", "1000", "5000"}));
        // Both cash-flow codes 0 and 1 must be present, and every POSDEALER value 0, 1 and 2 must
        // occur.
        QCOMPARE(values(QStringLiteral("select distinct CSHFLCODE from CashFlow order by 1")), (QStringList{"0", "1"}));
        QCOMPARE(values(QStringLiteral("select distinct POSDEALER from Positions order by 1")),
                 (QStringList{"0", "1", "2"}));
        // Shifts on their base dates; the shift lookup finds each at its hours.
        QCOMPARE(values(QStringLiteral("select SMNAME || ' ' || SMBEGIN || ' ' || SMEND from smena order by SMBEGIN")),
                 (QStringList{"Дневная 2000-01-01 08:00:00.0000 2000-01-01 20:00:00.0000",
                              "Ночная 2000-01-01 20:00:00.0000 2000-01-02 08:00:00.0000"}));
        const QDate d = GetCurTime().date();
        // The shift lookup maps times of today onto the base-dated shifts: 12:00 falls in the day
        // shift (code 1), and 02:00 falls in the night shift that runs past midnight (code 2).
        QCOMPARE(OperDayServices::GetSmena(*DM, WallTime::make(d, QTime(12, 0))), 1);
        QCOMPARE(OperDayServices::GetSmena(*DM, WallTime::make(d, QTime(2, 0))), 2);
        // The program reads its system parameters (their checksums match).
        for (const char *name : {"DayBegin", "DayEnd", "MaxDaysOpened", "DayNewAuto", "TableResultPeriod", "cpFloat",
                                 "cpFillCredit", "cpChips"})
            QVERIFY2(!GetSysPar(*DM->ZQ_Params, QString::fromLatin1(name)).isEmpty(), name);
    }

    void floorStaffAndClients()
    {
        // Returns the first column of a single-row count query as an int.
        auto count = [](const QString &sql) { return Sql::scalar(DM->ZConnection, sql).toInt(); };
        // All eight tables are active, each belongs to an existing pit, there are two pits in all,
        // and each table has its own name.
        QCOMPARE(count(QStringLiteral("select count(*) from Stoly where ISACTIVE = 1")), 8);
        QCOMPARE(count(QStringLiteral("select count(*) from Stoly s join Pits p on p.PITCODE = s.PITCODE")), 8);
        QCOMPARE(count(QStringLiteral("select count(distinct PITCODE) from Stoly")), 2);
        QCOMPARE(count(QStringLiteral("select count(distinct STOLNAME) from Stoly")), 8);
        // Every table offers at least one game.
        QCOMPARE(count(QStringLiteral("select count(*) from Stoly s where not exists "
                                      "(select 1 from TableGames g where g.STOLCODE = s.STOLCODE)")), 0);
        // Frames of one pit do not cover each other (a frame is 242 x 187).
        QCOMPARE(count(QStringLiteral("select count(*) from Stoly a join Stoly b on a.PITCODE = b.PITCODE "
                                      "and a.STOLCODE < b.STOLCODE and abs(a.STOLX - b.STOLX) < 242 "
                                      "and abs(a.STOLY - b.STOLY) < 187")), 0);

        // Forty staff are active and not fired, and thirty of them hold a dealer position
        // (POSDEALER 1).
        QCOMPARE(count(QStringLiteral("select count(*) from Person where ISACTIVE = 1 and FIREDATE is null")), 40);
        QCOMPARE(count(QStringLiteral("select count(*) from Person p join Positions s on s.POSCODE = p.POSCODE "
                                      "where s.POSDEALER = 1")), 30);
        // Thirty clients are active, and exactly one of them has CLIENTTCODE 13.
        QCOMPARE(count(QStringLiteral("select count(*) from Client where ISACTIVE = 1")), 30);
        QCOMPARE(count(QStringLiteral("select count(*) from Client where CLIENTTCODE = 13")), 1);
        // Every club member holds a live card issued to them, with its history.
        QCOMPARE(count(QStringLiteral("select count(*) from Client c where c.CLUBMEMBER = 1 and not exists "
                                      "(select 1 from cards k where k.CLIENTCODE = c.CLIENTCODE and k.ISACTIVE = 1)")), 0);
        // There are at least ten club members, and there are also cards not yet issued to anyone
        // (CLIENTCODE null).
        QVERIFY(count(QStringLiteral("select count(*) from Client where CLUBMEMBER = 1")) >= 10);
        QVERIFY(count(QStringLiteral("select count(*) from cards where CLIENTCODE is null")) > 0);
        // The card windows show a blocked card and the reader a written-off one.
        QVERIFY(count(QStringLiteral("select count(*) from cards where ISACTIVE = 1 and STATECODE = 2")) > 0);
        QVERIFY(count(QStringLiteral("select count(*) from cards where ISACTIVE = 0")) > 0);
        // Every card has at least one CardHist row with FLOWCODE 1 and SUBCODE 0.
        QCOMPARE(count(QStringLiteral("select count(*) from cards k where not exists "
                                      "(select 1 from CardHist h where h.CARDCODE = k.CARDCODE "
                                      "and h.FLOWCODE = 1 and h.SUBCODE = 0)")), 0);

        // Three tables are at work in the current day: one open opening each, its float
        // counted by denomination, the chips on the table worth what was counted plus the
        // takings of the running game.
        const QVariantMap curDay{{QStringLiteral("B"), DM->ZQ_CurDay->valueAt(0, QStringLiteral("DAYBEGIN"))},
                                 {QStringLiteral("E"), DM->ZQ_CurDay->valueAt(0, QStringLiteral("DAYEND"))}};
        // Exactly three tables are in state 1, and the long query below must find the same three.
        // It requires an open opening inside the bounds of the current day read from ZQ_CurDay, an
        // OPENCHIPS value equal to the float counted at that moment, and a CHIPSUM equal to the
        // chips now on the table plus bets minus wins since the opening. For example, a float of
        // 5000 with bets of 300 and wins of 100 gives 5200; a bet with no win yet counts in full.
        QCOMPARE(count(QStringLiteral("select count(*) from Stoly where STOLSTCODE = 1")), 3);
        QCOMPARE(Sql::scalar(DM->ZConnection,
                             QStringLiteral("select count(*) from Stoly s join StolHist h on h.STOLCODE = s.STOLCODE "
                                            "and h.STOLCLOSE is null where s.STOLSTCODE = 1 and h.STOLOPEN >= :B "
                                            "and h.STOLOPEN < :E and h.OPENCHIPS = (select sum(f.CHIPCOUNT * c.CHIPPRICE) "
                                            "from FloatHist f join Chips c on c.CHIPCODE = f.CHIPCODE where f.STOLCODE = "
                                            "s.STOLCODE and f.EVENTTIME = h.STOLOPEN and f.STOLSTCODE = 1) and s.CHIPSUM = "
                                            "(select sum(k.CHIPCOUNT * c.CHIPPRICE) from CurChip k join Chips c "
                                            "on c.CHIPCODE = k.CHIPCODE where k.STOLCODE = s.STOLCODE) + (select "
                                            "coalesce(sum(g.BET - coalesce(g.WIN, 0)), 0) from GameHist g where "
                                            "g.STOLCODE = s.STOLCODE and g.EVENTTIME >= h.STOLOPEN)"),
                             curDay).toInt(),
                 3);
        // No other opening is left open (the day before had its tables opened and closed).
        QCOMPARE(count(QStringLiteral("select count(*) from StolHist where STOLCLOSE is null")), 3);

        // The day roster plans every staff member in the week of the current day, each
        // shift of each day with a dealer.
        const QDate day = DM->ZQ_CurDay->valueAt(0, QStringLiteral("DAYBEGIN")).toDateTime().date();
        // dayOfWeek runs from 1 (Monday) to 7, so subtracting dayOfWeek minus one lands on the
        // Monday; a Wednesday (3) steps back two days. A and B then span Monday to Sunday of that
        // week.
        const QDate monday = day.addDays(1 - day.dayOfWeek());
        const QVariantMap week{{QStringLiteral("A"), WallTime::make(monday)},
                               {QStringLiteral("B"), WallTime::make(monday.addDays(6))}};
        // No roster row may fall outside that week.
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from DayGraf where WORKDATE < :A or WORKDATE > :B"),
                             week).toInt(), 0);
        // The roster covers all forty staff members.
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(distinct PERSCODE) from DayGraf"), week).toInt(), 40);
        // Staff with POSCODE 1 cover fourteen distinct date-and-shift pairs, which is seven days
        // times two shifts.
        QCOMPARE(Sql::scalar(DM->ZConnection,
                             QStringLiteral("select count(*) from (select distinct g.WORKDATE, g.SMCODE from DayGraf g "
                                            "join Person p on p.PERSCODE = g.PERSCODE where p.POSCODE = 1)"))
                     .toInt(),
                 14);
    }

    void usersHoldTheirRights_data()
    {
        // Each row pairs a login with the rights it is expected to hold; the Rights type travels
        // through the test data thanks to the metatype declaration above.
        QTest::addColumn<QString>("login");
        QTest::addColumn<Rights>("rights");
        QTest::newRow("administrator") << "admin" << adminRights();
        QTest::newRow("cashier") << "cashier" << CashierRights;
        QTest::newRow("pit boss") << "pitboss" << PitBossRights;
    }
    void usersHoldTheirRights()
    {
        QFETCH(QString, login);
        QFETCH(Rights, rights);
        // The demo password must be accepted, and the same password with an extra 'x' appended
        // must be rejected.
        QVERIFY(CheckUser(*Login->ZQ_CheckUser, login, demo.passwords.value(login)));
        QVERIFY(!CheckUser(*Login->ZQ_CheckUser, login, demo.passwords.value(login) + QLatin1Char('x')));
        // Every object is checked for every kind: the granted right must equal whether the
        // expected string contains that letter, and an object missing from the map yields an empty
        // string, meaning no rights at all.
        for (const QString &object : AllObjects)
            for (const QString &kind : {QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("U"), QStringLiteral("D")})
                QVERIFY2(UserRights(DM->ZConnection, login).allows(object, kind) == rights.value(object).contains(kind),
                         qPrintable(object + QLatin1Char(' ') + kind));
    }

    // Each user signs in without a message, sees the current day in the status bar and only
    // the navigation of their rights.
    void usersSignIn_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("navigation");
        // The expected buttons are listed in the order navigationButtons returns them, since the
        // comparison is order-sensitive.
        QTest::newRow("administrator") << "admin"
                                       << QStringList{"StolCardShow", "HallShow",     "StolHistShow", "StolTimeShow",
                                                      "PersTabShow",  "PersSmenShow", "PersonalShow", "ClientsShow",
                                                      "CardsShow",    "KassaShow",    "OperDayShow",  "CurDayAnalize",
                                                      "PeriodAnalize"};
        QTest::newRow("cashier") << "cashier" << QStringList{"ClientsShow", "CardsShow", "KassaShow", "OperDayShow"};
        QTest::newRow("pit boss") << "pitboss"
                                  << QStringList{"StolCardShow", "HallShow",     "StolHistShow", "StolTimeShow",
                                                 "PersTabShow",  "PersSmenShow", "PersonalShow", "ClientsShow",
                                                 "CurDayAnalize", "PeriodAnalize"};
    }
    void usersSignIn()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, navigation);
        // The recorder collects any message shown during sign-in, and the list must stay empty.
        MessageRecorder messages;
        TVX_main w;
        w.offerServices(openers());
        ShiftHooks::install(openers());
        const QString password = demo.passwords.value(login);
        // The login dialog is replaced so that it is filled with the demo credentials and accepted
        // without waiting for input; the lambda captures login and password by reference, so both
        // must outlive FormShow.
        w.runLoginDialog = [&](TLogin &d) {
            d.setTyped(login, password);
            return true;
        };
        QVERIFY(w.FormShow());
        QCOMPARE(messages.texts(), QStringList());
        const QDate day = DM->ZQ_CurDay->valueAt(0, QStringLiteral("DAYBEGIN")).toDateTime().date();
        // The day panel shows the date of the current day's begin formatted as dd.MM.yyyy, which
        // may be the previous calendar date when now is before 08:00.
        QCOMPARE(w.panelText(TVX_main::PanelDay), QStringLiteral("Операционный день: ") + day.toString("dd.MM.yyyy"));
        // The shift running now, and a dealer at every active table.
        const int shift = OperDayServices::GetSmena(*DM, GetCurTime());
        QVERIFY(shift > 0);
        QCOMPARE(w.panelText(TVX_main::PanelSmena),
                 QStringLiteral("Смена: ")
                     + Sql::scalar(DM->ZConnection, QStringLiteral("select SMNAME from smena where SMCODE = :c"),
                                   {{QStringLiteral("c"), shift}})
                           .toString());
        // No active table is left without an assigned person.
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from Stoly where ISACTIVE = 1 and PERSCODE is null"))
                     .toInt(),
                 0);
        // Only buttons that are not hidden count, recorded by the object name of each button's
        // default action.
        QStringList seen;
        for (QToolButton *b : w.navigationButtons())
            if (!b->isHidden())
                seen << b->defaultAction()->objectName();
        QCOMPARE(seen, navigation);
        // The reference-book action is visible only to admin.
        QCOMPARE(w.action(QStringLiteral("RefShow"))->isVisible(), login == QLatin1String("admin"));
    }

    // The days are placed around the server's present time whatever the hour; a pinned
    // clock walks the edges of the day.
    void placedAroundPresentTime_data()
    {
        // Each row gives the pinned server time, the DayBegin parameter, the expected start of the
        // current day and the Monday where the roster should begin. The first row expects 08:00
        // even though its parameter is empty.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("dayBeginParam");
        QTest::addColumn<QDateTime>("dayBegin");
        QTest::addColumn<QDate>("monday");
        // 10.03.2026 is a Tuesday
        QTest::newRow("morning") << at(2026, 3, 10, 10, 0) << "" << at(2026, 3, 10, 8, 0) << QDate(2026, 3, 9);
        QTest::newRow("at the day's begin") << at(2026, 3, 10, 8, 0) << "08:00" << at(2026, 3, 10, 8, 0)
                                            << QDate(2026, 3, 9);
        // One second before 08:00 still belongs to the day that began at 08:00 the previous
        // morning.
        QTest::newRow("a second before it") << at(2026, 3, 10, 7, 59, 59) << "08:00" << at(2026, 3, 9, 8, 0)
                                            << QDate(2026, 3, 9);
        QTest::newRow("midnight") << at(2026, 3, 10, 0, 0) << "08:00" << at(2026, 3, 9, 8, 0) << QDate(2026, 3, 9);
        QTest::newRow("late evening") << at(2026, 3, 10, 23, 59, 59) << "08:00" << at(2026, 3, 10, 8, 0)
                                      << QDate(2026, 3, 9);
        // The 9th is a Monday; at 07:30 the current day is still Sunday's, whose week began on 2
        // March.
        QTest::newRow("Monday night: last week") << at(2026, 3, 9, 7, 30) << "08:00" << at(2026, 3, 8, 8, 0)
                                                 << QDate(2026, 3, 2);
        QTest::newRow("day from 09:00") << at(2026, 3, 10, 8, 30) << "09:00" << at(2026, 3, 9, 9, 0)
                                        << QDate(2026, 3, 9);
        // At 03:00 on 1 January the day began on Wednesday 31 December, and that week's Monday is
        // the 29th.
        QTest::newRow("new year's night") << at(2026, 1, 1, 3, 0) << "08:00" << at(2025, 12, 31, 8, 0)
                                          << QDate(2025, 12, 29);
    }
    void placedAroundPresentTime()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, dayBeginParam);
        QFETCH(QDateTime, dayBegin);
        QFETCH(QDate, monday);
        // The demo's keys are saved before the test keys are installed, so the demo connection can
        // be used again once this row is done.
        const SecuritySettings demoKeys = SecuritySettings::current();
        TestDatabase::installTestSecurity();
        TestDatabase pinned;
        QVERIFY2(pinned.isValid(), qPrintable(pinned.error()));
        // the script runs before any connection holds the file
        QCOMPARE(DemoHall::fillHall(pinned.target(), QStringLiteral(ORLENTA_DB_SCRIPTS)), QString());
        // DayBegin and DayEnd are given the same value, which makes each day exactly 24 hours
        // long, as checkPlacing assumes.
        pinned.setParam(QStringLiteral("DayBegin"), dayBeginParam);
        pinned.setParam(QStringLiteral("DayEnd"), dayBeginParam);
        // The data tag makes the connection name unique for each row.
        const QString connection = QStringLiteral("seed-") + QTest::currentDataTag();
        {
            QSqlDatabase db = pinned.openConnection(connection);
            TestDatabase::setServerTime(db, now);
            // The placing runs against the pinned server time, and the demo keys are restored
            // straight after, before any check can return early.
            const DemoHall::Placed placed = DemoHall::placeInTime(db);
            SecuritySettings::setCurrent(demoKeys);
            checkPlacing(db, placed, now, dayBegin, monday);
            // The inner scope destroys the QSqlDatabase handle before removeDatabase; otherwise Qt
            // warns that the connection is still in use.
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }

private:
    // The whole hours of the day from dayBegin that lie in [from (to the minute), to].
    static int hourSlots(const QDateTime &from, const QDateTime &dayBegin, const QDateTime &to)
    {
        // from is cut down to the whole minute, and every hour from dayBegin up to and including
        // to is counted if it falls at or after that minute. For example, with dayBegin at 08:00,
        // from at 21:59:59 and to at 23:59:59, the cut gives 21:59, so 22:00 and 23:00 count,
        // giving 2.
        const QDateTime minute = WallTime::make(from.date(), QTime(from.time().hour(), from.time().minute()));
        int n = 0;
        for (QDateTime t = dayBegin; t <= to; t = t.addSecs(3600))
            n += t >= minute ? 1 : 0;
        return n;
    }

    void checkPlacing(const QSqlDatabase &db, const DemoHall::Placed &placed, const QDateTime &now,
                      const QDateTime &dayBegin, const QDate &monday)
    {
        // The placing must report the pinned time itself and a day of exactly 24 hours starting at
        // the expected begin.
        QCOMPARE(placed.now, now);
        QCOMPARE(placed.dayBegin, dayBegin);
        QCOMPARE(placed.dayEnd, dayBegin.addDays(1));

        // Each day is rendered as begin-end state, so the comparison checks both bounds and both
        // states at once.
        QStringList days;
        for (const QVariantMap &r :
             Sql::rows(db, QStringLiteral("select DAYBEGIN, DAYEND, DAYSTATE from OperDay order by DAYBEGIN")))
            days << r.value("DAYBEGIN").toDateTime().toString("dd.MM.yyyy HH:mm") + QLatin1Char('-')
                        + r.value("DAYEND").toDateTime().toString("dd.MM.yyyy HH:mm") + QLatin1Char(' ')
                        + r.value("DAYSTATE").toString();
        auto text = [](const QDateTime &t) { return t.toString("dd.MM.yyyy HH:mm"); };
        QCOMPARE(days, (QStringList{text(dayBegin.addDays(-1)) + '-' + text(dayBegin) + " 0",
                                    text(dayBegin) + '-' + text(dayBegin.addDays(1)) + " 1"}));
        // CurDay holds exactly one row, matching the open day, with READY null.
        const QList<QVariantMap> cur = Sql::rows(db, QStringLiteral("select DAYBEGIN, DAYEND, READY from CurDay"));
        QCOMPARE(cur.size(), 1);
        QCOMPARE(cur[0].value("DAYBEGIN").toDateTime(), dayBegin);
        QCOMPARE(cur[0].value("DAYEND").toDateTime(), dayBegin.addDays(1));
        QVERIFY(cur[0].value("READY").isNull());
        // The table roster has a dealer at every active table at the present time.
        QCOMPARE(Sql::scalar(db,
                             QStringLiteral("select count(*) from Stoly s where s.ISACTIVE = 1 and not exists ("
                                            "select 1 from HGraf h join Person p on p.PERSCODE = h.PERSCODE "
                                            "join Positions ps on ps.POSCODE = p.POSCODE where h.STOLCODE = s.STOLCODE "
                                            "and ps.POSDEALER = 1 and h.TBEGIN <= :t and h.TEND > :t)"),
                             {{QStringLiteral("t"), now}})
                     .toInt(),
                 0);

        // The day roster starts on the expected Monday and ends on the Sunday of now's calendar
        // week. For the Monday-night row that means 2 March to 15 March, with N being 7 plus 7, or
        // 14; when both Mondays are the same, N is 7.
        const QVariantMap roster = Sql::rows(db, QStringLiteral("select min(WORKDATE) as A, max(WORKDATE) as B, "
                                                                "count(distinct WORKDATE) as N from DayGraf")).first();
        QCOMPARE(roster.value("A").toDateTime(), WallTime::make(monday));
        // Past midnight the rosters open on the calendar date: its week is planned too, and
        // its table roster made.
        const QDate lastMonday = now.date().addDays(1 - now.date().dayOfWeek());
        QCOMPARE(roster.value("B").toDateTime(), WallTime::make(lastMonday.addDays(6)));
        QCOMPARE(roster.value("N").toInt(), int(monday.daysTo(lastMonday)) + 7);
        // Table-roster entries must also start on now's calendar date, which matters past midnight
        // when that date is later than the day's begin.
        QVERIFY(Sql::scalar(db, QStringLiteral("select count(*) from HGraf where TBEGIN >= :A and TBEGIN < :B"),
                            {{"A", WallTime::make(now.date())}, {"B", WallTime::make(now.date().addDays(1))}})
                    .toInt()
                > 0);

        // Hourly snapshots only of tables open at their slot, with the drop sold at the table
        // and the takings of its bets since the opening; some in each day.
        const auto snapshots = [&](const QString &cond) {
            return Sql::scalar(db, QStringLiteral("select count(*) from StolBalHist b join StolHist h on h.STOLCODE = "
                                                  "b.STOLCODE and h.STOLOPEN <= b.INPUTTIME and (h.STOLCLOSE is null or "
                                                  "h.STOLCLOSE > b.INPUTTIME) where ") + cond)
                .toInt();
        };
        const int stored = Sql::scalar(db, QStringLiteral("select count(*) from StolBalHist")).toInt();
        QCOMPARE(snapshots(QStringLiteral("b.SDROP = (select coalesce(sum(c.CASHSUM), 0) from ClCash c where "
                                          "c.STOLCODE = b.STOLCODE and c.CLOPCODE = 1 and c.CSHFLSUBCODE2 = 0 and "
                                          "c.EVENTTIME >= h.STOLOPEN and c.EVENTTIME <= b.INPUTTIME) and b.SRESULT = "
                                          "(select coalesce(sum(g.BET - coalesce(g.WIN, 0)), 0) from GameHist g where "
                                          "g.STOLCODE = b.STOLCODE and g.EVENTTIME >= h.STOLOPEN and g.EVENTTIME <= "
                                          "b.INPUTTIME) and cast(b.EVENTTIME as time) = cast(b.INPUTTIME as time)")),
                 stored);
        // The closed day must have at least one snapshot with a positive drop.
        QVERIFY(Sql::scalar(db, QStringLiteral("select count(*) from StolBalHist where DAYBEGIN = :D and SDROP > 0"),
                            {{"D", dayBegin.addDays(-1)}}).toInt() > 0);
        // The current day keeps one snapshot time per hour slot from two hours before now, but
        // never before dayBegin. At 10:00 with an 08:00 begin, that gives 08:00, 09:00 and 10:00,
        // or 3.
        QCOMPARE(Sql::scalar(db, QStringLiteral("select count(distinct EVENTTIME) from StolBalHist where DAYBEGIN = :D"),
                             {{"D", dayBegin}}).toInt(),
                 hourSlots(qMax(now.addSecs(-2 * 3600), dayBegin), dayBegin, now));
        // A closed table's figures are those its close counts: the drop sold at it, the
        // result of its floats, fill and credit, which are its bets' takings.
        QCOMPARE(Sql::scalar(db, QStringLiteral(
                     "select count(*) from StolHist h where h.STOLCLOSE is not null and h.SDROP = (select sum(c.CASHSUM) "
                     "from ClCash c where c.STOLCODE = h.STOLCODE and c.CLOPCODE = 1 and c.EVENTTIME >= h.STOLOPEN and "
                     "c.EVENTTIME < h.STOLCLOSE) and h.SRESULT = h.CLOSECHIPS - h.OPENCHIPS + h.SCREDIT - h.SFILL and "
                     "h.SRESULT = (select sum(g.BET - g.WIN) from GameHist g where g.STOLCODE = h.STOLCODE and "
                     "g.EVENTTIME >= h.STOLOPEN and g.EVENTTIME < h.STOLCLOSE) and h.CLOSECHIPS = (select sum(f.CHIPCOUNT "
                     "* c.CHIPPRICE) from FloatHist f join Chips c on c.CHIPCODE = f.CHIPCODE where f.STOLCODE = "
                     "h.STOLCODE and f.EVENTTIME = h.STOLCLOSE and f.STOLSTCODE = 0)")).toInt(),
                 3);

        // Every client's running totals are the sums of their cash operations, each of
        // which has its history row.
        QCOMPARE(Sql::scalar(db, QStringLiteral(
                     "select count(*) from Client c left join (select CLIENTCODE, "
                     "sum(iif(CSHFLSUBCODE2 = 0 and CLOPCODE = 1, CASHSUM, 0)) as D, "
                     "sum(iif(CSHFLSUBCODE2 = 0, iif(CLOPCODE = 1, -CASHSUM, CASHSUM), 0)) as R, "
                     "sum(iif(CSHFLSUBCODE2 = 1, iif(CLOPCODE = 0, CASHSUM, -CASHSUM), 0)) as K, "
                     "sum(iif(CSHFLSUBCODE2 = 2, iif(CLOPCODE = 1, CASHSUM, -CASHSUM), 0)) as B "
                     "from ClCash group by CLIENTCODE) o on o.CLIENTCODE = c.CLIENTCODE where "
                     "c.CDROP <> coalesce(o.D, 0) or c.CRESULT <> coalesce(o.R, 0) or c.CREDIT <> coalesce(o.K, 0) "
                     "or c.DEBET <> coalesce(o.B, 0)")).toInt(),
                 0);
        // At least eight clients must have a drop.
        QVERIFY(Sql::scalar(db, QStringLiteral("select count(*) from Client where CDROP > 0")).toInt() >= 8);
        // Every cash operation needs a client-history row with the same client, the same time and
        // CRESULT equal to the amount.
        QCOMPARE(Sql::scalar(db, QStringLiteral("select count(*) from ClCash o where not exists (select 1 from "
                                                "ClientHist h where h.CLIENTCODE = o.CLIENTCODE and h.EVENTTIME = "
                                                "o.EVENTTIME and h.CRESULT = o.CASHSUM)")).toInt(),
                 0);

        // One game runs at an open table with bets of its seated clients, entered now.
        const QList<QVariantMap> running = Sql::rows(
            db, QStringLiteral("select g.STOLCODE, g.GAMESTART from Games g join Stoly s on s.STOLCODE = g.STOLCODE "
                               "and s.STOLSTCODE = 1 and s.GAMECODE = g.GAMECODE where g.GAMEEND is null"));
        // Exactly one unfinished game may run, at an open table whose current game it is.
        QCOMPARE(running.size(), 1);
        // Exactly two bets must have been placed since the game started, by clients seated at that
        // table.
        QCOMPARE(Sql::scalar(db, QStringLiteral("select count(*) from GameHist b join Client c on c.CLIENTCODE = "
                                                "b.CLIENTCODE and c.STOLCODE = b.STOLCODE where b.STOLCODE = :S and "
                                                "b.EVENTTIME >= :T"),
                             {{"S", running[0].value("STOLCODE")}, {"T", running[0].value("GAMESTART")}}).toInt(),
                 2);
        // The desk holds a chip stock, which the current day starts with.
        const double stock = Sql::scalar(db, QStringLiteral("select sum(CHIPSUM) from Chips")).toDouble();
        // The chips' summed CHIPSUM must be positive and must equal exactly the current day's
        // STARTCHIP.
        QVERIFY(stock > 0);
        QCOMPARE(Sql::scalar(db, QStringLiteral("select STARTCHIP from OperDay where DAYBEGIN = :D"), {{"D", dayBegin}})
                     .toDouble(),
                 stock);
        // The cash desk shows the day's work so far: nothing after the present moment, and
        // nothing before the day before (whose play was counted at its close).
        const QVariantMap cash = Sql::rows(db, QStringLiteral("select count(iif(EVENTTIME >= :D, 1, null)) as N, "
                                                              "min(EVENTTIME) as A, max(EVENTTIME) as B from ClCash"),
                                           {{"D", dayBegin}}).first();
        // At least one cash operation falls in the current day, none is earlier than the previous
        // day's begin and none is later than the pinned time; the cash desk history also has rows
        // between the day's begin and now.
        QVERIFY(cash.value("N").toInt() > 0);
        QVERIFY(cash.value("A").toDateTime() >= dayBegin.addDays(-1));
        QVERIFY(cash.value("B").toDateTime() <= now);
        QVERIFY(Sql::scalar(db, QStringLiteral("select count(*) from CashHist where EVENTTIME >= :B and EVENTTIME <= :N"),
                            {{"B", dayBegin}, {"N", now}}).toInt() > 0);
    }

private:
    // The demo folder is built from the two compile-time commands and is constructed along with
    // the test object, so it already exists when initTestCase reads its error and output.
    DemoFolder demo{QStringLiteral(ORLENTA_CREATE_DEMO), QStringLiteral(ORLENTA_ADMIN_COMMAND)};
};

ORLENTA_TEST_MAIN(TestDemo)
#include "tst_demo.moc"
