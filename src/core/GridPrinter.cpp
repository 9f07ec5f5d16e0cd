/*
 * Takes a snapshot of a grid's model into a Table holding the visible columns in on-screen order,
 * their widths, first-row alignments and display texts. That snapshot then goes either to
 * PageFlow, which paints framed pages on a printer, a preview or a PDF file, or to the text, CSV,
 * HTML and RTF serializers. setGrid or setModel must be called first; without a model every output
 * holds only the title. Preview, print and PDF export prepare an A4 printer through setupPrinter
 * before render runs. The preview's tool bar gets extra buttons that ask for a file name and call
 * the matching export method.
 */
#include "GridPrinter.h"

#include "PageFlow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QToolBar>
#include <stdexcept>

GridPrinter::GridPrinter(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frPrintGrid1"));
}

void GridPrinter::setGrid(QTableView *view)
{
    m_view = view;
    // The model is taken once here, so a model set on the view later is not followed; both
    // pointers are guarded and become null when their objects are destroyed.
    m_model = view ? view->model() : nullptr;
}

void GridPrinter::setModel(QAbstractItemModel *model)
{
    // Clearing the view makes table() list every model column in model order and measure widths
    // from the text instead of from header sections.
    m_view = nullptr;
    m_model = model;
}

GridPrinter::Table GridPrinter::table() const
{
    Table t;
    t.title = m_title;
    if (!m_model)
        return t;
    // Logical column numbers to print, in the order they will appear.
    QList<int> columns;
    if (m_view) {
        const QHeaderView *h = m_view->horizontalHeader();
        for (int visual = 0; visual < h->count(); ++visual) {
            // Visual position 0 is the leftmost column on screen, which may be a different logical
            // column after the user has dragged sections.
            const int logical = h->logicalIndex(visual);
            if (!h->isSectionHidden(logical))
                columns << logical;
        }
    } else {
        for (int c = 0; c < m_model->columnCount(); ++c)
            columns << c;
    }
    // These metrics are used only without a view, to turn texts into starting widths.
    const QFontMetricsF fm(PageFlow::font(11));
    for (int c : columns) {
        t.headers << m_model->headerData(c, Qt::Horizontal).toString();
        t.alignments << Qt::Alignment(Qt::AlignLeft);
        // With a view the on-screen section width is kept; without one the header text's advance
        // plus 12 pixels is the starting width, so a 40-pixel header starts at 52.
        t.widths << (m_view ? m_view->horizontalHeader()->sectionSize(c) : fm.horizontalAdvance(t.headers.last()) + 12);
    }
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStringList cells;
        for (int i = 0; i < columns.size(); ++i) {
            const QModelIndex idx = m_model->index(r, columns.at(i));
            cells << m_model->data(idx, Qt::DisplayRole).toString();
            const QVariant a = m_model->data(idx, Qt::TextAlignmentRole);
            // Only the first row decides a column's alignment, and only its horizontal bits are
            // kept; a column whose first cell gives no alignment stays left-aligned.
            if (r == 0 && a.isValid())
                t.alignments[i] = Qt::Alignment(a.toInt()) & Qt::AlignHorizontal_Mask;
            // Without a view each cell can widen its column, but only up to 300 pixels: a
            // 500-pixel text gives min(300, 512) = 300, so one long cell cannot take the whole
            // page.
            if (!m_view)
                t.widths[i] = qMax(t.widths.at(i), qMin(300.0, fm.horizontalAdvance(cells.last()) + 12));
        }
        t.rows << cells;
    }
    return t;
}

void GridPrinter::setupPrinter(QPrinter *printer) const
{
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(m_orientation);
    // The left margin is configurable in millimetres; the other three margins are fixed at 10 mm.
    printer->setPageMargins(QMarginsF(m_leftMargin, 10, 10, 10), QPageLayout::Millimeter);
}

int GridPrinter::render(QPagedPaintDevice *device) const
{
    // The snapshot is rebuilt on every call, so each repaint of a preview shows the model's
    // current data.
    const Table t = table();
    QPainter painter;
    // A device that refuses to start painting is reported as std::runtime_error instead of
    // producing an empty output.
    if (!painter.begin(device))
        throw std::runtime_error("the printer cannot be started");
    PageFlow flow(painter, device);
    if (!t.title.isEmpty()) {
        flow.text(t.title, PageFlow::font(13, true), Qt::AlignHCenter);
        flow.space(8);
    }
    PageFlow::Columns cols;
    cols.headers = t.headers;
    // The grid's pixel widths are only proportions; they are handed to PageFlow::fitWidths
    // together with the printable width, and its result is what gets painted.
    cols.widths = PageFlow::fitWidths(t.widths, flow.width());
    cols.alignments = t.alignments;
    cols.headerFont = PageFlow::font(11);
    cols.bodyFont = PageFlow::font(11);
    flow.beginTable(cols);
    for (const QStringList &row : t.rows)
        flow.row(row);
    flow.endTable();
    // Ending the painter finishes the output on the device before the page count is returned.
    painter.end();
    return flow.pages();
}

