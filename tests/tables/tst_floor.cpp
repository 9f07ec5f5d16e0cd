// The floor and the table monitor offscreen: frames per pit, a drag and the places stored
// at close, dealers' names shown whole, tables added, renamed and retired (also ones this
// floor has no frame for, and one opened meanwhile elsewhere), and a table run through the
// monitor, also the day after the kept monitor last showed it.
#include "ClippedTexts.h"
#include "DataModule.h"
#include "Data_Stol.h"
#include "F_StolCard.h"
#include "F_StolNew.h"
#include "F_Stoly.h"
#include "Frame_Table.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "StolWriter.h"
#include "TablesFixture.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_GlobalConstant.h"

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QtTest>


namespace {
// Every slot shares one floor window, one database and the data module's connection, and slots run
// in the order they are declared, so each one starts from what the last one left behind: table 1's
// dragged place, the retired table 5, table 9 and the dice table. A second connection stands for
// another workstation, whose writes the floor must either pick up or leave alone. Dialogs, chip
// counts and the monitor window are swapped for static hooks on TStoly and TStolCard that give
// canned answers. The three day starts bound two operating days, so the last slot can move the
// current day forward.
const QDateTime kDay1 = at(2025, 3, 10, 8);
const QDateTime kDay2 = at(2025, 3, 11, 8);
const QDateTime kDay3 = at(2025, 3, 12, 8);

// Sends a synthetic left-button event straight to w, with p in w's own coordinates; sendEvent runs
// the handler at once, without the event loop.
void mouse(QWidget *w, QEvent::Type type, const QPoint &p)
{
    // While pressing and moving, the left button is held; on release it no longer is, as in a real
    // release. The global point is mapped from w so that handlers reading either position agree.
    QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

// TablesFixture's reads (stol, count) are pointed at the data module's connection in initTestCase.
class TestFloor : public QObject, protected TablesFixture
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;
    QSqlDatabase other; // another workstation
    // Built in initTestCase and deleted in cleanupTestCase; every slot works on this same window.
    TStoly *floor = nullptr;

    void exec(const QString &sql, const QVariantMap &params = {}) { Sql::exec(c, sql, params); }
    // Names of the frames on the current tab that are not hidden, sorted so the comparison does
    // not depend on frame order.
    QStringList visibleFrames()
    {
        QStringList out;
        for (TFrmTable *f : floor->frames())
            if (!f->isHidden())
                out << f->nameText();
        out.sort();
        return out;
    }
    // Answers the add/edit dialog with a name and a pit.
    void answerDialog(const QString &name, const QVariant &pit, int result = 1)
    {
        // Captured by value, so the hook stays valid after this call. Every later add or edit
        // dialog gets this name and pit until the hook is set again.
        TStoly::runStolNew = [=](TStolNew &d) {
            d.setStolName(name);
            // Offers both pits and preselects the given one.
            d.setPits({{1, "Пит А"}, {2, "Пит Б"}}, pit);
            return result;
        };
    }
    // Moves the floor's grid query onto the table and reports whether it was found; tests use it
    // to make a table current on the grid before an edit or delete.
    bool gridOn(int code) { return floor->ZQ_Stol->locate("STOLCODE", code); }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        // The floor and the monitor read through the data module, so it must be connected before
        // they are built.
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        useConnection(c);
        other = db.openConnection("other");
        // Server time on day 1 at 10:00, inside the current day written below.
        TestDatabase::setServerTime(c, at(2025, 3, 10, 10));
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDay1}, {"E", kDay2}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDay2}, {"E", kDay3}});
        DM->curDayInsert(kDay1, kDay2, 0);
        DM->ZQ_CurDay->refresh();
        exec("insert into Pits (PITCODE, PITNAME) values (1, 'Пит А')");
        exec("insert into Pits (PITCODE, PITNAME) values (2, 'Пит Б')");
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE) values (1, '100', 100)");
        StolWriter w(c);
        // Tables 1 and 2 stand side by side in pit 1; table 3 has table 1's coordinates but sits
        // in pit 2, on another tab.
        w.insertStol(1, {{"STOLNAME", "Рулетка 1"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}, {"PITCODE", 1}, {"STOLX", 20}, {"STOLY", 80}});
        w.insertStol(2, {{"STOLNAME", "Рулетка 2"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}, {"PITCODE", 1}, {"STOLX", 300}, {"STOLY", 80}});
        w.insertStol(3, {{"STOLNAME", "Покер 1"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}, {"PITCODE", 2}, {"STOLX", 20}, {"STOLY", 80}});
        // Retired and with no place: it gets no frame, which is why three frames are counted.
        w.insertStol(4, {{"STOLNAME", "Старый"}, {"ISACTIVE", 0}, {"STOLSTCODE", 0}, {"PITCODE", 2}});
        // The rights here are the ones the add, edit, delete and monitor actions below need.
        db.addUser(1, "pitboss", "pw", 1, {"VX_Stol:SIUD", "VX_Params:U"});
        signInAs("pitboss");
        Session::current().userCode = 1;
        // DM_Stol and the signed-in session are set before the floor is built.
        DM_Stol = new TDM_Stol(this);
        floor = new TStoly;
        // Shown at this size so there is room for the drags and so frames have real geometry.
        floor->resize(1000, 700);
        floor->show();
    }

    void framesPerPit()
    {
        // One frame per active table; the tabs are "all tables" plus one per pit, and the first
        // tab shows no frame.
        QCOMPARE(floor->frames().size(), 3);
        QCOMPARE(floor->PageControl1()->count(), 3);
        QCOMPARE(floor->PageControl1()->tabText(0), QString("Все столы"));
        QCOMPARE(visibleFrames(), QStringList());
        floor->PageControl1()->setCurrentIndex(1);
        QCOMPARE(visibleFrames(), QStringList({"Рулетка 1", "Рулетка 2"}));
        floor->PageControl1()->setCurrentIndex(2);
        QCOMPARE(visibleFrames(), QStringList({"Покер 1"}));
        // Table 3's stored STOLX/STOLY of 20,80.
        QCOMPARE(floor->placeOf(floor->frameOf(3)), QPoint(20, 80));
        // The place is where the frame lies in the window, the tool bar included.
        QCOMPARE(floor->frameOf(3)->mapTo(floor, QPoint()), QPoint(20, 80));
        QVERIFY(!floor->frameOf(3)->playersShown());
    }

    void dragKeepsPlaceAndCloseStoresOnlyMoved()
    {
        floor->PageControl1()->setCurrentIndex(1);
        TFrmTable *f = floor->frameOf(1);
        // Press at (60,70), move to (160,100): the offset (100,30) added to the stored (20,80)
        // gives (120,110).
        mouse(f, QEvent::MouseButtonPress, QPoint(60, 70));
        mouse(f, QEvent::MouseMove, QPoint(160, 100));
        QCOMPARE(floor->placeOf(f), QPoint(120, 110));
        // Above the tool bar the drag ends where the frame is; there is no clamping.
        mouse(f, QEvent::MouseMove, QPoint(160, -200));
        QCOMPARE(floor->placeOf(f), QPoint(120, 110));
        QVERIFY(!f->FDragging);
        // The drag has already ended, so this move no longer moves the frame.
        mouse(f, QEvent::MouseMove, QPoint(200, 100));
        QCOMPARE(floor->placeOf(f), QPoint(120, 110));
        mouse(f, QEvent::MouseButtonRelease, QPoint(200, 100));
        // A click without a move makes the table current on the grid too.
        QVERIFY(gridOn(2));
        mouse(f, QEvent::MouseButtonPress, QPoint(60, 70));
        mouse(f, QEvent::MouseButtonRelease, QPoint(60, 70));
        QCOMPARE(Session::current().curStolCode, 1);
        QCOMPARE(CurFrame, f);
        QCOMPARE(floor->ZQ_Stol->value("STOLCODE").toInt(), 1);
        // Another workstation moves table 2 meanwhile; closing this floor keeps that.
        StolWriter(other).changeStol(2, {{"STOLX", 600}, {"STOLY", 400}});
        // Only table 1 was dragged, so closing writes only its place; table 2 keeps the 600,400
        // written by the other workstation, not the 300,80 this floor loaded.
        floor->FormClose();
        QCOMPARE(stol(1).value("STOLX").toInt(), 120);
        QCOMPARE(stol(1).value("STOLY").toInt(), 110);
        QCOMPARE(stol(2).value("STOLX").toInt(), 600);
        QCOMPARE(stol(2).value("STOLY").toInt(), 400);
        QVERIFY(floor->placeOf(f).y() > floor->ToolBar1()->geometry().bottom());
    }

    // A dealer's name shows whole in the frame; one too long for it, as surname and initials.
    void dealerNameShowsWhole_data()
    {
        QTest::addColumn<QString>("fio");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "Попов Максим Алексеевич" << "Попов Максим Алексеевич";
        // This name is too long for the frame, so it is cut to surname and initials.
        QTest::newRow("initials") << "Константинопольская Александра Владиславовна" << "Константинопольская А. В.";
    }
    void dealerNameShowsWhole()
    {
        QFETCH(QString, fio);
        QFETCH(QString, shown);
        // The same person 1 is written over for each data row.
        exec("update or insert into Person (PERSCODE, FIO, ISACTIVE) values (1, :F, 1) matching (PERSCODE)", {{"F", fio}});
        StolWriter(c).changeStol(1, {{"PERSCODE", 1}});
        floor->PageControl1()->setCurrentIndex(1);
        // The refresh rereads the tables, so the frame picks up the dealer set just above.
        floor->StolRefreshExecute();
        TFrmTable *f = floor->frameOf(1);
        QCOMPARE(f->dealerShown(), shown);
        // No text in the frame is clipped.
        QCOMPARE(clippedTexts(f), QStringList());
        // Takes the dealer off again so the later slots see table 1 without one.
        StolWriter(c).changeStol(1, {{"PERSCODE", QVariant()}});
    }

    void addRenameDelete()
    {
        MessageRecorder messages;
        floor->PageControl1()->setCurrentIndex(2);
        // A name of only spaces is refused, and so is the name of an active table; MessageRecorder
        // catches both messages in place of message boxes.
        answerDialog("   ", 2);
        floor->NewStolExecute();
        answerDialog("Рулетка 1", 2);
        floor->NewStolExecute();
        QCOMPARE(messages.texts(), QStringList({"Название стола не может быть пустым!",
                                                "Стол с таким названием уже есть в системе! Операция не выполнена"}));
        // A retired table's name is free.
        answerDialog("Старый", 2);
        floor->NewStolExecute();
        // Found by name and ISACTIVE = 1, because the retired table 4 has the same name.
        const int code = Sql::scalar(c, "select STOLCODE from Stoly where STOLNAME = 'Старый' and ISACTIVE = 1").toInt();
        QCOMPARE(code, 5);
        QVariantMap s = stol(code);
        // A new table is placed at 50,50, closed (STOLSTCODE 0), in the pit the dialog gave.
        QCOMPARE(s.value("STOLX").toInt(), 50);
        QCOMPARE(s.value("STOLY").toInt(), 50);
        QCOMPARE(s.value("STOLSTCODE").toInt(), 0);
        QCOMPARE(s.value("PITCODE").toInt(), 2);
        QVERIFY(floor->frameOf(code) && !floor->frameOf(code)->isHidden());
        QCOMPARE(floor->placeOf(floor->frameOf(code)), QPoint(50, 50));

        QVERIFY(gridOn(code));
        answerDialog("Новый", 1);
        floor->StolEditExecute();
        s = stol(code);
        QCOMPARE(s.value("STOLNAME").toString(), QString("Новый"));
        QCOMPARE(s.value("PITCODE").toInt(), 1);
        // The edit moved it to pit 1 while pit 2's tab is current, so its frame is hidden.
        QVERIFY(floor->frameOf(code)->isHidden());

        QVERIFY(gridOn(code));
        floor->DelStolExecute();
        QCOMPARE(messages.texts().last(), QString("Стол будет удален безвозвратно.\nУдалить стол Новый?"));
        QCOMPARE(stol(code).value("ISACTIVE").toInt(), 0);
        // Deleting only clears ISACTIVE, and the frame is removed.
        QVERIFY(!floor->frameOf(code));
        // Sorted by OPERNAME, the Cyrillic names come in the order added, changed, removed (Д < И
        // < У).
        const QList<QVariantMap> audit = Sql::rows(c, "select * from Logs where OBJNAME = 'Стол' order by OPERNAME");
        QCOMPARE(audit.size(), 3);
        QCOMPARE(audit.at(0).value("OPERNAME").toString(), QString("Добавлен"));
        QCOMPARE(audit.at(0).value("PARNEWVALUE").toString(), QString("Старый"));
        QCOMPARE(audit.at(1).value("OPERNAME").toString(), QString("Изменен"));
        QCOMPARE(audit.at(2).value("OPERNAME").toString(), QString("Удален"));
        QCOMPARE(audit.at(2).value("PAROLDVALUE").toString(), QString("Новый"));
        QVERIFY(audit.at(2).value("PARNEWVALUE").toString().isEmpty());
    }

    void tableOpenedElsewhereIsNotDeleted()
    {
        MessageRecorder messages;
        floor->StolRefreshExecute();
        QVERIFY(gridOn(3));
        // The other workstation opens table 3 after this floor's refresh, and the delete still
        // refuses it, so the open state is read at the time of the delete.
        StolWriter(other).changeStol(3, {{"STOLSTCODE", 1}});
        floor->DelStolExecute();
        QCOMPARE(messages.texts().last(), QString("Стол открыт! Закройте стол перед удалением"));
        QCOMPARE(stol(3).value("ISACTIVE").toInt(), 1);
        QVERIFY(floor->frameOf(3));
        // Closed again for the slots that follow.
        StolWriter(other).changeStol(3, {{"STOLSTCODE", 0}});
    }

    void tableAddedElsewhereWithoutFrame()
    {
        MessageRecorder messages;
        // This floor has no frame for a table inserted through the other connection.
        StolWriter(other).insertStol(9, {{"STOLNAME", "Чужой"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}, {"PITCODE", 1}});
        floor->StolRefreshExecute();
        QVERIFY(gridOn(9));
        // No frame exists for table 9, so there is no current frame; the edit and delete below act
        // through the grid row.
        QVERIFY(!CurFrame);
        answerDialog("Чужой 2", 2);
        floor->StolEditExecute();
        QCOMPARE(stol(9).value("STOLNAME").toString(), QString("Чужой 2"));
        QVERIFY(gridOn(9));
        floor->DelStolExecute();
        QCOMPARE(stol(9).value("ISACTIVE").toInt(), 0);
        QVERIFY(!messages.texts().contains("Ошибка записи в базу данных!"));
    }

    // A frame's own menu acts on that frame's table; edit and delete act on the current
    // frame's table also when a double click made it current and the grid stayed elsewhere.
    void frameMenuActsOnItsTable()
    {
        MessageRecorder messages;
        floor->PageControl1()->setCurrentIndex(1);
        answerDialog("Кости", 1);
        // Pit 1's tab is current, so the new frame is visible.
        floor->NewStolExecute();
        const int code = Sql::scalar(c, "select STOLCODE from Stoly where STOLNAME = 'Кости' and ISACTIVE = 1").toInt();
        TFrmTable *dice = floor->frameOf(code);
        QVERIFY(dice && !dice->isHidden());

        QVERIFY(gridOn(1));
        QStringList offered;
        QString edited;
        // Records the name the edit dialog opens with and returns 2; the name stays "Кости", as
        // the delete message below shows.
        TStoly::runStolNew = [&](TStolNew &d) {
            edited = d.stolName();
            return 2;
        };
        QObject menuWatch;
        // The context menu's exec blocks inside sendEvent, and this zero timer runs in its event
        // loop. It collects the visible actions and picks edit; menuWatch ties the timer to this
        // scope.
        QTimer::singleShot(0, &menuWatch, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *a : menu->actions())
                if (!a->isSeparator() && a->isVisible())
                    offered << a->text();
            menu->setActiveAction(floor->StolEdit);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // Right click inside the dice frame.
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), dice->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(dice, &e);
        QCOMPARE(offered, (QStringList{"Почасовка", "Монитор стола", "История стола", "Добавить стол", "Изменить стол",
                                       "Удалить стол", "Обновить"}));
        QCOMPARE(edited, QString("Кости"));
        answerDialog("Кости", 1, 2); // no reference to this test's locals stays behind

        QVERIFY(gridOn(1));
        // The double click makes the dice frame current while the grid stays on table 1, and the
        // delete then takes the dice table.
        mouse(dice, QEvent::MouseButtonDblClick, QPoint(5, 5));
        QCOMPARE(floor->gridStolCode(), 1);
        floor->DelStolExecute();
        QCOMPARE(messages.texts().last(), QString("Стол будет удален безвозвратно.\nУдалить стол Кости?"));
        QCOMPARE(stol(code).value("ISACTIVE").toInt(), 0);
        QCOMPARE(stol(1).value("ISACTIVE").toInt(), 1);
    }

    void monitorRunsATable()
    {
        MessageRecorder messages;
        QList<ChipOperRequest> asked;
        double next = 0;
        // Answers each chip count with the current value of next, so open, fill and close each ask
        // once, three in all.
        TStolCard::countChips = [&](const ChipOperRequest &r) -> std::optional<ChipOperResult> {
            asked << r;
            ChipOperResult c;
            c.operSum = next;
            c.operTime = at(2025, 3, 10, 10);
            c.byChips = false;
            return c;
        };
        // No monitor window is run, so StolCardView returns with StolCard built.
        TStoly::runMonitor = [](QWidget *) {};
        TStoly::StolCardView(1);
        QVERIFY(StolCard);
        QCOMPARE(StolCard->fieldText("Стол"), QString("Рулетка 1"));
        QCOMPARE(StolCard->fieldText("Состояние"), QString("Закрыт"));
        QVERIFY(StolCard->OpenStol->isEnabled());
        // While the table is closed, only opening is allowed.
        QVERIFY(!StolCard->Fill->isEnabled());

        next = 2000;
        StolCard->OpenStol->trigger();
        QCOMPARE(StolCard->fieldText("Состояние"), QString("Открыт"));
        // The opening count of 2000 becomes the float.
        QCOMPARE(StolCard->fieldText("Open Float"), QString("2000.00"));
        // A text longer than its field (the dealer's name) shows its beginning.
        for (QLineEdit *field : StolCard->findChildren<QLineEdit *>())
            if (field->isReadOnly() && !field->text().isEmpty())
                QVERIFY2(field->cursorPosition() == 0, qPrintable(field->text()));
        QVERIFY(StolCard->Fill->isEnabled() && StolCard->CloseStol->isEnabled() && !StolCard->OpenStol->isEnabled());
        QVERIFY(floor->frameOf(1)->playersShown()); // the floor followed
        next = 500;
        StolCard->Fill->trigger();
        QCOMPARE(StolCard->fieldText("Fill"), QString("500.00"));
        QCOMPARE(StolCard->fieldText("FillTotal"), QString("500.00"));
        // Float 2000 plus fill 500 gives 2500 in chips.
        QCOMPARE(StolCard->fieldText("Chips"), QString("2500.00"));
        next = 2700;
        StolCard->CloseStol->trigger();
        QCOMPARE(StolCard->fieldText("Состояние"), QString("Закрыт"));
        // A closing count of 2700 minus the 2500 in chips gives 200.
        QCOMPARE(StolCard->fieldText("Result"), QString("200.00"));
        QCOMPARE(asked.size(), 3);
        QVERIFY(messages.texts().isEmpty());
    }

    void monitorKeptIntoTheNextDay()
    {
        // The monitor showed table 2 on the first day; the next day it is opened, filled
        // and closed there: the sums run over the new day, not the old window.
        TStoly::StolCardView(2);
        // The current day moves from day 1 to day 2 in the data module, and the server time moves
        // with it.
        DM->curDayDelete(kDay1);
        DM->curDayInsert(kDay2, kDay3, 0);
        TestDatabase::setServerTime(c, at(2025, 3, 11, 10));
        QDateTime t = at(2025, 3, 11, 10);
        double next = 1000;
        // Captures t and next by reference, so each trigger below sees the values set just before
        // it.
        TStolCard::countChips = [&](const ChipOperRequest &) -> std::optional<ChipOperResult> {
            ChipOperResult c;
            c.operSum = next;
            c.operTime = t;
            c.byChips = false;
            return c;
        };
        MessageRecorder messages;
        StolCard->OpenStol->trigger();
        t = at(2025, 3, 11, 12);
        next = 300;
        StolCard->Fill->trigger();
        QCOMPARE(StolCard->fieldText("FillTotal"), QString("300.00"));
        t = at(2025, 3, 11, 14);
        next = 1500;
        StolCard->CloseStol->trigger();
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
        // Table 2 was opened only in this slot, so it has a single StolHist row.
        const QVariantMap o = Sql::rows(c, "select * from StolHist where STOLCODE = 2").value(0);
        QCOMPARE(o.value("SFILL").toDouble(), 300.0);
        // Closing 1500 minus float 1000 and fill 300 gives 200.
        QCOMPARE(o.value("SRESULT").toDouble(), 200.0);
        QCOMPARE(stol(2).value("SFILL").toDouble(), 300.0);
    }

    void cleanupTestCase()
    {
        // The hooks are reset before the windows are deleted; the count hook set last still refers
        // to the last slot's locals.
        TStolCard::countChips = nullptr;
        TStoly::runMonitor = nullptr;
        TStoly::runStolNew = nullptr;
        delete StolCard;
        delete floor;
    }
};

ORLENTA_TEST_MAIN(TestFloor)
#include "tst_floor.moc"
