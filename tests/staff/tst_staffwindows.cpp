// The staff windows offscreen: what the register lists and how (dismissed staff, the
// state column, the order), which actions each user is offered, the staff card's add, edit,
// view and delete with its refusals, the filter dialog; the day roster's grid, its edits
// through the guard, the unsaved-change questions, the save with its refusal and the
// on-shift state, quick input and the printout's title.
#include "AdminDb.h"
#include "ClippedTexts.h"
#include "DataModule.h"
#include "DayRoster.h"
#include "DayRosterModel.h"
#include "F_FormFilter.h"
#include "F_PersTabSm.h"
#include "FormStorage.h"
#include "GridPrinter.h"
#include "IniFile.h"
#include "MessageRecorder.h"
#include "PersonalGridModel.h"
#include "ReadEnd.h"
#include "StaffFixture.h"
#include "TestDatabase.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"
#include "u_PersEdit.h"
#include "u_PersFilter.h"
#include "u_Personal.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace StaffFixture;

namespace {
// 10:30 falls inside the 08:00–20:00 "Дневная" shift added in initTestCase. initTestCase writes
// this time to the server, so the card's default dates and the roster's current day follow from
// it.
const QDateTime Now = at(2025, 3, 11, 10, 30); // the day shift of 11 March runs
// Finds a named descendant of type T. On a miss it logs the name and returns null, and callers
// dereference the result at once, so every name used below must exist.
template <class T> T *child(QObject *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qWarning() << "no child" << name;
    return w;
}
void click(QObject *dialog, const char *button) { child<QPushButton>(dialog, button)->click(); }
// The pick list of "Назначить смену" answered with a click on a shift (0 "Дневная", 1 "Ночная").
std::function<void()> pickShift(int row)
{
    // Finds the first QTableView inside the global FormFilter pick list and sends it a cell click
    // on column 0 of the given row, the way a user picking that shift would.
    return [row] { FormFilter->DBGrid1CellClick(FormFilter->findChild<QTableView *>()->model()->index(row, 0)); };
}
// readEnd is called first, so rowCount is taken once the whole result is read. Names are collected
// in dataset order, and the tests compare exact lists, so the order matters.
QStringList fios(Dataset *ds)
{
    readEnd(ds);
    QStringList out;
    for (int r = 0; r < ds->rowCount(); ++r)
        out << ds->textAt(r, "FIO");
    return out;
}
} // namespace

class TestStaffWindows : public QObject
{
    Q_OBJECT
private:
    // Test database; settings is a temporary directory that receives the window layout files; c is
    // DM's connection, used by the helpers for direct SQL checks.
    TestDatabase db;
    QTemporaryDir settings;
    QSqlDatabase c;

    QVariantMap person(int code)
    {
        // value(0) gives an empty map when no row has that code, so every field then reads as
        // null.
        return Sql::rows(c, "select * from Person where PERSCODE = :c", {{"c", code}}).value(0);
    }
    int auditRows(const QString &operation)
    {
        // init empties Logs before each test, so the count covers only the current test's actions.
        return Sql::scalar(c, "select count(*) from Logs where OPERNAME = :o", {{"o", operation}}).toInt();
    }
    void login(const QString &user)
    {
        signInAs(user);
    }

private slots:
    void initTestCase()
    {
        // Runs once: the DM connection, DM_Qel, the settings directory, two users, positions,
        // shifts and operating days are shared by all tests.
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        // DM_Qel is a global; cleanupTestCase deletes it and sets it back to null.
        DM_Qel = new TDM_Qel(*DM, this);
        // Set before any window is created, so their layouts are written into the temporary
        // directory that layoutStoredInPersonSection reads.
        FormStorage::directoryOverride = settings.path();
        // demo has D on VX_Person and U on VX_PersTab, and viewer lacks both. actionsByRight and
        // rosterShowsTodayAndOffersByRight rely on exactly this difference.
        db.addUser(1, "demo", "demo", 1, {"VX_Person:SIUD", "VX_PersTab:SU"});
        db.addUser(2, "viewer", "viewer", 2, {"VX_Person:SIU", "VX_PersTab:S"});
        login("demo");
        TestDatabase::setServerTime(c, Now);
        // Positions 1 and 2 are the POSCODE values given to the people in init.
        addPosition(c, 1, "Крупье", 1);
        addPosition(c, 2, "Кассир");
        addShift(c, 1, "Дневная", QTime(8, 0), QTime(20, 0));
        // The night shift wraps past midnight, ending at 08:00 the next day.
        addShift(c, 2, "Ночная", QTime(20, 0), QTime(8, 0));
        // 10 March's operating day is closed; 11 March's is current, in the day shift.
        addDay(c, at(2025, 3, 10, 8), at(2025, 3, 11, 8), 0);
        addDay(c, at(2025, 3, 11, 8), at(2025, 3, 12, 8), 1);
        // The current operating day runs shift 1. saveSetsOnShiftState relies on this to put
        // people planned for shift 1 on 11 March on shift.
        Sql::exec(c, "update OperDay set SMCODE = 1 where DAYSTATE = 1");
        // CurDay covers 11 March 08:00 to 12 March 08:00. The roster opens on 11 March by default.
        Sql::exec(c, "insert into CurDay (DAYBEGIN, DAYEND) values (:b, :e)",
                  {{"b", at(2025, 3, 11, 8)}, {"e", at(2025, 3, 12, 8)}});
    }

