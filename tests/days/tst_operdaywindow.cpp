// The operating-day window offscreen: what it lists and shows, which actions it offers in
// each state and to whom, the period strip, the chart, the new-day dialog, the hooks of
// the other areas and the stored layout.
#include "DayChart.h"
#include "Data_Kassa.h"
#include "DayFixture.h"
#include "F_NewDay.h"
#include "F_OperDay.h"
#include "F_VX_main.h"
#include "FormStorage.h"
#include "GridPrinter.h"
#include "IniFile.h"
#include "MessageRecorder.h"
#include "OperDayRules.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

using namespace DayFixture;

namespace {
// The names of the window's actions in the toolbar's order; listsTheMonth compares the toolbar
// against this list as it stands, and enabledActions and rights walk it, so their results come out
// in this order and not in the window's.
const QStringList AllActions{"CloseDay", "OpenDayBack", "OpenDay",  "SetCurDay",     "KassaHistory",  "AutoClose",
                             "DayAnalize", "SetGrid",   "act_DayResult", "ReportOperDay", "Refrash", "act_Graphic"};

// Keeps, in AllActions order, each name whose action is enabled; every name has to resolve through
// w.action, since the returned pointer is used as is.
QStringList enabledActions(const TOperDay &w)
{
    QStringList out;
    for (const QString &name : AllActions)
        if (w.action(name)->isEnabled())
            out << name;
    return out;
}

// Turns each action into its objectName and each separator into "-", so a menu's whole layout,
// separators included, compares as one string list.
QStringList names(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return out;
}

// Makes the row current the way a click would (column 0, whole row, earlier selection cleared);
// the tests then read DM->ZQ_OperDay->currentRow() to see the dataset follow the grid.
void selectRow(TOperDay &w, int row)
{
    w.grid()->selectionModel()->setCurrentIndex(w.grid()->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Finds the column by the field name kept under Qt::UserRole in the header rather than by
// position, so moved or hidden columns do not change the lookup; an unknown field yields "<no
// column>", which makes a compare fail with a readable value.
QString cell(const TOperDay &w, int row, const char *field)
{
    QAbstractItemModel *m = w.grid()->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString() == QLatin1String(field))
            return m->index(row, c).data().toString();
    return QStringLiteral("<no column>");
}
} // namespace

// initTestCase builds the database, the users and the main window once; init resets data, sign-in,
// parameters, server time, stored layout and hooks before every slot, so each slot starts from the
// same state.
class TestOperDayWindow : public QObject
{
    Q_OBJECT
private:
    // Test database whose connection DM uses; addUser and the parameters below go into it.
    TestDatabase tdb;
    // Temporary folder that FormStorage writes "Tavrel.ini" into, so stored layouts stay out of
    // the user's own settings.
    QTemporaryDir dir;
    // Owns the main window for the whole run; its raw pointer is published as VX_main and it is
    // freed in cleanupTestCase.
    std::unique_ptr<TVX_main> main;
    QSqlDatabase db() const { return DM->ZConnection; }

    // The window shown on its own (the main window is not shown here, it would sign in).
    TOperDay *open()
    {
        // The window is kept in the global OperDay, which closeWindow expects to be null again
        // once the window is gone.
        OperDay = new TOperDay;
        OperDay->show();
        return OperDay;
    }
    // Closing releases it.
    void closeWindow(TOperDay *w)
    {
        // The QPointer turns null when the window is deleted; sending the pending DeferredDelete
        // events runs a deleteLater without an event loop, so both checks can be made right after
        // close.
        QPointer<TOperDay> guard(w);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        QVERIFY(!OperDay);
    }

private slots:
    void initTestCase()
    {
        // Order matters: the database must be valid and DM connected before users are added, and
        // the storage override must be set before any window saves its layout.
        QVERIFY2(tdb.isValid(), qPrintable(tdb.error()));
        QVERIFY(tdb.connectDM());
        QVERIFY(dir.isValid());
        FormStorage::directoryOverride = dir.path();
        // "demo" holds "VX_OperDay:IU" and "viewer" holds no VX_OperDay right at all; the rights
        // slot relies on that difference for which actions are visible.
        tdb.addUser(1, QStringLiteral("demo"), QStringLiteral("pw1"), 1,
                    {"VX_Start:S", "VX_OperDay:IU", "VX_Kassa:SU"});
        tdb.addUser(2, QStringLiteral("viewer"), QStringLiteral("pw2"), 2, {"VX_Start:S", "VX_Kassa:S"});
        main = std::make_unique<TVX_main>();
        VX_main = main.get();
    }

