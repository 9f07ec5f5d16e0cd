// The staff rules on one workstation: the register's statement (filter switches, the
// employment choice, the search boxes, the order), the day roster's grid (load and save
// around a night shift and a closed day, the edit guard) and the on-shift state after
// midnight.
#include "DataModule.h"
#include "DayRoster.h"
#include "OperDayServices.h"
#include "PersonalQuery.h"
#include "StaffFixture.h"
#include "StaffShift.h"
#include "TestDatabase.h"

#include <QtTest>

using namespace StaffFixture;
using Search = PersonalQuery::Search;
using Employment = PersonalQuery::Employment;
// Registers the filter with Qt's meta-type system so it can serve as a QTest data column and be
// fetched back with QFETCH.
Q_DECLARE_METATYPE(PersonalQuery::Filter)

namespace {
using Searches = QList<QPair<Search, QString>>;
}
// The pair list needs its own alias here because a macro argument such as QList<QPair<Search,
// QString>> would be split at its comma.
Q_DECLARE_METATYPE(Searches)

class TestStaffRules : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    // The data module's connection, taken once in initTestCase; every insert, query and class
    // under test in this file runs on it.
    QSqlDatabase c;

    // Runs the statement and bound parameters that the query builds, and keeps each row's PERSCODE
    // in the order the database returns. The order tests compare the result directly, while
    // filterAndSearch sorts it first.
    QList<int> listed(const PersonalQuery &q)
    {
        QList<int> codes;
        for (const QVariantMap &r : Sql::rows(c, q.sql(), q.params()))
            codes << r.value("PERSCODE").toInt();
        return codes;
    }

