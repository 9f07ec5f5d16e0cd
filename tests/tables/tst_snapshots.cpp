// The table snapshots: the slot rules, the automatic snapshot of a hall with an inactive,
// a closed and a manually recorded table, its hold during an automatic day close, and the
// manual entry dialog with an amount past the bound.
#include "Application.h"
#include "DataModule.h"
#include "F_StolResult.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "StolResultAutoSave.h"
#include "StolSnapshots.h"
#include "StolWriter.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>
#include <tuple>

namespace {
const QDateTime kDay = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
// The next operational day starts exactly at kDayEnd, so the current day moves from kDay to
// kNextDay at 8:00 on the 11th.
const QDateTime kNextDay = at(2025, 3, 11, 8);

// Turns a time of day into the EVENTTIME value a snapshot row is stored under, through
// StolSnapshots::slotOf, so the queries below match the rows written.
QDateTime slotAt(int h, int m) { return StolSnapshots::slotOf(QTime(h, m)); }
}

class TestSnapshots : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    // Set in initTestCase to the data module's connection; every helper and StolSnapshots call
    // here goes through it, so the tests see their own writes.
    QSqlDatabase conn;

    // Rows come back ordered by STOLCODE, which is why the tests read them by position: with
    // tables 1, 2 and 4 recorded, index 2 is table D.
    QList<QVariantMap> snapshots(const QDateTime &day, const QDateTime &slot)
    {
        return Sql::rows(conn,
                         "select STOLCODE, SDROP, SRESULT, INPUTTIME from StolBalHist where DAYBEGIN = :D and "
                         "EVENTTIME = :E order by STOLCODE",
                         {{"D", day}, {"E", slot}});
    }
    // Leaves CurDay with at most one row, ending a day after it begins; an invalid QVariant leaves
    // it empty, the state in which the automatic snapshot writes nothing and the manual entry
    // refuses.
    void setCurrentDay(const QVariant &day)
    {
        Sql::exec(conn, "delete from CurDay");
        if (day.isValid())
            Sql::exec(conn, "insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)",
                      {{"B", day}, {"E", day.toDateTime().addDays(1)}});
    }
    // Runs one automatic snapshot and returns the first argument of finished, read by the tests as
    // the number of rows written; -2 means no finish within ten seconds. The spy exists before
    // start, so a finish emitted at once is still caught.
    int runAuto(StolResultAutoSave &save)
    {
        QSignalSpy done(&save, &StolResultAutoSave::finished);
        save.start();
        if (!done.wait(10000))
            return -2;
        return done.at(0).at(0).toInt();
    }
    // Zeroes the waits before and during a run and polls the hold every 10 ms, so a run ends well
    // inside the tests' waits; heldOverTheDayClose raises holdMinMs again.
    std::unique_ptr<StolResultAutoSave> quickSave()
    {
        auto save = std::make_unique<StolResultAutoSave>(conn);
        save->firstWaitMs = 0;
        save->spreadMs = 0;
        save->holdMinMs = 0;
        save->holdPollMs = 10;
        return save;
    }

