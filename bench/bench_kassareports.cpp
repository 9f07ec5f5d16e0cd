// Fills a fresh embedded database with 100,000 clients and a year of cash-desk work (365
// closed days, 5,000 client operations a day, desk money and chip movements) and times
// each of the cash desk's 17 reports to PDF (the median of 3 runs): the data read and the
// layout apart, with the pages; the period reports over a month and over the year. Then isql runs each report's
// statements (its datasets' ones; the balance's own figures are not among them) for the
// same bounds, its start subtracted.
#include "AdminDb.h"
#include "BenchSupport.h"
#include "Data_Kassa.h"
#include "DataModule.h"
#include "F_Kassa.h"
#include "F_PeriodChois.h"
#include "KassaReports.h"
#include "GridPrinter.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "WallTime.h"
#include "u_DM_Qel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {
using Bench::isqlMs;
using Bench::literalSql;
using Bench::run;
using Bench::timeMs;
QTextStream out(stdout);

// Builds the whole hall with eleven statements, each run once through run(). The three execute
// blocks loop inside the database, so the per-row inserts do not cost a round trip each.
void fill(const QSqlDatabase &db, int clients, int days, int perDay)
{
    // Client i gets DEBET i only when i is a multiple of 10, and CREDIT i only when it is a
    // multiple of 15. For example, client 30 gets both debet 30 and credit 30, while client 20
    // gets only debet 20.
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                           "insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE, DEBET, CREDIT, CDROP, CRESULT) "
                           "values (:i, 'n' || :i, 'Клиент ' || lpad(:i, 6, '0'), 1, iif(mod(:i, 10) = 0, :i, 0), "
                           "iif(mod(:i, 15) = 0, :i, 0), :i, -:i); i = i + 1; end end")
                .arg(clients));
    // These three CashFlow rows are the code/subcode pairs that the CashHist rows below refer to:
    // code 0 with subcodes 1 and 2, and code 1 with subcode 3.
    run(db, QStringLiteral("insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (0, 1, 'Зарплата')"));
    run(db, QStringLiteral("insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (0, 2, 'Хозяйство')"));
    run(db, QStringLiteral("insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (1, 3, 'Инкассация')"));
    run(db, QStringLiteral("execute block as declare i integer = 1; begin while (i <= 10) do begin "
                           "insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values "
                           "(:i, 'Ф' || :i, :i * 5, 1000, :i * 5000); i = i + 1; end end"));
    run(db, QStringLiteral("insert into ChTFlow (CHSUBCODE, CHFLOWCODE, CHFLOWNAME) values (7, 1, 'Приход') "));
    // The placeholders are filled in order: %1 is days, %2 is clients and %3 is perDay. Day d runs
    // from 2024-01-01 08:00 plus d days for one day, and only the last day gets DAYSTATE 1. Its
    // ClCash rows are 17 s apart; with 5,000 a day the last one falls 84,983 s in, still within
    // the day's 86,400 s. The client is 1 + mod(d*7919 + i*31, clients); for d=1, i=2 and 100,000
    // clients that is client 7,981. CashHist rows alternate: odd i uses code 1 subcode 3, even i
    // uses code 0 subcode 1 or 2.
    run(db, QStringLiteral(
                "execute block as declare d integer = 0; declare i integer; declare b timestamp; "
                "begin while (d < %1) do begin b = dateadd(:d day to timestamp '2024-01-01 08:00:00'); "
                "insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, STARTCHIP, ENDCASH, ENDCHIP, CASHIN, CASHOUT, "
                "DAYDROP, DAYRESULT, CHANGEOUT, CREDIN, CREDOUT, DEBIN, DEBOUT, CHIPIN, CHIPOUT) values "
                "(:b, dateadd(1 day to :b), iif(:d = %1 - 1, 1, 0), 1000 + :d, 500, 1001 + :d, 500, 10, 9, 100, 20, 80, "
                "5, 6, 7, 8, 0, 0); "
                "i = 0; while (i < %3) do begin "
                "insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, INPUTTIME, CASHTYPE, CASHSUM) values "
                "(mod(:i, 2), mod(:i / 2, 3), 1 + mod(:d * 7919 + :i * 31, %2), dateadd(:i * 17 second to :b), :b, "
                "mod(:i, 3), 10 + mod(:i, 90)); i = i + 1; end "
                "i = 0; while (i < 20) do begin insert into CashHist (EVENTTIME, CASHVALUE, TEXT, INPUTTIME, CSHFLCODE, "
                "CSHFLSUBCODE, USERCODE) values (dateadd(:i hour to :b), 100 + :i, 'расход', :b, mod(:i, 2), iif(mod(:i, 2) = 1, 3, 1 + mod(:i / 2, 2)), 1); "
                "i = i + 1; end "
                "i = 0; while (i < 10) do begin insert into ChipGeneral (CHSUBCODE, CHFLOWCODE, CHIPCODE, USERCODE, "
                "EVENTTIME, INPUTTIME, CHIPCOUNT, CHIPSUM) values (7, 1, 1 + :i, 1, dateadd(:i hour to :b), :b, 10, "
                "(1 + :i) * 50); i = i + 1; end "
                "d = d + 1; end end")
                .arg(days)
                .arg(clients)
                .arg(perDay));
}
} // namespace

