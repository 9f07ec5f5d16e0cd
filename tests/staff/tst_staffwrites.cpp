// The staff writes between workstations on the local server: an edit never revives a
// person deleted elsewhere nor undoes another workstation's state change, two adds at once
// both stay, and a day-roster save never wipes another workstation's save of the period,
// nor leaves a half-written period.
#include "DayRoster.h"
#include "MessageRecorder.h"
#include "PersonWriter.h"
#include "RefBooks.h"
#include "StaffFixture.h"
#include "TableRoster.h"
#include "TestDatabase.h"
#include "TrySeen.h"
#include "WorkstationThread.h"

#include <QImage>
#include <QtTest>
#include <atomic>

using namespace StaffFixture;

namespace {
// Runs the staff write tests on a server-mode test database over three named connections: ws1 and
// ws2 act as two workstations, and observer only counts statements running elsewhere. card builds
// the person record each add starts from. person reads one row back over ws1. audit flattens the
// Logs table into sorted, pipe-joined strings so that whole audit trails compare as lists. init
// empties the log, roster, person and operating-day tables before each test, so person codes start
// again at 1. Races are staged in two ways: hooks such as setBeforeInsert and setBeforeSave run
// the other workstation's write in the middle of this one's, or ws2 holds a transaction open while
// a WorkstationThread writes.
PersonCard card(const QString &fio)
{
    PersonCard c;
    c.fio = fio;
    c.posCode = 1;
    c.perstCode = 0;
    c.birth = QDate(1990, 5, 10);
    c.employDate = QDate(2024, 2, 1);
    c.phone = "+7 900 000";
    c.category = 2;
    c.bonus = 1.5;
    return c;
}
} // namespace

class TestStaffWrites : public QObject
{
    Q_OBJECT
private:
    // Server mode, so that the connections opened in initTestCase work as separate workstations on
    // one database.
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase ws1;
    QSqlDatabase ws2;
    // Used only to count the update statements running on the worker thread's attachment in
    // rosterSavesAndShiftEditsPassEachOther.
    QSqlDatabase observer;

