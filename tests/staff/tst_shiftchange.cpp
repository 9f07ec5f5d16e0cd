// The shift change and the dealer assignment as the main window runs them: the shift in
// the status bar and the current day, the staff on shift, the dealer at each table, the
// two notices and who sees them, around a night shift and between shifts.
#include "DataModule.h"
#include "F_Login.h"
#include "F_VX_main.h"
#include "MessageRecorder.h"
#include "ShiftChange.h"
#include "Openers.h"
#include "ShiftHooks.h"
#include "StaffShift.h"
#include "StaffFixture.h"
#include "TestDatabase.h"
#include "u_GlobalConstant.h"

#include <QtTest>

using namespace StaffFixture;

namespace {
const QDate D(2025, 3, 11);
const QDateTime DayBegin = at(2025, 3, 11, 8);
const QDateTime DayEnd = at(2025, 3, 12, 8);

void addTable(const QSqlDatabase &db, int code, const QString &name, int active = 1)
{
    Sql::exec(db, "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE) values (:c, :n, :a, 0)",
              {{"c", code}, {"n", name}, {"a", active}});
}
void addSlot(const QSqlDatabase &db, int pers, int stol, const QDate &workDay, const QDateTime &b, const QDateTime &e)
{
    Sql::exec(db, "insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (:p, :s, :d, :b, :e)",
              {{"p", pers}, {"s", stol}, {"d", WallTime::make(workDay)}, {"b", b}, {"e", e}});
}
// The dealers of tables 1 and 2 ("-" for none).
QString dealersAt(const QSqlDatabase &db)
{
    QStringList out;
    for (const QVariantMap &r : Sql::rows(db, "select PERSCODE from Stoly where STOLCODE in (1, 2) order by STOLCODE"))
        out << (r.value("PERSCODE").isNull() ? QStringLiteral("-") : r.value("PERSCODE").toString());
    return out.join(',');
}
// The states of staff 1, 2 and 3.
QString states3(const QSqlDatabase &db)
{
    const QMap<int, int> s = StaffFixture::states(db);
    return QStringLiteral("%1,%2,%3").arg(s.value(1)).arg(s.value(2)).arg(s.value(3));
}
const QString TooFew = QStringLiteral("Не хватает персонала за столами!");
const QString NoSchedule = QStringLiteral("Нет расписания персонала на текущую смену!");
} // namespace

class TestShiftChange : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;

    QVariant storedShift() { return Sql::scalar(c, "select SMCODE from OperDay where DAYBEGIN = :b", {{"b", DayBegin}}); }

