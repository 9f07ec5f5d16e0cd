// The shared dialogs: the pick list reports a choice only when a row was clicked, the
// column chooser reorders and hides grid columns by field name, and the period picker
// snaps a period to whole operating days with a search of its own.
#include "ClippedTexts.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "F_FormFilter.h"
#include "F_PeriodChois.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_SetGrid.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {
// Must be called just before exec(). The zero-delay timer fires only once the dialog's own event
// loop is running, and by then the dialog is the active modal widget that f receives.
void onModal(std::function<void(QDialog *)> f)
{
    QTimer::singleShot(0, [f] { f(qobject_cast<QDialog *>(QApplication::activeModalWidget())); });
}

// The 08:00 default matches the DAYBEGIN that addDays writes, so a dayStart value equals an
// operating day's start.
QDateTime dayStart(int y, int m, int d, int h = 8, int mi = 0) { return WallTime::make(QDate(y, m, d), QTime(h, mi)); }

// Inserts one row per calendar day from first to last inclusive, each running from 08:00 to 08:00
// the next day. The counter i starts at 0, and days with i >= openFrom get DAYSTATE 1. For
// example, October 1–15 with openFrom 14 marks only October 15. The default of -1 leaves every day
// at 0.
void addDays(const QDate &first, const QDate &last, int openFrom = -1)
{
    int i = 0;
    for (QDate d = first; d <= last; d = d.addDays(1), ++i)
        Sql::exec(DM->ZConnection,
                  QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, :e, :s)"),
                  {{QStringLiteral("b"), WallTime::make(d, QTime(8, 0))},
                   {QStringLiteral("e"), WallTime::make(d.addDays(1), QTime(8, 0))},
                   {QStringLiteral("s"), openFrom >= 0 && i >= openFrom ? 1 : 0}});
}

// Walks the header in visual order, so moved sections come out where the user sees them. Each
// column is named by its header's Qt::UserRole value, with "-" appended when hidden. For example,
// after columnChooserOrderAndVisibility moves and hides sections the result is A, D, B, C-.
QStringList visibleFields(const QTableView &grid)
{
    QStringList out;
    const QHeaderView *h = grid.horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        out << grid.model()->headerData(logical, Qt::Horizontal, Qt::UserRole).toString()
                   + (grid.isColumnHidden(logical) ? QStringLiteral("-") : QString());
    }
    return out;
}
} // namespace

class TestSharedDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Inserts three blocks: March 3–10 (8 days), the whole of August, and October 1–15 with its
    // last day marked. The month-3 filter then leaves exactly the 8 March rows, a count that
    // periodSnapsToOperatingDays checks.
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        addDays(QDate(2025, 3, 3), QDate(2025, 3, 10));
        addDays(QDate(2025, 8, 1), QDate(2025, 8, 31));
        addDays(QDate(2025, 10, 1), QDate(2025, 10, 15), 14);
        // The operating-day window's filter shows March only; the picker must not care
        // about it, nor move the window's current row.
        DM->ZQ_OperDay->refresh();
        DM->ZQ_OperDay->setRowFilter([](const DatasetRow &row) {
            return row.value(QStringLiteral("DAYBEGIN")).toDateTime().date().month() == 3;
        });
        DM->ZQ_OperDay->setFiltered(true);
    }
    // Turns the March filter off again, because ZQ_OperDay belongs to the shared data module.
    void cleanupTestCase() { DM->ZQ_OperDay->setFiltered(false); }
    // Each test compares only the messages raised during that test.
    void init() { messages.clear(); }

    // A clicked row becomes the lookup's current row and the modal caller sees OK; a list
    // dismissed by activating another window reports no choice, even after an earlier one.
    void pickListReportsOnlyAClick()
    {
        Dataset lookup(QStringLiteral("lookup"), QStringLiteral("select PERSTCODE, STATENAME from PERSTATE order by PERSTCODE"));
        lookup.setDatabase(DM->ZConnection);
        lookup.open();
        DatasetModel model(&lookup);
        model.setColumns({{QStringLiteral("STATENAME"), {}, {}, {}}});
        // A second call must return the same list, so both exec() calls below reuse one instance.
        TFormFilter *list = ensureFormFilter(nullptr);
        QCOMPARE(ensureFormFilter(nullptr), list);
        list->setSource(&model);
        list->resize(200, 100);

        onModal([](QDialog *dlg) {
            auto *grid = dlg->findChild<QTableView *>(QStringLiteral("DBGrid1"));
            // Clicks the centre of row 1's cell, which should make row 1 the lookup's current row.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
        });
        QCOMPARE(list->exec(), int(QDialog::Accepted));
        QVERIFY(Session::current().filterSelected);
        QCOMPARE(lookup.currentRow(), 1);

        // The second run of the list follows a successful pick. This checks that filterSelected is
        // reset rather than left over from the first run, and that the current row is not moved.
        QWidget elsewhere;
        elsewhere.show();
        onModal([&elsewhere](QDialog *) {
            elsewhere.activateWindow();
            QApplication::setActiveWindow(&elsewhere);
        });
        QCOMPARE(list->exec(), int(QDialog::Rejected));
        QVERIFY(!Session::current().filterSelected);
        QVERIFY(list->isHidden());
        QCOMPARE(lookup.currentRow(), 1);
    }

    // The chooser lists the grid's columns in shown order; moving the third onto the first
    // and unticking one reorders and hides the grid's columns by field name.
    void columnChooserOrderAndVisibility()
    {
        // rdb$database has a single row, so the dataset holds one row with four constant columns.
        Dataset rows(QStringLiteral("rows"), QStringLiteral("select 1 as A, 2 as B, 3 as C, 4 as D from rdb$database"));
        rows.setDatabase(DM->ZConnection);
        rows.open();
        DatasetModel model(&rows);
        model.setColumns({{QStringLiteral("A"), QStringLiteral("Альфа"), {}, {}}, {QStringLiteral("B"), QStringLiteral("Бета"), {}, {}},
                          {QStringLiteral("C"), QStringLiteral("Гамма"), {}, {}}, {QStringLiteral("D"), QStringLiteral("Дельта"), {}, {}}});
        QTableView grid;
        grid.setModel(&model);
        // Moves visual section 3 (D) to visual position 1.
        grid.horizontalHeader()->moveSection(3, 1); // A D B C
        // Column 2 is a logical index, so C is hidden wherever it is shown.
        grid.setColumnHidden(2, true);              // C hidden

        QStringList listed;
        {
            Tf_SetGrid chooser;
            onModal([&](QDialog *dlg) {
                auto *list = dlg->findChild<QListWidget *>(QStringLiteral("CheckListBox1"));
                for (int i = 0; i < list->count(); ++i)
                    listed << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "" : "-");
                static_cast<Tf_SetGrid *>(dlg)->moveItem(2, 0); // B D A C... taken from A D B C
                // Moving item 2 (Бета) to the front makes the list read B A D C. Index 3 is
                // therefore C and index 1 is A, which yields the grid order B, A-, D, C checked
                // below.
                list->item(3)->setCheckState(Qt::Checked);      // C shown again
                list->item(1)->setCheckState(Qt::Unchecked);    // A hidden
                dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            });
            // Runs the chooser modally, so the onModal callback does the editing and confirms.
            chooser.SetGrid(&grid);
        }
        // The list uses column titles rather than field names, in shown order, with the hidden C
        // unticked.
        QCOMPARE(listed, (QStringList{"Альфа", "Дельта", "Бета", "Гамма-"}));
        QCOMPARE(visibleFields(grid), (QStringList{"B", "A-", "D", "C"}));
    }

    // The chooser's buttons show their whole texts.
    void columnChooserButtonsFit()
    {
        Tf_SetGrid chooser;
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // An empty list means no widget text in the shown chooser was cut off.
        QCOMPARE(clippedTexts(&chooser), QStringList());
    }

    // Confirming with nothing ticked is refused; cancelling leaves the grid as it was.
    void columnChooserRefusesAnEmptyGrid()
    {
        Dataset rows(QStringLiteral("rows"), QStringLiteral("select 1 as A, 2 as B from rdb$database"));
        rows.setDatabase(DM->ZConnection);
        rows.open();
        DatasetModel model(&rows);
        model.setColumns({{QStringLiteral("A"), {}, {}, {}}, {QStringLiteral("B"), {}, {}, {}}});
        QTableView grid;
        grid.setModel(&model);
        bool stayedOpen = false;
        Tf_SetGrid chooser;
        onModal([&](QDialog *dlg) {
            // Unticks every column, so the following OK must be refused with a message and leave
            // the dialog visible.
            dlg->findChild<QPushButton *>(QStringLiteral("btnNone"))->click();
            dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            stayedOpen = dlg->isVisible();
            // Reorders after the refusal, so the cancel below proves that not even a pending move
            // reaches the grid.
            static_cast<Tf_SetGrid *>(dlg)->moveItem(1, 0);
            dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        chooser.SetGrid(&grid);
        QVERIFY(stayedOpen);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Выберете хотя бы одно поле")});
        QCOMPARE(visibleFields(grid), (QStringList{"A", "B"}));
    }

    // On show the picker offers the server's month from "DayBegin" to "DayEnd", each
    // falling back to 08:00 when it is not a time.
    void periodOffersTheMonth()
    {
        // "09:30" is a valid time and is used as given. The DayEnd value is not a time, so 08:00
        // is used for it.
        db.setParam(QStringLiteral("DayBegin"), QStringLiteral("09:30"));
        db.setParam(QStringLiteral("DayEnd"), QStringLiteral("вечер"));
        // The server clock reads 14 February 2025 at 15:00. The offered period therefore runs from
        // 1 February at 09:30 to 28 February at 08:00, since February 2025 has 28 days.
        TestDatabase::setServerTime(DM->ZConnection, dayStart(2025, 2, 14, 15));
        TPeriodChois *dlg = ensurePeriodChois();
        QDateTime begin, end;
        onModal([&](QDialog *d) {
            begin = static_cast<TPeriodChois *>(d)->periodBegin();
            end = static_cast<TPeriodChois *>(d)->periodEnd();
            d->reject();
        });
        dlg->exec();
        // The server time is reset before the comparisons because a failing QCOMPARE returns at
        // once, which would leave the override in place for later tests.
        TestDatabase::setServerTime(DM->ZConnection, QDateTime());
        QCOMPARE(begin, dayStart(2025, 2, 1, 9, 30));
        QCOMPARE(end, dayStart(2025, 2, 28, 8, 0));
    }

    void periodSnapsToOperatingDays_data()
    {
        QTest::addColumn<QDateTime>("chosenBegin");
        QTest::addColumn<QDateTime>("chosenEnd");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QDateTime>("begin");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("message");
        // The August days cover the chosen range completely, so it is kept as it is.
        QTest::newRow("whole month") << dayStart(2025, 8, 1) << dayStart(2025, 8, 31) << true << dayStart(2025, 8, 1) << dayStart(2025, 8, 31) << QString();
        // Only March 3–10 exist inside March 1–31, so both ends move inward to the first and last
        // operating days.
        QTest::newRow("gaps at both ends") << dayStart(2025, 3, 1) << dayStart(2025, 3, 31) << true << dayStart(2025, 3, 3) << dayStart(2025, 3, 10)
                                           << QString();
        // The period is still accepted and snapped to October 15, but a warning about open days is
        // shown.
        QTest::newRow("last day open") << dayStart(2025, 10, 1) << dayStart(2025, 10, 31) << true << dayStart(2025, 10, 1) << dayStart(2025, 10, 15)
                                       << QStringLiteral("В периоде есть открытые дни!");
        // No operating day exists anywhere in 2024, so the choice is refused and left as entered.
        QTest::newRow("no day within 31 days") << dayStart(2024, 1, 1) << dayStart(2024, 1, 31) << false << dayStart(2024, 1, 1) << dayStart(2024, 1, 31)
                                               << QStringLiteral("Неверно задан период либо в периоде нет операционных дней!");
        QTest::newRow("begin after the end") << dayStart(2025, 3, 8) << dayStart(2025, 3, 5) << false << dayStart(2025, 3, 8)
                                             << dayStart(2025, 3, 5)
                                                 << QStringLiteral("Неверно задан период либо в периоде нет операционных дней!");
    }

    void periodSnapsToOperatingDays()
    {
        QFETCH(QDateTime, chosenBegin);
        QFETCH(QDateTime, chosenEnd);
        QFETCH(bool, accepted);
        QFETCH(QDateTime, begin);
        QFETCH(QDateTime, end);
        QFETCH(QString, message);
        // The March filter set in initTestCase is still active here. Row 3 (March 6) is made
        // current so the test can show that the picker's own search leaves the window's position
        // alone.
        QCOMPARE(DM->ZQ_OperDay->rowCount(), 8);
        DM->ZQ_OperDay->setCurrentRow(3);
        const QVariant operDay = DM->ZQ_OperDay->value(QStringLiteral("DAYBEGIN"));
        TPeriodChois *dlg = ensurePeriodChois();
        bool stayedOpen = false;
        onModal([&](QDialog *d) {
            auto *p = static_cast<TPeriodChois *>(d);
            p->setPeriod(chosenBegin, chosenEnd);
            d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            // A refused OK leaves the dialog open. reject() then ends exec(), which is why
            // stayedOpen must equal !accepted.
            stayedOpen = d->isVisible();
            if (stayedOpen)
                d->reject();
        });
        QCOMPARE(dlg->exec() == QDialog::Accepted, accepted);
        QCOMPARE(stayedOpen, !accepted);
        // On refusal the period keeps the values that were chosen; on acceptance it holds the
        // snapped values.
        QCOMPARE(dlg->periodBegin(), begin);
        QCOMPARE(dlg->periodEnd(), end);
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(DM->ZQ_OperDay->currentRow(), 3);
        QCOMPARE(DM->ZQ_OperDay->value(QStringLiteral("DAYBEGIN")), operDay);
    }

    // A database failure on "Подтвердить" shows nothing (no English text of the database):
    // it is logged and the dialog stays open for another try.
    void periodFailureIsLoggedOnly()
    {
        TPeriodChois *dlg = ensurePeriodChois();
        bool stayedOpen = false;
        onModal([&](QDialog *d) {
            static_cast<TPeriodChois *>(d)->setPeriod(dayStart(2025, 8, 1), dayStart(2025, 8, 31));
            // Closing the connection makes the OK's database lookup fail.
            DM->ZConnection.close();
            // The expected warning has to be registered before the click that logs it. It must
            // name the source location and the connection error text.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^period not matched to operating days at "
                                                                   "F_PeriodChois\\.cpp:\\d+ .*Нет соединения с базой данных")));
            d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            stayedOpen = d->isVisible();
            QVERIFY(DM->ZConnection.open());
            // Once the connection is reopened, the same period is accepted on a second try. The
            // August period ends on the 31st.
            d->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        });
        QCOMPARE(dlg->exec(), int(QDialog::Accepted));
        QVERIFY(stayedOpen);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(dlg->periodEnd(), dayStart(2025, 8, 31));
    }

private:
    // Supplies the test connection and the parameters that setParam changes. Its validity is
    // checked first in initTestCase.
    TestDatabase db;
    // Collects the texts of messages shown to the user. init() clears it before each test.
    MessageRecorder messages;
};

ORLENTA_TEST_MAIN(TestSharedDialogs)
#include "tst_shareddialogs.moc"
