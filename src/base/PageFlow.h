#pragma once
#include <QFont>
#include <QHash>
#include <QPageLayout>
#include <memory>
#include <QList>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;
class QRectF;
class QTextLayout;

// Lays printed matter down a page in 96-per-inch units and starts a new page when the
// next line does not fit: text lines and framed table rows whose header row repeats at
// the top of every page the table continues on. A scale below 1 prints everything smaller
// and gives the page correspondingly more room.
class PageFlow
{
public:
    PageFlow(QPainter &painter, QPagedPaintDevice *device, double scale = 1);

    double width() const { return m_width; }
    double remaining() const { return m_height - m_y; }
    int pages() const { return m_pages; }

    void text(const QString &text, const QFont &font, Qt::Alignment align = Qt::AlignLeft);
    void space(double height);
    // Goes on at the top of a new page unless the current one is still empty.
    void pageBreak();

    struct Columns
    {
        QStringList headers;
        QList<double> widths; // fitted to the page
        QList<Qt::Alignment> alignments;
        QFont headerFont;
        QFont bodyFont;
    };
    // Starts a table: its header row is drawn now and after every page break. A header
    // wider than its column wraps at its blanks; a body figure is never cut, free text
    // that does not fit is elided.
    void beginTable(const Columns &columns);
    void row(const QStringList &cells);
    void endTable();

    // A whole table on the page width as it is: the widths given are the ones wanted, the
    // columns are fitted so that figures stay whole where the page allows (ColumnFit::fit).
    void table(Columns columns, const QList<QStringList> &rows);
    // A font of the given pixel size (the printed sizes are given in pixels).
    static QFont font(double pixelSize, bool bold = false);
    // The printable width of the device's page, in 96 per inch, were it turned so.
    static double pageWidth(const QPagedPaintDevice *device, QPageLayout::Orientation orientation);

private:
    void ensure(double height);
    void newPage();
    void drawRow(const QStringList &cells, const QFont &font, bool header);
    double rowHeight(const QFont &font) const;
    QString elided(const QString &text, double width, bool header);
    void drawBodyText(const QRectF &rect, Qt::Alignment align, const QString &text);

    // Of the current table: its row heights, and the advances of the body's characters.
    double m_headerHeight = 0;
    QList<bool> m_headerWraps;
    double m_bodyHeight = 0;
    QHash<char16_t, double> m_bodyAdvances;
    double m_kerningRoom = 0;
    QHash<QString, std::shared_ptr<QTextLayout>> m_bodyLayouts;

    QPainter &m_painter;
    QPagedPaintDevice *m_device;
    double m_width = 0;
    double m_height = 0;
    double m_y = 0;
    int m_pages = 1;
    bool m_inTable = false;
    Columns m_columns;
};
