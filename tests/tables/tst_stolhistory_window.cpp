// The table history window offscreen on one workstation: the table and period it shows,
// the staff following clicks, the editors run as a user runs them (their refusals
// included, an amount past the bound), the amounts they show, a closed day's refusal, and
// the period report's PDF.
#include "DataModule.h"
#include "Dataset.h"
#include "F_EditGameHist.h"
#include "F_FloatHist.h"
#include "F_NewClientBet.h"
#include "F_NewGameHist.h"
#include "F_NewStolHist.h"
#include "F_StolHistory.h"
#include "MessageRecorder.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "StolHistIntervals.h"
#include "StolWriter.h"
#include "StolyReport.h"
#include "TableChipWriter.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Drives the table history window offscreen against a local test database. The database holds one
// open operational day from kDayBegin to kDayEnd, two tables, two chip kinds, two roster slots
// and, on table 1, a closed opening with a float, an ended game and a bet. No dialog blocks:
// answer() sets TStolHistory::runDialog, which receives the editor opened by the next action,
// fills it like a user, confirms it and returns its result, while MessageRecorder collects
// messages and answers questions. The tests run in order and build on each other: the 13:00
// opening added by one is edited, reported and checked by the next.
const QDateTime kDayBegin = at(2026, 3, 10, 8);
const QDateTime kDayEnd = at(2026, 3, 11, 8);
// A moment within the open day.
QDateTime t(int h, int mi = 0, int s = 0) { return at(2026, 3, 10, h, mi, s); }
} // namespace

