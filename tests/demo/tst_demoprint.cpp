// The demo hall's lists printed as the windows print them (the real print action, its
// preview, then the same printer to PDF) and read back from the PDF: every amount, number
// and date of the grid is there whole, however many columns the grid shows.
#include "DataModule.h"
#include "DemoHall.h"
#include "F_OperDay.h"
#include "F_VX_main.h"
#include "FormStorage.h"
#include "GridPrinter.h"
#include "PdfText.h"
#include "ReadEnd.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_Clients.h"
#include "u_DM_Qel.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
QString blanksOnce(QString text)
{
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    return text.replace(blanks, QStringLiteral(" "));
}

// How often the figure stands in the text as a whole token: not as a part of a longer
// figure's digits.
int wholeCount(const QString &text, const QString &figure)
{
    const QRegularExpression re(QStringLiteral("(?<![\\d.,:])") + QRegularExpression::escape(figure)
                                + QStringLiteral("(?![\\d.,:])"));
    int n = 0;
    for (auto it = re.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

bool isFigureValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return true;
    default:
        return false;
    }
}
} // namespace

class TestDemoPrint : public QObject
{
    Q_OBJECT
private:
    TestDatabase tdb;
    QTemporaryDir dir;
    std::unique_ptr<TVX_main> main;
    std::unique_ptr<TDM_Qel> qel;

    // Triggers the window's print action, closes the preview it opens, then writes the
    // printer it set up to PDF.
    QString printed(QAction *print, const QString &name)
    {
        bool previewed = false;
        QTimer::singleShot(0, [&previewed] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                previewed = modal->inherits("QPrintPreviewDialog");
                modal->close();
            }
        });
        print->trigger();
        if (!previewed)
            return {};
        const QString path = dir.filePath(name + QStringLiteral(".pdf"));
        qel->frPrintGrid1->exportPdf(path);
        return pdfText(path);
    }

    // Every cell of the grid's visible columns that holds a number, an amount, a date or a
    // time stands in the PDF text whole, at least as often as in the grid.
    void verifyFiguresWhole(QTableView *grid, const QString &pdf)
    {
        QVERIFY2(!pdf.isEmpty(), "the PDF could not be read (pdftotext of poppler-utils)");
        const QString text = blanksOnce(pdf);
        QAbstractItemModel *m = grid->model();
        QHash<QString, int> figures;
        int columns = 0;
        for (int c = 0; c < m->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            ++columns;
            for (int r = 0; r < m->rowCount(); ++r) {
                const QModelIndex idx = m->index(r, c);
                const QString shown = idx.data().toString().trimmed();
                if (!shown.isEmpty() && isFigureValue(idx.data(Qt::EditRole)))
                    ++figures[blanksOnce(shown)];
            }
        }
        QVERIFY2(figures.size() >= 5, qPrintable(QString::number(figures.size())));
        QStringList missing;
        for (auto it = figures.cbegin(); it != figures.cend(); ++it)
            if (wholeCount(text, it.key()) < it.value())
                missing << it.key();
        QVERIFY2(missing.isEmpty(), qPrintable(QString::number(columns) + QStringLiteral(" columns, not whole: ")
                                                + missing.join(QStringLiteral(" | "))));
        // Nothing that ends in a figure's character is cut.
        static const QRegularExpression cut(QStringLiteral("[\\d.,:]\\s?\u2026"));
        QVERIFY2(!text.contains(cut), qPrintable(text.mid(qMax(0, int(text.indexOf(cut)) - 40), 80)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(tdb.isValid(), qPrintable(tdb.error()));
        QCOMPARE(DemoHall::fillHall(tdb.target(), QStringLiteral(ORLENTA_DB_SCRIPTS)), QString());
        {
            const QSqlDatabase seed = tdb.openConnection(QStringLiteral("seed"));
            DemoHall::placeInTime(seed);
        }
        QVERIFY(tdb.connectDM());
        QVERIFY(dir.isValid());
        FormStorage::directoryOverride = dir.path();
        Tf_Clients::settingsFile = dir.filePath(QStringLiteral("Tavrel.ini"));
        qel = std::make_unique<TDM_Qel>(*DM);
        DM_Qel = qel.get();
        main = std::make_unique<TVX_main>();
        VX_main = main.get();
        main->offerServices(openers());
    }

    void cleanupTestCase()
    {
        main.reset();
        DM_Qel = nullptr;
        qel.reset();
    }

    void operatingDays()
    {
        OperDay = new TOperDay;
        OperDay->show();
        QTableView *grid = OperDay->grid();
        QVERIFY(grid->model()->rowCount() >= 2);
        const QString pdf = printed(OperDay->action(QStringLiteral("ReportOperDay")), QStringLiteral("days"));
        verifyFiguresWhole(grid, pdf);
        QVERIFY(pdf.contains(QStringLiteral("Данные по операционным дням")));
        OperDay->close();
    }

    void clientRegister()
    {
        Tf_Clients clients;
        clients.show();
        QTableView *grid = clients.gr_Clients();
        readEnd(qel->ZQ_Clients);
        QVERIFY(grid->model()->rowCount() >= 30);
        const QString pdf = printed(clients.ReportClients, QStringLiteral("clients"));
        verifyFiguresWhole(grid, pdf);
        QVERIFY(pdf.contains(QStringLiteral("Список клиентов")));
    }
};

ORLENTA_TEST_MAIN(TestDemoPrint)
#include "tst_demoprint.moc"