private slots:
    void initTestCase()
    {
        OrlentaApplication::setRussianLocale(); // the windows run in the program's locale
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        conn = DM->ZConnection;
        // Two open operational days, the second beginning where the first ends, so the day close
        // in heldOverTheDayClose has a day to move to.
        for (const auto &[b, e, state] : {std::tuple{kDay, kDayEnd, 1}, std::tuple{kNextDay, kNextDay.addDays(1), 1}})
            Sql::exec(conn, "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, :S)",
                      {{"B", b}, {"E", e}, {"S", state}});
        setCurrentDay(kDay);
        StolWriter w(conn);
        // Open, closed, inactive, and one that will carry a manual row; two pits.
        w.insertStol(1, {{"STOLNAME", "A"}, {"ISACTIVE", 1}, {"STOLSTCODE", 1}, {"SDROP", 1000}, {"SRESULT", 150}, {"PITCODE", 1}});
        w.insertStol(2, {{"STOLNAME", "B"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}, {"SDROP", 400}, {"SRESULT", -60}, {"PITCODE", 1}});
        // C is inactive: it must be left out of every automatic snapshot and every dialog, though
        // it carries amounts.
        w.insertStol(3, {{"STOLNAME", "C"}, {"ISACTIVE", 0}, {"STOLSTCODE", 0}, {"SDROP", 9}, {"SRESULT", 9}, {"PITCODE", 1}});
        // D alone is in pit 2, so the pit-1 dialog lists only A and B.
        w.insertStol(4, {{"STOLNAME", "D"}, {"ISACTIVE", 1}, {"STOLSTCODE", 1}, {"SDROP", 700}, {"SRESULT", 70}, {"PITCODE", 2}});
    }
    void init()
    {
        // Each test starts with no snapshots, kDay current and the server clock at 10:00:00.400,
        // inside the 10:00 slot.
        Sql::exec(conn, "delete from StolBalHist");
        setCurrentDay(kDay);
        TestDatabase::setServerTime(conn, at(2025, 3, 10, 10, 0, 0, 400));
    }

    void slotRules_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QTime>("period");
        QTest::addColumn<QTime>("slot");
        // The slot is the start of the period holding the time, periods counted from midnight:
        // 14:37 with half-hour periods lies in 14:30 to 15:00.
        QTest::newRow("14:37 by 0:30") << QTime(14, 37) << QTime(0, 30) << QTime(14, 30);
        // Two-hour periods run 12:00, 14:00, 16:00, so 14:37 falls in 14:00.
        QTest::newRow("14:37 by 2:00") << QTime(14, 37) << QTime(2, 0) << QTime(14, 0);
        // With a zero period the slot in this case is the start of the hour.
        QTest::newRow("14:37 by 0:00") << QTime(14, 37) << QTime(0, 0) << QTime(14, 0);
        // Seconds are ignored: 23:50:30 lies in the 23:30 period.
        QTest::newRow("23:50 by 0:30") << QTime(23, 50, 30) << QTime(0, 30) << QTime(23, 30);
        // 45-minute periods begin at 0:00, 0:45 and so on; 0:20 is still in the first.
        QTest::newRow("0:20 by 0:45") << QTime(0, 20) << QTime(0, 45) << QTime(0, 0);
    }
    void slotRules()
    {
        QFETCH(QTime, now);
        QFETCH(QTime, period);
        QFETCH(QTime, slot);
        QCOMPARE(StolSnapshots::dialogSlot(now, period), slot);
    }

    void spinWraps_data()
    {
        QTest::addColumn<QTime>("slot");
        QTest::addColumn<QTime>("period");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QTime>("next");
        // A step moves one period and wraps round midnight: 0:00 less 0:30 is 23:30.
        QTest::newRow("0:00 down by 0:30") << QTime(0, 0) << QTime(0, 30) << false << QTime(23, 30);
        QTest::newRow("23:30 up by 0:30") << QTime(23, 30) << QTime(0, 30) << true << QTime(0, 0);
        // The step is plain arithmetic modulo a day: 1:00 less 2:00 gives 23:00, though 23:00 is
        // not a multiple of two hours from midnight.
        QTest::newRow("1:00 down by 2:00") << QTime(1, 0) << QTime(2, 0) << false << QTime(23, 0);
        // A zero period leaves the slot where it is.
        QTest::newRow("9:00 stays by 0:00") << QTime(9, 0) << QTime(0, 0) << true << QTime(9, 0);
        // 22:15 plus 1:45 is exactly 24:00, which wraps to 0:00.
        QTest::newRow("22:15 up by 1:45") << QTime(22, 15) << QTime(1, 45) << true << QTime(0, 0);
    }
    void spinWraps()
    {
        QFETCH(QTime, slot);
        QFETCH(QTime, period);
        QFETCH(bool, up);
        QFETCH(QTime, next);
        QCOMPARE(StolSnapshots::stepSlot(slot, period, up), next);
    }

    void slotOfACall()
    {
        // The slot is read a second after the call: a call at 10:00:59.5 takes 10:01, on
        // the fixed date, whatever the zone; the text drops the leading zero.
        const QDateTime call = at(2025, 3, 10, 10, 0, 59, 500);
        // slotOf keeps the hour and minute of the call, drops seconds and milliseconds and puts
        // them on a fixed date, 7 July 2000, so slots of different days compare by time of day
        // alone.
        QCOMPARE(StolSnapshots::slotOf(call), at(2000, 7, 7, 10, 0));
        // One second later the call reads 10:01:00.5, which lands in the next minute.
        QCOMPARE(StolSnapshots::slotOf(call.addMSecs(1000)), at(2000, 7, 7, 10, 1));
        QCOMPARE(StolSnapshots::slotText(QTime(9, 0)), QString("9:00"));
    }

    void autoSnapshotOfTheHall()
    {
        // A manual row of table D is already there for 10:00.
        StolSnapshots::writeManual(conn, kDay, slotAt(10, 0), {{4, "D", 11, 22, false}});
        // Thirty seconds into the 10:00 slot; the milliseconds let the INPUTTIME check show they
        // are dropped.
        TestDatabase::setServerTime(conn, at(2025, 3, 10, 10, 0, 30, 700));
        auto save = quickSave();
        // Two rows, A and B: C is inactive and D already has its manual row, which the automatic
        // run leaves in place.
        QCOMPARE(runAuto(*save), 2);
        const auto rows = snapshots(kDay, slotAt(10, 0));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].value("STOLCODE").toInt(), 1);
        QCOMPARE(rows[0].value("SDROP").toDouble(), 1000.0);
        QCOMPARE(rows[0].value("SRESULT").toDouble(), 150.0);
        // INPUTTIME is the server time of the write without its 700 milliseconds.
        QCOMPARE(rows[0].value("INPUTTIME").toDateTime(), at(2025, 3, 10, 10, 0, 30));
        QCOMPARE(rows[1].value("STOLCODE").toInt(), 2); // closed, recorded all the same
        QCOMPARE(rows[1].value("SRESULT").toDouble(), -60.0);
        QCOMPARE(rows[2].value("STOLCODE").toInt(), 4); // the manual row stays
        QCOMPARE(rows[2].value("SDROP").toDouble(), 11.0);
        // A second run of the slot writes nothing; a run without a current day neither.
        QCOMPARE(runAuto(*save), 0);
        // Without a current day nothing is written, even in the fresh 11:00 slot.
        setCurrentDay({});
        TestDatabase::setServerTime(conn, at(2025, 3, 10, 11, 0));
        QCOMPARE(runAuto(*save), 0);
        // Still only the three rows of the 10:00 slot.
        QCOMPARE(Sql::scalar(conn, "select count(*) from StolBalHist").toInt(), 3);
    }

    void heldOverTheDayClose()
    {
        // A snapshot started inside the close's modal loop lets the loop end, then writes
        // at the slot it read into the day that is current then.
        TestDatabase::setServerTime(conn, at(2025, 3, 11, 8, 0, 0, 300));
        // The hold predicate reads this flag; true stands for a day close still in progress.
        bool closing = true;
        auto save = quickSave();
        save->holdMinMs = 50;
        // While holding returns true the run keeps waiting and must not finish.
        save->holding = [&] { return closing; };
        QSignalSpy done(save.get(), &StolResultAutoSave::finished);
        QEventLoop closeLoop;
        // Started from inside closeLoop, as a timer would start it while the close's modal loop
        // runs.
        QTimer::singleShot(0, save.get(), [&] { save->start(); });
        QTimer::singleShot(200, &closeLoop, [&] {
            // After 200 ms the held run must not have finished; then the day moves to kNextDay and
            // the hold is released before the loop ends.
            QCOMPARE(done.count(), 0);
            setCurrentDay(kNextDay);
            closing = false;
            closeLoop.quit();
        });
        closeLoop.exec();
        // The finish may already have come while closeLoop ran, so a count of one passes too.
        QVERIFY(done.wait(5000) || done.count() == 1);
        // Three rows, A, B and D; C is inactive.
        QCOMPARE(done.at(0).at(0).toInt(), 3);
        // The slot is 8:00, read at start; the rows go to kNextDay, current once the hold ends,
        // and none to kDay, current when the run started.
        QCOMPARE(snapshots(kNextDay, slotAt(8, 0)).size(), 3);
        QCOMPARE(snapshots(kDay, slotAt(8, 0)).size(), 0);
    }

    void dialogShowsStoredOrPresentValues()
    {
        MessageRecorder messages;
        // Half-hour periods; the parameter query is refreshed so the data module reads the new
        // value.
        db.setParam("TableResultPeriod", "00:30");
        DM->ZQ_Params->refresh();
        // The dialog opens at 14:37:12, so its slot is 14:30 by the rules in slotRules.
        TestDatabase::setServerTime(conn, at(2025, 3, 10, 14, 37, 12));
        // B has a stored row in that slot; A has none.
        StolSnapshots::writeManual(conn, kDay, slotAt(14, 30), {{2, "B", 5, 6, false}});
        QList<int> shownCodes;
        QStringList times;
        // runStolResult stands in for showing the dialog modally; its return value is taken as the
        // dialog's result.
        runStolResult = [&](TStolResult &d) {
            d.show();
            times << d.findChild<QLineEdit *>("Edit1")->text();
            QStandardItemModel *m = d.model();
            // Column 0 carries the table code under Qt::UserRole; columns 1 and 2 hold drop and
            // result.
            for (int r = 0; r < m->rowCount(); ++r)
                shownCodes << m->item(r, 0)->data(Qt::UserRole).toInt();
            // Table A shows its present values, table B its stored ones.
            [&] {
                QCOMPARE(m->item(0, 1)->data(Qt::EditRole).toDouble(), 1000.0);
                QCOMPARE(m->item(1, 1)->data(Qt::EditRole).toDouble(), 5.0);
                QCOMPARE(m->item(1, 2)->data(Qt::EditRole).toDouble(), 6.0);
            }();
            // One step down by the half-hour period shows 14:00; the step up returns to 14:30, so
            // the save goes to the slot holding B's row.
            d.RxSpinButton1BottomClick();
            times << d.findChild<QLineEdit *>("Edit1")->text();
            d.RxSpinButton1TopClick();
            m->item(0, 1)->setData(1234.5, Qt::EditRole);
            // Shown as the program shows amounts, not in the locale's form ("1234,5").
            [&] {
                const auto *grid = d.findChild<QTableView *>("RxDBGrid1");
                const auto *delegate = grid ? qobject_cast<QStyledItemDelegate *>(grid->itemDelegate()) : nullptr;
                QVERIFY(delegate);
                QCOMPARE(delegate->displayText(m->item(0, 1)->data(Qt::DisplayRole), grid->locale()),
                         QStringLiteral("1234.5"));
            }();
            d.Button1Click(); // B has a row: the question
            d.hide();
            return d.result();
        };
        // Pit 1: the dialog lists A and B only, C being inactive and D in pit 2.
        QVERIFY(DropResultEntryForPit(1, nullptr));
        runStolResult = nullptr;
        QCOMPARE(shownCodes, QList<int>({1, 2}));
        // The slot text before and after the downward step.
        QCOMPARE(times, QStringList({"14:30", "14:00"}));
        // One blocking question, the one about replacing rows already stored for the period.
        QCOMPARE(messages.blockingTexts(),
                 QStringList({"В базе данных уже есть записи за этот период!\nЭти записи будут заменены новыми.\nПродолжить?"}));
        const auto rows = snapshots(kDay, slotAt(14, 30));
        // A's edited amount and B's stored one are both written, B's row replaced by the same
        // values.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value("SDROP").toDouble(), 1234.5);
        QCOMPARE(rows[1].value("SDROP").toDouble(), 5.0);
        // INPUTTIME is the server time the dialog opened at, 14:37:12.
        QCOMPARE(rows[0].value("INPUTTIME").toDateTime(), at(2025, 3, 10, 14, 37, 12));
        // The tests after this one use hour periods: 16:05 in entryBeyondTheBoundRefused falls in
        // the 16:00 slot.
        db.setParam("TableResultPeriod", "01:00");
    }

    void dialogOfAnotherPitAsksNothing()
    {
        // Only table D (pit 2) has a row: confirming pit 1 does not ask, D's row stays.
        MessageRecorder messages;
        // Under hour periods 15:05 falls in the 15:00 slot, where D's row is.
        TestDatabase::setServerTime(conn, at(2025, 3, 10, 15, 5));
        StolSnapshots::writeManual(conn, kDay, slotAt(15, 0), {{4, "D", 1, 2, false}});
        runStolResult = [](TStolResult &d) {
            d.show();
            d.Button1Click();
            d.hide();
            return d.result();
        };
        QVERIFY(DropResultEntryForPit(1, nullptr));
        runStolResult = nullptr;
        // No message at all, not even the replace question, since pit 1's tables have no rows in
        // the slot.
        QVERIFY(messages.shown.isEmpty());
        // A and B added and D's row kept: sorted by code it is the third, with its drop of 1.
        QCOMPARE(snapshots(kDay, slotAt(15, 0)).size(), 3);
        QCOMPARE(snapshots(kDay, slotAt(15, 0)).at(2).value("SDROP").toDouble(), 1.0);
    }

    // A drop is the table's total: one past the bound of totals is refused with the message,
    // the dialog stays and writes nothing; one past the bound of a single operation is taken.
    void entryBeyondTheBoundRefused()
    {
        MessageRecorder messages;
        TestDatabase::setServerTime(conn, at(2025, 3, 10, 16, 5));
        bool stayed = false;
        int storedMeanwhile = -1;
        runStolResult = [&](TStolResult &d) {
            d.show();
            d.setResult(QDialog::Rejected); // the dialog is kept from the last entry
            // 1e14 is above the 90 000 000 000 000 bound named in the message.
            d.model()->item(0, 1)->setData(1e14, Qt::EditRole);
            d.Button1Click();
            // Checked before the second click, while the refused entry is still shown.
            stayed = d.isVisible() && d.result() != QDialog::Accepted;
            storedMeanwhile = snapshots(kDay, slotAt(16, 0)).size();
            // 2e9 is below the bound of totals and is taken.
            d.model()->item(0, 1)->setData(2e9, Qt::EditRole);
            d.Button1Click();
            d.hide();
            return d.result();
        };
        QVERIFY(DropResultEntryForPit(1, nullptr));
        runStolResult = nullptr;
        QVERIFY(stayed);
        QCOMPARE(storedMeanwhile, 0);
        // Only the bound message: no rows exist in the 16:00 slot, so no replace question is
        // asked.
        QCOMPARE(messages.texts(), QStringList{"Сумма не может быть больше 90 000 000 000 000.00!"});
        // Row 0 is table A, the model's first row.
        QCOMPARE(snapshots(kDay, slotAt(16, 0)).value(0).value("SDROP").toDouble(), 2e9);
    }

    void noCurrentDayStopsTheEntry()
    {
        MessageRecorder messages;
        // init restores the current day before the next test.
        setCurrentDay({});
        bool shown = false;
        runStolResult = [&](TStolResult &) {
            shown = true;
            return int(QDialog::Accepted);
        };
        // The current day is checked before the dialog: the entry returns false and runStolResult
        // is never called.
        QVERIFY(!DropResultEntryForPit(0, nullptr));
        runStolResult = nullptr;
        QVERIFY(!shown);
        QCOMPARE(messages.blockingTexts(), QStringList({"Не установлен текущий операционный день!"}));
    }
};

ORLENTA_TEST_MAIN(TestSnapshots)
#include "tst_snapshots.moc"