int main(int argc, char *argv[])
{
    WallTime::initProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The arguments are positional. A non-numeric one reads as 0 and is then rejected by the check
    // below.
    const int clients = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int days = args.size() > 2 ? args.at(2).toInt() : 365;
    const int perDay = args.size() > 3 ? args.at(3).toInt() : 5000;
    if (clients < 10 || days < 31 || perDay < 1) {
        std::fprintf(stderr, "usage: bench_kassareports [clients] [days >= 31] [operations a day]\n");
        return 2;
    }
    QTemporaryDir dir;
    TDM *dm = Bench::freshDataModule(dir, QStringLiteral(BENCH_DB_SCRIPTS));
    if (!dm)
        return 1;
    const QSqlDatabase db = dm->ZConnection;
    // first matches the fill's 2024-01-01 08:00 start. For 365 days, last is the start of day 364,
    // which is 2024-12-30 08:00 because 2024 is a leap year.
    const QDateTime first = WallTime::make(QDate(2024, 1, 1), QTime(8, 0));
    const QDateTime last = first.addDays(days - 1);
    try {
        out << "filling " << clients << " clients, " << days << " days of " << perDay << " operations..." << Qt::endl;
        out << "filled in " << timeMs([&] { fill(db, clients, days, perDay); }) / 1000 << " s" << Qt::endl;
        // The current day is set to the last filled day, the one the fill left with DAYSTATE 1.
        dm->curDayInsert(last, last.addDays(1), 0);
        dm->ZQ_CurDay->refresh();
        dm->ZQ_OperDay->open();
        // The reports reach these modules through the globals DM_Qel, DM_Kassa and Kassa. Kassa
        // points at a stack object, so it is cleared again before that object goes out of scope.
        DM_Qel = new TDM_Qel(*dm, &app);
        DM_Kassa = new TDM_Kassa(&app);
        TKassa kassa;
        Kassa = &kassa;
        QDateTime pickFirst, pickLast;
        double layoutMs = 0;
        int pages = 0;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        // Instead of showing the report, this renders it into a PDF at 600 dpi. Its elapsed time
        // is the layout share of the trigger, and the rest of the trigger's time counts as data.
        kassa.showReport = [&](ReportTemplate &report) {
            QElapsedTimer t;
            t.start();
            QPdfWriter writer(pdf);
            writer.setResolution(600);
            writer.setPageLayout(ReportTemplate::pageLayout());
            pages = report.render(&writer);
            layoutMs = t.nsecsElapsed() / 1e6;
        };
        // Stands in for the user: the dialog is shown, given pickFirst and pickLast, and accepted
        // at once, so the period reports read exactly those bounds.
        kassa.runPeriodDialog = [&](TPeriodChois &dialog) {
            dialog.FormShow();
            dialog.setPeriod(pickFirst, pickLast);
            dialog.accept();
            return dialog.result() == QDialog::Accepted;
        };
        const KassaReports *sets = kassa.reportData();
        // After each report, the ones among these datasets that are open supply the statements
        // written into its isql script.
        const QList<const Dataset *> reportSets = {
            sets->ZQ_ChipChange,    sets->ZQ_ClientBalance, sets->ZQ_CashOut, sets->ZQ_DebetOper,
            sets->ZQ_CreditOper,    sets->ZQ_Chips,         sets->ZQ_CashOutPeriod, sets->ZQ_StartBal,
            sets->ZQ_EndBal,        sets->ZQ_OperBal};
        struct Figures
        {
            QString label;
            double dataMs;
            QString script; // the statements the report read, for isql
        };
        QList<Figures> figures;
        // Each report made three times: the run of the median whole, its data and layout.
        const auto report = [&](const char *name, const QString &what) {
            struct Run
            {
                double total;
                double layout;
            };
            QList<Run> runs;
            for (int i = 0; i < 3; ++i) {
                pages = 0;
                layoutMs = 0;
                const double total = timeMs([&] { kassa.action(QString::fromLatin1(name))->trigger(); });
                runs << Run{total, layoutMs};
            }
            // With three runs sorted by total, index 1 is the median. Its layout time comes from
            // that same run, so data = total − layout describes a single run.
            std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.total < b.total; });
            const double total = runs.at(1).total;
            // Negative widths left-align the text: the name is padded to 20 characters and the
            // period to 8.
            const QString label = QStringLiteral("%1 %2").arg(QString::fromLatin1(name), -20).arg(what, -8);
            out << label << " data " << qRound(total - runs.at(1).layout) << " ms, layout " << qRound(runs.at(1).layout)
                << " ms, " << pages << " pages" << Qt::endl;
            QString script;
            // A dataset left closed adds nothing. If none is open the script stays empty, and the
            // isql line prints "- (no dataset)".
            for (const Dataset *ds : reportSets)
                if (ds->isOpen())
                    script += literalSql(ds) + QLatin1Char('\n');
            figures << Figures{label, total - runs.at(1).layout, script};
        };
        out << "report               period   figures (the median of 3 runs)\n";
        for (const char *name : {"ReportBalance", "ReportBalChange", "ReportClientBalance", "ReportSaldo",
                                 "ReportDebetList", "ReportCreditList", "ReportCashOut", "ReportChips",
                                 "ReportChipChange", "ReportDebetOper", "ReportCreditOper"})
            report(name, QStringLiteral("day"));
        // The month period covers the last 30 filled days, last−29 through last. The year period
        // starts at the first day.
        for (const auto &[label, from] : {std::pair{"month", last.addDays(-29)}, std::pair{"year", first}}) {
            pickFirst = from;
            pickLast = last;
            for (const char *name : {"ReportBalanceM", "ReportChipChangeM", "ReportDebetOperM", "ReportCreditOperM",
                                     "ReportCashOutM"})
                report(name, QString::fromLatin1(label));
        }
        // The stock movements: the monitor's list of the day as the grid printer prints it.
        kassa.Refrash();
        // A zero-interval timer fires on every turn of the event loop and closes whatever modal
        // window is up. This lets the preview opened by act_ReportChipFlow close, so trigger() can
        // return and be timed.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget *m = QApplication::activeModalWidget())
                m->close();
        });
        closer.start(0);
        const double preview = Bench::medianMs([&] { kassa.action(QStringLiteral("act_ReportChipFlow"))->trigger(); });
        closer.stop();
        // The PDF export of the same grid is timed on its own, apart from the preview.
        const double chipPdf = Bench::medianMs([&] { DM_Kassa->frPrintGrid1->exportPdf(pdf); });
        out << "act_ReportChipFlow   day      preview " << qRound(preview) << " ms, PDF " << qRound(chipPdf)
            << " ms (medians of 3)\n";
        // Clearing Kassa comes before the local kassa is destroyed at the end of the try block.
        // The connection is closed before isql works on the same database file.
        Kassa = nullptr;
        dm->ZConnection.close();

        // isql beside the data reads: the same statements with the same bounds.
        const QString database = dir.filePath(QStringLiteral("bench.fdb"));
        out << "\nisql (its start left out, median of 3 runs)\n";
        // Each report's data time is printed next to the isql time for the same statements and
        // bounds. Reports are matched by their label.
        for (const Figures &f : figures) {
            out << f.label << " data " << qRound(f.dataMs) << " ms, isql ";
            if (f.script.isEmpty())
                out << "- (no dataset)\n";
            else
                out << qRound(Bench::isqlFloorMs(database, f.script)) << " ms\n";
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.details()));
        return 1;
    }
    return 0;
}