class TestStolHistoryWindow : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QSqlDatabase c;
    // The window under test, created in initTestCase and deleted in cleanupTestCase.
    TStolHistory *w = nullptr;
    MessageRecorder *messages = nullptr;

    void exec(const QString &sql, const QVariantMap &p = {}) { Sql::exec(c, sql, p); }
    QVariant scalar(const QString &sql, const QVariantMap &p = {}) { return Sql::scalar(c, sql, p); }
    TDM_StolHistory *data() { return w->data(); }
    // The editor's answer for the next action: fill it, then confirm (or cancel).
    void answer(std::function<int(QDialog *)> fill) { TStolHistory::runDialog = std::move(fill); }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        c = DM->ZConnection;
        // Server time is 20:00, so the last free row an editor offers ends at 19:59:59.
        TestDatabase::setServerTime(c, t(20));
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kDayBegin}, {"E", kDayEnd}});
        StolWriter(c).insertStol(1, {{"STOLNAME", "Альфа"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}});
        StolWriter(c).insertStol(2, {{"STOLNAME", "Бета"}, {"ISACTIVE", 1}, {"STOLSTCODE", 0}});
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE) values (1, 'Сотня', 100)");
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE) values (2, 'Пятисотка', 500)");
        exec("insert into TGame (GAMECODE, GAMENAME) values (1, 'Рулетка')");
        exec("insert into TableGames (STOLCODE, GAMECODE) values (1, 1)");
        exec("insert into Client (CLIENTCODE, NICKNAME, STCODE) values (1, 'Анна', 0)");
        exec("insert into Person (PERSCODE, FIO, ISACTIVE) values (1, 'Первый', 1)");
        exec("insert into Person (PERSCODE, FIO, ISACTIVE) values (2, 'Второй', 1)");
        // Person 1 works table 1 from 08:00 to 10:15 and person 2 from 10:15 to 14:00; they are
        // roster rows 0 and 1.
        exec("insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (1, 1, :D, :B, :E)",
             {{"D", at(2026, 3, 10)}, {"B", t(8)}, {"E", t(10, 15)}});
        exec("insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (2, 1, :D, :B, :E)",
             {{"D", at(2026, 3, 10)}, {"B", t(10, 15)}, {"E", t(14)}});
        // The opening runs from 10:00 to 12:00, the game from 10:30 to 11:00 with a drop of 500,
        // and the bet of 100 is placed at 10:40.
        StolWriter(c).insertOpening(1, t(10), {{"STOLCLOSE", t(12)}, {"OPENCHIPS", 1000}});
        TableChipWriter(c).insertFloat(1, 1, 1, t(10), t(10), 10);
        StolWriter(c).insertGame({1, 1, t(10, 30)}, {{"GAMEEND", t(11)}, {"GAMEDROP", 500}});
        StolWriter::Bet b;
        b.clientCode = 1;
        b.gameCode = 1;
        b.stolCode = 1;
        b.eventTime = t(10, 40);
        b.inputTime = t(10, 40);
        b.bet = 100;
        b.win = 0;
        StolWriter(c).insertBet(b);
        messages = new MessageRecorder;
        w = new TStolHistory;
        // The window is also published through the global StolHistory, which the window's own code
        // can reach.
        StolHistory = w;
        w->resize(1100, 700);
    }
    void cleanupTestCase()
    {
        delete w;
        delete messages;
    }

    void showsTheTableAndFollowsClicks()
    {
        // Table 2 has no opening, so adding an opening is the only action enabled.
        w->FirstStolCode = 2;
        w->show();
        QCOMPARE(w->DBEdit1()->text(), QString("Бета"));
        QVERIFY(!data()->hasOpening());
        QVERIFY(w->StolHistAdd->isEnabled());
        QVERIFY(!w->FloatHistEdit->isEnabled() && !w->GameHistAdd->isEnabled() && !w->BetHistAdd->isEnabled());
        w->FirstStolCode = 1;
        w->FormShow();
        QCOMPARE(w->DBEdit1()->text(), QString("Альфа"));
        // Without a chosen period, the window shows the open operational day.
        QCOMPARE(w->DateTimePicker1()->dateTime(), kDayBegin);
        QCOMPARE(w->DateTimePicker2()->dateTime(), kDayEnd);
        // Grids 2, 3, 5 and 7 show the one opening, float, game and bet rows; grid 1 shows the two
        // roster rows.
        QCOMPARE(w->grid(2)->model()->rowCount(), 1);
        QCOMPARE(w->grid(3)->model()->rowCount(), 1);
        QCOMPARE(w->grid(5)->model()->rowCount(), 1);
        QCOMPARE(w->grid(7)->model()->rowCount(), 1);
        QCOMPARE(w->grid(1)->model()->rowCount(), 2);
        QVERIFY(w->FloatHistEdit->isEnabled() && w->GameHistEdit->isEnabled() && w->BetHistDel->isEnabled());
        // A click on the game shows the dealer of its start, one on the opening the earlier slot.
        emit w->grid(5)->clicked(w->grid(5)->model()->index(0, 0));
        QCOMPARE(data()->ZQ_Tab->currentRow(), 1);
        emit w->grid(2)->clicked(w->grid(2)->model()->index(0, 0));
        QCOMPARE(data()->ZQ_Tab->currentRow(), 0);
        // 18:00 is after every slot, so the last roster row is current.
        w->LocatePerson(t(18));
        QCOMPARE(data()->ZQ_Tab->currentRow(), 1);
        // The next day holds nothing.
        w->DateTimePicker1()->setDate(QDate(2026, 3, 9));
        QCOMPARE(w->DateTimePicker1()->dateTime(), at(2026, 3, 9, 8));
        QCOMPARE(w->DateTimePicker2()->dateTime(), kDayBegin);
        QCOMPARE(w->grid(2)->model()->rowCount(), 0);
        // Shows the form again; the tests below need the open day's period to find their 13:00
        // opening.
        w->FormShow();
    }

    void addsAnOpeningThroughItsEditor()
    {
        answer([this](QDialog *d) {
            auto *dlg = qobject_cast<TNewStolHist *>(d);
            const auto rows = dlg->intervals()->rows();
            // With the 10:00-12:00 opening and now at 20:00, the editor offers 08:00:01-09:59:59
            // and 12:00:01-19:59:59.
            if (rows.size() != 2 || rows[0].begin != t(8, 0, 1) || rows[1].end != t(19, 59, 59))
                return int(QDialog::Rejected);
            dlg->intervals()->setCurrentRow(1);
            // Setting the second picker equal to the first provokes the zero-interval refusal, and
            // the dialog stays unaccepted.
            dlg->intervals()->editSecond(dlg->intervals()->first());
            dlg->Button1Click(); // equal pickers
            if (dlg->result() == QDialog::Accepted)
                return int(QDialog::Rejected);
            // The second picker moves to 15:00 before the first goes to 13:00. The first picker is
            // held at the second, so in the other order it would stop at 12:00:01.
            dlg->intervals()->editSecond(t(15));
            dlg->intervals()->editFirst(t(13));
            dlg->Button1Click();
            return dlg->result();
        });
        messages->clear();
        w->StolHistAdd->trigger();
        // Only the zero-interval message appears, so the second confirm passed.
        QCOMPARE(messages->texts(), QStringList{"Промежуток не может быть нулевым!"});
        QCOMPARE(w->grid(2)->model()->rowCount(), 2);
        // The new opening sorts after the 10:00 one, as row 1.
        QCOMPARE(data()->ZQ_StolHist->valueAt(1, "STOLOPEN").toDateTime(), t(13));
        QCOMPARE(data()->ZQ_StolHist->valueAt(1, "STOLCLOSE").toDateTime(), t(15));
    }

    void totalsEditorNeedsEveryAmount()
    {
        QVERIFY(data()->ZQ_StolHist->locate("STOLOPEN", t(13)));
        QVERIFY(w->FloatHistEdit->isEnabled());
        answer([](QDialog *d) {
            auto *dlg = qobject_cast<TFloatHistory *>(d);
            // A new opening has no amounts; 777 is not listed.
            if (dlg->floatList()->rowCount() != 2 || !dlg->fillEdit()->text().isEmpty())
                return int(QDialog::Rejected);
            dlg->fillEdit()->setText("0");
            dlg->creditEdit()->setText("200");
            // A fill and a credit without a drop are refused with the amount-missing message.
            dlg->Button1Click();
            if (dlg->result() == QDialog::Accepted)
                return int(QDialog::Rejected);
            dlg->dropEdit()->setText("900");
            // Chip row 1 (price 500) gets 4 in column 2 and chip row 0 (price 100) gets 30 in
            // column 3. That gives OPENCHIPS 2000 = 4 × 500 and CLOSECHIPS 3000 = 30 × 100.
            static_cast<QSpinBox *>(dlg->floatList()->cellWidget(1, 2))->setValue(4);
            static_cast<QSpinBox *>(dlg->floatList()->cellWidget(0, 3))->setValue(30);
            dlg->Button1Click();
            return dlg->result();
        });
        messages->clear();
        w->FloatHistEdit->trigger();
        QCOMPARE(messages->texts(), QStringList{"Введите сумму!"});
        const QVariantMap row =
            Sql::rows(c, "select * from StolHist where STOLCODE = 1 and STOLOPEN = :O", {{"O", t(13)}}).value(0);
        QCOMPARE(row["OPENCHIPS"].toDouble(), 2000.0);
        QCOMPARE(row["CLOSECHIPS"].toDouble(), 3000.0);
        // 1200 equals the closing 3000 minus the opening 2000 plus the credit of 200, with a fill
        // of 0; the 900 drop is stored on its own.
        QCOMPARE(row["SRESULT"].toDouble(), 1200.0);
        QCOMPARE(row["SDROP"].toDouble(), 900.0);
        QCOMPARE(w->grid(3)->model()->rowCount(), 2);
    }

    void addsAGameAndABet()
    {
        QVERIFY(data()->ZQ_StolHist->locate("STOLOPEN", t(13)));
        answer([](QDialog *d) {
            auto *dlg = qobject_cast<TNewGameHist *>(d);
            // The game editor comes prefilled with the only game linked to table 1.
            if (dlg->gameEdit()->text() != "Рулетка")
                return int(QDialog::Rejected);
            dlg->intervals()->editFirst(t(13, 30));
            dlg->intervals()->editSecond(t(14));
            dlg->dropEdit()->setText("300");
            dlg->Button1Click();
            return dlg->result();
        });
        w->GameHistAdd->trigger();
        QVERIFY(data()->ZQ_StolHist->locate("STOLOPEN", t(13)));
        QCOMPARE(w->grid(5)->model()->rowCount(), 1);
        QCOMPARE(data()->ZQ_Games->value("GAMEDROP").toDouble(), 300.0);
        // A result left empty is stored as null.
        QVERIFY(data()->ZQ_Games->value("GAMERESULT").isNull());
        QVERIFY(w->BetHistAdd->isEnabled());
        // Nobody in the hall: the bet cannot be confirmed.
        QString refused;
        answer([&](QDialog *d) {
            auto *dlg = qobject_cast<TNewClientBet *>(d);
            dlg->betEdit()->setText("50");
            dlg->Button1Click();
            return dlg->result();
        });
        messages->clear();
        w->BetHistAdd->trigger();
        QCOMPARE(messages->texts(), QStringList{"Введите клиента!"});
        // The client is in the hall from 13:40 to 13:50, inside the 13:30-14:00 game.
        exec("insert into ClientInOut (CLIENTCODE, CLIENTIN, CLIENTOUT) values (1, :I, :O)",
             {{"I", t(13, 40)}, {"O", t(13, 50)}});
        answer([&](QDialog *d) {
            auto *dlg = qobject_cast<TNewClientBet *>(d);
            if (dlg->clientEdit()->text() != "Анна")
                return int(QDialog::Rejected);
            // Confirming with no bet gives the zero-bet refusal, the only message recorded this
            // time.
            dlg->Button1Click(); // no bet
            // 15:00 lies past the game's 14:00 end. After the change handler is called directly,
            // the stored EVENTTIME of 14:00 shows the time was clamped to the end.
            dlg->timePicker()->setTime(QTime(15, 0));
            dlg->DateTimePicker1Change();
            dlg->betEdit()->setText("50");
            dlg->winEdit()->setText("120");
            dlg->Button1Click();
            return dlg->result();
        });
        messages->clear();
        w->BetHistAdd->trigger();
        QCOMPARE(messages->texts(), QStringList{"Ставка не может быть нулевой!"});
        QVERIFY(data()->ZQ_StolHist->locate("STOLOPEN", t(13)));
        QCOMPARE(w->grid(7)->model()->rowCount(), 1);
        QCOMPARE(data()->ZQ_GameHist->value("EVENTTIME").toDateTime(), t(14));
        // 70 = the win of 120 minus the bet of 50.
        QCOMPARE(data()->ZQ_GameResult->value("RESULT").toDouble(), 70.0);
        // Game totals: the emptied drop stays.
        answer([](QDialog *d) {
            auto *dlg = qobject_cast<TEditGameHist *>(d);
            // The drop is emptied and the dialog accepted without Button1Click. The stored drop
            // stays 300, while the result becomes 70.
            dlg->dropEdit()->clear();
            dlg->resultEdit()->setText("70");
            return int(QDialog::Accepted);
        });
        w->GameHistEdit->trigger();
        QCOMPARE(scalar("select GAMEDROP from Games where GAMESTART = :S", {{"S", t(13, 30)}}).toDouble(), 300.0);
        QCOMPARE(scalar("select GAMERESULT from Games where GAMESTART = :S", {{"S", t(13, 30)}}).toDouble(), 70.0);
        // Deleting the bet, confirmed.
        QVERIFY(data()->ZQ_StolHist->locate("STOLOPEN", t(13)));
        // Answers yes to the delete question.
        messages->answer = true;
        w->BetHistDel->trigger();
        QCOMPARE(w->grid(7)->model()->rowCount(), 0);
        // The one GameHist row left on table 1 is the 10:40 bet from setup.
        QCOMPARE(scalar("select count(*) from GameHist where STOLCODE = 1").toInt(), 1);
    }

    // The totals editors show amounts as the program shows money, so they edit as typed;
    // an amount past the bound is refused with the dialog kept and changes nothing.
    void editorsShowMoneyAndRefuseBeyondTheBound()
    {
        const QString tooLarge = "Сумма не может быть больше 1 000 000 000.00!";
        QVERIFY(data()->ZQ_StolHist->locate("STOLOPEN", t(13)));
        QStringList shown;
        bool kept = false;
        answer([&](QDialog *d) {
            auto *dlg = qobject_cast<TFloatHistory *>(d);
            // Records what each field shows when the editor opens.
            shown << dlg->fillEdit()->text() << dlg->creditEdit()->text() << dlg->dropEdit()->text()
                  << dlg->floatList()->item(1, 1)->text();
            dlg->setResult(QDialog::Rejected); // the editor is kept from its last use
            dlg->dropEdit()->setText("1000000000.01");
            dlg->Button1Click();
            kept = dlg->result() != QDialog::Accepted;
            return int(QDialog::Rejected);
        });
        messages->clear();
        w->FloatHistEdit->trigger();
        // The amounts show with two decimals: fill 0.00, credit 200.00, drop 900.00 and the 500.00
        // price of chip row 1.
        QCOMPARE(shown, (QStringList{"0.00", "200.00", "900.00", "500.00"}));
        QCOMPARE(messages->texts(), QStringList{tooLarge});
        // The refusal keeps the dialog unaccepted, and the stored drop is still 900.
        QVERIFY(kept);
        QCOMPARE(scalar("select SDROP from StolHist where STOLOPEN = :O", {{"O", t(13)}}).toDouble(), 900.0);

        QVERIFY(data()->ZQ_StolHist->locate("STOLOPEN", t(13)));
        shown.clear();
        kept = false;
        answer([&](QDialog *d) {
            auto *dlg = qobject_cast<TEditGameHist *>(d);
            shown << dlg->resultEdit()->text() << dlg->dropEdit()->text();
            dlg->setResult(QDialog::Rejected);
            dlg->resultEdit()->setText("99999999999");
            // The confirm button is pressed through its object name, as a click would press it.
            dlg->findChild<QPushButton *>("Button1")->click();
            kept = dlg->result() != QDialog::Accepted;
            return int(QDialog::Rejected);
        });
        messages->clear();
        w->GameHistEdit->trigger();
        QCOMPARE(shown, (QStringList{"70.00", "300.00"}));
        QCOMPARE(messages->texts(), QStringList{tooLarge});
        QVERIFY(kept);
        QCOMPARE(scalar("select GAMERESULT from Games where GAMESTART = :S", {{"S", t(13, 30)}}).toDouble(), 70.0);
    }

    void reportReadsItsOwnSets()
    {
        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        // Fails rather than skips when pdftotext is not found, so the report check cannot pass
        // silently.
        if (pdftotext.isEmpty())
            QFAIL("pdftotext (poppler-utils) is not installed");
        QVERIFY(data()->ZQ_StolHist->locate("STOLOPEN", t(13)));
        const int openingRow = data()->ZQ_StolHist->currentRow();
        QTemporaryDir dir;
        const QString pdf = dir.filePath("stoly.pdf");
        // The hook exports the report to a PDF instead of showing it, and is cleared afterwards so
        // later reports do not write into the removed temporary directory.
        TStolHistory::showReport = [&](ReportTemplate *r) { r->exportPdf(pdf); };
        w->ReportStoly->trigger();
        TStolHistory::showReport = {};
        QProcess p;
        p.start(pdftotext, {"-layout", pdf, "-"});
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(StolyReport::title(kDayBegin, kDayEnd)), qPrintable(text));
        const qsizetype alpha = text.indexOf("Стол: Альфа");
        const qsizetype beta = text.indexOf("Стол: Бета");
        const qsizetype opening = text.indexOf("10.03.2026 13:00");
        const qsizetype chips = text.indexOf("Пятисотка");
        // The text must list table Альфа, then its 13:00 opening, then the 500 chip's name, and
        // only then table Бета.
        QVERIFY2(alpha >= 0 && alpha < opening && opening < chips && chips < beta, qPrintable(text));
        // The window's current opening and table are unchanged, so the report read its own sets.
        QCOMPARE(data()->ZQ_StolHist->currentRow(), openingRow);
        QCOMPARE(data()->stolCode(), 1);
    }

    void missingTemplateShowsItsError()
    {
        const QString path = ReportTemplate::reportPath("Stoly");
        QVERIFY(QFile::rename(path, path + ".away"));
        messages->clear();
        w->ReportStoly->trigger();
        // The template is renamed back before the comparison, so a failing check does not leave it
        // missing for later tests.
        QVERIFY(QFile::rename(path + ".away", path));
        QCOMPARE(messages->texts(), QStringList{"Не найден шаблон отчета: " + path});
    }

    void closedDayRefusesAnEnabledCorrection()
    {
        QVERIFY(data()->ZQ_StolHist->locate("STOLOPEN", t(10)));
        QVERIFY(w->FloatHistEdit->isEnabled());
        // Closes every day directly, after the action was enabled for an open day.
        exec("update OperDay set DAYSTATE = 0");
        answer([](QDialog *d) {
            auto *dlg = qobject_cast<TFloatHistory *>(d);
            for (QLineEdit *e : {dlg->fillEdit(), dlg->creditEdit(), dlg->dropEdit()})
                e->setText("1");
            // Accepts without the confirm button, so the refusal comes from the window's save
            // step.
            return int(QDialog::Accepted);
        });
        messages->clear();
        w->FloatHistEdit->trigger();
        QCOMPARE(messages->texts(), QStringList{"Нельзя изменять данные в закрытом операционном дне!"});
        // After the refusal the action is disabled, and SFILL stays null.
        QVERIFY(!w->FloatHistEdit->isEnabled());
        QVERIFY(scalar("select SFILL from StolHist where STOLOPEN = :O", {{"O", t(10)}}).isNull());
        exec("update OperDay set DAYSTATE = 1");
    }

    void showPreparationReturnsToToday()
    {
        // Moves the period to the 8th and the table set to table 2, both away from what showing
        // the form sets.
        w->DateTimePicker1()->setDate(QDate(2026, 3, 8));
        w->FirstStolCode = 1;
        QVERIFY(data()->ZQ_Stol->locate("STOLCODE", 2));
        // What "Итоги за день" runs.
        TStolHistory::showReport = [](ReportTemplate *) {};
        w->FormShow();
        w->ReportStolyExecute();
        TStolHistory::showReport = {};
        QCOMPARE(w->DateTimePicker1()->dateTime(), kDayBegin);
        QCOMPARE(w->DBEdit1()->text(), QString("Альфа"));
    }
};

ORLENTA_TEST_MAIN(TestStolHistoryWindow)
#include "tst_stolhistory_window.moc"
