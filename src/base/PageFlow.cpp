#include "PageFlow.h"

#include "ColumnFit.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// The PDF writer compresses every page through buffers of 10 MB that it takes and frees
// again per page. With glibc's default thresholds each of them is handed back to the
// system and mapped anew the next page: page faults and flushes of every processor's
// address cache, most of a long report's time. Blocks up to 32 MB stay in the heap, and
// up to 64 MB free at its top is kept.
void keepLargeBlocks()
{
#ifdef __GLIBC__
    static const bool once = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    Q_UNUSED(once);
#endif
}
} // namespace

PageFlow::PageFlow(QPainter &painter, QPagedPaintDevice *device, double scale) : m_painter(painter), m_device(device)
{
    keepLargeBlocks();
    const int dpi = device->logicalDpiX();
    const QRect paint = device->pageLayout().paintRectPixels(dpi);
    const double toLogical = 96.0 / dpi / scale;
    m_width = paint.width() * toLogical;
    m_height = paint.height() * toLogical;
    m_painter.scale(1.0 / toLogical, 1.0 / toLogical);
}

double PageFlow::pageWidth(const QPagedPaintDevice *device, QPageLayout::Orientation orientation)
{
    QPageLayout layout = device->pageLayout();
    layout.setOrientation(orientation);
    const int dpi = device->logicalDpiX();
    return layout.paintRectPixels(dpi).width() * 96.0 / dpi;
}

QFont PageFlow::font(double pixelSize, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(qRound(pixelSize));
    f.setBold(bold);
    return f;
}

void PageFlow::newPage()
{
    m_device->newPage();
    ++m_pages;
    m_y = 0;
    if (m_inTable)
        drawRow(m_columns.headers, m_columns.headerFont, true);
}

void PageFlow::ensure(double height)
{
    if (m_y > 0 && m_y + height > m_height)
        newPage();
}

void PageFlow::space(double height)
{
    m_y += height;
}

void PageFlow::pageBreak()
{
    if (m_y > 0)
        newPage();
}

void PageFlow::text(const QString &text, const QFont &font, Qt::Alignment align)
{
    const QFontMetricsF fm(font);
    const QRectF bounds = fm.boundingRect(QRectF(0, 0, m_width, 1e6), int(align) | Qt::TextWordWrap, text);
    const double h = qMax(bounds.height(), fm.height()) + 2;
    ensure(h);
    m_painter.setFont(font);
    m_painter.drawText(QRectF(0, m_y, m_width, h), int(align) | Qt::TextWordWrap, text);
    m_y += h;
}

double PageFlow::rowHeight(const QFont &font) const
{
    return QFontMetricsF(font).height() + 6;
}

void PageFlow::drawRow(const QStringList &cells, const QFont &font, bool header)
{
    const double h = header ? m_headerHeight : m_bodyHeight;
    double x = 0;
    m_painter.setFont(font);
    for (int c = 0; c < m_columns.widths.size(); ++c) {
        const QRectF cell(x, m_y, m_columns.widths.at(c), h);
        if (header)
            m_painter.fillRect(cell, QColor(0xC0, 0xC0, 0xC0)); // silver
        m_painter.setPen(Qt::black);
        m_painter.drawRect(cell);
        const Qt::Alignment align = header ? Qt::AlignCenter
                                           : (c < m_columns.alignments.size() ? m_columns.alignments.at(c)
                                                                              : Qt::AlignLeft)
                | Qt::AlignVCenter;
        const QString text = c < cells.size() ? cells.at(c) : QString();
        const QRectF inner = cell.adjusted(3, 0, -3, 0);
        if (header && c < m_headerWraps.size() && m_headerWraps.at(c))
            m_painter.drawText(inner, int(align) | Qt::TextWordWrap, text);
        else if (header)
            m_painter.drawText(inner, int(align), elided(text, inner.width(), true));
        else
            drawBodyText(inner, align, elided(text, inner.width(), false));
        x += m_columns.widths.at(c);
    }
    m_y += h;
}

