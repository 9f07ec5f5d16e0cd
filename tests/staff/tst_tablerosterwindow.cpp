// The table roster window offscreen: what it opens on, the actions each user is offered,
// the pick list that assigns only on a choice, the closed day, the unsaved-change
// questions, the rotation's refusal, the slot-length change over a stored shift, a failed
// save, quick input and the printout's title; the window inside a small main window's area
// and names too long for their columns.
#include "ClippedTexts.h"
#include "DataModule.h"
#include "F_FormFilter.h"
#include "F_NewPeriod.h"
#include "F_PersTabDay.h"
#include "GridPrinter.h"
#include "MessageRecorder.h"
#include "StaffFixture.h"
#include "TableRoster.h"
#include "TableRosterModel.h"
#include "TestDatabase.h"
#include "u_GlobalConstant.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace StaffFixture;

namespace {
// Drives the table roster window (TPersTabDay) offscreen, signed in as demo, who holds
// VX_PersTab:SU, or as viewer, who holds only VX_PersTab:S. Dialogs are steered by static hooks:
// runPickList decides what the table pick list (FormFilter) does, and runDialog decides what the
// slot-length dialog does. MessageRecorder collects the message texts and answers questions with
// its answer field. init stores three dealers planned on D and the day before, plus a cashier on
// D. cleanup resets both hooks and deletes the window held in PersTabDay, so each test opens a
// fresh one. The day before D is stored closed and D open, with the server time set within D.
const QDate D(2025, 3, 11);
// The pick list answered with a click on a row.
std::function<void()> pick(int row)
{
    // Clicks the first cell of the given row in the pick list's grid. In these tests, row 1
    // assigns "Стол 2".
    return [row] { FormFilter->DBGrid1CellClick(FormFilter->findChild<QTableView *>()->model()->index(row, 0)); };
}
// Counts every HGraf row, not only those of D.
int storedRows(const QSqlDatabase &db) { return Sql::scalar(db, "select count(*) from HGraf").toInt(); }
} // namespace

