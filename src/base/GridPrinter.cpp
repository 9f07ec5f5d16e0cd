/*
 * Turns a model into a Table snapshot of title, headers, widths, alignments and display text, and
 * writes that snapshot out as paged print, plain text, CSV, HTML or RTF. table() first fetches
 * every row, then takes the columns and widths from the column source given to setModel(), or else
 * from all model columns sized to their text. render() lets ColumnFit choose the orientation, the
 * scale and the bands of columns, then paints them through PageFlow. The export methods build
 * their text with the static to...() functions and pass the bytes to writeFile().
 */
#include "GridPrinter.h"

#include "ColumnFit.h"
#include "PageFlow.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

GridPrinter::GridPrinter(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frPrintGrid1"));
}

void GridPrinter::setModel(QAbstractItemModel *model, ColumnSource columns)
{
    m_model = model;
    m_columns = std::move(columns);
}

GridPrinter::Table GridPrinter::table() const
{
    Table t;
    t.title = m_title;
    if (!m_model)
        return t;
    // A list still read in chunks is printed whole.
    while (m_model->canFetchMore({}))
        m_model->fetchMore({});
    // With a column source the grid's visible order and widths are used; without one every model
    // column is used in model order, and each is widened below to fit its cells.
    const bool fromGrid = bool(m_columns);
    ColumnLayout layout;
    if (fromGrid) {
        layout = m_columns();
    } else {
        for (int c = 0; c < m_model->columnCount(); ++c)
            layout.columns << c;
    }
    const QList<int> &columns = layout.columns;
    const QFontMetricsF fm(PageFlow::font(11));
    for (int i = 0; i < columns.size(); ++i) {
        t.headers << m_model->headerData(columns.at(i), Qt::Horizontal).toString();
        t.alignments << Qt::Alignment(Qt::AlignLeft);
        // A column with no width from the grid starts at its header's width plus 12 pixels, so a
        // header 40 px wide starts the column at 52.
        t.widths << (fromGrid && i < layout.widths.size() ? layout.widths.at(i)
                                                          : fm.horizontalAdvance(t.headers.last()) + 12);
    }
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStringList cells;
        for (int i = 0; i < columns.size(); ++i) {
            const QModelIndex idx = m_model->index(r, columns.at(i));
            cells << m_model->data(idx, Qt::DisplayRole).toString();
            const QVariant a = m_model->data(idx, Qt::TextAlignmentRole);
            // Alignment is read from the first row only and is applied to the whole column, with
            // the vertical flags masked off.
            if (r == 0 && a.isValid())
                t.alignments[i] = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
            // Each cell can widen its column, but counts for at most 300 px: a 500 px cell under a
            // 52 px header gives a width of 300.
            if (!fromGrid)
                t.widths[i] = qMax(t.widths.at(i), qMin(300.0, fm.horizontalAdvance(cells.last()) + 12));
        }
        t.rows << cells;
    }
    return t;
}

QPageLayout GridPrinter::pageLayout() const
{
    // A4 with 10 mm top, right and bottom margins; only the left margin can be set.
    return QPageLayout(QPageSize(QPageSize::A4), m_orientation, QMarginsF(m_leftMargin, 10, 10, 10),
                       QPageLayout::Millimeter);
}

int GridPrinter::render(QPagedPaintDevice *device) const
{
    const Table t = table();
    const QFont font = PageFlow::font(11);
    ColumnFit fit(font, font);
    fit.setColumns(t.headers, t.widths);
    for (const QStringList &row : t.rows)
        fit.addRow(row);
    // The plan may turn the page or shrink the print, so it is given both page widths, and the
    // chosen orientation is set on the device before painting begins.
    const ColumnFit::Plan plan = fit.plan(device->pageLayout().orientation(),
                                          PageFlow::pageWidth(device, QPageLayout::Portrait),
                                          PageFlow::pageWidth(device, QPageLayout::Landscape));
    device->setPageOrientation(plan.orientation);

    QPainter painter;
    // A device that cannot be painted on makes render() throw instead of answering a page count.
    if (!painter.begin(device))
        throw std::runtime_error("the printer cannot be started");
    PageFlow flow(painter, device, plan.scale);
    if (!t.title.isEmpty()) {
        flow.text(t.title, PageFlow::font(13, true), Qt::AlignHCenter);
        flow.space(8);
    }
    for (const ColumnFit::Band &band : plan.bands) {
        // Every band of columns after the first runs down the rows again from a new page.
        if (&band != &plan.bands.first())
            flow.pageBreak();
        // A band that holds every column prints each row as it is. Otherwise each row is cut down
        // to the band's columns, and row.value() gives empty text for a missing cell.
        const bool whole = band.columns.size() == t.headers.size();
        PageFlow::Columns cols;
        for (int c : band.columns) {
            cols.headers << t.headers.at(c);
            cols.alignments << t.alignments.at(c);
        }
        cols.widths = band.widths;
        cols.headerFont = font;
        cols.bodyFont = font;
        flow.beginTable(cols);
        for (const QStringList &row : t.rows) {
            if (whole) {
                flow.row(row);
                continue;
            }
            QStringList cells;
            for (int c : band.columns)
                cells << row.value(c);
            flow.row(cells);
        }
        flow.endTable();
    }
    painter.end();
    return flow.pages();
}

void GridPrinter::writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A failed open and a short write both throw, with a message that names the path.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void GridPrinter::exportPdf(const QString &path) const
{
    QPdfWriter writer(path);
    // The page layout is set before render(), so the plan sees the A4 size and the margins.
    writer.setResolution(600);
    writer.setPageLayout(pageLayout());
    render(&writer);
}