    void cleanupTestCase()
    {
        main.reset();
        // NewDay is the global dialog left behind by newDayDialog; deleting it here ends the run
        // without it, and deleting a null pointer does nothing if that slot never ran.
        delete NewDay;
    }

    void init()
    {
        // Every slot starts from an empty database signed in as "demo"; rights switches to
        // "viewer" after this.
        clear(db());
        signInAs(QStringLiteral("demo"));
        setParam(tdb, QStringLiteral("MaxDaysOpened"), QStringLiteral("2"));
        // DayBegin and DayEnd of 08:00 are why every day below begins at 8:00, as in "10.03
        // 8:00".
        setParam(tdb, QStringLiteral("DayBegin"), QStringLiteral("08:00"));
        setParam(tdb, QStringLiteral("DayEnd"), QStringLiteral("08:00"));
        // Server time of 10 March 2026 12:00 puts the default period in March and caps the new-day
        // dialog at 10 March.
        TestDatabase::setServerTime(db(), at(2026, 3, 10, 12, 0));
        // Removing the stored layout keeps a layout saved by one slot, as in storedLayout, from
        // reshaping the grid of the next.
        QFile::remove(QDir(dir.path()).filePath(QStringLiteral("Tavrel.ini")));
        // The hooks are emptied and offered again by the main window, so hooks replaced in
        // otherAreas do not carry over.
        openers() = {};
        main->offerServices(openers());
    }