class TestTableRosterWindow : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;

    TPersTabDay *open()
    {
        auto *w = new TPersTabDay;
        w->show();
        // Selects row 0 at the first slot column, so the actions below work on roster cell (0, 0).
        w->DBGrid1()->setCurrentIndex(w->gridModel()->index(0, TableRosterModel::FirstSlot));
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        // The last value lists the user's rights. Only demo gets the U right, and
        // opensOnTodaysFirstShift shows viewer then gets no editing actions.
        db.addUser(1, "demo", "demo", 1, {"VX_PersTab:SU"});
        db.addUser(2, "viewer", "viewer", 2, {"VX_PersTab:S"});
        TestDatabase::setServerTime(c, at(2025, 3, 11, 10, 30));
        addPosition(c, 1, "Крупье", 1);
        addPosition(c, 2, "Кассир", 0);
        addShift(c, 1, "Дневная", QTime(8, 0), QTime(20, 0));
        addShift(c, 2, "Ночная", QTime(20, 0), QTime(8, 0));
        for (int i = 1; i <= 3; ++i)
            Sql::exec(c, "insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE) values (:c, :n, 1, 0)",
                      {{"c", i}, {"n", QStringLiteral("Стол %1").arg(i)}});
        addDay(c, at(2025, 3, 10, 8), at(2025, 3, 11, 8), 0);
        addDay(c, at(2025, 3, 11, 8), at(2025, 3, 12, 8), 1);
    }

    void init()
    {
        // Signs in as demo again, since opensOnTodaysFirstShift switches to viewer.
        signInAs("demo");
        clearTables(c, {"Person", "DayGraf", "HGraf"});
        for (int i = 1; i <= 3; ++i) {
            addPerson(c, {{"PERSCODE", i}, {"FIO", QStringLiteral("Крупье %1").arg(i)}, {"POSCODE", 1}});
            addRoster(c, i, D, 1);
            addRoster(c, i, D.addDays(-1), 1);
        }
        addPerson(c, {{"PERSCODE", 9}, {"FIO", "Кассир"}, {"POSCODE", 2}});
        addRoster(c, 9, D, 1);
    }

    void cleanup()
    {
        // Reset so that one test's stubbed dialogs do not carry over to the next.
        TPersTabDay::runPickList = nullptr;
        TFNewPeriod::runDialog = nullptr;
        // Deletes whatever window PersTabDay still points to. After the closing test it is already
        // null.
        delete PersTabDay;
    }

    void opensOnTodaysFirstShift()
    {
        auto *w = open();
        QCOMPARE(w->windowTitle(), QString("График по столам"));
        QCOMPARE(w->roster()->date(), D);
        QCOMPARE(w->shiftText(), QString("Дневная"));
        QCOMPARE(w->panelText(1), QString(" Период планирования - 20 минут"));
        QCOMPARE(w->gridModel()->rowCount(), 3); // the cashier works at no table
        // Three fixed columns, 36 slots of 20 minutes, and a total column. So header 3 is 8:00,
        // header 38 (3 + 35) is 19:40 and header 39 is the total.
        QCOMPARE(w->gridModel()->columnCount(), 3 + 36 + 1);
        QCOMPARE(w->gridModel()->headerData(3, Qt::Horizontal).toString(), QString("8:00"));
        QCOMPARE(w->gridModel()->headerData(38, Qt::Horizontal).toString(), QString("19:40"));
        QCOMPARE(w->gridModel()->headerData(39, Qt::Horizontal).toString(), QString("Всего"));
        QVERIFY(!w->unsaved());
        for (const char *name : {"Save", "NewPeriod", "act_Generate", "Order", "ClearCell", "QuickInput"})
            QVERIFY(w->action(name)->isVisible());
        // Deleted before signing in as viewer, so the next window builds its actions for viewer's
        // rights.
        delete w;
        signInAs("viewer");
        w = open();
        for (const char *name : {"Save", "NewPeriod", "act_Generate", "Order", "ClearCell", "ClearLine", "ClearColumn",
                                 "QuickInput"})
            QVERIFY2(!w->action(name)->isVisible(), name);
        for (const char *name : {"Cancel", "Refresh", "ReportHGraf"})
            QVERIFY(w->action(name)->isVisible());
    }

    void pickListAssignsOnlyWhenChosen()
    {
        auto *w = open();
        // Rejecting the pick list assigns nothing and leaves the window with no unsaved change.
        TPersTabDay::runPickList = [] { FormFilter->reject(); };
        w->action("Order")->trigger();
        QVERIFY(w->roster()->cell(0, 0).isEmpty());
        QVERIFY(!w->unsaved());
        TPersTabDay::runPickList = pick(1);
        w->action("Order")->trigger();
        QCOMPARE(w->roster()->cell(0, 0).name, QString("Стол 2"));
        // One 20-minute slot gives 0:20 in the total column.
        QCOMPARE(w->gridModel()->data(w->gridModel()->index(0, w->gridModel()->daysColumn())).toString(), QString("0:20"));
        QVERIFY(w->unsaved());
        MessageRecorder messages;
        QVERIFY(w->SaveExecute());
        // Saving asks one question before replacing the stored roster; the recorder's default
        // answer lets it go on.
        QCOMPARE(messages.texts(), QStringList{"Расписание в БД будет заменено! Продолжить?"});
        QCOMPARE(storedRows(c), 1);
        QVERIFY(!w->unsaved());
    }

    void closedDayRefusesChanges()
    {
        MessageRecorder messages;
        auto *w = open();
        // Moves the window to the day before D, whose operating day is closed. The three dealers
        // planned that day fill the rows.
        w->setPickerDate(D.addDays(-1));
        QCOMPARE(w->roster()->rowCount(), 3);
        TPersTabDay::runPickList = pick(0);
        w->action("Order")->trigger();
        w->action("ClearLine")->trigger();
        w->action("act_Generate")->trigger();
        w->action("NewPeriod")->trigger();
        const QString closed = "День закрыт! Изменять данные невозможно";
        // Each of the four editing actions gives the closed-day message once and changes nothing.
        QCOMPARE(messages.texts(), (QStringList{closed, closed, closed, closed}));
        QVERIFY(w->roster()->cell(0, 0).isEmpty());
        QVERIFY(!w->unsaved());
    }

    void unsavedQuestionsAndTheMainWindowsClose()
    {
        MessageRecorder messages;
        auto *w = open();
        TPersTabDay::runPickList = pick(0);
        w->action("Order")->trigger();
        // A refused answer keeps the grid, so cell (0, 0) still holds "Стол 1".
        messages.answer = false;
        w->action("Cancel")->trigger();
        QCOMPARE(messages.texts(), QStringList{"Расписание на экране будет заменено! Продолжить?"});
        QCOMPARE(w->roster()->cell(0, 0).name, QString("Стол 1"));
        // Another shift: refused keeps the grid and the shift.
        messages.clear();
        QVERIFY(w->ZQ_Smena->locate("SMCODE", 2));
        // The shift list is moved to shift 2 first. After the refused question, it is moved back
        // to shift 1.
        w->NewSmena(1);
        QCOMPARE(messages.texts(), QStringList{"Расписание не сохранено! Перейти к новому?"});
        QCOMPARE(w->ZQ_Smena->value("SMCODE").toInt(), 1);
        QCOMPARE(w->roster()->cell(0, 0).name, QString("Стол 1"));
        // Closing asks; Yes saves after the save's own question.
        messages.clear();
        messages.answer = true;
        QPointer<TPersTabDay> guard(w);
        // The first question offers to save, and the save then asks its own question.
        w->close();
        QCOMPARE(messages.texts(), (QStringList{"Расписание не сохранено! Сохранить?",
                                                "Расписание в БД будет заменено! Продолжить?"}));
        QCOMPARE(storedRows(c), 1);
        // Runs the deferred deletion that closing queued, so the window is gone and PersTabDay is
        // cleared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        QVERIFY(!PersTabDay);
    }

    void rotationRefusedForTooFewDealers()
    {
        MessageRecorder messages;
        // Removes dealer 3 from D, leaving two dealers for three tables.
        Sql::exec(c, "delete from DayGraf where PERSCODE = 3");
        auto *w = open();
        w->action("act_Generate")->trigger();
        // The replacement question comes first. After it is answered yes, the rotation is refused
        // and the grid is not touched.
        QCOMPARE(messages.texts(),
                 (QStringList{"Текущее расписание будет заменено автоматически сгенерированным! Продолжить?",
                              "Персонал Крупье не может работать без отдыха!"}));
        QVERIFY(w->roster()->cell(0, 0).isEmpty());
        // With a fourth dealer the three tables are staffed.
        addPerson(c, {{"PERSCODE", 4}, {"FIO", "Крупье 4"}, {"POSCODE", 1}});
        addRoster(c, 3, D, 1);
        addRoster(c, 4, D, 1);
        messages.clear();
        w->action("act_Generate")->trigger();
        QCOMPARE(int(messages.texts().size()), 1);
        QCOMPARE(w->roster()->rowCount(), 4);
        // With 4 dealers at 3 tables, the 36 slots give 108 table slots, or 27 per dealer. That is
        // 27 x 20 = 540 minutes, shown as "9:0".
        QCOMPARE(w->roster()->days(0), QString("9:0"));
        QVERIFY(w->unsaved());
    }

    void slotLengthOverAStoredShiftDeletesItAtOnce()
    {
        MessageRecorder messages;
        auto *w = open();
        TPersTabDay::runPickList = pick(0);
        w->action("Order")->trigger();
        QVERIFY(w->SaveExecute());
        // After the refresh, the window knows the shift has stored rows.
        w->RefreshExecute();
        QCOMPARE(w->roster()->RosterInDb, 1);
        messages.clear();
        // Refused at the question, or cancelled in the dialog: nothing changes.
        messages.answer = false;
        // Refused at the question: the dialog does not decide anything.
        w->action("NewPeriod")->trigger();
        messages.answer = true;
        // Confirmed, but cancelled in the dialog.
        TFNewPeriod::runDialog = [](TFNewPeriod &) { return false; };
        w->action("NewPeriod")->trigger();
        QCOMPARE(storedRows(c), 1);
        QList<int> offered;
        TFNewPeriod::runDialog = [&offered](TFNewPeriod &d) {
            // Records the dialog's current length and its spin box range and step, then chooses
            // the 15-minute button.
            offered << d.period() << d.box()->minimum() << d.box()->maximum() << d.box()->singleStep();
            d.findChild<QPushButton *>("Button15")->click();
            return true;
        };
        w->action("NewPeriod")->trigger();
        QCOMPARE(offered, (QList<int>{20, 10, 60, 5}));
        // Each of the three triggers asked one question.
        QCOMPARE(int(messages.texts().size()), 3);
        // Choosing a new length deletes the stored shift at once, without a save. The grid is
        // rebuilt with 48 slots and no unsaved change.
        QCOMPARE(storedRows(c), 0);
        QCOMPARE(w->roster()->PeriodMin, 15);
        QCOMPARE(w->panelText(1), QString(" Период планирования - 15 минут"));
        QCOMPARE(w->roster()->slotCount(), 48);
        QVERIFY(!w->unsaved());
    }

    void failedSaveKeepsTheGrid()
    {
        MessageRecorder messages;
        auto *w = open();
        TPersTabDay::runPickList = pick(2);
        w->action("Order")->trigger();
        Sql::exec(c, "create exception E_TEST_WINDOW 'test'");
        // Every HGraf insert fails, so the save returns false.
        Sql::exec(c, "create trigger T_TEST_WINDOW for HGraf before insert as begin exception E_TEST_WINDOW; end");
        QVERIFY(!w->SaveExecute());
        Sql::exec(c, "drop trigger T_TEST_WINDOW");
        Sql::exec(c, "drop exception E_TEST_WINDOW");
        QCOMPARE(messages.texts().last(), QString("Ошибка записи в базу данных!"));
        QVERIFY(w->unsaved());
        // The failed save leaves the grid and its unsaved mark, and the next save stores the row.
        QCOMPARE(w->roster()->cell(0, 0).name, QString("Стол 3"));
        QVERIFY(w->SaveExecute());
        QCOMPARE(storedRows(c), 1);
    }

    void quickInputAndPrintTitle()
    {
        auto *w = open();
        w->action("QuickInput")->setChecked(true);
        // Checking QuickInput shows a hint in the first status panel. Unchecking it clears the
        // hint.
        QCOMPARE(w->panelText(0), QString(" Быстрый ввод"));
        QVERIFY(w->ZQ_Stoly->locate("STOLCODE", 2));
        // The table chosen in the table list is shown in DBEdit2, and quick input assigns that
        // table.
        QCOMPARE(w->findChild<QLineEdit *>("DBEdit2")->text(), QString("Стол 2"));
        emit w->DBGrid1()->clicked(w->gridModel()->index(1, TableRosterModel::FirstSlot + 2));
        // A click on slot column 2 of row 1 assigns table 2 there without the pick list.
        QCOMPARE(w->roster()->cell(1, 2).name, QString("Стол 2"));
        emit w->DBGrid1()->clicked(w->gridModel()->index(1, 1)); // not a slot
        w->action("QuickInput")->setChecked(false);
        QCOMPARE(w->panelText(0), QString());
        // Queued so that it runs inside the preview's modal loop. Closing the preview lets the
        // trigger below return.
        QMetaObject::invokeMethod(w, [] {
            if (auto *preview = QApplication::activeModalWidget())
                preview->close();
        }, Qt::QueuedConnection);
        w->action("ReportHGraf")->trigger();
        // The print title carries D's date.
        QCOMPARE(w->frPrintGrid1->table().title, QString("Расписание персонала на 11.03.2025"));
    }

    // The main window's area is smaller than the designed size and the frame was placed
    // near its corner: the whole window stays in sight. Cut names show whole at the mouse.
    void fitsTheAreaAndShowsWholeNames()
    {
        // Longer than the name column, so the tooltip has to show it whole.
        const QString longName = QStringLiteral("Константинопольская Александра");
        Sql::exec(c, "update Person set FIO = :f where PERSCODE = 1", {{"f", longName}});
        QMdiArea area;
        area.resize(700, 400);
        area.show();
        auto *w = new TPersTabDay;
        QMdiSubWindow *frame = area.addSubWindow(w);
        // Moved near the corner of the 700 by 400 area, then shown normal. The window must still
        // lie wholly inside the viewport.
        frame->move(500, 300);
        frame->showNormal();
        QVERIFY(area.viewport()->rect().contains(frame->geometry()));
        QVERIFY(frame->width() > 600 && frame->height() > 300); // as large as the area allows

        RosterGridModel<TableRoster> *m = w->gridModel();
        // The tooltip of the name column holds the full name.
        QCOMPARE(m->data(m->index(0, 1), Qt::ToolTipRole).toString(), longName);
        QVERIFY(w->DBGrid1()->columnWidth(1) > 128);
        // editCell puts table 2 into slot 0 of row 0. The slot's tooltip then shows its name, and
        // the empty slot next to it has none.
        QVERIFY(w->editCell(0, 0, 2, "Стол 2"));
        QCOMPARE(m->data(m->index(0, TableRosterModel::FirstSlot), Qt::ToolTipRole).toString(), QString("Стол 2"));
        QVERIFY(m->data(m->index(0, TableRosterModel::FirstSlot + 1), Qt::ToolTipRole).isNull());
    }

    // "Назначить стол" opens the pick list at its designed 64 pixels; names longer than
    // that widen it, so that each shows whole.
    void pickListShowsWholeTableNames()
    {
        // Names like "Блэкджек 1" are wider than the list's designed 64 pixels.
        Sql::exec(c, "update Stoly set STOLNAME = 'Блэкджек ' || STOLCODE");
        auto *w = open();
        QStringList cut;
        int width = 0;
        // Runs the real dialog. The zero-delay timer fires once it is shown, records its width and
        // any cut cells, then rejects it.
        TPersTabDay::runPickList = [&] {
            QTimer::singleShot(0, FormFilter, [&] {
                auto *grid = FormFilter->findChild<QTableView *>();
                width = FormFilter->width();
                cut = clippedCells(grid);
                FormFilter->reject();
            });
            FormFilter->exec();
        };
        w->action("Order")->trigger();
        // Restores the names before the checks, so a failing check does not leave them for later
        // tests.
        Sql::exec(c, "update Stoly set STOLNAME = 'Стол ' || STOLCODE");
        QVERIFY(width > 64);
        QCOMPARE(cut, QStringList());
        // The rejected list assigned nothing.
        QVERIFY(w->roster()->cell(0, 0).isEmpty());
    }
};

ORLENTA_TEST_MAIN(TestTableRosterWindow)
#include "tst_tablerosterwindow.moc"