private slots:
    // Person rows are written once for the whole class; init never clears Person, so later tests
    // see these members and any state changes made to them.
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        addPosition(c, 1, "Крупье", 1);
        addPosition(c, 2, "Кассир");
        // Member 3 holds this state, so both the state filter and the state sort depend on it.
        Sql::exec(c, "insert into perstate (PERSTCODE, STATENAME) values (3, 'Больничный')");
        addPerson(c, {{"PERSCODE", 1}, {"FIO", "Иванова Анна"}, {"BIRTH", at(1990, 5, 10)}, {"EMPLOYDATE", at(2020, 1, 15)},
                      {"POSCODE", 1}, {"PERSTCODE", 1}, {"CATEGORY", 3}, {"PHONE", "+7 900 111"},
                      {"ADRES", "ул. Мира 1"}, {"BESTGAME", "Рулетка"}, {"FORMERJOB", "Казино 'Звезда'"}});
        addPerson(c, {{"PERSCODE", 2}, {"FIO", "Петров Пётр"}, {"BIRTH", at(1985, 3, 1)}, {"EMPLOYDATE", at(2019, 6, 1)},
                      {"FIREDATE", at(2023, 2, 10)}, {"POSCODE", 2}, {"PERSTCODE", 0}, {"PHONE", "222-33"},
                      {"ADRES", "Ленина 5"}, {"BESTGAME", "Покер 100%"}, {"FORMERJOB", "Банк"}});
        // Member 3's address is in small letters, so "МИРА" matching it shows that the address
        // search ignores case. "Покер100" is the text an underscore wildcard would have matched.
        addPerson(c, {{"PERSCODE", 3}, {"FIO", "Сидоров Иван"}, {"BIRTH", at(1995, 12, 31)}, {"EMPLOYDATE", at(2021, 9, 30)},
                      {"POSCODE", 1}, {"PERSTCODE", 3}, {"CATEGORY", 1}, {"PHONE", "333"}, {"ADRES", "мира 7"},
                      {"BESTGAME", "Блэкджек"}, {"FORMERJOB", "Покер100"}});
        // The game fills exactly 20 characters (7 + 1 + 7 + 1 + 4), the column's size. The name
        // begins with a small ё.
        addPerson(c, {{"PERSCODE", 4}, {"FIO", "ёлкин олег"}, {"BIRTH", at(2000, 1, 1)}, {"EMPLOYDATE", at(2023, 2, 10)},
                      {"POSCODE", 2}, {"PERSTCODE", 0}, {"CATEGORY", 0},
                      {"BESTGAME", "Русская рулетка 2000"}});
        // Member 5 shares member 1's birth date and has the highest category, yet no expected list
        // contains 5, so inactive rows are left out whatever the filter is.
        addPerson(c, {{"PERSCODE", 5}, {"FIO", "Иванов Удалённый"}, {"POSCODE", 1}, {"ISACTIVE", 0},
                      {"BIRTH", at(1990, 5, 10)}, {"CATEGORY", 5}});
    }

    // ---- The register's statement -------------------------------------------------

    void filterAndSearch_data()
    {
        // When filtered is false, the filter column is ignored and clearFilter runs instead. The
        // codes are compared after sorting.
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<PersonalQuery::Filter>("filter");
        QTest::addColumn<Searches>("searches");
        QTest::addColumn<QList<int>>("codes");
        using F = PersonalQuery::Filter;
        // 14:35 on the birth date of members 1 and 5. Member 1, born at 00:00, passes both the
        // "from" and the "up to" bound, so only the date counts.
        const QDateTime picked = at(1990, 5, 10, 14, 35);
        // Starts from a default Filter and lets the row's lambda set the one field it tests.
        auto f = [](auto set) {
            F x;
            set(x);
            return x;
        };
        QTest::newRow("everything live") << false << F() << Searches() << QList<int>{1, 2, 3, 4};
        // With the filter switched on, pos = 2 would leave only 2 and 4; switched off, all four
        // live members are listed.
        QTest::newRow("filter off ignores the dialog") << false << f([](F &x) { x.pos = 2; }) << Searches()
                                                       << QList<int>{1, 2, 3, 4};
        QTest::newRow("born from 14:35 of her day") << true << f([&](F &x) { x.lbirth = picked; }) << Searches()
                                                    << QList<int>{1, 3, 4};
        QTest::newRow("born up to 14:35 of her day") << true << f([&](F &x) { x.hbirth = picked; }) << Searches()
                                                     << QList<int>{1, 2};
        // 23:59 on member 3's employment date still keeps member 3, while 1 (2020) and 2 (2019)
        // fall below the bound.
        QTest::newRow("employed from") << true << f([](F &x) { x.lemp = at(2021, 9, 30, 23, 59); }) << Searches()
                                       << QList<int>{3, 4};
        // 08:00 on member 1's employment date keeps member 1, so the time of day is dropped here
        // too.
        QTest::newRow("employed up to") << true << f([](F &x) { x.hemp = at(2020, 1, 15, 8); }) << Searches()
                                        << QList<int>{1, 2};
        // Member 4 was employed on member 2's dismissal date but has no FIREDATE, so only 2
        // matches.
        QTest::newRow("dismissed from") << true << f([](F &x) { x.lfire = at(2023, 2, 10, 12); }) << Searches()
                                        << QList<int>{2};
        // A day before member 2's only dismissal date, so no member matches.
        QTest::newRow("dismissed up to") << true << f([](F &x) { x.hfire = at(2023, 2, 9, 12); }) << Searches()
                                         << QList<int>{};
        QTest::newRow("position") << true << f([](F &x) { x.pos = 1; }) << Searches() << QList<int>{1, 3};
        QTest::newRow("state") << true << f([](F &x) { x.state = 3; }) << Searches() << QList<int>{3};
        QTest::newRow("category at least 1") << true << f([](F &x) { x.cat = 1; }) << Searches() << QList<int>{1, 3};
        QTest::newRow("category blank as 0") << true << f([](F &x) { x.cat = 0; }) << Searches()
                                             << QList<int>{1, 3, 4};
        // Dismissed selects only the member with a FIREDATE; Working, below, selects the other
        // three live members.
        QTest::newRow("dismissed only") << true << f([](F &x) { x.employment = Employment::Dismissed; }) << Searches()
                                        << QList<int>{2};
        QTest::newRow("working only") << true << f([](F &x) { x.employment = Employment::Working; }) << Searches()
                                      << QList<int>{1, 3, 4};
        // The search is a prefix match: "иВ" matches "Иванова Анна" but not "Сидоров Иван", where
        // the text is not at the start. Deleted member 5 is left out.
        QTest::newRow("name begins, any case") << false << F() << Searches{{Search::Fio, "иВ"}} << QList<int>{1};
        QTest::newRow("name in small letters") << false << F() << Searches{{Search::Fio, "ЁЛ"}} << QList<int>{4};
        QTest::newRow("address contains, any case") << false << F() << Searches{{Search::Adres, "МИРА"}}
                                                    << QList<int>{1, 3};
        // "33" is matched as a substring of the phone as stored: "222-33" and "333".
        QTest::newRow("phone as typed") << false << F() << Searches{{Search::Phone, "33"}} << QList<int>{2, 3};
        // The % is matched as a literal character, so only "Покер 100%" matches instead of every
        // row.
        QTest::newRow("a percent sign is a percent sign") << false << F() << Searches{{Search::BestGame, "%"}}
                                                          << QList<int>{2};
        // If _ were a wildcard, "покер_" would match member 3's "Покер100"; the empty result shows
        // it is taken literally.
        QTest::newRow("an underscore is an underscore") << false << F() << Searches{{Search::FormerJob, "покер_"}}
                                                        << QList<int>{};
        // The single quotes are matched as data, case-insensitively, against "Казино 'Звезда'".
        QTest::newRow("a quote") << false << F() << Searches{{Search::FormerJob, "'звезда'"}} << QList<int>{1};
        // Texts at and past what the columns hold (BESTGAME 20, FIO 50): no database error.
        QTest::newRow("game filling its column") << false << F() << Searches{{Search::BestGame, "русская рулетка 2000"}}
                                                 << QList<int>{4};
        // 21 characters, one past the column size: no match and no error.
        QTest::newRow("game past its column") << false << F() << Searches{{Search::BestGame, "русская рулетка 20000"}}
                                              << QList<int>{};
        // Twenty % signs, each taken literally; no game consists of % signs, so the result is
        // empty.
        QTest::newRow("signs filling the column, each escaped") << false << F()
                                                                << Searches{{Search::BestGame, QString(20, QLatin1Char('%'))}}
                                                                << QList<int>{};
        // The Greek letter cannot be stored in the column's code page; the search must still run
        // and return nothing.
        QTest::newRow("name outside the code page") << false << F() << Searches{{Search::Fio, "ив\u03B1"}}
                                                    << QList<int>{};
        // Far longer than FIO's 50 characters; the result is empty and no error is raised.
        QTest::newRow("name of 5,000 characters") << false << F() << Searches{{Search::Fio, QString(5000, QLatin1Char('x'))}}
                                                  << QList<int>{};
        // Position 1 leaves members 1 and 3. The name prefix "с" keeps only Сидоров, and "джек" is
        // found inside "Блэкджек". All conditions apply together.
        QTest::newRow("two boxes and a filter") << true << f([](F &x) { x.pos = 1; })
                                                << Searches{{Search::Fio, "с"}, {Search::BestGame, "джек"}}
                                                << QList<int>{3};
    }

    // A fresh query for each row, so no search or filter carries over from an earlier row.
    void filterAndSearch()
    {
        QFETCH(bool, filtered);
        QFETCH(PersonalQuery::Filter, filter);
        QFETCH(Searches, searches);
        PersonalQuery q;
        if (filtered)
            q.setFilter(filter);
        else
            q.clearFilter();
        for (const auto &s : searches)
            q.setSearch(s.first, s.second);
        QList<int> codes = listed(q);
        std::sort(codes.begin(), codes.end());
        QTEST(codes, "codes");
    }

    // The Working filter and address "мира" give members 1 and 3, ordered by BIRTH descending: 3
    // (1995) before 1 (1990). Clearing the filter keeps both the search and the sort, and member 2
    // does not live on Мира. Clearing the address text then lists all four by birth: 4 (2000), 3,
    // 1, 2 (1985).
    void filteringOffKeepsSearchAndOrder()
    {
        PersonalQuery q;
        PersonalQuery::Filter f;
        f.employment = Employment::Working;
        q.setFilter(f);
        q.setSearch(Search::Adres, "мира");
        // The pair is field and descending; setSort returns true when it accepts the field.
        QVERIFY(q.setSort({"BIRTH", true}));
        QCOMPARE(listed(q), (QList<int>{3, 1}));
        q.clearFilter();
        QCOMPARE(listed(q), (QList<int>{3, 1}));
        q.setSearch(Search::Adres, QString());
        QCOMPARE(listed(q), (QList<int>{4, 3, 1, 2}));
    }

    // The first click on a column sorts ascending, and a second click on the same column reverses
    // it.
    void sortClicks()
    {
        PersonalQuery::Sort s;
        s = PersonalQuery::clickSort(s, "FIO");
        QCOMPARE(s.descending, false);
        s = PersonalQuery::clickSort(s, "FIO");
        QCOMPARE(s.descending, true);
        // Another column keeps the direction.
        s = PersonalQuery::clickSort(s, "STATENAME");
        QCOMPARE(s.field, QString("STATENAME"));
        QCOMPARE(s.descending, true);
        // Text that is not an accepted column name is refused, so it never becomes part of the
        // ORDER BY.
        QVERIFY(!PersonalQuery::canSortBy("PERSCODE; drop table Person"));
        PersonalQuery q;
        // PHOTO is a real column that setSort refuses, and it returns false for it.
        QVERIFY(!q.setSort({"PHOTO", false}));
        // The state sorts by the name from the join (a dismissed member is no "Уволен" here).
        QVERIFY(q.setSort({"STATENAME", false}));
        QCOMPARE(listed(q).mid(0, 2), (QList<int>{3, 1})); // "Больничный", "На смене", then "Не на смене"
        QVERIFY(q.setSort({"STATENAME", true}));
        // Descending puts the two members in state 0 first, then member 1, then member 3.
        QCOMPARE(listed(q).mid(2), (QList<int>{1, 3}));
    }

    // ---- Day roster ------------------------------------------------------------------

    void rosterFieldNames_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("field");
        // The field name is day.month.year without leading zeros; dateOfField must parse it back
        // to the same date.
        QTest::newRow("no leading zeros") << QDate(2006, 3, 5) << "5.3.2006";
        QTest::newRow("two digits") << QDate(2025, 12, 31) << "31.12.2025";
    }

    void rosterFieldNames()
    {
        QFETCH(QDate, date);
        QFETCH(QString, field);
        QCOMPARE(DayRoster::fieldName(date), field);
        QCOMPARE(DayRoster::dateOfField(field), date);
    }

    // Runs before every test function. It clears roster, slots, days and shifts, then rebuilds the
    // three shifts. addShift moves an end that is not after its begin to the next base date, so
    // the night runs 20:00 to 08:00 and Сутки runs 09:00 to 09:00 a day later.
    void init()
    {
        for (const char *t : {"DayGraf", "HGraf", "OperDay", "smena"})
            Sql::exec(c, QStringLiteral("delete from ") + t);
        addShift(c, 1, "Дневная", QTime(8, 0), QTime(20, 0));
        addShift(c, 2, "Ночная", QTime(20, 0), QTime(8, 0));
        addShift(c, 3, "Сутки", QTime(9, 0), QTime(9, 0));
    }

    void rosterRowsAndPeriod()
    {
        DayRoster r(c);
        // The period includes both ends, so one date gives one day.
        r.setPeriod(QDate(2025, 3, 10), QDate(2025, 3, 10));
        r.LoadTab();
        QCOMPARE(r.dayCount(), 1);
        // Working staff with a position, by position and name: not the dismissed, not the deleted.
        QStringList rows;
        for (int i = 0; i < r.rowCount(); ++i)
            rows << r.person(i).fio + "/" + r.person(i).posName;
        // Position 1 rows come before position 2 rows, although "Кассир" would sort before
        // "Крупье" by name. The dismissed member 2 and the deleted member 5 have no row.
        QCOMPARE(rows, (QStringList{"Иванова Анна/Крупье", "Сидоров Иван/Крупье", "ёлкин олег/Кассир"}));
        // A period that ends before it begins gives zero days.
        r.setPeriod(QDate(2025, 3, 10), QDate(2025, 3, 9));
        r.LoadTab();
        QCOMPARE(r.dayCount(), 0);
        r.save(); // no day: nothing deleted, nothing written
    }

    void nightShiftSavedAndReloaded()
    {
        addRoster(c, 2, QDate(2025, 3, 11), 1); // a dismissed member's row, not shown
        DayRoster r(c);
        r.setPeriod(QDate(2025, 3, 10), QDate(2025, 3, 12));
        r.LoadTab();
        const int anna = r.rowOf(1);
        const int ivan = r.rowOf(3);
        // Column 0 is the period's first date, 10 March; column 2 is 12 March.
        r.setCell(anna, 0, 2);
        r.setCell(anna, 1, 2);
        r.setCell(ivan, 2, 1);
        // days counts the filled cells in a row: Anna has two.
        QCOMPARE(r.days(anna), 2);
        r.save();
        // Member 2's 11 March row is gone, so saving replaced every row in the period, not only
        // the rows of members shown.
        QCOMPARE(roster(c), (QStringList{"1:10.03:2", "1:11.03:2", "3:12.03:1"}));
        DayRoster again(c);
        // The period now starts on 11 March, so Anna's second night sits in column 0 and the 12th
        // in column 1 is empty.
        again.setPeriod(QDate(2025, 3, 11), QDate(2025, 3, 12));
        again.LoadTab();
        QCOMPARE(again.cell(again.rowOf(1), 0).name, QString("Ночная"));
        QVERIFY(again.cell(again.rowOf(1), 1).isEmpty());
        QCOMPARE(again.cell(again.rowOf(3), 1).smCode.toInt(), 1);
        QCOMPARE(again.days(again.rowOf(1)), 1);
    }

    // A closed date keeps its stored rows, even for a dismissed member. The open date is rewritten
    // from the grid: member 2's row and member 3's row with the deleted shift 9 are dropped, and
    // member 4's new row is written.
    void saveLeavesClosedDates()
    {
        // 10 March's day (08:00 to 08:00) is closed, 11 March's open.
        addDay(c, at(2025, 3, 10, 8), at(2025, 3, 11, 8), 0);
        addDay(c, at(2025, 3, 11, 8), at(2025, 3, 12, 8), 1);
        addRoster(c, 1, QDate(2025, 3, 10), 1);
        addRoster(c, 2, QDate(2025, 3, 10), 2); // dismissed since
        addRoster(c, 2, QDate(2025, 3, 11), 2);
        addRoster(c, 3, QDate(2025, 3, 11), 9); // a shift deleted since
        DayRoster r(c);
        r.setPeriod(QDate(2025, 3, 10), QDate(2025, 3, 12));
        r.LoadTab();
        QVERIFY(r.isClosed(QDate(2025, 3, 10)));
        QVERIFY(!r.isClosed(QDate(2025, 3, 11)));
        // Column 1 is 11 March, the open date.
        r.setCell(r.rowOf(4), 1, 1);
        r.save();
        QCOMPARE(roster(c), (QStringList{"1:10.03:1", "2:10.03:2", "4:11.03:1"}));
    }

    void editGuard_data()
    {
        // IsTab returns the refusal text, or an empty string when the change is allowed.
        QTest::addColumn<int>("day");       // 0 = 10 March (closed), 1 = 11 March
        QTest::addColumn<QVariant>("old");  // the cell's shift
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("refusal");
        const QString closed = "10.3.2025 - день закрыт!";
        const QString tables = "Иванова Анна имеет расписание по столам на смену ";
        QTest::newRow("closed day") << 0 << QVariant(1) << "Ночная" << closed;
        QTest::newRow("empty cell of a closed day") << 0 << QVariant() << "" << closed;
        QTest::newRow("empty cell") << 1 << QVariant() << "Дневная" << "";
        QTest::newRow("same text, tables or not") << 1 << QVariant(2) << "Ночная" << "";
        // The old night shift on 11 March runs from 20:00 to 08:00 on the 12th. Anna's 03:00 slot
        // lies inside it, so clearing the cell is refused.
        QTest::newRow("table at 03:00 of the old night shift") << 1 << QVariant(2) << "" << tables + "Ночная !";
        // The day shift runs from 08:00 to 20:00 on 11 March; both of Anna's slots fall on the
        // 12th, so the change is allowed.
        QTest::newRow("day shift without tables") << 1 << QVariant(1) << "Ночная" << "";
        // Сутки runs from 09:00 on 11 March to 09:00 on the 12th, which covers both slots.
        QTest::newRow("equal begin and end run to the next date") << 1 << QVariant(3) << "" << tables + "Сутки !";
        // Planned on 11 March, it begins at midnight: its slots lie on 12 March.
        QTest::newRow("shift beginning after midnight") << 1 << QVariant(4) << "Дневная" << tables + "Утренняя !";
    }

    void editGuard()
    {
        QFETCH(int, day);
        QFETCH(QVariant, old);
        addDay(c, at(2025, 3, 10, 8), at(2025, 3, 11, 8), 0);
        addDay(c, at(2025, 3, 11, 8), at(2025, 3, 12, 8), 1);
        // Stored on the second base date, as the shift book keeps a shift of the next day.
        Sql::exec(c, "insert into smena (SMCODE, SMNAME, SMBEGIN, SMEND) values (4, 'Утренняя', :b, :e)",
                  {{"b", at(2000, 1, 2, 0)}, {"e", at(2000, 1, 2, 8)}});
        // Anna works a table at 03:00 after the night of 11 March, and at 08:30 of 12 March.
        Sql::exec(c, "insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (1, 1, :d, :b, :e)",
                  {{"d", at(2025, 3, 11)}, {"b", at(2025, 3, 12, 3)}, {"e", at(2025, 3, 12, 4)}});
        // 08:30 to 09:00 on 12 March lies after the night's 08:00 end but within Сутки.
        Sql::exec(c, "insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (1, 1, :d, :b, :e)",
                  {{"d", at(2025, 3, 11)}, {"b", at(2025, 3, 12, 8, 30)}, {"e", at(2025, 3, 12, 9)}});
        DayRoster r(c);
        r.setPeriod(QDate(2025, 3, 10), QDate(2025, 3, 11));
        r.LoadTab();
        const int anna = r.rowOf(1);
        // The cell is first given its old shift, so IsTab judges a change from that shift to
        // newText.
        r.setCell(anna, day, old);
        QFETCH(QString, newText);
        QTEST(r.IsTab(anna, day, newText), "refusal");
    }

    // ---- On-shift state ---------------------------------------------------------------

    void shiftWorkDate_data()
    {
        QTest::addColumn<int>("shift");
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QDate>("date");
        // A night shift seen at 02:00 belongs to the date it began, the day before.
        QTest::newRow("night after midnight") << 2 << at(2025, 3, 11, 2) << QDate(2025, 3, 10);
        QTest::newRow("night before midnight") << 2 << at(2025, 3, 10, 21) << QDate(2025, 3, 10);
        QTest::newRow("day at its begin") << 1 << at(2025, 3, 10, 8) << QDate(2025, 3, 10);
        // A shift code not in the shift book gives a null date.
        QTest::newRow("unknown shift") << 7 << at(2025, 3, 10, 8) << QDate();
    }

    void shiftWorkDate()
    {
        QFETCH(int, shift);
        QFETCH(QDateTime, t);
        QTEST(OperDayServices::ShiftWorkDate(*DM, shift, t), "date");
    }

    // Members planned on the given date and shift get state 1, other members in state 1 drop to 0,
    // and all other states are left unchanged.
    void onShiftAfterMidnight()
    {
        // At 02:00 of 11 March the night shift planned on 10 March runs.
        addRoster(c, 1, QDate(2025, 3, 10), 2);
        addRoster(c, 3, QDate(2025, 3, 11), 2); // the next night
        addRoster(c, 4, QDate(2025, 3, 10), 1); // the day before it
        // A roster row with no person must be skipped without error.
        Sql::exec(c, "insert into DayGraf (SMCODE, PERSCODE, WORKDATE) values (2, null, :d)", {{"d", at(2025, 3, 10)}});
        Sql::exec(c, "update Person set PERSTCODE = 0 where PERSCODE = 1");
        Sql::exec(c, "update Person set PERSTCODE = 1 where PERSCODE = 4");
        const QDate date = OperDayServices::ShiftWorkDate(*DM, 2, at(2025, 3, 11, 2));
        StaffShift::SetPersonSmena(c, date, 2);
        const QMap<int, int> s = states(c);
        QCOMPARE(s.value(1), 1);
        QCOMPARE(s.value(4), 0);
        QCOMPARE(s.value(3), 3); // sick, not planned tonight: left alone
        // Member 2, dismissed and in state 0, stays 0.
        QCOMPARE(s.value(2), 0);
        // No shift: nobody is planned, every 1 becomes 0.
        StaffShift::SetPersonSmena(c, QDate(), QVariant());
        QCOMPARE(states(c).value(1), 0);
        QCOMPARE(states(c).value(3), 3);
    }
};

ORLENTA_TEST_MAIN(TestStaffRules)
#include "tst_staffrules.moc"