private slots:
    // The login dialog the main window signs in through.
    void cleanupTestCase() { delete Login; }

    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        Login = new TLogin;
        c = DM->ZConnection;
        db.addUser(1, "demo", "demo1", 1, {"VX_Start:S", "VX_PersTab:SU"});
        db.addUser(2, "viewer", "viewer1", 2, {"VX_Start:S", "VX_PersTab:S"});
        addPosition(c, 1, "Крупье", 1);
        addPosition(c, 2, "Кассир", 0);
        // Between 06:00 and 08:00 no shift runs.
        addShift(c, 1, "Дневная", QTime(8, 0), QTime(20, 0));
        addShift(c, 2, "Ночная", QTime(20, 0), QTime(6, 0));
    }

    void init()
    {
        clearTables(c, {"Person", "DayGraf", "HGraf", "Stoly", "CurDay", "OperDay"});
        addPerson(c, {{"PERSCODE", 1}, {"FIO", "Анна"}, {"POSCODE", 1}, {"PERSTCODE", 0}});
        addPerson(c, {{"PERSCODE", 2}, {"FIO", "Борис"}, {"POSCODE", 1}, {"PERSTCODE", 1}});
        addPerson(c, {{"PERSCODE", 3}, {"FIO", "Вера"}, {"POSCODE", 1}, {"PERSTCODE", 3}});
        addPerson(c, {{"PERSCODE", 4}, {"FIO", "Глеб"}, {"POSCODE", 1}, {"PERSTCODE", 0}, {"ISACTIVE", 0}});
        addTable(c, 1, "Стол 1");
        addTable(c, 2, "Стол 2");
        addTable(c, 3, "Стол 3", 0);
        // The day shift of D: Anna at table 1; at table 2 only Gleb, deleted since.
        addRoster(c, 1, D, 1);
        addRoster(c, 4, D, 1);
        addSlot(c, 1, 1, D, at(2025, 3, 11, 8), at(2025, 3, 11, 20));
        addSlot(c, 4, 2, D, at(2025, 3, 11, 8), at(2025, 3, 11, 20));
        // The night of D, planned on D: Boris at table 1, Anna at table 2.
        addRoster(c, 2, D, 2);
        addRoster(c, 1, D, 2);
        addSlot(c, 2, 1, D, at(2025, 3, 11, 20), at(2025, 3, 12, 6));
        addSlot(c, 1, 2, D, at(2025, 3, 11, 20), at(2025, 3, 12, 6));
        // The night of D+1 plans Vera: after midnight of D it is not yet hers.
        addRoster(c, 3, D.addDays(1), 2);
        addSlot(c, 3, 1, D.addDays(1), at(2025, 3, 12, 20), at(2025, 3, 13, 6));
        addDay(c, DayBegin, DayEnd, 1);
        Sql::exec(c, "insert into CurDay (DAYBEGIN, DAYEND) values (:b, :e)", {{"b", DayBegin}, {"e", DayEnd}});
        DM->ZQ_CurDay->refresh();
    }

    void cases_data()
    {
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("autoClose");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("storedAfter");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("dealers");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("day shift begins") << at(2025, 3, 11, 8) << 2 << false << "demo" << "Смена: Дневная" << 1 << "1,0,3"
                                          << "1,-" << QStringList{TooFew};
        QTest::newRow("only users who may change the roster are told")
            << at(2025, 3, 11, 8) << 2 << false << "viewer" << "Смена: Дневная" << 1 << "1,0,3" << "1,-" << QStringList();
        QTest::newRow("same shift: states left alone") << at(2025, 3, 11, 12) << 1 << false << "demo" << "Смена: Дневная"
                                                      << 1 << "0,1,3" << "1,-" << QStringList{TooFew};
        QTest::newRow("between shifts") << at(2025, 3, 12, 7) << 2 << false << "demo" << "Нет смены!" << 2 << "0,1,3"
                                        << "-,-" << QStringList();
        QTest::newRow("during an automatic close nothing is written")
            << at(2025, 3, 11, 20) << 1 << true << "demo" << "Смена: Ночная" << 1 << "0,1,3" << "2,1" << QStringList();
        QTest::newRow("night at 02:00: the evening's dealers")
            << at(2025, 3, 12, 2) << 2 << false << "demo" << "Смена: Ночная" << 2 << "0,1,3" << "2,1" << QStringList();
        QTest::newRow("night first seen after midnight: the evening's staff")
            << at(2025, 3, 12, 2) << 1 << false << "demo" << "Смена: Ночная" << 2 << "1,1,3" << "2,1" << QStringList();
        QTest::newRow("new shift without a schedule") << at(2025, 3, 12, 8) << 2 << false << "demo" << "Смена: Дневная"
                                                      << 1 << "0,0,3" << "-,-" << QStringList{NoSchedule};
    }
    void cases()
    {
        QFETCH(QDateTime, t);
        QFETCH(int, stored);
        QFETCH(bool, autoClose);
        QFETCH(QString, user);
        QFETCH(QString, panel);
        QFETCH(int, storedAfter);
        QFETCH(QString, states);
        QFETCH(QString, dealers);
        QFETCH(QStringList, notices);
        MessageRecorder messages;
        signInAs(user);
        Sql::exec(c, "update OperDay set SMCODE = :s", {{"s", stored}});
        TVX_main w;
        w.stopSecondTimer();
        w.offerServices(openers());
        ShiftHooks::install(openers());
        openers().changeSmena(t, autoClose);
        openers().changePersTab(t);
        QCOMPARE(w.panelText(TVX_main::PanelSmena), panel);
        QCOMPARE(storedShift().toInt(), storedAfter);
        QCOMPARE(states3(c), states);
        QCOMPARE(dealersAt(c), dealers);
        QCOMPARE(messages.notices(), notices);
        QCOMPARE(messages.blockingTexts(), QStringList());
        // The retired table is left as it was.
        QVERIFY(Sql::scalar(c, "select PERSCODE from Stoly where STOLCODE = 3").isNull());
    }

    // Signed in, the minute timer keeps the dealers current and the dealer notice shows
    // once while it stays open, again each tick once closed; a table added meanwhile gets
    // its dealer at the next tick.
    void minuteTicksWithTheDealerNotice()
    {
        MessageRecorder messages;
        messages.closeNotices = false;
        Sql::exec(c, "update OperDay set SMCODE = 2");
        TestDatabase::setServerTime(c, at(2025, 3, 11, 10, 0, 0, 500));
        TVX_main w;
        w.stopSecondTimer();
        w.offerServices(openers());
        const auto watch = ShiftHooks::install(openers());
        w.runLoginDialog = [](TLogin &d) { d.setTyped("demo", "demo1"); return true; };
        QVERIFY(w.FormShow());
        QCOMPARE(w.panelText(TVX_main::PanelSmena), QString("Смена: Дневная"));
        QCOMPARE(storedShift().toInt(), 1);
        QCOMPARE(dealersAt(c), QString("1,-"));
        QVERIFY(watch->hasDaySchedule);
        QCOMPARE(messages.notices(), QStringList{TooFew});
        QVERIFY(watch->tooFewShown);
        // Still on screen: the ticks go on under it without a second one.
        Sql::exec(c, "update Stoly set ISACTIVE = 1 where STOLCODE = 3");
        addSlot(c, 2, 3, D, at(2025, 3, 11, 10), at(2025, 3, 11, 11));
        TestDatabase::setServerTime(c, at(2025, 3, 11, 10, 1, 0, 500));
        w.TimerDayEndTimer();
        w.TimerDayEndTimer();
        QCOMPARE(messages.notices(), QStringList{TooFew});
        QCOMPARE(Sql::scalar(c, "select PERSCODE from Stoly where STOLCODE = 3").toInt(), 2);
        // Closed at once from now on: each tick tells again.
        messages.closeNotices = true;
        watch->tooFewShown = false; // the first one closed
        w.TimerDayEndTimer();
        w.TimerDayEndTimer();
        QCOMPARE(messages.notices(), (QStringList{TooFew, TooFew, TooFew}));
        QVERIFY(!watch->tooFewShown);
        QCOMPARE(messages.blockingTexts(), QStringList());
        // Staffed: no notice.
        addSlot(c, 3, 2, D, at(2025, 3, 11, 10), at(2025, 3, 11, 11));
        w.TimerDayEndTimer();
        QCOMPARE(int(messages.notices().size()), 3);
        QCOMPARE(dealersAt(c), QString("1,3"));
    }

    // A shift stored as beginning on the next day (06:00 to 06:30 after the roster date)
    // is planned on the date before its begin: the day roster's save and the minute's
    // shift change put the same staff on it.
    void shiftBeginningAfterMidnightOneDateForBoth()
    {
        Sql::exec(c, "insert into smena (SMCODE, SMNAME, SMBEGIN, SMEND) values (3, 'Утренняя', :b, :e)",
                  {{"b", at(2000, 1, 2, 6)}, {"e", at(2000, 1, 2, 6, 30)}});
        addRoster(c, 2, D, 3);            // Boris: the early shift after the night of D
        addRoster(c, 1, D.addDays(1), 3); // Anna: the one a day later
        const QDateTime t = at(2025, 3, 12, 6, 10);
        const auto wrongDay = [&] {
            Sql::exec(c, "update Person set PERSTCODE = 1 where PERSCODE = 1");
            Sql::exec(c, "update Person set PERSTCODE = 0 where PERSCODE = 2");
        };
        wrongDay();
        Sql::exec(c, "update OperDay set SMCODE = 2");
        const ShiftChange::SmenaResult r = ShiftChange::changeSmena(c, t, false);
        QCOMPARE(r.shift.code, 3);
        QCOMPARE(r.shift.workDate, D);
        QVERIFY(r.written);
        QCOMPARE(states3(c), QString("0,1,3"));
        wrongDay();
        TestDatabase::setServerTime(c, t);
        StaffShift::SetPersonSmenaNow(c);
        QCOMPARE(states3(c), QString("0,1,3"));
        Sql::exec(c, "delete from smena where SMCODE = 3");
    }
};

ORLENTA_TEST_MAIN(TestShiftChange)
#include "tst_shiftchange.moc"
