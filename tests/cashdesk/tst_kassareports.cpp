// The cash desk's reports: hidden actions and menu items, the client balance lists with
// their column objects, a table of the day and period reports (bounds, rows, totals,
// titles, the PDF), the period balance's end row, the desk's day after a period report
// and in the backdated desk, and failures.
#include "Data_Kassa.h"
#include "DataModule.h"
#include "F_Kassa.h"
#include "F_PeriodChois.h"
#include "F_VX_main.h"
#include "MessageRecorder.h"
#include "PdfText.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include "GridPrinter.h"
#include <QtTest>

namespace {
// D1, D2 and D3 are consecutive 08:00 day boundaries that match the DayBegin and DayEnd params set
// below. D1 to D2 is the earlier day, and D2 to D3 is the desk's current day.
const QDateTime D1 = at(2025, 3, 9, 8);
const QDateTime D2 = at(2025, 3, 10, 8);
const QDateTime D3 = at(2025, 3, 11, 8);

} // namespace

class TestKassaReports : public QObject
{
    Q_OBJECT
private:
    // db is the database the data module connects to. dir holds the single report.pdf that every
    // shown report overwrites.
    TestDatabase db;
    QTemporaryDir dir;
    TKassa *kassa = nullptr;
    // The last report shown: its table as exported, and its PDF's text.
    GridPrinter::Table shown;
    QString shownPdf;
    // Counts the calls to showReport since the last run(). It is 1 when a report was displayed and
    // stays 0 when the report fails before display.
    int shownCount = 0;
    // The period the dialog is given before OK.
    QDateTime pickFirst, pickLast;