    // The current open day, a closed day before it and a day of February: the window
    // opens on the month, on the current day, and offers what each row allows.
    void listsTheMonth()
    {
        // State 0 is shown as "Закрыт" and state 1 as open; only the day given to setCurDay shows
        // as "Текущий".
        addDay(db(), QDate(2026, 2, 15), 0);
        addDay(db(), QDate(2026, 3, 9), 0);
        addDay(db(), QDate(2026, 3, 10), 1);
        setCurDay(db(), at(2026, 3, 10, 8));
        MessageRecorder recorder;
        TOperDay *w = open();
        // With a current day set, opening the window raises no message, unlike withoutCurrentDay.
        QCOMPARE(recorder.texts(), QStringList());
        // The March period from 1 March 00:00 to 31 March 23:59:59 leaves out 15 February, so two
        // rows remain, the newest first.
        QCOMPARE(w->grid()->model()->rowCount(), 2);
        QCOMPARE(cell(*w, 0, "DAYBEGIN"), QStringLiteral("10.03  8:00"));
        QCOMPARE(cell(*w, 0, "STATENAME"), QStringLiteral("Текущий"));
        QCOMPARE(cell(*w, 1, "STATENAME"), QStringLiteral("Закрыт"));
        QCOMPARE(w->grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Состояние"));
        QCOMPARE(w->DateTimePicker1()->dateTime(), at(2026, 3, 1));
        QCOMPARE(w->DateTimePicker2()->dateTime(), at(2026, 3, 31, 23, 59, 59));
        QCOMPARE(w->curDayText(), QStringLiteral("10 марта 2026"));
        QVERIFY(!w->noCurDayShown());
        QCOMPARE(w->openedDaysText(), QStringLiteral("1"));
        QCOMPARE(main->panelText(TVX_main::PanelDay), QStringLiteral("Операционный день: 10.03.2026"));
        QCOMPARE(w->grid()->selectionModel()->currentIndex().row(), 0);

        // On the current day's row CloseDay, KassaHistory, AutoClose and act_DayResult are
        // offered, while OpenDayBack and SetCurDay are not.
        QCOMPARE(enabledActions(*w), (QStringList{"CloseDay", "OpenDay", "KassaHistory", "AutoClose", "DayAnalize",
                                                  "SetGrid", "act_DayResult", "ReportOperDay", "Refrash",
                                                  "act_Graphic"}));
        selectRow(*w, 1);
        // The dataset's cursor follows the grid's current row.
        QCOMPARE(DM->ZQ_OperDay->currentRow(), 1);
        // On the closed row the per-day actions give way to OpenDayBack; the row-independent
        // actions stay enabled.
        QCOMPARE(enabledActions(*w), (QStringList{"OpenDayBack", "OpenDay", "DayAnalize", "SetGrid", "ReportOperDay",
                                                  "Refrash", "act_Graphic"}));

        // The bars and the menu in their order.
        QCOMPARE(names(w->findChild<QToolBar *>(QStringLiteral("ToolBar1"))->actions()), AllActions);
        // The popup menu holds only ten of the actions, grouped by separators.
        QCOMPARE(names(w->PopupMenu1()->actions()),
                 (QStringList{"CloseDay", "OpenDay", "-", "OpenDayBack", "Refrash", "-", "SetCurDay", "KassaHistory",
                              "DayAnalize", "act_DayResult"}));
        closeWindow(w);
    }

    // Without a current day the window says so, and an open day may be made current.
    void withoutCurrentDay()
    {
        // The day is open but no current day is set, so opening the window warns and the status
        // panel says the day is closed.
        addDay(db(), QDate(2026, 3, 10), 1);
        MessageRecorder recorder;
        TOperDay *w = open();
        QCOMPARE(recorder.texts(), QStringList{"Не установлен текущий операционный день!"});
        QCOMPARE(main->panelText(TVX_main::PanelDay), QStringLiteral("День закрыт!"));
        QVERIFY(w->noCurDayShown());
        QCOMPARE(cell(*w, 0, "STATENAME"), QStringLiteral("Открыт"));
        QVERIFY(w->action(QStringLiteral("SetCurDay"))->isEnabled());

        // Made current: the status follows and the action is no longer offered.
        recorder.clear();
        // The confirmation is accepted here, as the second message shows, after which the grid,
        // the label and the status panel all show the day as current.
        w->action(QStringLiteral("SetCurDay"))->trigger();
        QCOMPARE(recorder.texts(), (QStringList{"День станет текущим для всей системы! Изменить текущий день?",
                                                "Установлен новый текущий операционный день!"}));
        QCOMPARE(main->panelText(TVX_main::PanelDay), QStringLiteral("Операционный день: 10.03.2026"));
        QCOMPARE(w->curDayText(), QStringLiteral("10 марта 2026"));
        QCOMPARE(cell(*w, 0, "STATENAME"), QStringLiteral("Текущий"));
        QVERIFY(!w->action(QStringLiteral("SetCurDay"))->isEnabled());
        closeWindow(w);
    }

    // No day at all: the pickers show today and nothing needs a day.
    void emptyList()
    {
        MessageRecorder recorder;
        // The pickers are checked before show(), so they already hold today from construction.
        auto *w = OperDay = new TOperDay;
        QCOMPARE(w->DateTimePicker1()->date(), WallTime::now().date());
        QCOMPARE(w->DateTimePicker2()->date(), WallTime::now().date());
        w->show();
        // With no rows, only the actions that need no selected day stay enabled.
        QCOMPARE(enabledActions(*w), (QStringList{"OpenDay", "SetGrid", "Refrash", "act_Graphic"}));
        // Switching to all days with nothing listed leaves both pickers on today.
        w->CheckBox1()->click();
        QCOMPARE(w->DateTimePicker1()->date(), WallTime::now().date());
        QCOMPARE(w->DateTimePicker2()->date(), WallTime::now().date());
        closeWindow(w);
    }

    // Actions without the right are hidden but keep their enabling: run from code, a hidden
    // enabled action works and a disabled one does nothing.
    void rights()
    {
        // "viewer" has no VX_OperDay right; the open day without a current day keeps SetCurDay
        // enabled while it is hidden.
        addDay(db(), QDate(2026, 3, 10), 1);
        signInAs(QStringLiteral("viewer"));
        MessageRecorder recorder;
        // Every confirmation is declined, so a triggered SetCurDay stops after its question.
        recorder.answer = false;
        TOperDay *w = open();
        QStringList visible;
        for (const QString &name : AllActions)
            if (w->action(name)->isVisible())
                visible << name;
        QCOMPARE(visible, (QStringList{"DayAnalize", "SetGrid", "ReportOperDay", "Refrash", "act_Graphic"}));
        recorder.clear();
        w->action(QStringLiteral("SetCurDay"))->trigger();
        // The question shows that a hidden but enabled action still runs when triggered from code.
        QCOMPARE(recorder.texts(), QStringList{"День станет текущим для всей системы! Изменить текущий день?"});
        recorder.clear();
        w->action(QStringLiteral("OpenDayBack"))->trigger();
        // On this open row OpenDayBack is disabled, so triggering it does nothing at all, not even
        // a question.
        QCOMPARE(recorder.texts(), QStringList());
        closeWindow(w);
    }

    // Each preset rereads the list once; "Все дни" lists every day and hides the presets.
    void periodStrip()
    {
        addDay(db(), QDate(2025, 12, 31), 0);
        addDay(db(), QDate(2026, 2, 15), 0);
        addDay(db(), QDate(2026, 3, 10), 1);
        setCurDay(db(), at(2026, 3, 10, 8));
        TOperDay *w = open();
        // Counts the dataset's opened signal, one for each reread of the list.
        QSignalSpy rereads(DM->ZQ_OperDay, &Dataset::opened);
        w->findChild<QRadioButton *>(QStringLiteral("RB2"))->click();
        QCOMPARE(rereads.count(), 1);
        // From 1 January 2026 the list takes 15 February and 10 March but not 31 December 2025.
        QCOMPARE(w->grid()->model()->rowCount(), 2);
        QCOMPARE(w->DateTimePicker1()->dateTime(), at(2026, 1, 1));
        QCOMPARE(w->DateTimePicker2()->dateTime(), at(2026, 3, 31, 23, 59, 59));
        rereads.clear();
        w->findChild<QRadioButton *>(QStringLiteral("RB3"))->click();
        QCOMPARE(rereads.count(), 1);
        QCOMPARE(w->DateTimePicker2()->dateTime(), at(2026, 12, 31, 23, 59, 59));

        // The user's date keeps the picker's time of day.
        rereads.clear();
        // Changing the date alone keeps the picker's 00:00 time, so the period starts at 1
        // December 2025 00:00 and takes in all three days.
        w->DateTimePicker1()->setDate(QDate(2025, 12, 1));
        QCOMPARE(rereads.count(), 1);
        QCOMPARE(w->grid()->model()->rowCount(), 3);
        QCOMPARE(w->rules()->period().from, at(2025, 12, 1));

        // "All days" hides the presets, locks the pickers and sets them to the first and last
        // listed day beginnings, 31.12.2025 8:00 and 10.03.2026 8:00; the report title takes those
        // dates.
        w->CheckBox1()->click();
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("Panel1"))->isHidden());
        QVERIFY(!w->DateTimePicker1()->isEnabled());
        QCOMPARE(w->DateTimePicker1()->dateTime(), at(2025, 12, 31, 8));
        QCOMPARE(w->DateTimePicker2()->dateTime(), at(2026, 3, 10, 8));
        QCOMPARE(w->reportTitle(), QStringLiteral("Данные по операционным дням c 31.12.2025 по 10.03.2026"));
        w->CheckBox1()->click();
        QVERIFY(!w->findChild<QWidget *>(QStringLiteral("Panel1"))->isHidden());
        QVERIFY(w->DateTimePicker1()->isEnabled());
        closeWindow(w);
    }

