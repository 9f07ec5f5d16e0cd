#pragma once
#include <QFont>
#include <QHash>
#include <QList>
#include <QPageLayout>
#include <QStringList>

// Lays a printed table's columns onto pages so that no amount, number or date is cut: a
// column is never narrower than its widest figure, and only free text gives up room (it
// elides; headers wrap). When the columns do not fit, the page turns to landscape, then
// the whole print shrinks down to a 7 pt body font, then the columns left over continue
// on further pages, each with the key column (the first) repeated.
class ColumnFit
{
public:
    ColumnFit(const QFont &headerFont, const QFont &bodyFont);

    // The columns with the widths asked for (a grid's widths on screen, a template's), in
    // units of 96 per inch. Call before adding rows.
    void setColumns(const QStringList &headers, const QList<double> &asked);
    void addRow(const QStringList &cells);

    // One page width's worth of columns: indexes into the columns, and their widths.
    struct Band
    {
        QList<int> columns;
        QList<double> widths;
    };
    struct Plan
    {
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        double scale = 1; // of the whole print
        QList<Band> bands;
    };
    // Printable widths at full size of the page in each orientation.
    Plan plan(QPageLayout::Orientation asked, double portraitWidth, double landscapeWidth) const;
    // The widths on one page width as it is (a template's fixed page): figures whole when
    // they can be, free text squeezed first; only then is everything scaled down.
    QList<double> fit(double width) const;

    // The least width of a column: its widest figure, its header's longest word (headers
    // wrap), a few characters of free text.
    double least(int column) const;
    // The width its content takes (free text and header on one line), at most the width asked.
    double wanted(int column) const;
    // The width asked, never below the least.
    double asked(int column) const;
    int columnCount() const { return int(m_columns.size()); }

    // An amount, a number, a date or a time: digits with their separators, or a date with
    // its month written out.
    static bool isFigure(const QString &text);
    // The scale at which the body font is the smallest allowed on paper.
    double floorScale() const;

private:
    QList<double> squeeze(const QList<int> &columns, double width) const;
    double advance(const QString &text, double enough);

    struct Column
    {
        double asked = 0;
        double headerWord = 0; // the header's longest word
        double header = 0;     // the header on one line
        double figure = 0;     // the widest figure
        double content = 0;    // the widest cell, measured up to the width asked
    };
    QFont m_bodyFont;
    QFont m_headerFont;
    QHash<char16_t, double> m_advances;
    double m_textLeast = 0;
    QList<Column> m_columns;
};
