#include "PageFlow.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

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

PageFlow::PageFlow(QPainter &painter, QPagedPaintDevice *device) : m_painter(painter), m_device(device)
{
    keepLargeBlocks();
    const int dpi = device->logicalDpiX();
    const QRect paint = device->pageLayout().paintRectPixels(dpi);
    const double toLogical = 96.0 / dpi;
    m_width = paint.width() * toLogical;
    m_height = paint.height() * toLogical;
    m_painter.scale(1.0 / toLogical, 1.0 / toLogical);
}

QFont PageFlow::font(double pixelSize, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(qRound(pixelSize));
    f.setBold(bold);
    return f;
}

QList<double> PageFlow::fitWidths(const QList<double> &widths, double available)
{
    double total = 0;
    for (double w : widths)
        total += w;
    if (total <= available || total <= 0)
        return widths;
    QList<double> out;
    for (double w : widths)
        out << w * available / total;
    return out;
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
    const double h = rowHeight(font);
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
        m_painter.drawText(inner, int(align),
                           QFontMetricsF(font).elidedText(text, Qt::ElideRight, inner.width()));
        x += m_columns.widths.at(c);
    }
    m_y += h;
}

void PageFlow::beginTable(const Columns &columns)
{
    m_columns = columns;
    ensure(rowHeight(columns.headerFont) + rowHeight(columns.bodyFont));
    drawRow(columns.headers, columns.headerFont, true);
    m_inTable = true;
}

void PageFlow::row(const QStringList &cells)
{
    ensure(rowHeight(m_columns.bodyFont));
    drawRow(cells, m_columns.bodyFont, false);
}

void PageFlow::endTable()
{
    m_inTable = false;
}