    // "Новый день" through its dialog: the date cannot pass the server's today; the new
    // day is listed, open, and current in the grid.
    void newDayDialog()
    {
        // The closed day before the new one gets the four given values; the new day's STARTCASH
        // below comes out as 1.00.
        addDay(db(), QDate(2026, 3, 9), 0, {1.0, 2.0, 3.0, 4.0});
        MessageRecorder recorder;
        TOperDay *w = open();
        recorder.clear();
        QDate maximum;
        QString last;
        // Replaces the modal run of the dialog: it records the limits the dialog was given, asks
        // for 11 March, beyond the server's today, and returns true as if accepted.
        w->runNewDayDialog = [&](TNewDay &dialog) {
            maximum = dialog.maximumDate();
            last = dialog.lastDayText();
            dialog.setDate(QDate(2026, 3, 11));
            return true;
        };
        w->action(QStringLiteral("OpenDay"))->trigger();
        QCOMPARE(maximum, QDate(2026, 3, 10));
        QCOMPARE(last, QStringLiteral("09.03  8:00"));
        // The requested 11 March is held at the maximum, so the new day begins on 10 March.
        QCOMPARE(NewDay->date(), QDate(2026, 3, 10));
        QCOMPARE(recorder.texts(), QStringList());
        QCOMPARE(w->grid()->model()->rowCount(), 2);
        QCOMPARE(w->grid()->selectionModel()->currentIndex().row(), 0);
        QCOMPARE(cell(*w, 0, "DAYBEGIN"), QStringLiteral("10.03  8:00"));
        QCOMPARE(cell(*w, 0, "STATENAME"), QStringLiteral("Открыт"));
        QCOMPARE(cell(*w, 0, "STARTCASH"), QStringLiteral("1.00"));
        // The new day is the only open one, as 9 March was added closed.
        QCOMPARE(w->openedDaysText(), QStringLiteral("1"));
        closeWindow(w);
    }