    void cleanupTestCase()
    {
        delete DM_Qel;
        DM_Qel = nullptr;
    }

    void init()
    {
        // Runs before each test: three people with codes 1 to 3 that the tests locate by code. 1
        // is on shift (PERSTCODE 1), 2 was dismissed on 1 December 2024, and 3 is working with no
        // birth date.
        clearTables(c, {"Person", "DayGraf", "HGraf", "Logs"});
        addPerson(c, {{"PERSCODE", 1}, {"FIO", "Иванова Анна"}, {"POSCODE", 1}, {"PERSTCODE", 1},
                      {"BIRTH", at(1990, 5, 10)}, {"EMPLOYDATE", at(2020, 1, 15)}, {"PHONE", "111"}});
        addPerson(c, {{"PERSCODE", 2}, {"FIO", "Петров Пётр"}, {"POSCODE", 2}, {"PERSTCODE", 0},
                      {"FIREDATE", at(2024, 12, 1)}, {"BIRTH", at(1985, 3, 1)}});
        addPerson(c, {{"PERSCODE", 3}, {"FIO", "Сидоров Иван"}, {"POSCODE", 1}, {"PERSTCODE", 0}});
    }

    void cleanup()
    {
        // Runs after each test: the static hooks are cleared so later cards and pick lists run
        // normally. The tests create windows with new and leave them, so the global window
        // pointers are deleted here. Some tests switch to viewer, so demo is restored.
        Tf_Personal::runCard = nullptr;
        TPersTabSm::runPickList = nullptr;
        delete f_Personal;
        delete PersTabSm;
        login("demo");
    }

    // ---- Staff register -------------------------------------------------------------------