// As QPainter::drawText(rect, flags, text) places one line of text in a cell (right
// aligned, centred upright), with the text shaped once per table for every distinct text:
// the figures of a long list repeat, and shaping is most of drawing them. Other cells
// (names, mostly each its own) are drawn by the painter.
void PageFlow::drawBodyText(const QRectF &r, Qt::Alignment align, const QString &text)
{
    if (!(align & Qt::AlignRight) || m_painter.layoutDirection() != Qt::LeftToRight || text.isEmpty()
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t'))) {
        m_painter.drawText(r, int(align), text);
        return;
    }
    auto it = m_bodyLayouts.constFind(text);
    if (it == m_bodyLayouts.constEnd()) {
        if (m_bodyLayouts.size() >= 20000)
            m_bodyLayouts.clear();
        auto layout = std::make_shared<QTextLayout>(text, m_painter.font(), m_painter.device());
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(r.width());
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        it = m_bodyLayouts.insert(text, layout);
    }
    const QTextLine line = (*it)->lineAt(0);
    const double height = line.ascent() + line.descent();
    const double advance = line.horizontalAdvance();
    const double yoff = (r.height() - height) / 2;
    const double xoff = r.width() - advance;
    const QRectF bounds(r.x() + xoff, r.y() + yoff, line.naturalTextWidth(), height);
    if (r.x() > bounds.x() || r.y() > bounds.y() || r.right() < bounds.right() || r.bottom() < bounds.bottom()) {
        m_painter.drawText(r, int(align), text); // clipped to its cell: left to the painter
        return;
    }
    line.draw(&m_painter, QPointF(r.x() + xoff, r.y() + yoff));
}

// Eliding shapes the text, which costs as much as drawing it: a body cell whose text
// surely fits (its characters' own advances with ample room for kerning) is drawn as it is.
// A figure is never cut: its column is laid out wide enough for it (ColumnFit).
QString PageFlow::elided(const QString &text, double width, bool header)
{
    const QFont &font = header ? m_columns.headerFont : m_columns.bodyFont;
    if (!header) {
        if (ColumnFit::isFigure(text))
            return text;
        double bound = 1;
        for (const QChar ch : text) {
            if (ch.isSurrogate() || ch.category() == QChar::Mark_NonSpacing) {
                bound = width + 1;
                break;
            }
            auto it = m_bodyAdvances.constFind(ch.unicode());
            if (it == m_bodyAdvances.constEnd())
                it = m_bodyAdvances.insert(ch.unicode(), QFontMetricsF(font).horizontalAdvance(ch));
            bound += it.value() + m_kerningRoom;
            if (bound > width)
                break;
        }
        if (bound <= width)
            return text;
    }
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

void PageFlow::beginTable(const Columns &columns)
{
    m_columns = columns;
    m_headerHeight = rowHeight(columns.headerFont);
    // A header of several words wraps when it is wider than its column and every word fits.
    m_headerWraps.clear();
    const QFontMetricsF header(columns.headerFont);
    for (int c = 0; c < columns.headers.size() && c < columns.widths.size(); ++c) {
        const QString &text = columns.headers.at(c);
        const double inner = columns.widths.at(c) - 6;
        bool wraps = text.contains(QLatin1Char(' ')) && header.horizontalAdvance(text) > inner;
        for (const QStringView word : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            wraps = wraps && header.horizontalAdvance(word.toString()) <= inner;
        m_headerWraps << wraps;
        if (wraps) {
            const QRectF bounds = header.boundingRect(QRectF(0, 0, inner, 1e6), Qt::AlignCenter | Qt::TextWordWrap, text);
            m_headerHeight = qMax(m_headerHeight, bounds.height() + 6);
        }
    }
    m_bodyHeight = rowHeight(columns.bodyFont);
    m_bodyAdvances.clear();
    m_bodyLayouts.clear();
    m_kerningRoom = 0.2 * QFontMetricsF(columns.bodyFont).height();
    ensure(m_headerHeight + m_bodyHeight);
    drawRow(columns.headers, columns.headerFont, true);
    m_inTable = true;
}

void PageFlow::row(const QStringList &cells)
{
    ensure(m_bodyHeight);
    drawRow(cells, m_columns.bodyFont, false);
}

void PageFlow::endTable()
{
    m_inTable = false;
}

void PageFlow::table(Columns columns, const QList<QStringList> &rows)
{
    ColumnFit fit(columns.headerFont, columns.bodyFont);
    fit.setColumns(columns.headers, columns.widths);
    for (const QStringList &row : rows)
        fit.addRow(row);
    columns.widths = fit.fit(m_width);
    beginTable(columns);
    for (const QStringList &row : rows)
        this->row(row);
    endTable();
}