    // The chart shows the listed days oldest first; the series switch; the grid hides to
    // show it; it copies itself.
    void chart()
    {
        // Only 9 March gets totals (the update below); the open 10 March has none, and its bars
        // read 0.
        addDay(db(), QDate(2026, 3, 9), 0, {0.0, 0.0, 5.0, 6.0});
        addDay(db(), QDate(2026, 3, 10), 1);
        Sql::exec(db(), QStringLiteral("update OperDay set DAYRESULT = 100, DAYDROP = 300, CLIENTCOUNT = 7 "
                                       "where DAYBEGIN = :B"),
                  {{QStringLiteral("B"), at(2026, 3, 9, 8)}});
        MessageRecorder recorder;
        TOperDay *w = open();
        DayChart *chart = w->chart();
        // Days run oldest first, and each is labelled with the date after its DAYBEGIN: 9 March
        // 8:00 shows as "10.03.2026".
        QCOMPARE(chart->categories(), (QStringList{"10.03.2026", "11.03.2026"}));
        QCOMPARE(chart->values(QStringLiteral("Result")), (QList<double>{100, 0}));
        QCOMPARE(chart->values(QStringLiteral("Клиенты")), (QList<double>{7, 0}));
        QStringList active;
        for (const QString &name : DayChart::seriesNames())
            if (chart->isSeriesActive(name))
                active << name;
        // Of all the series only "Result" and "Drop" are active at the start.
        QCOMPARE(active, (QStringList{"Result", "Drop"}));
        // Bar series add the label of each bar set and other series their own name, so both kinds
        // compare in one list.
        auto barNames = [chart] {
            QStringList out;
            for (QAbstractSeries *s : chart->chart()->series())
                if (auto *bars = qobject_cast<QBarSeries *>(s))
                    for (QBarSet *set : bars->barSets())
                        out << set->label();
                else
                    out << s->name();
            return out;
        };
        QCOMPARE(barNames(), (QStringList{"Result", "Drop"}));
        // Guards the first axis so the rebuild caused by switching series on can be checked to
        // delete it.
        const QPointer<QAbstractAxis> earlierAxis = chart->chart()->axes().value(0);
        QVERIFY(earlierAxis);
        chart->setSeriesActive(QStringLiteral("Credit"), true);
        chart->setSeriesActive(QStringLiteral("Клиенты"), true);
        QCOMPARE(barNames(), (QStringList{"Result", "Drop", "Credit", "Клиенты"}));
        QVERIFY2(!earlierAxis, "a rebuild frees the axes it replaces");

        // act_Graphic toggles between the grid and the chart.
        QVERIFY(w->grid()->isVisible());
        w->action(QStringLiteral("act_Graphic"))->trigger();
        QVERIFY(!w->grid()->isVisible());
        QVERIFY(chart->isVisible());
        // Clearing the clipboard first means the image found afterwards can only come from the
        // copy.
        QApplication::clipboard()->clear();
        chart->contextMenu()->actions().first()->trigger();
        QCOMPARE(chart->contextMenu()->actions().first()->text(), QStringLiteral("Копировать"));
        QVERIFY(!QApplication::clipboard()->image().isNull());
        w->action(QStringLiteral("act_Graphic"))->trigger();
        QVERIFY(w->grid()->isVisible());
        closeWindow(w);
    }