    void registerListsLiveStaffWithDismissedGreyed()
    {
        // ISACTIVE 0 marks a deleted person, who is not listed. The dismissed Петров, who has a
        // FIREDATE but is active, still is.
        Sql::exec(c, "update Person set ISACTIVE = 0 where PERSCODE = 3");
        auto *w = new Tf_Personal;
        w->show();
        QCOMPARE(fios(w->ZQ_Personal), (QStringList{"Иванова Анна", "Петров Пётр"}));
        PersonalGridModel *m = w->gridModel();
        QStringList titles;
        for (int col = 0; col < m->columnCount(); ++col)
            titles << m->headerData(col, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"ФИО", "Должность", "Адрес", "Пред. место работы", "Дата рождения", "Телефон",
                                      "Дата приема", "Дата увольнения", "Категория", "Лучшая игра", "Характеристика",
                                      "Бонус", "Состояние"}));
        QCOMPARE(clippedTexts(w->gr_Personal()), QStringList()); // "Дата рождения", not "ата рождени"
        // The dismissed row is looked up rather than assumed. With two rows listed, the other one
        // is 1 - dismissed.
        const int dismissed = fios(w->ZQ_Personal).indexOf("Петров Пётр");
        const int state = m->columnOf("STATENAME");
        // A set FIREDATE shows as Уволен and PERSTCODE 1 as На смене.
        QCOMPARE(m->data(m->index(dismissed, state)).toString(), QString("Уволен"));
        QCOMPARE(m->data(m->index(1 - dismissed, state)).toString(), QString("На смене"));
        // Dates show as dd.MM.yyyy: 1985-03-01 becomes 01.03.1985.
        QCOMPARE(m->data(m->index(dismissed, m->columnOf("BIRTH"))).toString(), QString("01.03.1985"));
        // Dismissed rows are grey with strike-out on column 0 only. Active rows return no
        // foreground, so the view's default colour applies.
        QCOMPARE(m->data(m->index(dismissed, 0), Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        QVERIFY(m->data(m->index(dismissed, 0), Qt::FontRole).value<QFont>().strikeOut());
        QVERIFY(!m->data(m->index(dismissed, 1), Qt::FontRole).value<QFont>().strikeOut());
        QVERIFY(!m->data(m->index(1 - dismissed, 0), Qt::ForegroundRole).isValid());
    }

    void actionsByRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("visible");
        // viewer lacks D on VX_Person, so act_PersDel is the only action it loses.
        QTest::newRow("all rights") << "demo" << QStringList{"act_PersAdd", "act_PersEdit", "act_PersDel", "PersShow"};
        QTest::newRow("no delete without D") << "viewer" << QStringList{"act_PersAdd", "act_PersEdit", "PersShow"};
    }

    void actionsByRight()
    {
        QFETCH(QString, user);
        login(user);
        auto *w = new Tf_Personal;
        w->show();
        QStringList visible;
        // Only these four depend on rights. They are checked in a fixed order so QTEST can compare
        // the lists exactly.
        for (const char *name : {"act_PersAdd", "act_PersEdit", "act_PersDel", "PersShow"})
            if (w->action(name)->isVisible())
                visible << name;
        QTEST(visible, "visible");
        // Every other action is there for everyone.
        for (const char *name : {"act_searchShow", "act_SetGrid", "act_Filtrshow", "act_FiltrActive", "ReportPersons",
                                 "act_Refresh"})
            QVERIFY(w->action(name)->isVisible());
    }

    void emptyListOffersNoCardAction()
    {
        auto *w = new Tf_Personal;
        w->show();
        // Rows exist before the search, so the card action starts enabled.
        QVERIFY(w->action("PersShow")->isEnabled());
        w->action("act_searchShow")->setChecked(true);
        // No FIO among the three people matches, so the list becomes empty.
        w->searchBox(PersonalQuery::Search::Fio)->setText("Ъ");
        QCOMPARE(readEnd(w->ZQ_Personal)->rowCount(), 0);
        // A text outside the code page lists nothing, without an error; each box takes
        // what its column holds.
        {
            // The recorder captures message boxes shown while it lives. An empty list proves no
            // error box came up.
            MessageRecorder messages;
            w->searchBox(PersonalQuery::Search::Fio)->setText("\u03B1");
            QCOMPARE(readEnd(w->ZQ_Personal)->rowCount(), 0);
            QCOMPARE(messages.texts(), QStringList());
        }
        // Each search box's maxLength must equal the declared length of its PERSON column, read
        // through AdminDb, so typed text never exceeds the column.
        const QPair<PersonalQuery::Search, const char *> columns[] = {
            {PersonalQuery::Search::Fio, "FIO"},           {PersonalQuery::Search::Phone, "PHONE"},
            {PersonalQuery::Search::Adres, "ADRES"},       {PersonalQuery::Search::BestGame, "BESTGAME"},
            {PersonalQuery::Search::FormerJob, "FORMERJOB"}};
        // Here c is the pair, not the connection, so the connection is taken from DM.
        for (const auto &c : columns)
            QCOMPARE(w->searchBox(c.first)->maxLength(),
                     AdminDb::columnLength(DM->ZConnection, QStringLiteral("PERSON"), QString::fromLatin1(c.second)));
        for (const char *name : {"act_PersEdit", "act_PersDel", "PersShow"})
            QVERIFY(!w->action(name)->isEnabled());
        bool opened = false;
        // runCard replaces showing the card. A double-click with an invalid index on an empty list
        // must not reach it.
        Tf_Personal::runCard = [&](Tf_PersEdit &) { opened = true; };
        emit w->gr_Personal()->doubleClicked(QModelIndex());
        QVERIFY(!opened);
        // Hiding the search panel empties the boxes and lists everybody again.
        w->action("act_searchShow")->setChecked(false);
        QCOMPARE(w->searchBox(PersonalQuery::Search::Fio)->text(), QString());
        // All three active people are listed again, including the dismissed one.
        QCOMPARE(readEnd(w->ZQ_Personal)->rowCount(), 3);
    }

    void addThroughTheCard()
    {
        MessageRecorder messages;
        auto *w = new Tf_Personal;
        w->show();
        // An 8x6 picture goes on the clipboard. pastePhoto puts it into the card, and the saved
        // PHOTO is read back as BMP and checked by size.
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
        // The hook gets the card instead of it being run, so the test drives it. It also stays
        // visible after a refused OK, which the checks inside use.
        Tf_Personal::runCard = [&](Tf_PersEdit &card) {
            card.show();
            QCOMPARE(card.windowTitle(), QString("Новый сотрудник"));
            // Defaults: born 20 years before the server date, employed on it, not dismissed.
            QCOMPARE(child<QDateEdit>(&card, "dt_Birth")->date(), QDate(2005, 3, 11));
            QCOMPARE(child<QDateEdit>(&card, "dt_Employ")->date(), QDate(2025, 3, 11));
            QVERIFY(!child<QCheckBox>(&card, "ch_Fired")->isChecked());
            QVERIFY(!child<QDateEdit>(&card, "dt_Fire")->isEnabled());
            // A name of spaces only counts as empty. OK is refused with one message and the card
            // stays open.
            child<QLineEdit>(&card, "e_FIO")->setText("   ");
            click(&card, "btnOK");
            QVERIFY(card.isVisible());
            QCOMPARE(messages.texts(), QStringList{"Введите ФИО сотрудника!"});
            child<QLineEdit>(&card, "e_FIO")->setText("Новикова Ольга");
            // The position is chosen by its shown text. The saved POSCODE 2 checks that the text
            // maps back to its code.
            child<QComboBox>(&card, "cb_Position")->setCurrentIndex(child<QComboBox>(&card, "cb_Position")->findText("Кассир"));
            card.pastePhoto();
            click(&card, "btnOK");
            QVERIFY(!card.isVisible());
        };
        w->action("act_PersAdd")->trigger();
        const QVariantMap p = person(4);
        QCOMPARE(p.value("FIO").toString(), QString("Новикова Ольга"));
        QCOMPARE(p.value("POSCODE").toInt(), 2);
        QCOMPARE(p.value("BIRTH").toDateTime(), at(2005, 3, 11));
        QVERIFY(p.value("FIREDATE").isNull());
        QImage stored;
        QVERIFY(stored.loadFromData(p.value("PHOTO").toByteArray(), "BMP"));
        QCOMPARE(stored.size(), QSize(8, 6));
        // After the save, the register's current row is the new person.
        QCOMPARE(readEnd(w->ZQ_Personal)->value("PERSCODE").toInt(), 4);
        QCOMPARE(auditRows("Добавлен"), 1);
    }

    void failedAddKeepsTheCard()
    {
        MessageRecorder messages;
        Sql::exec(c, "create exception E_TEST_PERSON 'test'");
        // The before-insert trigger raises the exception, so every insert into Person fails while
        // it exists.
        Sql::exec(c, "create trigger T_TEST_PERSON for Person before insert as begin exception E_TEST_PERSON; end");
        auto *w = new Tf_Personal;
        w->show();
        bool stayed = false;
        Tf_Personal::runCard = [&](Tf_PersEdit &card) {
            card.show();
            child<QLineEdit>(&card, "e_FIO")->setText("Орлова Вера");
            click(&card, "btnOK");
            // A QVERIFY inside the lambda would return only from the lambda. The result is carried
            // out in a flag and checked after trigger returns.
            stayed = card.isVisible() && child<QLineEdit>(&card, "e_FIO")->text() == "Орлова Вера";
            // Cancel closes the card so that trigger returns.
            click(&card, "btnCancel");
        };
        w->action("act_PersAdd")->trigger();
        // The trigger and exception are dropped before any check. A failing check returns early
        // and would otherwise leave them in place for later tests.
        Sql::exec(c, "drop trigger T_TEST_PERSON");
        Sql::exec(c, "drop exception E_TEST_PERSON");
        QVERIFY(stayed);
        QCOMPARE(messages.texts(), QStringList{"Ошибка записи в базу данных!"});
        QCOMPARE(auditRows("Добавлен"), 0);
        // Still the three people from init: nothing was added.
        QCOMPARE(readEnd(w->ZQ_Personal)->rowCount(), 3);
    }

    void editUntickingDismissal()
    {
        auto *w = new Tf_Personal;
        w->show();
        // Петров becomes the current row, and act_PersEdit opens the card for him.
        QVERIFY(readEnd(w->ZQ_Personal)->locate("PERSCODE", 2));
        Tf_Personal::runCard = [&](Tf_PersEdit &card) {
            card.show();
            QCOMPARE(card.windowTitle(), QString("Редактировать данные сотрудника"));
            QVERIFY(child<QCheckBox>(&card, "ch_Fired")->isChecked());
            QCOMPARE(child<QDateEdit>(&card, "dt_Fire")->date(), QDate(2024, 12, 1));
            child<QCheckBox>(&card, "ch_Fired")->setChecked(false);
            QVERIFY(!child<QDateEdit>(&card, "dt_Fire")->isEnabled());
            child<QLineEdit>(&card, "e_Phone")->setText("222");
            click(&card, "btnOK");
        };
        // The shift change puts him on shift while the card is being filled in.
        Sql::exec(c, "update Person set PERSTCODE = 1 where PERSCODE = 2");
        w->action("act_PersEdit")->trigger();
        const QVariantMap p = person(2);
        // Unticking the dismissal clears FIREDATE in the database.
        QVERIFY(p.value("FIREDATE").isNull());
        QCOMPARE(p.value("PHONE").toString(), QString("222"));
        // PERSTCODE 1, written outside the card while it was open, survives the card's save.
        QCOMPARE(p.value("PERSTCODE").toInt(), 1);
        QCOMPARE(readEnd(w->ZQ_Personal)->value("PERSCODE").toInt(), 2);
        // Column 12 is Состояние, the last of the thirteen titles.
        QCOMPARE(w->gridModel()->data(w->gridModel()->index(readEnd(w->ZQ_Personal)->currentRow(), 12)).toString(),
                 QString("На смене"));
        QCOMPARE(auditRows("Изменен"), 1);
    }

    void editOfAPersonDeletedMeanwhileSaysSo()
    {
        MessageRecorder messages;
        auto *w = new Tf_Personal;
        w->show();
        QVERIFY(readEnd(w->ZQ_Personal)->locate("PERSCODE", 3));
        bool stayed = false;
        Tf_Personal::runCard = [&](Tf_PersEdit &card) {
            card.show();
            // The person is marked deleted after the card has loaded him, so the save that follows
            // finds no active row to update.
            Sql::exec(c, "update Person set ISACTIVE = 0 where PERSCODE = 3");
            child<QLineEdit>(&card, "e_Adres")->setText("Мира 1");
            click(&card, "btnOK");
            stayed = card.isVisible();
            click(&card, "btnCancel");
        };
        w->action("act_PersEdit")->trigger();
        QVERIFY(stayed);
        QCOMPARE(messages.texts(), QStringList{"Ошибка записи в базу данных!"});
        // The refused save left the row as the other change made it, without the new address.
        QCOMPARE(person(3).value("ISACTIVE").toInt(), 0);
        QVERIFY(person(3).value("ADRES").isNull());
    }

    void viewIsReadOnly()
    {
        auto *w = new Tf_Personal;
        w->show();
        QVERIFY(readEnd(w->ZQ_Personal)->locate("PERSCODE", 2));
        bool checked = false;
        Tf_Personal::runCard = [&](Tf_PersEdit &card) {
            card.show();
            // A double-click opens the card in view mode. Fields are read-only, dates appear as
            // text instead of date editors, and the buttons and paste are hidden.
            QCOMPARE(card.windowTitle(), QString("Карточка сотрудника"));
            QVERIFY(child<QLineEdit>(&card, "e_FIO")->isReadOnly());
            QVERIFY(!child<QDateEdit>(&card, "dt_Birth")->isVisible());
            QCOMPARE(child<QLineEdit>(&card, "t_Birth")->text(), QString("01.03.1985"));
            QCOMPARE(child<QLineEdit>(&card, "t_Fire")->text(), QString("01.12.2024"));
            QVERIFY(!child<QWidget>(&card, "p_Buttons")->isVisible());
            QVERIFY(!child<QWidget>(&card, "b_Paste")->isVisible());
            QVERIFY(!child<QCheckBox>(&card, "ch_Fired")->isEnabled());
            card.accept(); // writes nothing, closes nothing
            QVERIFY(card.isVisible());
            checked = true;
        };
        // Double-click on the current row, here Петров, located by code 2.
        emit w->gr_Personal()->doubleClicked(w->gridModel()->index(readEnd(w->ZQ_Personal)->currentRow(), 0));
        QVERIFY(checked);
        QCOMPARE(auditRows("Изменен"), 0);
    }

    void deleteAsksFirst()
    {
        MessageRecorder messages;
        auto *w = new Tf_Personal;
        w->show();
        QVERIFY(readEnd(w->ZQ_Personal)->locate("PERSCODE", 1));
        // The recorder answers the confirmation with No, so nothing is deleted.
        messages.answer = false;
        w->action("act_PersDel")->trigger();
        QCOMPARE(messages.texts(), QStringList{"Подтвердить удаление?"});
        QCOMPARE(person(1).value("ISACTIVE").toInt(), 1);
        messages.answer = true;
        w->action("act_PersDel")->trigger();
        // Delete only sets ISACTIVE to 0. The row stays, and the register then lists the other
        // two.
        QCOMPARE(person(1).value("ISACTIVE").toInt(), 0);
        QCOMPARE(fios(w->ZQ_Personal), (QStringList{"Петров Пётр", "Сидоров Иван"}));
        QCOMPARE(auditRows("Удален"), 1);
        // Deleted elsewhere meanwhile: not deleted here.
        QVERIFY(readEnd(w->ZQ_Personal)->locate("PERSCODE", 3));
        Sql::exec(c, "update Person set ISACTIVE = 0 where PERSCODE = 3");
        w->action("act_PersDel")->trigger();
        // A failed delete reports Не удалось удалить and writes no audit row.
        QCOMPARE(messages.texts().last(), QString("Не удалось удалить"));
        QCOMPARE(auditRows("Удален"), 1);
    }

    void filterDialogAndFiltering()
    {
        auto *w = new Tf_Personal;
        w->show();
        w->searchBox(PersonalQuery::Search::Fio)->setText("и"); // Иванова only
        Tf_PersFilter *f = w->filterDialog();
        child<QCheckBox>(f, "ch_Cat")->setChecked(true);
        QVERIFY(child<QLineEdit>(f, "e_Cat")->isEnabled());
        // A blank minimum category becomes "0" when the dialog is accepted, so a category filter
        // of at least 0 is applied.
        child<QLineEdit>(f, "e_Cat")->setText(" ");
        child<QRadioButton>(f, "rb_Working")->setChecked(true);
        f->accept();
        QCOMPARE(child<QLineEdit>(f, "e_Cat")->text(), QString("0"));
        // As "Фильтры" does after its dialog: filtering ticked and applied.
        w->action("act_FiltrActive")->setChecked(true);
        QCOMPARE(w->panelText(0), QString("  Фильтр активен"));
        QCOMPARE(fios(w->ZQ_Personal), QStringList()); // category null is not at least 0
        // Once everyone has category 0, a refresh re-runs the query, and the search together with
        // the working-only filter leaves Иванова.
        Sql::exec(c, "update Person set CATEGORY = 0");
        w->action("act_Refresh")->trigger();
        QCOMPARE(fios(w->ZQ_Personal), QStringList{"Иванова Анна"});
        w->searchBox(PersonalQuery::Search::Fio)->setText("");
        // No sort chosen: the server's order.
        QStringList both = fios(w->ZQ_Personal);
        // Sorted before comparing, since the server's order is not fixed.
        both.sort();
        QCOMPARE(both, (QStringList{"Иванова Анна", "Сидоров Иван"}));
        // Off: everybody again, the search kept.
        w->searchBox(PersonalQuery::Search::Fio)->setText("п");
        w->action("act_FiltrActive")->setChecked(false);
        QCOMPARE(w->panelText(0), QString());
        // Петров, dismissed and so hidden by the working-only filter, is listed again once
        // filtering is off.
        QCOMPARE(fios(w->ZQ_Personal), QStringList{"Петров Пётр"});
    }

    void sortByColumnTitle()
    {
        auto *w = new Tf_Personal;
        w->show();
        const int fio = w->gridModel()->columnOf("FIO");
        // A first call on a column sorts ascending. A second call on the same column reverses the
        // direction, as the header indicator shows.
        w->sortByColumn(fio);
        QCOMPARE(fios(w->ZQ_Personal), (QStringList{"Иванова Анна", "Петров Пётр", "Сидоров Иван"}));
        QCOMPARE(w->gr_Personal()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        w->sortByColumn(fio);
        QCOMPARE(fios(w->ZQ_Personal), (QStringList{"Сидоров Иван", "Петров Пётр", "Иванова Анна"}));
        QCOMPARE(w->gr_Personal()->horizontalHeader()->sortIndicatorSection(), fio);
        QCOMPARE(w->gr_Personal()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Another column keeps the direction.
        w->sortByColumn(w->gridModel()->columnOf("BIRTH"));
        // The direction stays descending, taken over from FIO. Births run 1990, 1985, and the
        // person with no birth date comes last.
        QCOMPARE(fios(w->ZQ_Personal), (QStringList{"Иванова Анна", "Петров Пётр", "Сидоров Иван"})); // born 1990, 1985, unknown
    }

    void layoutStoredInPersonSection()
    {
        auto *w = new Tf_Personal;
        w->show();
        w->gr_Personal()->setColumnHidden(w->gridModel()->columnOf("HARACTER"), true);
        // Closing deletes the window later. sendPostedEvents runs that deletion, after which the
        // global f_Personal is null and the layout has been written.
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f_Personal);
        IniFile ini;
        QVERIFY(ini.load(QDir(settings.path()).filePath("Tavrel.ini")));
        // A hidden column is stored as "name,width,False" in the PERSON section of Tavrel.ini.
        QVERIFY(ini.stringList("PERSON", "gr_Personal_Columns").contains(QRegularExpression("^HARACTER,\\d+,False$")));
        // The next register takes it.
        auto *again = new Tf_Personal;
        again->show();
        QVERIFY(again->gr_Personal()->isColumnHidden(again->gridModel()->columnOf("HARACTER")));
    }

    void floorCardView()
    {
        bool shown = false;
        Tf_Personal::runCard = [&](Tf_PersEdit &card) {
            shown = card.mode() == Tf_PersEdit::Mode::View && card.card().fio == "Петров Пётр";
        };
        QVERIFY(!f_Personal);
        // Without an open register, PersCardView creates one hidden, finds code 2 in it, and shows
        // the card in view mode. It returns true when the card was opened.
        QVERIFY(Tf_Personal::PersCardView(2));
        QVERIFY(shown);
        QVERIFY(f_Personal && !f_Personal->isVisible());
        // The register's own filter hides the dismissed: nothing opens.
        f_Personal->show();
        QRadioButton *working = child<QRadioButton>(f_Personal->filterDialog(), "rb_Working");
        working->setChecked(true);
        f_Personal->action("act_FiltrActive")->setChecked(true);
        shown = false;
        // With the working-only filter applied, code 2 is not in the register's list, so no card
        // opens and it returns false.
        QVERIFY(!Tf_Personal::PersCardView(2));
        QVERIFY(!shown);
    }

    // ---- Day roster ------------------------------------------------------------------------

    void rosterShowsTodayAndOffersByRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("change");
        QTest::newRow("planner") << "demo" << true;
        // viewer has only S on VX_PersTab, so the editing actions are hidden for it.
        QTest::newRow("viewer") << "viewer" << false;
    }

    void rosterShowsTodayAndOffersByRight()
    {
        QFETCH(QString, user);
        QFETCH(bool, change);
        login(user);
        // Person 1 is planned for 11 March in shift 1. The test expects this row to show Дневная.
        addRoster(c, 1, QDate(2025, 3, 11), 1);
        auto *w = new TPersTabSm;
        w->show();
        DayRosterModel *m = w->gridModel();
        QCOMPARE(w->roster()->begin(), QDate(2025, 3, 11));
        // For a one-day period there are three leading columns, one column per day and the Всего
        // total: 5 in all.
        QCOMPARE(m->columnCount(), 5);
        QCOMPARE(m->headerData(3, Qt::Horizontal).toInt(), 11);
        // The header shows the day number. UserRole holds the full date without leading zeros,
        // 11.3.2025.
        QCOMPARE(m->headerData(3, Qt::Horizontal, Qt::UserRole).toString(), QString("11.3.2025"));
        QCOMPARE(m->headerData(4, Qt::Horizontal).toString(), QString("Всего"));
        // Working staff with a position: the dismissed one is not planned.
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->data(m->index(0, 1)).toString(), QString("Иванова Анна"));
        QCOMPARE(m->data(m->index(0, 3)).toString(), QString("Дневная"));
        // Всего counts the shifts assigned in the row: one here.
        QCOMPARE(m->data(m->index(0, 4)).toInt(), 1);
        for (const char *name : {"Save", "Order", "ClearCell", "ClearLine", "ClearColumn", "QuickInput"})
            QCOMPARE(w->action(name)->isVisible(), change);
        for (const char *name : {"Cancel", "Refresh", "ReportDayGraf"})
            QVERIFY(w->action(name)->isVisible());
        // Nothing has changed yet, so Save and Cancel start disabled.
        QVERIFY(!w->action("Save")->isEnabled());
        QVERIFY(!w->action("Cancel")->isEnabled());
    }

    void pickListAssignsOnlyWhenChosen()
    {
        auto *w = new TPersTabSm;
        w->show();
        // Row 0 is Иванова and column 3 is the first day. roster()->cell(row, day) counts days
        // from 0, so this is cell(0, 0).
        w->DBGrid1()->setCurrentIndex(w->gridModel()->index(0, 3));
        // Left without a choice.
        TPersTabSm::runPickList = [] { FormFilter->reject(); };
        w->action("Order")->trigger();
        QVERIFY(w->roster()->cell(0, 0).isEmpty());
        QVERIFY(!w->unsaved());
        // A click on "Ночная".
        TPersTabSm::runPickList = pickShift(1);
        w->action("Order")->trigger();
        QCOMPARE(w->roster()->cell(0, 0).name, QString("Ночная"));
        QVERIFY(w->unsaved());
        QVERIFY(w->action("Cancel")->isEnabled());
        // The total now counts the one Ночная shift in row 0.
        QCOMPARE(w->gridModel()->data(w->gridModel()->index(0, 4)).toInt(), 1);
    }

    void closedDayRefusesEveryCell()
    {
        MessageRecorder messages;
        auto *w = new TPersTabSm;
        w->show();
        // Both ends are inclusive: 10 to 11 March gives two days.
        w->setPickers(QDate(2025, 3, 10), QDate(2025, 3, 11));
        QCOMPARE(w->roster()->dayCount(), 2);
        w->DBGrid1()->setCurrentIndex(w->gridModel()->index(0, 3)); // 10 March, closed
        // ClearColumn visits both rows of 10 March, and each cell of the closed day is refused
        // with its own message.
        w->action("ClearColumn")->trigger();
        QCOMPARE(messages.texts(), (QStringList{"10.3.2025 - день закрыт!", "10.3.2025 - день закрыт!"}));
        QVERIFY(w->unsaved()); // enabled after the column, changed or not
    }

    void unsavedQuestions()
    {
        MessageRecorder messages;
        auto *w = new TPersTabSm;
        w->show();
        // Row 1 is Сидоров. The dismissed Петров is not planned, so he has no row.
        w->DBGrid1()->setCurrentIndex(w->gridModel()->index(1, 3));
        TPersTabSm::runPickList = pickShift(0);
        w->action("Order")->trigger();
        QVERIFY(w->unsaved());
        // Reload refused: the grid stays.
        messages.answer = false;
        // Refresh asks before replacing the grid. No keeps the edited cell.
        w->action("Refresh")->trigger();
        QCOMPARE(messages.texts(), QStringList{"Расписание на экране будет заменено! Продолжить?"});
        QCOMPARE(w->roster()->cell(1, 0).name, QString("Дневная"));
        // Another period without saving: the changes go.
        messages.clear();
        // Changing the period asks to save. The answer is still No, so the change is dropped and
        // DayGraf stays empty.
        w->setPickers(QDate(2025, 3, 11), QDate(2025, 3, 12));
        QCOMPARE(messages.texts(), QStringList{"Расписание не сохранено! Сохранить?"});
        QVERIFY(!w->unsaved());
        QVERIFY(w->roster()->cell(1, 0).isEmpty());
        QCOMPARE(Sql::scalar(c, "select count(*) from DayGraf").toInt(), 0);
        // Closing with changes asks; Yes saves (after its own question) and closes.
        w->DBGrid1()->setCurrentIndex(w->gridModel()->index(1, 4));
        w->action("Order")->trigger();
        messages.clear();
        messages.answer = true;
        QPointer<TPersTabSm> guard(w);
        // Closing with changes asks to save. Yes saves, after the save's own replace question, and
        // then the window deletes itself. The QPointer and the global PersTabSm are null once
        // posted deletions run.
        w->close();
        QCOMPARE(messages.texts(), (QStringList{"Расписание не сохранено! Сохранить?",
                                                "Расписание в БД будет заменено! Продолжить?"}));
        // Person 3 is saved for 12 March in shift 1, the "Дневная" picked through row 0.
        QCOMPARE(roster(c), QStringList{"3:12.03:1"});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        QVERIFY(!PersTabSm);
    }

    void saveSetsOnShiftState()
    {
        MessageRecorder messages;
        auto *w = new TPersTabSm;
        w->show();
        // Sidorov planned for the running day shift, Anna (on shift until now) not.
        w->DBGrid1()->setCurrentIndex(w->gridModel()->index(1, 3));
        TPersTabSm::runPickList = pickShift(0);
        w->action("Order")->trigger();
        // SaveExecute returns true on success. states maps person code to PERSTCODE: Сидоров,
        // planned for the running shift 1 today, becomes 1, and Иванова, on shift from init but
        // not planned now, becomes 0.
        QVERIFY(w->SaveExecute());
        QVERIFY(!w->unsaved());
        QCOMPARE(roster(c), QStringList{"3:11.03:1"});
        const QMap<int, int> s = states(c);
        QCOMPARE(s.value(3), 1);
        QCOMPARE(s.value(1), 0);
        QCOMPARE(s.value(2), 0);
    }

    void saveOverAnotherWorkstationsSaveIsRefused()
    {
        MessageRecorder messages;
        auto *w = new TPersTabSm;
        w->show();
        // Clearing an empty cell still marks the roster unsaved.
        w->DBGrid1()->setCurrentIndex(w->gridModel()->index(0, 3));
        w->action("ClearCell")->trigger();
        QVERIFY(w->unsaved());
        // A second connection loads the same day and saves person 3 in shift 2 after this window
        // loaded its own copy.
        QSqlDatabase other = db.openConnection("other");
        DayRoster theirs(other);
        theirs.setPeriod(QDate(2025, 3, 11), QDate(2025, 3, 11));
        theirs.LoadTab();
        theirs.setCell(theirs.rowOf(3), 0, 2);
        theirs.save();
        // The window's save is refused. Its changes stay unsaved, and the other workstation's row
        // remains in the database.
        QVERIFY(!w->SaveExecute());
        QCOMPARE(messages.texts().last(),
                 QString("Расписание изменено на другом рабочем месте. Обновите его и повторите ввод."));
        QVERIFY(w->unsaved());
        QCOMPARE(roster(c), QStringList{"3:11.03:2"});
    }

    void quickInputWritesTheCurrentShift()
    {
        auto *w = new TPersTabSm;
        w->show();
        // Quick input shows the shift editor DBEdit2, which follows ZQ_Smena. Locating SMCODE 2
        // makes Ночная the shift that a click on a day cell writes.
        w->action("QuickInput")->setChecked(true);
        QCOMPARE(w->panelText(0), QString(" Быстрый ввод"));
        auto *shift = child<QLineEdit>(w, "DBEdit2");
        QVERIFY(shift->isVisible());
        QVERIFY(w->ZQ_Smena->locate("SMCODE", 2));
        QCOMPARE(shift->text(), QString("Ночная"));
        emit w->DBGrid1()->clicked(w->gridModel()->index(1, 3));
        QCOMPARE(w->roster()->cell(1, 0).name, QString("Ночная"));
        // A click outside the day columns writes nothing.
        emit w->DBGrid1()->clicked(w->gridModel()->index(0, 1));
        QVERIFY(w->roster()->cell(0, 0).isEmpty());
        w->action("QuickInput")->setChecked(false);
        QVERIFY(!shift->isVisible());
        QCOMPARE(w->panelText(0), QString());
        // With quick input off, a click on a day cell writes nothing.
        emit w->DBGrid1()->clicked(w->gridModel()->index(0, 3));
        QVERIFY(w->roster()->cell(0, 0).isEmpty());
    }

    void printTitleNamesThePeriod()
    {
        auto *w = new TPersTabSm;
        w->show();
        w->setPickers(QDate(2025, 3, 10), QDate(2025, 3, 16));
        // With column 2 hidden, the printout has the 2 remaining leading columns, the seven days
        // from 10 to 16 March and Всего.
        w->DBGrid1()->setColumnHidden(2, true);
        // The preview is modal: closed once it shows.
        QMetaObject::invokeMethod(w, [w] {
            if (auto *preview = QApplication::activeModalWidget())
                preview->close();
        }, Qt::QueuedConnection);
        w->action("ReportDayGraf")->trigger();
        // table() gives what the printer last printed, with its title and headers.
        const GridPrinter::Table t = w->frPrintGrid1->table();
        QCOMPARE(t.title, QString("Расписание персонала с 10.03.2025 по 16.03.2025"));
        QCOMPARE(t.headers.first(), QString());
        QCOMPARE(t.headers.at(1), QString("Персонал"));
        QCOMPARE(t.headers.size(), 2 + 7 + 1);
    }
};

ORLENTA_TEST_MAIN(TestStaffWindows)
#include "tst_staffwindows.moc"
