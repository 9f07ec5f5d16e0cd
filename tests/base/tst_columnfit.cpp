// How a printed table's columns go onto pages: figures never narrower than they are, free
// text giving way, then landscape, a smaller print down to 7 pt, then bands of columns.
#include "ColumnFit.h"
#include "PageFlow.h"
#include "TestMain.h"

#include <QFontMetricsF>
#include <QtTest>

namespace {
// The printable widths handed to plan() for each orientation, in the units of the wanted widths
// and font advances below; a plan's columns must fit within the one it chooses, after dividing by
// its scale.
constexpr double Portrait = 700;
constexpr double Landscape = 1000;
} // namespace

class TestColumnFit : public QObject
{
    Q_OBJECT
private slots:
    // A text counts as a figure only with a digit in it, and at most one month written out; a word
    // beside a number, as in "Стол 5", is free text.
    void figures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("figure");
        QTest::newRow("amount") << "-13 500.00" << true;
        QTest::newRow("decimal comma") << "1\u00A0234,5" << true;
        QTest::newRow("date and time") << "15.03.2026 8:00:00" << true;
        QTest::newRow("month written out") << "15 марта 2026" << true;
        QTest::newRow("phone") << "+7 (912) 555-01-02" << true;
        QTest::newRow("percent") << "12.5%" << true;
        QTest::newRow("name") << "Иванов Иван" << false;
        QTest::newRow("word with a number") << "Стол 5" << false;
        QTest::newRow("two month names") << "15 марта 16 марта" << false;
        QTest::newRow("no digit") << "- / -" << false;
        QTest::newRow("empty") << "" << false;
    }
    void figures()
    {
        QFETCH(QString, text);
        QTEST(ColumnFit::isFigure(text), "figure");
    }

    // Wanted widths add up as 300 per text column and 40 per figure column: 1 + 3 wants 420, under
    // 700, so portrait; 2 + 3 wants 720, over 700 but under 1000, so landscape; 4 + 5 wants 1400
    // and fits landscape at full size only because free text narrows.
    void plans_data()
    {
        QTest::addColumn<int>("textColumns");   // free text, each wanting 300
        QTest::addColumn<int>("figureColumns"); // each wanting 40, holding a wider amount
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("fullSize");
        QTest::addColumn<int>("bands");
        QTest::newRow("fits portrait") << 1 << 3 << int(QPageLayout::Portrait) << true << 1;
        QTest::newRow("turns landscape") << 2 << 3 << int(QPageLayout::Landscape) << true << 1;
        QTest::newRow("text gives way") << 4 << 5 << int(QPageLayout::Landscape) << true << 1;
        QTest::newRow("smaller print") << 1 << 12 << int(QPageLayout::Landscape) << false << 1;
        QTest::newRow("bands of columns") << 3 << 30 << int(QPageLayout::Landscape) << false << 3;
    }
    // One header row and one data row per case, so each column's least width comes from that row's
    // text alone.
    void plans()
    {
        QFETCH(int, textColumns);
        QFETCH(int, figureColumns);
        const QFont font = PageFlow::font(11);
        ColumnFit fit(font, font);
        QStringList headers;
        QList<double> wanted;
        QStringList row;
        for (int c = 0; c < textColumns + figureColumns; ++c) {
            const bool text = c < textColumns;
            headers << (text ? QStringLiteral("Имя") : QStringLiteral("Сумма"));
            wanted << (text ? 300 : 40);
            row << (text ? QStringLiteral("Иванов Иван Иванович, Москва, ул. Тверская, дом 7, квартира 12, подъезд 3") : QStringLiteral("-12 345 678.00"));
        }
        fit.setColumns(headers, wanted);
        fit.addRow(row);
        const ColumnFit::Plan plan = fit.plan(QPageLayout::Portrait, Portrait, Landscape);

        QTEST(int(plan.orientation), "orientation");
        QTEST(plan.scale == 1.0, "fullSize");
        QTEST(int(plan.bands.size()), "bands");
        QVERIFY(plan.scale >= fit.floorScale() - 1e-9);
        // A figure's own width: the amount's advance in the font plus 6. Every figure column must
        // reach it, in every band and at any scale.
        const double figure = QFontMetricsF(font).horizontalAdvance(row.last()) + 6;
        // Room in unscaled units: at scale 0.8 the 1000 of landscape holds 1250 of column widths.
        const double room = (plan.orientation == QPageLayout::Portrait ? Portrait : Landscape) / plan.scale;
        QList<int> printed;
        for (const ColumnFit::Band &band : plan.bands) {
            double used = 0;
            for (int i = 0; i < band.columns.size(); ++i) {
                const int c = band.columns.at(i);
                used += band.widths.at(i);
                QVERIFY2(band.widths.at(i) >= fit.least(c) - 1e-9, qPrintable(QString::number(c)));
                if (c >= textColumns)
                    QVERIFY2(band.widths.at(i) >= figure, qPrintable(QString::number(band.widths.at(i))));
                // Column 0 leads every band, so it is counted only when one band holds all
                // columns; otherwise it is skipped here and added once at the front, and each
                // column must then appear exactly once, in order.
                if (i > 0 || band.columns.size() == headers.size())
                    printed << c;
            }
            // The 1e-6 allows for rounding in the sum of widths.
            QVERIFY2(used <= room + 1e-6, qPrintable(QString::number(used)));
            // Each band is led by the key column.
            QCOMPARE(band.columns.first(), 0);
        }
        if (plan.bands.size() > 1)
            printed.prepend(0);
        QList<int> all;
        for (int c = 0; c < headers.size(); ++c)
            all << c;
        QCOMPARE(printed, all);
    }
};

ORLENTA_TEST_MAIN(TestColumnFit)
#include "tst_columnfit.moc"