    // The placement and the columns go to "Tavrel.ini", section "OPER_DAY", and come back.
    void storedLayout()
    {
        addDay(db(), QDate(2026, 3, 10), 1);
        MessageRecorder recorder;
        TOperDay *w = open();
        QHeaderView *header = w->grid()->horizontalHeader();
        // resizeSection and sectionSize take logical indexes, so the 123 goes to logical column 0,
        // not to DAYRESULT moved to the front.
        header->setSectionHidden(4, true); // CHANGEOUT
        header->moveSection(5, 0);        // DAYRESULT first
        header->resizeSection(0, 123);
        // Closing the window writes its placement and the columns to the ini file.
        closeWindow(w);

        IniFile ini;
        QVERIFY(ini.load(QDir(dir.path()).filePath(QStringLiteral("Tavrel.ini"))));
        QVERIFY(ini.intValue(QStringLiteral("OPER_DAY"), QStringLiteral("OperDay_Width"), 0) > 0);
        QCOMPARE(ini.value(QStringLiteral("OPER_DAY"), QStringLiteral("OperDay_WindowState")),
                 QStringLiteral("wsNormal"));
        const QStringList columns = ini.stringList(QStringLiteral("OPER_DAY"), QStringLiteral("RxDBGrid1_Columns"));
        // One entry per column, in visual order, with hidden ones written with a width of 0 and
        // False.
        QCOMPARE(columns.size(), 23);
        QVERIFY(columns.first().startsWith(QLatin1String("DAYRESULT,")));
        QVERIFY(columns.contains(QStringLiteral("CHANGEOUT,0,False")));

        w = open();
        header = w->grid()->horizontalHeader();
        // Reopening restores the moved column, the hidden one and the width.
        QCOMPARE(header->logicalIndex(0), 5);
        QVERIFY(header->isSectionHidden(4));
        QCOMPARE(header->sectionSize(0), 123);
        closeWindow(w);
    }