void GridPrinter::exportText(const QString &path) const { writeFile(path, toText(table()).toUtf8()); }

void GridPrinter::exportCsv(const QString &path) const
{
    // The byte-order mark lets spreadsheets read the Cyrillic text as UTF-8.
    writeFile(path, QByteArray("\xEF\xBB\xBF") + toCsv(table()).toUtf8());
}

void GridPrinter::exportHtml(const QString &path) const { writeFile(path, toHtml(table()).toUtf8()); }

void GridPrinter::exportRtf(const QString &path) const { writeFile(path, toRtf(table())); }

QString GridPrinter::toText(const Table &t)
{
    // Widths count characters, not pixels: each column is as wide as its longest header or cell,
    // and cells past the headers are ignored. Headers "Id", "Name" and a row "1234", "Bo" give
    // widths 4 and 4, and the lines "Id   | Name" and "1234 | Bo".
    QList<qsizetype> width;
    for (const QString &h : t.headers)
        width << h.size();
    for (const QStringList &row : t.rows)
        for (int c = 0; c < row.size() && c < width.size(); ++c)
            width[c] = qMax(width.at(c), row.at(c).size());
    const auto line = [&width](const QStringList &cells) {
        QStringList padded;
        for (int c = 0; c < width.size(); ++c)
            padded << (c < cells.size() ? cells.at(c) : QString()).leftJustified(width.at(c));
        return padded.join(QStringLiteral(" | ")).trimmed() + QLatin1Char('\n');
    };
    QString out;
    if (!t.title.isEmpty())
        out += t.title + QStringLiteral("\n\n");
    out += line(t.headers);
    for (const QStringList &row : t.rows)
        out += line(row);
    return out;
}

QString GridPrinter::toCsv(const Table &t, QChar separator)
{
    // A field that holds the separator, a quote or a line break is quoted and its quotes are
    // doubled, so He said "hi" becomes "He said ""hi""". Other fields are written as they are.
    const auto field = [separator](QString s) {
        if (s.contains(separator) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n'))) {
            s.replace(QLatin1String("\""), QLatin1String("\"\""));
            return QLatin1Char('"') + s + QLatin1Char('"');
        }
        return s;
    };
    const auto line = [&](const QStringList &cells) {
        QStringList f;
        for (const QString &c : cells)
            f << field(c);
        // Lines end with CRLF. No title is written, so the first line holds the headers.
        return f.join(separator) + QStringLiteral("\r\n");
    };
    QString out = line(t.headers);
    for (const QStringList &row : t.rows)
        out += line(row);
    return out;
}

QString GridPrinter::toHtml(const Table &t)
{
    // Title, headers and cells are HTML-escaped; an empty title leaves the title element empty and
    // writes no heading.
    QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>")
        + t.title.toHtmlEscaped() + QStringLiteral("</title></head><body>\n");
    if (!t.title.isEmpty())
        out += QStringLiteral("<h3>") + t.title.toHtmlEscaped() + QStringLiteral("</h3>\n");
    out += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>");
    for (const QString &h : t.headers)
        out += QStringLiteral("<th bgcolor=\"#C0C0C0\">") + h.toHtmlEscaped() + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n");
    for (const QStringList &row : t.rows) {
        out += QStringLiteral("<tr>");
        for (const QString &c : row)
            out += QStringLiteral("<td>") + c.toHtmlEscaped() + QStringLiteral("</td>");
        out += QStringLiteral("</tr>\n");
    }
    return out + QStringLiteral("</table>\n</body></html>\n");
}

namespace {
QByteArray rtfEscaped(const QString &s)
{
    QByteArray out;
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        // The RTF control characters are escaped with a backslash, and a line break becomes \line.
        if (u == '\\' || u == '{' || u == '}')
            out += '\\' + QByteArray(1, char(u));
        else if (u == '\n')
            out += "\\line ";
        else if (u < 128)
            out += char(u);
        else
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
    return out;
}
} // namespace

QByteArray GridPrinter::toRtf(const Table &t, double scale)
{
    // Pixels of the grid at 96 per inch to twips, stretched by the scale.
    QList<int> right;
    double x = 0;
    for (double w : t.widths) {
        // The edges are running sums in twips: widths 100 and 50 at scale 1.3 give right edges
        // 1950 and 2925.
        x += w * 15 * scale;
        right << qRound(x);
    }
    const auto row = [&right](const QStringList &cells, bool header) {
        // Every row restates its cell edges, and header cells also get the background of colour 2,
        // the grey of the colour table.
        QByteArray out = "\\trowd\\trgaph60";
        for (int edge : right) {
            if (header)
                out += "\\clcbpat2";
            out += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" + QByteArray::number(edge);
        }
        out += '\n';
        // The cell count follows the widths: a missing cell is written empty, and cells past the
        // last width are dropped.
        for (int c = 0; c < right.size(); ++c)
            out += "\\pard\\intbl " + rtfEscaped(c < cells.size() ? cells.at(c) : QString()) + "\\cell\n";
        return out + "\\row\n";
    };
    // \fs counts half-points, so body text is 10 pt and the title is 13 pt, bold and centred.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                     "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green192\\blue192;}\n\\f0\\fs20\n";
    if (!t.title.isEmpty())
        out += "\\pard\\qc\\b\\fs26 " + rtfEscaped(t.title) + "\\b0\\fs20\\par\n";
    out += row(t.headers, true);
    for (const QStringList &r : t.rows)
        out += row(r, false);
    return out + "\\pard\\par}\n";
}
