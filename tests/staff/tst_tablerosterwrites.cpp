// The table roster and the shift change between workstations on the local server: two
// workstations changing the shift and the dealers at the same minute both end without an
// error and agree; a save over another workstation's save of the shift is refused; a save
// failing part-way leaves the stored shift as it was.
#include "DayGuard.h"
#include "MessageRecorder.h"
#include "ShiftChange.h"
#include "StaffFixture.h"
#include "TableRoster.h"
#include "TestDatabase.h"
#include "WorkstationThread.h"

#include <QtTest>

using namespace StaffFixture;

namespace {
const QDate D(2025, 3, 11);
const QDateTime DayBegin = at(2025, 3, 11, 8);

QStringList stored(const QSqlDatabase &db)
{
    QStringList out;
    for (const QVariantMap &r : Sql::rows(db, "select PERSCODE, STOLCODE, TBEGIN, TEND from HGraf order by PERSCODE, TBEGIN"))
        out << QStringLiteral("%1:%2:%3-%4")
                   .arg(r.value("PERSCODE").toString(), r.value("STOLCODE").toString(),
                        r.value("TBEGIN").toDateTime().toString("hh:mm"), r.value("TEND").toDateTime().toString("hh:mm"));
    return out;
}
} // namespace

class TestTableRosterWrites : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase ws1;
    QSqlDatabase ws2;
    QSqlDatabase observer;

    std::unique_ptr<TableRoster> load(const QSqlDatabase &on)
    {
        auto r = std::make_unique<TableRoster>(on);
        r->setDate(D);
        r->readShifts();
        r->setShift(1);
        r->LoadTab();
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        ws1 = db.openConnection("ws1");
        ws2 = db.openConnection("ws2");
        observer = db.openConnection("observer");
        addPosition(ws1, 1, "Крупье", 1);
        addShift(ws1, 1, "Дневная", QTime(8, 0), QTime(20, 0));
        addShift(ws1, 2, "Ночная", QTime(20, 0), QTime(8, 0));
        for (int i = 1; i <= 3; ++i)
            Sql::exec(ws1, "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE) values (:c, :n, 1, 0)",
                      {{"c", i}, {"n", QStringLiteral("Стол %1").arg(i)}});
    }

    void init()
    {
        clearTables(ws1, {"Person", "DayGraf", "HGraf", "CurDay", "OperDay"});
        Sql::exec(ws1, "update Stoly set PERSCODE = null");
        for (int i = 1; i <= 4; ++i) {
            addPerson(ws1, {{"PERSCODE", i}, {"FIO", QStringLiteral("Крупье %1").arg(i)}, {"POSCODE", 1}, {"PERSTCODE", 0}});
            addRoster(ws1, i, D, 1);
        }
        addDay(ws1, DayBegin, at(2025, 3, 12, 8), 1);
        Sql::exec(ws1, "update OperDay set SMCODE = 2");
        Sql::exec(ws1, "insert into CurDay (DAYBEGIN, DAYEND) values (:b, :e)", {{"b", DayBegin}, {"e", at(2025, 3, 12, 8)}});
    }

    // The first workstation's change waits uncommitted while the second makes the same one:
    // the second waits for it, meets the clash and finds the work done.
    void bothTickAtAShiftChange()
    {
        auto r = load(ws1);
        r->Generate();
        r->save();
        const QDateTime t = at(2025, 3, 11, 8, 0, 30);
        ShiftChange::SmenaResult theirs;
        ShiftChange::PersTabResult theirDealers;
        {
            SqlTransaction tx(ws1, DayGuard::change());
            const auto mine = ShiftChange::changeSmena(ws1, t, false);
            QVERIFY(mine.written);
            WorkstationThread other(db.target(), "racer", [&](QSqlDatabase &on) {
                theirs = ShiftChange::changeSmena(on, t, false);
                theirDealers = ShiftChange::changePersTab(on, t);
            });
            other.start();
            WAIT_FOR_HELD_START(1);
            const auto myDealers = ShiftChange::changePersTab(ws1, t);
            QCOMPARE(myDealers.written, 3);
            tx.commit();
            other.wait();
            QCOMPARE(other.error(), QString());
        }
        QVERIFY(theirs.changed);
        QVERIFY(!theirs.written);
        QVERIFY(theirs.hasSchedule);
        QCOMPARE(theirDealers.written, 0);
        QVERIFY(theirDealers.allStaffed);
        QCOMPARE(Sql::scalar(ws1, "select SMCODE from OperDay").toInt(), 1);
        const QMap<int, int> s = states(ws1);
        QCOMPARE(s, (QMap<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
        // The dealers of the first slot: the first three by name.
        QCOMPARE(Sql::scalar(ws2, "select list(PERSCODE, ',') from (select PERSCODE from Stoly order by STOLCODE)").toString(),
                 QString("1,2,3"));
    }

    void saveOverAnotherSaveOfTheShiftIsRefused()
    {
        auto mine = load(ws1);
        auto other = load(ws2);
        other->setCell(other->rowOf(2), 0, 2);
        other->save();
        const QStringList theirs = stored(ws1);
        QCOMPARE(theirs, QStringList{"2:2:08:00-08:20"});
        mine->setCell(mine->rowOf(1), 0, 1);
        QVERIFY_THROWS_EXCEPTION(TableRoster::ChangedElsewhere, mine->save());
        QCOMPARE(stored(ws1), theirs);
        // Reloaded, it saves.
        mine = load(ws1);
        QCOMPARE(mine->cell(mine->rowOf(2), 0).name, QString("Стол 2"));
        mine->setCell(mine->rowOf(1), 0, 1);
        mine->save();
        QCOMPARE(stored(ws1), (QStringList{"1:1:08:00-08:20", "2:2:08:00-08:20"}));
        // A save of another shift or date is no change of this one.
        addRoster(ws1, 4, D, 2);
        auto night = std::make_unique<TableRoster>(ws2);
        night->setDate(D);
        night->readShifts();
        night->setShift(2);
        night->LoadTab();
        night->setCell(0, 0, 3);
        night->save();
        mine->setCell(mine->rowOf(3), 1, 3);
        mine->save();
        QCOMPARE(int(stored(ws1).size()), 4);
        // A save that keeps the shift's number of rows (two dealers swap their tables) is
        // another's save all the same.
        other = load(ws2);
        other->setCell(other->rowOf(1), 0, 2);
        other->setCell(other->rowOf(2), 0, 1);
        other->save();
        QCOMPARE(int(stored(ws1).size()), 4);
        mine->setCell(mine->rowOf(4), 0, 3);
        QVERIFY_THROWS_EXCEPTION(TableRoster::ChangedElsewhere, mine->save());
    }

    void saveFailingPartWayLeavesTheStoredShift()
    {
        auto r = load(ws1);
        r->setCell(r->rowOf(1), 0, 1);
        r->setCell(r->rowOf(2), 0, 2);
        r->save();
        const QStringList before = stored(ws1);
        r->setCell(r->rowOf(1), 1, 1);
        r->setCell(r->rowOf(3), 1, 3);
        // The other workstation's database refuses the third member's rows.
        Sql::exec(ws2, "create exception E_TEST_HGRAF 'test'");
        Sql::exec(ws2, "create trigger T_TEST_HGRAF for HGraf before insert as "
                       "begin if (new.PERSCODE = 3) then exception E_TEST_HGRAF; end");
        QVERIFY_THROWS_EXCEPTION(DbError, r->save());
        Sql::exec(ws2, "drop trigger T_TEST_HGRAF");
        Sql::exec(ws2, "drop exception E_TEST_HGRAF");
        QCOMPARE(stored(ws1), before);
        // The grid kept its changes; the next save writes them.
        r->save();
        QCOMPARE(int(stored(ws1).size()), 4);
    }
};

ORLENTA_TEST_MAIN(TestTableRosterWrites)
#include "tst_tablerosterwrites.moc"