    void exec(const QString &sql, const QVariantMap &p = {}) { Sql::exec(DM->ZConnection, sql, p); }
    // Posts one client operation to ClCash. cashType defaults to 0; the calls below post 1 for
    // card and 2 for chips.
    void op(int clOp, int sub, int client, const QDateTime &t, double sum, int cashType = 0)
    {
        exec("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHSUM, CASHTYPE) "
             "values (:O, :S, :C, :T, :V, :K)",
             {{"O", clOp}, {"S", sub}, {"C", client}, {"T", t}, {"V", sum}, {"K", cashType}});
    }
    // Posts an outgoing cash record under flow 0/2, which the CashFlow row in initTestCase names
    // 'Зарплата', with user 1 and text 'out'.
    void cashOut(const QDateTime &t, double sum)
    {
        exec("insert into CashHist (CSHFLCODE, CSHFLSUBCODE, USERCODE, EVENTTIME, CASHVALUE, TEXT) "
             "values (0, 2, 1, :T, :V, 'out')",
             {{"T", t}, {"V", sum}});
    }
    // Clears the previous capture first, so a report that is never shown leaves shownCount 0 and
    // no rows rather than the last run's.
    void run(const QString &action)
    {
        shownCount = 0;
        shown = {};
        shownPdf.clear();
        kassa->action(action)->trigger();
    }
    // Each row becomes one string with '|' between cells, for example "Алексеев|100.00". An empty
    // cell shows as two adjacent bars.
    QStringList rowTexts() const
    {
        QStringList out;
        for (const QStringList &r : shown.rows)
            out << r.join(QLatin1Char('|'));
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        QVERIFY(dir.isValid());
        // D1 to D2 is closed (DAYSTATE 0) with start cash 500 and end cash 1000, which the period
        // balance reads. D2 to D3 is open with start cash 1000, which the day balance reads.
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, ENDCASH, ENDCHIP, ENDDEB, ENDCRED, CASHIN, "
             "CASHOUT) values (:B, :E, 0, 500, 1000, 50, 5, 7, 900, 400)",
             {{"B", D1}, {"E", D2}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, STARTCHIP, ENDCASH, ENDCHIP, CASHIN, CASHOUT) "
             "values (:B, :E, 1, 1000, 50, 2000, 60, 100, 30)",
             {{"B", D2}, {"E", D3}});
        // Makes D2 to D3 the desk's current day and re-reads it, so the day reports are titled "за
        // 10.03.2025".
        DM->curDayInsert(D2, D3, 0);
        DM->ZQ_CurDay->refresh();
        // Server noon falls inside D2 to D3, so the desk's "now" belongs to the current day.
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 10, 12));
        db.addUser(1, "kass", "pw", 1, {"VX_Kassa:SIUD"});
        // Equal begin and end times make each operational day exactly 24 hours from 08:00.
        db.setParam("DayBegin", "08:00");
        db.setParam("DayEnd", "08:00");
        DM->ZQ_Params->refresh();
        signInAs("kass");
        Session::current().userCode = 1;
        // Four clients: a debtor, a creditor, both, none.
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT, CDROP, CRESULT) "
             "values (1, 'a', 'Алексеев', 1, 100, 0, 11, 1)");
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT, CDROP, CRESULT) "
             "values (2, 'b', 'Борисов', 1, 0, 200, 22, 2)");
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT, CDROP, CRESULT) "
             "values (3, 'c', 'Васильев', 1, 30, 40, 33, 3)");
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT, CDROP, CRESULT) "
             "values (4, 'd', 'Григорьев', 1, 0, 0, 44, 4)");
        exec("insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (0, 2, 'Зарплата')");
        // One chip row: price 100 × count 10 = sum 1000. This is the chips report's only row and
        // its total.
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (1, 'Сотня', 100, 10, 1000)");
        // The desk's day D2: operations at its begin count, at its end they belong to D3.
        op(1, 0, 1, D2, 300);          // chips sold to Алексеев
        op(1, 0, 2, D2.addSecs(60), 50, 1); // by card
        op(0, 0, 1, at(2025, 3, 10, 20), 120); // chips bought back
        op(1, 0, 3, D3, 7777);         // the next day
        op(1, 2, 1, D2, 40);           // compensation accrued
        op(0, 2, 1, at(2025, 3, 10, 21), 15, 2); // paid in chips
        op(0, 1, 2, D2, 60);           // credit issued
        op(1, 1, 2, at(2025, 3, 10, 22), 25, 1); // returned by card
        op(1, 0, 3, at(2025, 3, 9, 9), 900); // the day before, in D1
        // The 70 at D2 belongs to the current day. The 6666 at D3 belongs to the next day and must
        // never appear. The 80 on 9 March shows only in the period report and the backdated desk.
        cashOut(D2, 70);
        cashOut(D3, 6666);
        cashOut(at(2025, 3, 9, 10), 80);
        DM_Qel = new TDM_Qel(*DM, this);
        DM_Kassa = new TDM_Kassa(this);
        // kassa and the global Kassa are the same desk. The two data-module globals are set before
        // the desk is built.
        kassa = Kassa = new TKassa;
        // Replaces the preview. Each call counts, keeps the exported table, writes the PDF into
        // the temporary dir and keeps its text for the checks.
        kassa->showReport = [this](ReportTemplate &report) {
            ++shownCount;
            shown = report.asTable();
            const QString path = dir.filePath(QStringLiteral("report.pdf"));
            report.exportPdf(path);
            shownPdf = pdfText(path);
        };
        // setPeriod runs after FormShow, so whatever FormShow puts in the pickers, the picked
        // period is what gets accepted. Returns true only on Accepted.
        kassa->runPeriodDialog = [this](TPeriodChois &dialog) {
            dialog.FormShow();
            dialog.setPeriod(pickFirst, pickLast);
            dialog.accept();
            return dialog.result() == QDialog::Accepted;
        };
    }

    // Only the desk is deleted here; the data modules are children of this object.
    void cleanupTestCase() { delete kassa; }

    // Nothing shows the reports: with every right the actions and the main window's items
    // stay hidden; an item runs its action.
    void hiddenActions()
    {
        TVX_main main;
        // Binds the main window's report items to the desk's actions, so the checks below can read
        // visibility through them.
        kassa->bindReportItems(main.reportActions());
        // show() runs the desk's rights pass. Even with every right, the report actions stay
        // hidden afterwards.
        kassa->show();
        kassa->hide();
        // The desk has one more report action than the main window has items.
        QCOMPARE(kassa->reportActions().size(), 17);
        for (QAction *a : kassa->reportActions())
            QVERIFY2(!a->isVisible(), qPrintable(a->objectName()));
        QCOMPARE(main.reportActions().size(), 16);
        for (QAction *a : main.reportActions())
            QVERIFY2(!a->isVisible(), qPrintable(a->objectName()));
        QAction *item = main.action(QStringLiteral("RepDayChange"));
        item->trigger();
        QCOMPARE(shownCount, 1);
        QCOMPARE(shown.title.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Ведомость обмена фишек по кассе за 10.03.2025"));
        // An item follows its action's visibility; the period one runs the period report.
        kassa->action(QStringLiteral("ReportChipChangeM"))->setVisible(true);
        QVERIFY(main.action(QStringLiteral("RepPeriodChange"))->isVisible());
        // Only the period item follows ReportChipChangeM; the day item stays hidden.
        QVERIFY(!item->isVisible());
        kassa->action(QStringLiteral("ReportChipChangeM"))->setVisible(false);
        QVERIFY(!main.action(QStringLiteral("RepPeriodChange"))->isVisible());
    }

    // The client balance lists: their rows, columns, totals and title; the creditors'
    // Credit prints where the debtors' Debet does; then the whole list again.
    void clientBalances()
    {
        run(QStringLiteral("ReportSaldo"));
        QCOMPARE(shown.title.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Сальдо клиентов по состоянию на 10.03.2025"));
        QCOMPARE(shown.headers, (QStringList{"Клиент", "Сальдо", "Дебет", "Кредит"}));
        // The Итого row sums each column: 100 - 200 - 10 = -110, 100 + 0 + 30 = 130, 0 + 200 + 40
        // = 240. Григорьев (0, 0) is absent.
        QCOMPARE(rowTexts(), (QStringList{"Алексеев|100.00|100.00|0.00", "Борисов|-200.00|0.00|200.00",
                                          "Васильев|-10.00|30.00|40.00", "Итого|-110.00|130.00|240.00"}));
        QVERIFY(shownPdf.contains(QStringLiteral("Сальдо клиентов по состоянию на 10.03.2025")));
        QVERIFY(shownPdf.contains(QStringLiteral("Васильев")));

        run(QStringLiteral("ReportDebetList"));
        QCOMPARE(shown.title.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Список дебиторов по состоянию на 10.03.2025"));
        QCOMPARE(shown.headers, (QStringList{"Клиент", "Дебет"}));
        // Only clients with a debit appear: 100 + 30 = 130. The creditors' list mirrors this with
        // 200 + 40 = 240.
        QCOMPARE(rowTexts(), (QStringList{"Алексеев|100.00", "Васильев|30.00", "Итого|130.00"}));

        run(QStringLiteral("ReportCreditList"));
        QCOMPARE(shown.title.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Список кредиторов по состоянию на 10.03.2025"));
        QCOMPARE(shown.headers, (QStringList{"Клиент", "Кредит"}));
        QCOMPARE(rowTexts(), (QStringList{"Борисов|200.00", "Васильев|40.00", "Итого|240.00"}));

        run(QStringLiteral("ReportClientBalance"));
        QCOMPARE(shown.title.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Баланс клиентов по состоянию на 10.03.2025"));
        QCOMPARE(shown.headers, (QStringList{"Клиент", "Drop", "Result", "Сальдо", "Дебет", "Кредит"}));
        // Four clients plus Итого make 5 rows. Ordered by name, Григорьев is the fourth.
        QCOMPARE(shown.rows.size(), 5);
        QCOMPARE(shown.rows.at(3).first(), QStringLiteral("Григорьев"));
        // The desk's own client balance list was never touched.
        QVERIFY(!DM_Kassa->ZQ_ClientBalance->isOpen());
        // Its statement still equals the All statement, so the report did not rewrite the desk's
        // query.
        QCOMPARE(DM_Kassa->ZQ_ClientBalance->sql(),
                 TDM_Kassa::clientBalanceStatement(TDM_Kassa::ClientBalanceRows::All));
    }

    void reports_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("rows");
        const QString day = QStringLiteral(" за 10.03.2025");
        const QString period = QStringLiteral(" c 09.03.2025 по 10.03.2025");
        // Day exchange. Алексеев buys 300 in cash at D2 and sells back 120, giving 180. Борисов
        // pays 50 by card. Васильев's 7777 at D3 and 900 on 9 March fall outside. Totals: 350 =
        // 300 cash + 50 card, and 350 - 120 = 230.
        QTest::newRow("exchange") << "ReportChipChange" << "Ведомость обмена фишек по кассе" + day
                                  << QStringList{"Алексеев|300.00|300.00||120.00|180.00",
                                                 "Борисов|50.00||50.00||50.00", "Итого|350.00|300.00|50.00|120.00|230.00"};
        // Алексеев's compensation: 40 accrued and 15 paid in chips.
        QTest::newRow("debit") << "ReportDebetOper" << "Ведомость операций по дебету" + day
                               << QStringList{"Алексеев|40.00||15.00|15.00", "Итого|40.00|0.00|15.00|15.00"};
        // Борисов's credit: 60 issued at D2 and 25 returned by card.
        QTest::newRow("credit") << "ReportCreditOper" << "Ведомость операций кредиту" + day
                                << QStringList{"Борисов|25.00||25.00||60.00|60.00|", "Итого|25.00|0.00|25.00|0.00|60.00|60.00|0.00"};
        // Only the 70 at D2 appears. The 6666 at D3 and the 80 on 9 March are outside the day.
        QTest::newRow("cash out") << "ReportCashOut" << "Ведомость расхода за 10.03.2025"
                                  << QStringList{"10.03.25 08:00|Зарплата|70.00|out", "|Итого|70.00|"};
        // The chip stock is not dated, so its title carries no date.
        QTest::newRow("chips") << "ReportChips" << "Фишки на балансе"
                               << QStringList{"Сотня|100.00|10|1000.00", "Итого|||1000.00"};
        // The period adds Васильев's 900 from 9 March, giving 350 + 900 = 1250. His 7777 at D3
        // still falls outside the period's end.
        QTest::newRow("exchange, period") << "ReportChipChangeM" << "Ведомость обмена фишек по кассе" + period
                                          << QStringList{"Алексеев|300.00|300.00||120.00|180.00",
                                                         "Борисов|50.00||50.00||50.00",
                                                         "Васильев|900.00|900.00|||900.00",
                                                         "Итого|1250.00|1200.00|50.00|120.00|1130.00"};
        // The period cash-out list groups by flow name: 80 + 70 = 150.
        QTest::newRow("cash out, period") << "ReportCashOutM" << "Ведомость расхода" + period
                                          << QStringList{"Зарплата|150.00", "Итого|150.00"};
        QTest::newRow("debit, period") << "ReportDebetOperM" << "Ведомость операций по дебету" + period
                                       << QStringList{"Алексеев|40.00||15.00|15.00", "Итого|40.00|0.00|15.00|15.00"};
        QTest::newRow("credit, period") << "ReportCreditOperM" << "Ведомость операций по кредиту" + period
                                        << QStringList{"Борисов|25.00||25.00||60.00|60.00|",
                                                       "Итого|25.00|0.00|25.00|0.00|60.00|60.00|0.00"};
    }

    // Rows at the day's begin in, at its end out, clients without operations out, the
    // totals, the titles; periods [first day, last day + 1 day); each PDF has title and a row.
    void reports()
    {
        QFETCH(QString, action);
        QFETCH(QString, title);
        QFETCH(QStringList, rows);
        // Only the period actions use this pick; the day reports ignore it.
        pickFirst = D1;
        pickLast = D2;
        MessageRecorder recorder;
        run(action);
        QVERIFY(!recorder.texts().contains(QStringLiteral("Ошибка формирования отчета!")));
        QCOMPARE(shownCount, 1);
        QCOMPARE(shown.title.section(QLatin1Char('\n'), 0, 0), title);
        QCOMPARE(rowTexts(), rows);
        QVERIFY2(shownPdf.contains(title), qPrintable(shownPdf));
        QVERIFY(shownPdf.contains(rows.first().section(QLatin1Char('|'), 0, 0)));
        // A period picked from D1 to D2 must be read as [D1, D2 + 1 day), so DayEnd is D3. Only
        // the exchange and cash-out period reads have their params checked.
        if (action.endsWith(QLatin1Char('M'))) {
            Dataset *read = action == QLatin1String("ReportCashOutM") ? kassa->reportData()->ZQ_CashOutPeriod
                                                                      : kassa->reportData()->ZQ_ChipChange;
            if (action == QLatin1String("ReportChipChangeM") || action == QLatin1String("ReportCashOutM")) {
                QCOMPARE(read->param("DayBegin").toDateTime(), D1);
                QCOMPARE(read->param("DayEnd").toDateTime(), D3);
            }
        }
    }

    // The day's balance as the monitor's "Баланс" table and totals show it, and with the
    // day's exchange.
    void balance()
    {
        run(QStringLiteral("ReportBalance"));
        // The desk's drop and result equal the day exchange's 350 and 230. The tables' figures are
        // 0.
        QCOMPARE(shown.title, QStringLiteral("Баланс кассы за 10.03.2025\n\n"
                                             "Итоги по кассе:   Drop 350.00   Result 230.00\n"
                                             "Итоги по столам:   Drop 0.00   Result 0.00"));
        QCOMPARE(shown.headers, (QStringList{"", "На начало дня", "Приход", "Расход", "Обороты", "Текущий"}));
        // Money: 1000 at the start, in 350 + 25, out 120 + 60 + 15 + 70.
        QCOMPARE(rowTexts().first(), QStringLiteral("Деньги|1 000.00|375.00|265.00|110.00|1 110.00"));
        QVERIFY(shownPdf.contains(QStringLiteral("Баланс кассы за 10.03.2025")));
        run(QStringLiteral("ReportBalChange"));
        // The balance-and-exchange report contains the same total row as the day exchange.
        QVERIFY(rowTexts().contains(QStringLiteral("Итого|350.00|300.00|50.00|120.00|230.00")));
    }

    // The period balance: start row at the first day's begin, end row ending at the last
    // picker + 1 day, also when the day ends at another time of day than it begins.
    void periodBalance()
    {
        pickFirst = D1;
        pickLast = D2;
        run(QStringLiteral("ReportBalanceM"));
        QCOMPARE(shown.title.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Оборотно-сальдовая ведомость c 09.03.2025 по 10.03.2025"));
        // Start 500 comes from D1's STARTCASH and end 2000 from D2's ENDCASH. In is 900 + 100 =
        // 1000 and out is 400 + 30 = 430, so turnover is 1000 - 430 = 570.
        QCOMPARE(rowTexts().first(), QStringLiteral("Деньги|500.00|1000.00|430.00|570.00|2000.00"));

        // The April day runs from 08:00 to 09:00 the next day, with DayEnd at 09:00. Picking 1
        // April to 1 April must still find the day ending 2 April 09:00, giving start 10 and end
        // 20 with no flows.
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, ENDCASH) values (:B, :E, 0, 10, 20)",
             {{"B", at(2025, 4, 1, 8)}, {"E", at(2025, 4, 2, 9)}});
        db.setParam("DayEnd", "09:00");
        DM->ZQ_Params->refresh();
        DM->ZQ_OperDay->refresh();
        pickFirst = at(2025, 4, 1, 8);
        pickLast = at(2025, 4, 1, 9);
        run(QStringLiteral("ReportBalanceM"));
        // DayEnd is restored before the checks, so a failed comparison still leaves later tests on
        // 08:00 days.
        db.setParam("DayEnd", "08:00");
        DM->ZQ_Params->refresh();
        QCOMPARE(shownCount, 1);
        QCOMPARE(rowTexts().first(), QStringLiteral("Деньги|10.00|0.00|0.00|0.00|20.00"));
    }

    // A day report after a period report, and in the backdated desk, shows the desk's day.
    void desksDay()
    {
        pickFirst = D1;
        pickLast = D2;
        // A period report first: the day report after it must go back to D2 and its 70 row, not
        // stay on the picked period.
        run(QStringLiteral("ReportDebetOperM"));
        run(QStringLiteral("ReportCashOut"));
        QCOMPARE(rowTexts().first(), QStringLiteral("10.03.25 08:00|Зарплата|70.00|out"));
        // Backdated desk on D1 to D2: the day report shows 9 March and its 80 row.
        kassa->Mode = 1;
        kassa->DayBegin = D1;
        kassa->DayEnd = D2;
        kassa->show();
        run(QStringLiteral("ReportCashOut"));
        kassa->hide();
        QCOMPARE(shown.title.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Ведомость расхода за 09.03.2025"));
        QCOMPARE(rowTexts().first(), QStringLiteral("09.03.25 10:00|Зарплата|80.00|out"));
        run(QStringLiteral("ReportCashOut")); // hidden again: the current day
        QCOMPARE(shown.title.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Ведомость расхода за 10.03.2025"));
    }

    // The stock movements: the monitor's list as the grid printer prints it.
    void chipFlowList()
    {
        MessageRecorder recorder;
        // The chip flow action opens a modal. This timer closes it once the modal's event loop
        // runs, so trigger() returns.
        QTimer::singleShot(0, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        kassa->action(QStringLiteral("act_ReportChipFlow"))->trigger();
        // The action leaves its settings on the shared grid printer: title, portrait, a 30 mm left
        // margin and Дата as the first column.
        GridPrinter *printer = DM_Kassa->frPrintGrid1;
        QCOMPARE(printer->title(), QStringLiteral("Ведомость движения фишек"));
        QCOMPARE(printer->orientation(), QPageLayout::Portrait);
        QCOMPARE(printer->pageLayout().margins(QPageLayout::Millimeter).left(), 30.0);
        QCOMPARE(printer->table().headers.first(), QStringLiteral("Дата"));
        QCOMPARE(recorder.texts(), QStringList());
    }

    // A missing template, a failing statement, a failing period report: the message.
    void failures()
    {
        MessageRecorder recorder;
        // An unknown template makes ReportMake return false and show the error once.
        QVERIFY(!kassa->ReportMake(QStringLiteral("x"), QStringLiteral("NoSuchReport"), D2, D3,
                                   KassaReports::Data::CashOut));
        QCOMPARE(recorder.texts(), QStringList{"Ошибка формирования отчета!"});
        recorder.clear();
        Dataset *cashOut = kassa->reportData()->ZQ_CashOut;
        const QString good = cashOut->sql();
        // A statement that fails keeps the report from being shown at all. The good statement is
        // put back afterwards.
        cashOut->setSql(QStringLiteral("select * from NoSuchTable"));
        run(QStringLiteral("ReportCashOut"));
        QCOMPARE(shownCount, 0);
        QCOMPARE(recorder.texts(), QStringList{"Ошибка формирования отчета!"});
        cashOut->setSql(good);
        recorder.clear();
        Dataset *period = kassa->reportData()->ZQ_CashOutPeriod;
        const QString goodPeriod = period->sql();
        period->setSql(QStringLiteral("select * from NoSuchTable"));
        pickFirst = D1;
        pickLast = D2;
        run(QStringLiteral("ReportCashOutM"));
        // The statement is restored before the checks, so a failed comparison cannot leave later
        // runs on the broken query.
        period->setSql(goodPeriod);
        QCOMPARE(shownCount, 0);
        // The error appears exactly once even though the period path fails.
        QCOMPARE(recorder.texts().count(QStringLiteral("Ошибка формирования отчета!")), 1);
    }
};

ORLENTA_TEST_MAIN(TestKassaReports)
#include "tst_kassareports.moc"