    // The print preview of the grid as shown, with the period in its title; a failure is told.
    void report()
    {
        addDay(db(), QDate(2026, 3, 9), 0);
        addDay(db(), QDate(2026, 3, 10), 1);
        TDM_Qel qel(*DM);
        // The report needs DM_Qel; it points at the local module here and is reset to null below,
        // which also gives the failure case.
        DM_Qel = &qel;
        MessageRecorder recorder;
        TOperDay *w = open();
        recorder.clear();
        selectRow(*w, 1);
        bool previewed = false;
        // Runs once the preview's modal loop processes events; it closes the preview, and
        // previewed stays false if no modal window appeared.
        QTimer::singleShot(0, [&previewed] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                previewed = true;
                modal->close();
            }
        });
        w->action(QStringLiteral("ReportOperDay"))->trigger();
        QVERIFY(previewed);
        GridPrinter *printer = qel.frPrintGrid1;
        // The title takes the pickers' March period even though row 1 was selected.
        QCOMPARE(printer->title(), QStringLiteral("Данные по операционным дням c 01.03.2026 по 31.03.2026"));
        QCOMPARE(printer->orientation(), QPageLayout::Landscape);
        const GridPrinter::Table table = printer->table();
        QCOMPARE(table.rows.size(), 2);
        QCOMPARE(table.headers.first(), QStringLiteral("Начало дня"));
        // After the report the dataset stands on row 0, not on the row selected before.
        QCOMPARE(DM->ZQ_OperDay->currentRow(), 0);
        QCOMPARE(recorder.texts(), QStringList());

        DM_Qel = nullptr;
        w->action(QStringLiteral("ReportOperDay"))->trigger();
        QCOMPARE(recorder.texts(), QStringList{"Ошибка формирования отчета"});
        closeWindow(w);
    }

    // "Расчет итогов" and "Закрыть день" on the current day: the bar runs and hides, the
    // list shows the days closed on the chosen row, the status bar tells the day is gone.
    void closeAndTotals()
    {
        // Two open days with the later one current, so closing it also closes the earlier day.
        addDay(db(), QDate(2026, 3, 9), 1);
        addDay(db(), QDate(2026, 3, 10), 1);
        setCurDay(db(), at(2026, 3, 10, 8));
        MessageRecorder recorder;
        TOperDay *w = open();
        QCOMPARE(cell(*w, 0, "STATENAME"), QStringLiteral("Текущий"));
        QSignalSpy bar(w->ProgressBar1(), &QProgressBar::valueChanged);
        w->action(QStringLiteral("act_DayResult"))->trigger();
        // The progress bar advances during the totals and is hidden again once they finish.
        QVERIFY(bar.count() > 0);
        QVERIFY(w->ProgressBar1()->isHidden());
        // With no sales the totals write a count of 0, and the day stays open (state 1).
        QCOMPARE(cell(*w, 0, "CLIENTCOUNT"), QStringLiteral("0"));
        QCOMPARE(dayState(db(), at(2026, 3, 10, 8)), 1);
        QCOMPARE(recorder.texts(), QStringList());

        bar.clear();
        w->action(QStringLiteral("CloseDay"))->trigger();
        QVERIFY(bar.count() > 0);
        QVERIFY(w->ProgressBar1()->isHidden());
        // No busy cursor is left behind once closing ends.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(recorder.texts().size(), 1); // the confirmation
        QCOMPARE(cell(*w, 0, "STATENAME"), QStringLiteral("Закрыт"));
        QCOMPARE(cell(*w, 1, "STATENAME"), QStringLiteral("Закрыт"));
        // The dataset stays on the day that was closed.
        QCOMPARE(DM->ZQ_OperDay->value(QStringLiteral("DAYBEGIN")).toDateTime(), at(2026, 3, 10, 8));
        QCOMPARE(main->panelText(TVX_main::PanelDay), QStringLiteral("День закрыт!"));
        QVERIFY(!w->action(QStringLiteral("CloseDay"))->isEnabled());
        QVERIFY(w->noCurDayShown());
        closeWindow(w);
    }

    // "Расчет итогов" holds the day's transaction without an event loop: the cash desk's
    // list of the day, which its re-read of the desk leaves reading on in chunks between
    // events, reads on after it, never in the middle of the transaction.
    void totalsLeaveTheDesksListForLater()
    {
        // One open current day whose totals read the cash desk's sales below.
        addDay(db(), QDate(2026, 3, 10), 1);
        setCurDay(db(), at(2026, 3, 10, 8));
        // Chip sales of the day: many screens of the desk's list.
        {
            SqlTransaction fill(db());
            // Inserts 2000 sales one second apart from 12:00, all within the day begun 10 March
            // 8:00, in a single committed transaction.
            Sql::Batch(db(),
                       QStringLiteral("execute block (n integer = ?) as declare i integer = 0; begin while (i < n) do begin "
                                      "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, EVENTTIME, INPUTTIME, CASHTYPE, CASHSUM) "
                                      "values (1, 0, dateadd(:i second to timestamp '2026-03-10 12:00:00'), "
                                      "current_timestamp, 0, 100); i = i + 1; end end"),
                       QStringLiteral("desk's sales"))
                .run({2000});
            fill.commit();
        }
        // A local desk module is published as DM_Kassa; the guard, destroyed before it, resets the
        // pointer and deletes the sales so later slots do not see them.
        TDM_Kassa kassa;
        DM_Kassa = &kassa;
        const auto deskGone = qScopeGuard([this] {
            DM_Kassa = nullptr;
            Sql::exec(db(), QStringLiteral("delete from ClCash"));
        });
        QList<bool> readInTransaction;
        // Records for every chunk appended and for the end of reading whether a transaction is
        // running on the connection.
        const auto note = [&] { readInTransaction << SqlTransaction::isRunning(db()); };
        connect(kassa.ZQ_ChipClient, &Dataset::rowsAppended, &kassa, note);
        connect(kassa.ZQ_ChipClient, &Dataset::readFinished, &kassa, note);
        MessageRecorder recorder;
        TOperDay *w = open();
        w->action(QStringLiteral("act_DayResult"))->trigger();
        // Right after the totals nothing of the desk's list has been read inside the transaction.
        QCOMPARE(readInTransaction.count(true), 0);
        // Waits up to ten seconds, processing events, until the list has read all its chunks.
        QTRY_VERIFY_WITH_TIMEOUT(!kassa.ZQ_ChipClient->isReading(), 10000);
        QCOMPARE(readInTransaction.count(true), 0);
        QCOMPARE(kassa.ZQ_ChipClient->rowCount(), 2000);
        QCOMPARE(recorder.texts(), QStringList());
        closeWindow(w);
    }

    // The actions of the other areas reach their hooks for the grid's row.
    void otherAreas()
    {
        // Two open days, the later one current; row 1 below selects 9 March.
        addDay(db(), QDate(2026, 3, 9), 1);
        addDay(db(), QDate(2026, 3, 10), 1);
        setCurDay(db(), at(2026, 3, 10, 8));
        QDateTime kassaDay, analized;
        int autoCloses = 0;
        // Reads the current-day dataset while the hook runs: it must already stand on the chosen
        // row's day and match the period start passed in; a QCOMPARE failure here just leaves the
        // lambda, but the slot is still marked failed.
        openers().kassaHistoryShow = [&kassaDay](const QDateTime &b, const QDateTime &) {
            kassaDay = DM->ZQ_CurOperDay->value(QStringLiteral("DAYBEGIN")).toDateTime();
            QCOMPARE(b, kassaDay);
        };
        // Records which row the day dataset stands on when the hook is called.
        openers().dayAnalize = [&analized](QAction *) {
            analized = DM->ZQ_OperDay->value(QStringLiteral("DAYBEGIN")).toDateTime();
        };
        openers().autoCloseDay = [&autoCloses] { ++autoCloses; };
        MessageRecorder recorder;
        TOperDay *w = open();
        selectRow(*w, 1);
        w->action(QStringLiteral("KassaHistory"))->trigger();
        QCOMPARE(kassaDay, at(2026, 3, 9, 8));
        // The backdated desk rewrote that day's totals, and only its.
        const auto clientCount = [this](const QDateTime &b) {
            return Sql::scalar(db(), QStringLiteral("select CLIENTCOUNT from OperDay where DAYBEGIN = :B"),
                               {{QStringLiteral("B"), b}});
        };
        // Only 9 March gets its CLIENTCOUNT written; 10 March stays null.
        QVERIFY(!clientCount(at(2026, 3, 9, 8)).isNull());
        QVERIFY(clientCount(at(2026, 3, 10, 8)).isNull());
        // After the hook the current day is back on 10 March.
        QCOMPARE(DM->ZQ_CurOperDay->value(QStringLiteral("DAYBEGIN")).toDateTime(), at(2026, 3, 10, 8));
        w->action(QStringLiteral("DayAnalize"))->trigger();
        QCOMPARE(analized, at(2026, 3, 9, 8));
        // AutoClose calls its hook exactly once, with nothing shown.
        w->action(QStringLiteral("AutoClose"))->trigger();
        QCOMPARE(autoCloses, 1);
        QCOMPARE(recorder.texts(), QStringList());
        closeWindow(w);
    }
};

ORLENTA_TEST_MAIN(TestOperDayWindow)
#include "tst_operdaywindow.moc"