    // Reads through ws1, so it sees what ws2 committed. An unknown code gives an empty map,
    // because value(0) of an empty list is a default-constructed map.
    QVariantMap person(int code)
    {
        return Sql::rows(ws1, "select * from Person where PERSCODE = :c", {{"c", code}}).value(0);
    }
    // Each Logs row becomes LOGIN|SUBSYSTEM|OBJNAME|OPERNAME|PARNAME|PAROLDVALUE|PARNEWVALUE. A
    // null old or new value turns into an empty field, which is why the add line has two bars in a
    // row.
    QStringList audit()
    {
        QStringList out;
        for (const QVariantMap &r : Sql::rows(ws1, "select LOGIN, SUBSYSTEM, OBJNAME, OPERNAME, PARNAME, PAROLDVALUE, "
                                                   "PARNEWVALUE from Logs"))
            out << QStringList{r.value("LOGIN").toString(), r.value("SUBSYSTEM").toString(), r.value("OBJNAME").toString(),
                               r.value("OPERNAME").toString(), r.value("PARNAME").toString(),
                               r.value("PAROLDVALUE").toString(), r.value("PARNEWVALUE").toString()}
                       .join("|");
        out.sort(); // "Добавлен" < "Изменен" < "Удален"
        return out;
    }

private slots:
    // Position 1 and shifts 1 (8:00 to 20:00) and 2 (20:00 to 8:00) are stored once. init never
    // clears them, so every test shares them.
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        ws1 = db.openConnection("ws1");
        ws2 = db.openConnection("ws2");
        observer = db.openConnection("observer");
        addPosition(ws1, 1, "Крупье", 1);
        addShift(ws1, 1, "Дневная", QTime(8, 0), QTime(20, 0));
        addShift(ws1, 2, "Ночная", QTime(20, 0), QTime(8, 0));
    }

    // Emptying Person and Logs before each test is what lets addEditDeleteWithAuditRows expect
    // code 1 and twoAddsAtOnceStoreBoth expect codes 1 and 2.
    void init()
    {
        clearTables(ws1, {"Logs", "DayGraf", "Person", "OperDay"});
    }

    // One login adds, edits and deletes one person. Each step leaves exactly one audit row, whose
    // FIO field carries the old and new names.
    void addEditDeleteWithAuditRows()
    {
        PersonCard c = card("Иванова Анна");
        // A 4x3 image stored as bitmap bytes. The check below looks only for the "BM" header.
        c.photo = PersonCard::bitmapBytes(QImage(4, 3, QImage::Format_RGB32));
        const int code = PersonWriter(ws1, "pitboss").add(c);
        QCOMPARE(code, 1);
        QVariantMap p = person(code);
        QCOMPARE(p.value("FIO").toString(), QString("Иванова Анна"));
        QCOMPARE(p.value("ISACTIVE").toInt(), 1);
        QCOMPARE(p.value("BIRTH").toDateTime(), at(1990, 5, 10));
        QVERIFY(p.value("FIREDATE").isNull());
        QVERIFY(p.value("CHECKSUM").isNull());
        QVERIFY(p.value("PHOTO").toByteArray().startsWith("BM"));

        c.fio = "Иванова-Петрова Анна";
        c.fireDate = QDate(2025, 3, 1);
        // The photo field is still set on c, and the check below shows the stored photo survives
        // the edit.
        PersonWriter(ws1, "pitboss").edit(code, c, false, false);
        p = person(code);
        QCOMPARE(p.value("FIO").toString(), c.fio);
        QCOMPARE(p.value("FIREDATE").toDateTime(), at(2025, 3, 1));
        QVERIFY(p.value("PHOTO").toByteArray().startsWith("BM")); // not part of this edit

        // Deleting clears ISACTIVE but keeps the row and its last name, as the next two checks
        // show.
        PersonWriter(ws1, "pitboss").remove(code, c.fio);
        QCOMPARE(person(code).value("ISACTIVE").toInt(), 0);
        QCOMPARE(person(code).value("FIO").toString(), c.fio);
        // The three rows appear in sort order. The add has no old value and the delete has no new
        // value.
        QCOMPARE(audit(), (QStringList{"pitboss|Таврель|Сотрудник|Добавлен|ФИО||Иванова Анна",
                                       "pitboss|Таврель|Сотрудник|Изменен|ФИО||Иванова-Петрова Анна",
                                       "pitboss|Таврель|Сотрудник|Удален|ФИО|Иванова-Петрова Анна|"}));
    }

    // Another workstation deletes the person after this one read the card. The edit must then
    // neither write the card back nor bring the person back.
    void editAfterDeleteElsewhereWritesNothing()
    {
        const int code = PersonWriter(ws1, "a").add(card("Петров Пётр"));
        PersonCard opened = PersonCard::read(ws1, code);
        PersonWriter(ws2, "b").remove(code, "Петров Пётр");
        opened.phone = "111";
        // NotLive is thrown even with both flags true. The checks below show that neither the
        // phone nor ISACTIVE changed.
        QVERIFY_THROWS_EXCEPTION(PersonWriter::NotLive, PersonWriter(ws1, "a").edit(code, opened, true, true));
        const QVariantMap p = person(code);
        QCOMPARE(p.value("ISACTIVE").toInt(), 0);
        QCOMPARE(p.value("PHONE").toString(), QString("+7 900 000"));
        // Still two rows, so the refused edit logged nothing.
        QCOMPARE(audit().size(), 2); // the add and the other's delete
        // Deleting it again finds nothing either.
        QVERIFY_THROWS_EXCEPTION(PersonWriter::NotLive, PersonWriter(ws1, "a").remove(code, "Петров Пётр"));
        QCOMPARE(audit().size(), 2);
    }

    // The state field (PERSTCODE) is changed elsewhere while this workstation holds a card read
    // earlier.
    void editLeavesStateChangedElsewhere()
    {
        const int code = PersonWriter(ws1, "a").add(card("Сидоров Иван"));
        PersonCard opened = PersonCard::read(ws1, code);
        QCOMPARE(opened.perstCode.toInt(), 0);
        // The shift change on the other workstation puts him on shift.
        Sql::exec(ws2, "update Person set PERSTCODE = 1 where PERSCODE = :c", {{"c", code}});
        opened.adres = "Мира 1";
        // With the first flag false, the stale perstCode 0 on the card is not written: PERSTCODE
        // stays 1, while ADRES is stored.
        PersonWriter(ws1, "a").edit(code, opened, false, false);
        QCOMPARE(person(code).value("PERSTCODE").toInt(), 1);
        QCOMPARE(person(code).value("ADRES").toString(), QString("Мира 1"));
        // A state the user picks is written.
        opened.perstCode = 3;
        // With the first flag true, the card's value 3 overwrites the 1 set elsewhere.
        PersonWriter(ws1, "a").edit(code, opened, true, false);
        QCOMPARE(person(code).value("PERSTCODE").toInt(), 3);
    }

    void twoAddsAtOnceStoreBoth()
    {
        PersonWriter first(ws1, "a");
        bool once = true;
        int second = 0;
        // The other workstation adds between this one's taking the code and its insert.
        first.setBeforeInsert([&] {
            if (std::exchange(once, false))
                second = PersonWriter(ws2, "b").add(card("Второй"));
        });
        // ws2 stores code 1 while the first writer sits between taking its code and inserting. The
        // first writer still stores its person, under code 2, and the person stored under 1 is
        // kept.
        const int code = first.add(card("Первый"));
        QCOMPARE(second, 1);
        QCOMPARE(code, 2);
        QCOMPARE(person(1).value("FIO").toString(), QString("Второй"));
        QCOMPARE(person(2).value("FIO").toString(), QString("Первый"));
        // One audit row for each add.
        QCOMPARE(audit().size(), 2);
    }

    // ---- Day roster ------------------------------------------------------------------

    void rosterSavedElsewhereAfterTheLoadIsRefused()
    {
        // mine loads the two-day period and other loads only its second day. Other saves after
        // mine loaded, so mine's save is refused and other's rows stay as stored.
        addPerson(ws1, {{"PERSCODE", 1}, {"FIO", "Иванова"}, {"POSCODE", 1}});
        addPerson(ws1, {{"PERSCODE", 2}, {"FIO", "Петров"}, {"POSCODE", 1}});
        addRoster(ws1, 1, QDate(2025, 3, 10), 1);
        DayRoster mine(ws1);
        mine.setPeriod(QDate(2025, 3, 10), QDate(2025, 3, 11));
        mine.LoadTab();
        DayRoster other(ws2);
        other.setPeriod(QDate(2025, 3, 11), QDate(2025, 3, 11));
        other.LoadTab();
        // Column 0 of other's one-day period is the same day as column 1 of mine's two-day period,
        // which cell(rowOf(2), 1) reads back after the reload.
        other.setCell(other.rowOf(2), 0, 2);
        other.save();
        const QStringList theirs = roster(ws1);
        mine.setCell(mine.rowOf(1), 1, 1);
        QVERIFY_THROWS_EXCEPTION(DayRoster::ChangedElsewhere, mine.save());
        QCOMPARE(roster(ws1), theirs);
        // Reloaded, the roster saves again.
        mine.LoadTab();
        QCOMPARE(mine.cell(mine.rowOf(2), 1).smCode.toInt(), 2);
        mine.setCell(mine.rowOf(1), 1, 1);
        mine.save();
        QCOMPARE(roster(ws1), (QStringList{"1:10.03:1", "1:11.03:1", "2:11.03:2"}));
    }

    // The period holds no stored rows at either load, yet a save by the other workstation that
    // lands inside this save is still caught.
    void rosterSavesAtOnceOverAnEmptyPeriod()
    {
        addPerson(ws1, {{"PERSCODE", 1}, {"FIO", "Иванова"}, {"POSCODE", 1}});
        addPerson(ws1, {{"PERSCODE", 2}, {"FIO", "Петров"}, {"POSCODE", 1}});
        DayRoster mine(ws1);
        mine.setPeriod(QDate(2025, 3, 10), QDate(2025, 3, 10));
        mine.LoadTab();
        mine.setCell(mine.rowOf(1), 0, 1);
        DayRoster other(ws2);
        other.setPeriod(QDate(2025, 3, 10), QDate(2025, 3, 10));
        other.LoadTab();
        other.setCell(other.rowOf(2), 0, 2);
        bool once = true;
        // The other saves after this save's transaction began and before it wrote.
        mine.setBeforeSave([&] {
            if (std::exchange(once, false))
                other.save();
        });
        QVERIFY_THROWS_EXCEPTION(DayRoster::ChangedElsewhere, mine.save());
        // Only other's row is stored; mine's person 1 was not written.
        QCOMPARE(roster(ws1), QStringList{"2:10.03:2"});
    }

    // The save fails part way through. The stored rows of the period must stay as they were, and
    // the grid must keep its edit for the next attempt.
    void rosterSaveFailingPartWayLeavesTheStoredRows()
    {
        addPerson(ws1, {{"PERSCODE", 1}, {"FIO", "Иванова"}, {"POSCODE", 1}});
        addPerson(ws1, {{"PERSCODE", 2}, {"FIO", "Петров"}, {"POSCODE", 1}});
        addRoster(ws1, 1, QDate(2025, 3, 10), 1);
        addRoster(ws1, 2, QDate(2025, 3, 11), 2);
        const QStringList before = roster(ws1);
        DayRoster mine(ws1);
        mine.setPeriod(QDate(2025, 3, 10), QDate(2025, 3, 11));
        mine.LoadTab();
        mine.setCell(mine.rowOf(1), 1, 2);
        // The other workstation's database refuses the second member's rows.
        Sql::exec(ws2, "create exception E_TEST_ROSTER 'test'");
        Sql::exec(ws2, "create trigger T_TEST_ROSTER for DayGraf before insert as "
                       "begin if (new.PERSCODE = 2) then exception E_TEST_ROSTER; end");
        QVERIFY_THROWS_EXCEPTION(DbError, mine.save());
        // Dropped before the checks, so the retry below can insert person 2's row.
        Sql::exec(ws2, "drop trigger T_TEST_ROSTER");
        Sql::exec(ws2, "drop exception E_TEST_ROSTER");
        QCOMPARE(roster(ws1), before);
        // The grid kept its change; the next save writes it.
        QCOMPARE(mine.cell(mine.rowOf(1), 1).smCode.toInt(), 2);
        mine.save();
        QCOMPARE(roster(ws1), (QStringList{"1:10.03:1", "1:11.03:2", "2:11.03:2"}));
    }

    // A roster save and an edit of the shift book lock nothing of each other: with one
    // held uncommitted, the other goes through at once, and both are stored.
    void rosterSavesAndShiftEditsPassEachOther_data()
    {
        // tableRoster picks TableRoster over DayRoster for the save. saveHeld picks which of the
        // two writes ws2 holds uncommitted.
        QTest::addColumn<bool>("tableRoster");
        QTest::addColumn<bool>("saveHeld"); // else the shift edit is held
        QTest::newRow("day roster save held") << false << true;
        QTest::newRow("table roster save held") << true << true;
        QTest::newRow("shift edit held, day roster saves") << false << false;
        QTest::newRow("shift edit held, table roster saves") << true << false;
    }
    void rosterSavesAndShiftEditsPassEachOther()
    {
        QFETCH(bool, tableRoster);
        QFETCH(bool, saveHeld);
        const QDate d(2025, 3, 10);
        // init does not clear HGraf or Stoly, so this test empties them itself before adding table
        // 1.
        clearTables(ws1, {"HGraf", "Stoly"});
        addPerson(ws1, {{"PERSCODE", 1}, {"FIO", "Иванова"}, {"POSCODE", 1}});
        addRoster(ws1, 1, d, 1);
        Sql::exec(ws1, "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE) values (1, 'Стол 1', 1, 0)");
        // The table roster puts table 1 in slot 0 of shift 1 for person 1. The day roster moves
        // person 1 from shift 1 to shift 2 on that day. The checks at the end look for exactly
        // these results.
        const auto save = [&](const QSqlDatabase &on) {
            if (tableRoster) {
                TableRoster r(on);
                r.setDate(d);
                r.readShifts();
                r.setShift(1);
                r.LoadTab();
                r.setCell(r.rowOf(1), 0, 1);
                r.save();
            } else {
                DayRoster r(on);
                r.setPeriod(d, d);
                r.LoadTab();
                r.setCell(r.rowOf(1), 0, 2);
                r.save();
            }
        };
        // Updates row 1 of the Smen reference book. It keeps the times 8:00 to 20:00 on a fixed
        // base day and changes only the name.
        const auto renameShift = [](const QSqlDatabase &on, const QString &name) {
            RefBookStore::update(on, RefBooks::book(RefBookId::Smen), {{"SMCODE", 1}},
                                 {{"SMNAME", name}, {"SMBEGIN", at(2000, 1, 1, 8)}, {"SMEND", at(2000, 1, 1, 20)}});
        };
        // Atomic because the worker thread sets it and this thread polls it.
        std::atomic<bool> done = false;
        // The worker writes over its own connection to the same database. It runs whichever write
        // ws2 is not holding.
        WorkstationThread other(db.target(), "other", [&](QSqlDatabase &on) {
            if (saveHeld)
                renameShift(on, "День");
            else
                save(on);
            done = true;
        });
        {
            // Holds ws2's write uncommitted until commit() below, while the worker tries its own
            // write.
            SqlTransaction held(ws2);
            if (saveHeld)
                save(ws2);
            else
                renameShift(ws2, "День");
            other.start();
            // Seen running, its statement either ends at once or waits for the held transaction;
            // either may have changed again by the time the wait looks back.
            QTRY_SEEN_WITH_TIMEOUT(done || runningStatements(observer, {other.attachment()}, "update") > 0, 120000);
            // While ws2 still holds its transaction, the worker must finish within five seconds.
            // If it were waiting on a lock, this fails with the given message.
            QTRY_VERIFY2_WITH_TIMEOUT(done, "the other workstation waits for the held transaction", 5000);
            held.commit();
        }
        other.wait();
        // An empty error string means the worker's write went through.
        QCOMPARE(other.error(), QString());
        QCOMPARE(Sql::scalar(ws1, "select SMNAME from smena where SMCODE = 1").toString(), QString("День"));
        if (tableRoster)
            QCOMPARE(Sql::scalar(ws1, "select count(*) from HGraf where PERSCODE = 1 and STOLCODE = 1").toInt(), 1);
        else
            QCOMPARE(roster(ws1), QStringList{"1:10.03:2"});
        // Restores the name initTestCase gave. init does not reset the shift book, and the next
        // data row checks the rename again.
        renameShift(ws1, "Дневная");
    }
};

ORLENTA_TEST_MAIN(TestStaffWrites)
#include "tst_staffwrites.moc"