void GridPrinter::preview(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(&printer);
    QPrintPreviewDialog dialog(&printer, parent);
    // The preview emits paintRequested whenever it needs its pages, and each time the table is
    // rebuilt and repainted; the page count is not used here.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { render(p); });
    // The export buttons must be added before exec(), which blocks until the preview is closed.
    addExportActions(&dialog);
    dialog.exec();
}

bool GridPrinter::print(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(&printer);
    QPrintDialog dialog(&printer, parent);
    // On cancel nothing is painted and the caller gets false.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    render(&printer);
    return true;
}

void GridPrinter::addExportActions(QWidget *dialog)
{
    // The first tool bar found among the dialog's children takes the buttons; a dialog without one
    // simply gets no export buttons.
    QToolBar *bar = dialog->findChild<QToolBar *>();
    if (!bar)
        return;
    bar->addSeparator();
    // Each button is tied to one const export method through a member pointer, so all five buttons
    // share this one body.
    const auto add = [this, bar, dialog](const QString &caption, const QString &filter,
                                         void (GridPrinter::*write)(const QString &) const) {
        QAction *a = bar->addAction(caption);
        connect(a, &QAction::triggered, dialog, [this, dialog, filter, write] {
            // An empty path means the user cancelled the file dialog, and then nothing is written.
            const QString path = QFileDialog::getSaveFileName(dialog, QString(), QString(), filter);
            if (!path.isEmpty())
                (this->*write)(path);
        });
    };
    add(QStringLiteral("PDF"), QStringLiteral("PDF (*.pdf)"), &GridPrinter::exportPdf);
    add(QStringLiteral("Текст"), QStringLiteral("Текст (*.txt)"), &GridPrinter::exportText);
    add(QStringLiteral("CSV"), QStringLiteral("CSV (*.csv)"), &GridPrinter::exportCsv);
    add(QStringLiteral("HTML"), QStringLiteral("HTML (*.html)"), &GridPrinter::exportHtml);
    add(QStringLiteral("RTF"), QStringLiteral("RTF (*.rtf)"), &GridPrinter::exportRtf);
}

namespace {
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Truncate replaces any existing file; a failed open and a short write both become
    // std::runtime_error naming the path.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}
} // namespace

void GridPrinter::exportPdf(const QString &path) const
{
    // The same page setup and painting as printing, with a PDF file as the device.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setupPrinter(&printer);
    render(&printer);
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
    // Widths are counted in characters: each is the longest of the header and every cell of that
    // column, and cells beyond the header count are ignored.
    QList<qsizetype> width;
    for (const QString &h : t.headers)
        width << h.size();
    for (const QStringList &row : t.rows)
        for (int c = 0; c < row.size() && c < width.size(); ++c)
            width[c] = qMax(width.at(c), row.at(c).size());
    // Pads each cell to its column width and joins the cells with " | ", after which trimmed()
    // drops the trailing padding of the last column. Headers A and Name over a row 12, Bob give
    // widths 2 and 4, so the lines read "A  | Name" and "12 | Bob".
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
    // A field is quoted only when it holds the separator, a double quote or a line feed, and inner
    // quotes are doubled, so 5"x becomes "5""x".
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
        return f.join(separator) + QStringLiteral("\r\n");
    };
    // CSV carries no title: the header line comes first, and every line ends with CR LF.
    QString out = line(t.headers);
    for (const QStringList &row : t.rows)
        out += line(row);
    return out;
}

QString GridPrinter::toHtml(const Table &t)
{
    // Title, headers and cells are all HTML-escaped; an empty title still yields an empty title
    // element but no heading.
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
    // Right cell edges are cumulative and counted in twips, 1440 per inch and so 15 per 96-dpi
    // pixel; widths 100 and 50 at scale 1.3 give edges 1950 and 2925.
    double x = 0;
    for (double w : t.widths) {
        x += w * 15 * scale;
        right << qRound(x);
    }
    const auto row = [&right](const QStringList &cells, bool header) {
        QByteArray out = "\\trowd\\trgaph60";
        for (int edge : right) {
            // Header cells are shaded with entry 2 of the colour table below, the 192 grey.
            if (header)
                out += "\\clcbpat2";
            out += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" + QByteArray::number(edge);
        }
        out += '\n';
        // Every row gets exactly as many cells as there are widths: missing texts become empty
        // cells and extra ones are dropped.
        for (int c = 0; c < right.size(); ++c)
            out += "\\pard\\intbl " + rtfEscaped(c < cells.size() ? cells.at(c) : QString()) + "\\cell\n";
        return out + "\\row\n";
    };
    // Font sizes here are in half-points, so \fs20 is the 10-point body and \fs26 the 13-point
    // bold title.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                     "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green192\\blue192;}\n\\f0\\fs20\n";
    if (!t.title.isEmpty())
        out += "\\pard\\qc\\b\\fs26 " + rtfEscaped(t.title) + "\\b0\\fs20\\par\n";
    out += row(t.headers, true);
    for (const QStringList &r : t.rows)
        out += row(r, false);
    return out + "\\pard\\par}\n";
}
