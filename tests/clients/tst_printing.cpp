// Printing: the grid printer (what a grid shows, page by page, and its exports) and the
// report templates beside the program, with the printed client card.
#include "CCardWriter.h"
#include "ClientWriter.h"
#include "DataModule.h"
#include "GridPrinter.h"
#include "PrintPreview.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_DM_Qel.h"

#include <QHeaderView>
#include "PdfText.h"
#include <QProcess>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// pdfHoldsTitleAndRows fails when the tool is missing, while clientCardReport only skips its PDF
// checks.
bool havePdfToText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}
} // namespace

class TestPrinting : public QObject
{
    Q_OBJECT
private:
    // Every exported file goes here, and the directory is removed along with the test object.
    QTemporaryDir dir;
    QStandardItemModel model;
    QTableView view;
    // The printer reads the view bound in initTestCase, so every case sees the moved "Сумма" and
    // the hidden "Секрет".
    GridPrinter printer;

private slots:
    void initTestCase()
    {
        // Columns: Код, ФИО, Секрет, Сумма. The user moved "Сумма" first and hid "Секрет".
        model.setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("ФИО"), QStringLiteral("Секрет"),
                                         QStringLiteral("Сумма")});
        // The client name holds a semicolon and quotes to test escaping. The sum is r*10.5 with
        // two decimals, so row 120 gives "1260.00".
        for (int r = 1; r <= 120; ++r)
            model.appendRow({new QStandardItem(QString::number(r)),
                             new QStandardItem(QStringLiteral("Клиент %1; \"Ли\"").arg(r, 3, 10, QLatin1Char('0'))),
                             new QStandardItem(QStringLiteral("hidden%1").arg(r)),
                             new QStandardItem(QString::number(r * 10.5, 'f', 2))});
        view.setModel(&model);
        // Only the visual order changes: model column 2 is still "Секрет" when it is hidden next.
        view.horizontalHeader()->moveSection(3, 0);
        view.setColumnHidden(2, true);
        PrintPreview::bindGrid(&printer, &view);
        printer.setTitle(QStringLiteral("Список клиентов"));
    }

    void tableFollowsTheGrid()
    {
        // table() follows the view's visual order and drops hidden columns, giving Сумма, Код,
        // ФИО.
        const GridPrinter::Table t = printer.table();
        QCOMPARE(t.headers, (QStringList{QStringLiteral("Сумма"), QStringLiteral("Код"), QStringLiteral("ФИО")}));
        QCOMPARE(t.rows.size(), 120);
        QCOMPARE(t.rows.first(), (QStringList{QStringLiteral("10.50"), QStringLiteral("1"),
                                              QStringLiteral("Клиент 001; \"Ли\"")}));
    }

    void pdfHoldsTitleAndRows()
    {
        if (!havePdfToText())
            QFAIL("pdftotext (poppler-utils) is not installed");
        const QString path = dir.filePath(QStringLiteral("grid.pdf"));
        printer.setOrientation(QPageLayout::Portrait);
        printer.exportPdf(path);
        const QString text = pdfText(path);
        QVERIFY(text.contains(QStringLiteral("Список клиентов")));
        QVERIFY(text.contains(QStringLiteral("Клиент 001")));
        QVERIFY(text.contains(QStringLiteral("Клиент 120")));
        QVERIFY(text.contains(QStringLiteral("1260.00")));
        QVERIFY(!text.contains(QStringLiteral("hidden")));
        // The rows run over several pages, each with the header row.
        const int pages = text.count(QLatin1Char('\f'));
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        // The header row is printed once per page, while the title appears on the first page only.
        QCOMPARE(text.count(QStringLiteral("Сумма")), pages);
        QCOMPARE(text.count(QStringLiteral("Список клиентов")), 1);
        // Every row exactly once.
        for (int r : {1, 37, 64, 99, 120})
            QCOMPARE(text.count(QStringLiteral("Клиент %1").arg(r, 3, 10, QLatin1Char('0'))), 1);
    }

    void exports_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // a row as the format writes it
        // CSV separates fields with ';', wraps a field containing ';' or quotes in quotes, doubles
        // the inner quotes and ends rows with CRLF.
        QTest::newRow("csv") << "csv" << QStringLiteral("10.50;1;\"Клиент 001; \"\"Ли\"\"\"\r\n");
        QTest::newRow("html") << "html" << QStringLiteral("<td>Клиент 001; &quot;Ли&quot;</td>");
        QTest::newRow("text") << "text" << QStringLiteral("10.50   | 1   | Клиент 001; \"Ли\"\n");
        QTest::newRow("rtf") << "rtf" << QStringLiteral("\\u1050?\\u1083?");
    }
    void exports()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const QString path = dir.filePath(QStringLiteral("grid.") + kind);
        if (kind == QLatin1String("csv"))
            printer.exportCsv(path);
        else if (kind == QLatin1String("html"))
            printer.exportHtml(path);
        else if (kind == QLatin1String("text"))
            printer.exportText(path);
        else
            printer.exportRtf(path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(f.readAll());
        QVERIFY2(content.contains(expected), qPrintable(content.left(400)));
        QVERIFY(!content.contains(QStringLiteral("hidden")));
        // RTF escapes the Cyrillic header, so the plain header text is only searched for in the
        // other formats.
        QVERIFY(content.indexOf(QStringLiteral("Сумма")) >= 0 || kind == QLatin1String("rtf"));
    }

    void clientCardReport()
    {
        // A separate database for this case only; connectDM points the shared DM at it.
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        TDM_Qel qel(*DM);
        ClientWriter(DM->ZConnection)
            .insert({{"CLIENTCODE", 1}, {"FIO", QStringLiteral("Орлова Анна")}, {"ISACTIVE", 1},
                     {"BITHDAY", WallTime::make(QDate(1980, 2, 29))}, {"CLUBMEMBER", 1}, {"DEBET", 12.5}});
        Sql::exec(DM->ZConnection, QStringLiteral("insert into cards (CARDCODE, CLIENTCODE, CARDNAME, CARDTCODE, "
                                                  "STATECODE, ISACTIVE) values (1, 1, 'C-777', 1, 1, 1)"));
        CCardWriter(DM->ZConnection).insert(5, 1, 1, QStringLiteral("4111 0000"), WallTime::make(QDate(2027, 5, 1)));
        qel.openAll();
        // The clients dataset must stand on client 1 for the report to print that client.
        QVERIFY(qel.ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 1));

        // The template is installed beside the program.
        QVERIFY2(QFile::exists(ReportTemplate::reportPath(QStringLiteral("ClientCard"))),
                 qPrintable(ReportTemplate::reportPath(QStringLiteral("ClientCard"))));
        ReportTemplate *report = qel.frReport1;
        report->load(QStringLiteral(ORLENTA_REPORT_DIR "/ClientCard.json"));
        // The template names three datasets in this order. Each is bound to the open query that
        // supplies it before any text is rendered.
        QCOMPARE(report->datasetNames(),
                 (QStringList{QStringLiteral("frDS_Client"), QStringLiteral("frDS_Card"), QStringLiteral("frDS_CCard")}));
        report->bindDataset(QStringLiteral("frDS_Client"), qel.ZQ_Clients);
        report->bindDataset(QStringLiteral("frDS_Card"), qel.ZQ_Card);
        report->bindDataset(QStringLiteral("frDS_CCard"), qel.ZQ_CCard);
        QString text = report->textLines().join(QLatin1Char('\n'));
        QVERIFY(text.contains(QStringLiteral("ФИО: Орлова Анна")));
        // The birthday prints as dd.MM.yyyy, while the payment card's 2027-05-01 prints with a
        // two-digit year.
        QVERIFY(text.contains(QStringLiteral("Дата рождения: 29.02.1980")));
        QVERIFY(text.contains(QStringLiteral("Член клуба: да")));
        QVERIFY(text.contains(QStringLiteral("Saldo: 12.50")));
        QVERIFY(text.contains(QStringLiteral("C-777")));
        QVERIFY(text.contains(QStringLiteral("4111 0000 | ")));
        QVERIFY(text.contains(QStringLiteral("01.05.27")));

        report->setMemoText(QStringLiteral("Title"), QStringLiteral("Карточка № 1"));
        report->setObjectVisible(QStringLiteral("CCardType"), false);
        // Unknown object names throw invalid_argument instead of being ignored.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, report->setMemoText(QStringLiteral("Нет"), QString()));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, report->setObjectVisible(QStringLiteral("Нет"), false));
        text = report->textLines().join(QLatin1Char('\n'));
        QVERIFY(text.startsWith(QStringLiteral("Карточка № 1")));
        // Hiding CCardType removes its header line from the printed text.
        QVERIFY(!text.contains(QStringLiteral("Тип | Действительна")));

        if (havePdfToText()) {
            const QString path = dir.filePath(QStringLiteral("card.pdf"));
            report->exportPdf(path);
            const QString pdf = pdfText(path);
            QVERIFY(pdf.contains(QStringLiteral("Карточка № 1")));
            QVERIFY(pdf.contains(QStringLiteral("Орлова Анна")));
            QVERIFY(pdf.contains(QStringLiteral("C-777")));
        }
        // A reload forgets what the program set.
        report->load(QStringLiteral(ORLENTA_REPORT_DIR "/ClientCard.json"));
        QVERIFY(report->textLines().first() == QStringLiteral("Карточка клиента"));
        // A missing template file throws runtime_error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, report->load(dir.filePath(QStringLiteral("none.json"))));
    }
};

ORLENTA_TEST_MAIN(TestPrinting)
#include "tst_printing.moc"
