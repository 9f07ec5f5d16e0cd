/*
 * Holds a report template read from JSON and prints it, lists it as text or flattens it into one
 * table for the file exports. The order of use is load, then bindDataset, bindValues, setMemoText
 * and setObjectVisible, then render, exportPdf, textLines or an export. Top-level objects are
 * memos, fixed grids, dataset tables and bands. A band repeats its inner objects for each of its
 * dataset's rows linked to the enclosing band's current row. Placeholders in texts are filled from
 * value sets or from a dataset's current row. Hiding works by name on objects, columns and column
 * parts.
 */
#include "ReportTemplate.h"

#include "Dataset.h"
#include "Logging.h"
#include "DatasetModel.h"
#include "PageFlow.h"
#include "WallTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <stdexcept>

ReportTemplate::ReportTemplate(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("frReport1"));
}

// The template sits beside the executable: base name "Sales" gives <application
// dir>/Report/Sales.json.
QString ReportTemplate::reportPath(const QString &baseName)
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("Report/") + baseName + QStringLiteral(".json"));
}

// Each refusal is thrown as std::runtime_error whose text is the fixed message followed by the
// path.
void ReportTemplate::load(const QString &path)
{
    // The texts reach the user as they are (the table results report shows them).
    const auto refused = [&path](const char *text) {
        return std::runtime_error((QString::fromUtf8(text) + path).toStdString());
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw refused("Не найден шаблон отчета: ");
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcPrint) << "report template" << path << "unreadable at" << err.offset << ":" << err.errorString();
        throw refused("Шаблон отчета поврежден: ");
    }
    const QJsonObject root = doc.object();
    const QJsonArray objects = root.value(QStringLiteral("objects")).toArray();
    if (objects.isEmpty())
        throw refused("Шаблон отчета пуст: ");
    // The objects are only replaced once the file has passed every check, so a refused file leaves
    // the earlier template in place.
    m_objects = objects;
    m_datasetNames.clear();
    for (const QJsonValue &v : root.value(QStringLiteral("datasets")).toArray())
        m_datasetNames << v.toString();
    const QJsonObject page = root.value(QStringLiteral("page")).toObject();
    m_orientation = page.value(QStringLiteral("orientation")).toString() == QLatin1String("landscape")
        ? QPageLayout::Landscape
        : QPageLayout::Portrait;
    const QJsonArray m = page.value(QStringLiteral("margins")).toArray();
    // Margins are kept from before unless exactly four numbers are given; render reads them as
    // millimetres.
    if (m.size() == 4)
        m_margins = QMarginsF(m.at(0).toDouble(), m.at(1).toDouble(), m.at(2).toDouble(), m.at(3).toDouble());
    // Memo texts and hidden names belong to the template loaded and are reset; bound datasets and
    // value sets are kept.
    m_memoTexts.clear();
    m_hidden.clear();
}

// Collects the names that setObjectVisible accepts: each top-level object's name, and for each of
// its columns the column's name and the names of its header, data and summary parts. Columns
// inside a band are not looked at; empty names are dropped.
QStringList ReportTemplate::objectNames() const
{
    QStringList names;
    for (const QJsonValue &v : m_objects) {
        const QJsonObject o = v.toObject();
        names << o.value(QStringLiteral("name")).toString();
        for (const QJsonValue &c : o.value(QStringLiteral("columns")).toArray()) {
            names << c.toObject().value(QStringLiteral("name")).toString();
            for (const char *part : {"header", "data", "summary"})
                names << c.toObject().value(QLatin1String(part)).toString();
        }
    }
    names.removeAll(QString());
    return names;
}

bool ReportTemplate::hasObject(const QString &name) const
{
    return objectNames().contains(name);
}

// A later binding under the same name replaces the earlier one.
void ReportTemplate::bindDataset(const QString &name, Dataset *dataset)
{
    m_datasets.insert(name, dataset);
}

// Only top-level objects are searched, so the name must be that of a memo among them; any other
// name throws std::invalid_argument.
void ReportTemplate::setMemoText(const QString &name, const QString &text)
{
    for (const QJsonValue &v : m_objects) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("name")).toString() == name
            && o.value(QStringLiteral("type")).toString() == QLatin1String("memo")) {
            m_memoTexts.insert(name, text);
            return;
        }
    }
    throw std::invalid_argument("no memo named " + name.toStdString());
}

// Removing first keeps one entry per name, however often it is hidden.
void ReportTemplate::setObjectVisible(const QString &name, bool visible)
{
    if (!hasObject(name))
        throw std::invalid_argument("no report object named " + name.toStdString());
    m_hidden.removeAll(name);
    if (!visible)
        m_hidden << name;
}

bool ReportTemplate::isVisible(const QJsonObject &object) const
{
    return !m_hidden.contains(object.value(QStringLiteral("name")).toString());
}

// The column's own format wins; without one the dataset's display format for the field is used.
QString ReportTemplate::cellText(Dataset *ds, int row, const QJsonObject &column) const
{
    const QString field = column.value(QStringLiteral("field")).toString();
    QString format = column.value(QStringLiteral("format")).toString();
    if (format.isEmpty())
        format = ds->displayFormat(field);
    return DatasetModel::formatValue(ds->valueAt(row, field), format);
}

// Fills placeholders "[Set.Field]" or "[Set.Field|format]". Example: after bindValues("Sum",
// {"total": 1234.5}), "[Sum.TOTAL]" prints 1234.5 through the format "0,.00", because the value is
// a double and no format is given.
QString ReportTemplate::expand(const QString &text) const
{
    static const QRegularExpression placeholder(QStringLiteral("\\[([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)(\\|([^\\]]*))?\\]"));
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        // A value set of that name takes precedence over a dataset bound under the same name.
        const auto values = m_values.constFind(m.captured(1));
        if (values != m_values.cend()) {
            // Amounts of a value set print as the monitor shows them unless a format is given.
            const QVariant v = values->value(m.captured(2).toUpper());
            const QString format = m.captured(4).isEmpty() && v.typeId() == QMetaType::Double ? QStringLiteral("0,.00")
                                                                                             : m.captured(4);
            out += DatasetModel::formatValue(v, format);
            last = m.capturedEnd();
            continue;
        }
        // Else the field is read from the dataset's current row, which walkBand sets while a band
        // repeats.
        const Dataset *ds = m_datasets.value(m.captured(1));
        if (ds && ds->isOpen() && !ds->eof()) {
            QString format = m.captured(4);
            if (format.isEmpty())
                format = ds->displayFormat(m.captured(2));
            out += DatasetModel::formatValue(ds->value(m.captured(2)), format);
        }
        // A placeholder whose name matches nothing, or whose dataset is closed or at its end, is
        // dropped from the text.
        last = m.capturedEnd();
    }
    // "[DATE]" has no dot, so the pattern leaves it, and expandDate replaces it here.
    return expandDate(out + text.mid(last));
}

// A column is left out when its own name is hidden, or when it has parts and all of them are
// hidden.
QJsonArray ReportTemplate::visibleColumns(const QJsonObject &table) const
{
    QJsonArray out;
    for (const QJsonValue &c : table.value(QStringLiteral("columns")).toArray())
        if (isVisible(c.toObject()) && columnShown(c.toObject()))
            out << c;
    return out;
}

// The same walk as render, one line per memo and one " | "-joined line per row of a grid or table.
QStringList ReportTemplate::textLines() const
{
    QStringList lines;
    for (const QJsonValue &v : m_objects) {
        const QJsonObject o = v.toObject();
        if (!isVisible(o))
            continue;
        if (isBand(o)) {
            bandLines(o, lines, nullptr);
            continue;
        }
        const QString name = o.value(QStringLiteral("name")).toString();
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("memo")) {
            lines << expand(m_memoTexts.value(name, o.value(QStringLiteral("text")).toString()));
            continue;
        }
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("grid")) {
            for (const QStringList &row : gridCells(o))
                lines << row.join(QStringLiteral(" | "));
            continue;
        }
        for (const QStringList &row : tableCells(o))
            lines << row.join(QStringLiteral(" | "));
    }
    return lines;
}

// Applies the template's orientation and margins to the device, draws each visible top-level
// object in order and answers the number of pages. Throws std::runtime_error when the painter
// cannot begin on the device.
int ReportTemplate::render(QPagedPaintDevice *device) const
{
    device->setPageOrientation(m_orientation);
    device->setPageMargins(m_margins, QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(device))
        throw std::runtime_error("the printer cannot be started");
    PageFlow flow(painter, device);
    for (const QJsonValue &v : m_objects) {
        const QJsonObject o = v.toObject();
        if (!isVisible(o))
            continue;
        if (isBand(o)) {
            renderBand(o, flow, nullptr);
            continue;
        }
        // Without these keys text is 11 pixels, not bold, with no space before.
        const double size = o.value(QStringLiteral("size")).toDouble(11);
        const bool bold = o.value(QStringLiteral("bold")).toBool(false);
        flow.space(o.value(QStringLiteral("spaceBefore")).toDouble(0));
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("memo")) {
            const QString align = o.value(QStringLiteral("align")).toString();
            const Qt::Alignment a = align == QLatin1String("center") ? Qt::AlignHCenter
                : align == QLatin1String("right")                    ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
            const QString name = o.value(QStringLiteral("name")).toString();
            flow.text(expand(m_memoTexts.value(name, o.value(QStringLiteral("text")).toString())),
                      PageFlow::font(size, bold), a);
            continue;
        }
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("grid")) {
            renderGrid(flow, o);
            continue;
        }
        Dataset *ds = m_datasets.value(o.value(QStringLiteral("dataset")).toString());
        if (ds)
            ds->readRest(); // a list still read in chunks is printed whole
        // The widths given here are the wanted ones; PageFlow::table fits them to the page width.
        const TablePlan plan = tablePlan(o, ds);
        PageFlow::Columns cols;
        for (const TablePlan::Column &col : plan.columns) {
            cols.headers << col.header;
            cols.widths << col.width;
            cols.alignments << col.align;
        }
        cols.headerFont = PageFlow::font(size, true);
        cols.bodyFont = PageFlow::font(size);
        QList<QStringList> rows;
        rows.reserve(plan.rows.size() + 1);
        for (int r : plan.rows)
            rows << rowCells(plan, ds, r);
        // The totals row follows the body rows, so a page break before it repeats the header as
        // for any row.
        if (o.value(QStringLiteral("totals")).toBool())
            rows << totalsRow(plan, o, ds);
        flow.table(cols, rows);
    }
    painter.end();
    return flow.pages();
}

// A4 portrait with no margins; render then sets the template's own orientation and margins on the
// device.
QPageLayout ReportTemplate::pageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

void ReportTemplate::exportPdf(const QString &path) const
{
    // At 600 dots per inch; PageFlow scales its 96-per-inch units to it.
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setPageLayout(pageLayout());
    render(&writer);
}

bool ReportTemplate::isBand(const QJsonObject &object) const
{
    return object.value(QStringLiteral("type")).toString() == QLatin1String("band");
}

// Answers the rows of ds belonging to the master's current row. The template's "link" object maps
// each detail field to a master field: with {"ORDER_ID": "ID"}, the rows whose ORDER_ID equals the
// master's current ID are answered. Without a link every row is answered; a closed dataset gives
// none.
QList<int> ReportTemplate::linkedRows(const QJsonObject &object, Dataset *ds, Dataset *master) const
{
    QList<int> rows;
    if (!ds || !ds->isOpen())
        return rows;
    // The whole list is read first, so the index and the row count cover all rows.
    ds->readRest();
    const QJsonObject link = object.value(QStringLiteral("link")).toObject();
    if (link.isEmpty()) {
        for (int r = 0; r < ds->rowCount(); ++r)
            rows << r;
        return rows;
    }
    // A link with no master, or a master past its last row, gives no rows.
    if (!master || master->eof())
        return rows;
    // Date-times are keyed in ISO form with milliseconds on both sides, so equal moments give
    // equal keys.
    auto keyOf = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODateWithMs) : v.toString();
    };
    const QStringList fields = link.keys();
    // One index per dataset and link field set, built on first use and cached in m_linkIndex;
    // walkBand clears the cache at each top-level band.
    QHash<QString, QList<int>> &index = m_linkIndex[ds->name() + QLatin1Char('|') + fields.join(QLatin1Char(','))];
    if (index.isEmpty()) {
        for (int r = 0; r < ds->rowCount(); ++r) {
            QStringList key;
            for (const QString &f : fields)
                key << keyOf(ds->valueAt(r, f));
            // Rows with equal values in the link fields share one list.
            index[key.join(QChar(0x1f))] << r;
        }
    }
    // The master's key is built in the same field order and with the same separator as the index
    // keys, so equal values find each other.
    QStringList key;
    for (const QString &f : fields)
        key << keyOf(master->value(link.value(f).toString()));
    return index.value(key.join(QChar(0x1f)));
}

// Repeats the band's objects once per linked row of its dataset, with that row made current, so
// placeholders in memos and nested bands see it. A nested band takes this band's dataset as its
// master.
void ReportTemplate::walkBand(const QJsonObject &band, Dataset *master, const BandVisitor &visit) const
{
    // Only the outermost call clears the link index, so nested calls within one walk share the
    // indexes built.
    if (!master)
        m_linkIndex.clear();
    Dataset *ds = m_datasets.value(band.value(QStringLiteral("dataset")).toString());
    if (!isVisible(band) || !ds)
        return;
    for (int r : linkedRows(band, ds, master)) {
        ds->setCurrentRow(r);
        for (const QJsonValue &v : band.value(QStringLiteral("objects")).toArray()) {
            const QJsonObject o = v.toObject();
            if (!isVisible(o))
                continue;
            const QString type = o.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("band")) {
                walkBand(o, ds, visit);
            } else if (type == QLatin1String("memo")) {
                const QString name = o.value(QStringLiteral("name")).toString();
                visit.memo(o, expand(m_memoTexts.value(name, o.value(QStringLiteral("text")).toString())));
            } else {
                visit.table(o, ds);
            }
        }
    }
}

// Text counterpart of renderBand: memos give their expanded text, a table gives its header titles
// and then its rows linked to the band's current row, each joined with " | ".
void ReportTemplate::bandLines(const QJsonObject &band, QStringList &lines, Dataset *master) const
{
    BandVisitor visit;
    visit.memo = [&](const QJsonObject &, const QString &text) { lines << text; };
    visit.table = [&](const QJsonObject &o, Dataset *bandRows) {
        Dataset *rowsOf = m_datasets.value(o.value(QStringLiteral("dataset")).toString());
        const QJsonArray cols = visibleColumns(o);
        QStringList header;
        for (const QJsonValue &c : cols)
            header << c.toObject().value(QStringLiteral("title")).toString();
        lines << header.join(QStringLiteral(" | "));
        for (int row : linkedRows(o, rowsOf, bandRows)) {
            QStringList cells;
            for (const QJsonValue &c : cols)
                cells << cellText(rowsOf, row, c.toObject());
            lines << cells.join(QStringLiteral(" | "));
        }
    };
    walkBand(band, master, visit);
}

// Memos and tables inside a band are drawn into the same page flow, each after its "spaceBefore".
void ReportTemplate::renderBand(const QJsonObject &band, PageFlow &flow, Dataset *master) const
{
    BandVisitor visit;
    visit.memo = [&](const QJsonObject &o, const QString &text) {
        flow.space(o.value(QStringLiteral("spaceBefore")).toDouble(0));
        flow.text(text, PageFlow::font(o.value(QStringLiteral("size")).toDouble(11),
                                       o.value(QStringLiteral("bold")).toBool(false)));
    };
    visit.table = [&](const QJsonObject &o, Dataset *bandRows) {
        flow.space(o.value(QStringLiteral("spaceBefore")).toDouble(0));
        renderBandTable(o, flow, bandRows);
    };
    walkBand(band, master, visit);
}

// Draws a table inside a band: only the rows linked to the band's current row are drawn, with no
// totals and no leave-out rule, and its headers are the titles whatever parts are hidden.
void ReportTemplate::renderBandTable(const QJsonObject &table, PageFlow &flow, Dataset *master) const
{
    Dataset *ds = m_datasets.value(table.value(QStringLiteral("dataset")).toString());
    const QList<int> rows = linkedRows(table, ds, master);
    const double size = table.value(QStringLiteral("size")).toDouble(11);
    PageFlow::Columns cols;
    const QJsonArray visible = visibleColumns(table);
    for (const QJsonValue &c : visible) {
        const QJsonObject col = c.toObject();
        cols.headers << col.value(QStringLiteral("title")).toString();
        cols.widths << col.value(QStringLiteral("width")).toDouble(100);
        cols.alignments << (col.value(QStringLiteral("align")).toString() == QLatin1String("right") ? Qt::AlignRight
                                                                                                   : Qt::AlignLeft);
    }
    cols.headerFont = PageFlow::font(size, true);
    cols.bodyFont = PageFlow::font(size);
    QList<QStringList> cells;
    for (int r : rows) {
        QStringList line;
        for (const QJsonValue &c : visible)
            line << cellText(ds, r, c.toObject());
        cells << line;
    }
    flow.table(cols, cells);
}

// ---- Column objects, totals, fixed grids, value sets, exports -----------------------------

void ReportTemplate::bindValues(const QString &name, const QVariantMap &values)
{
    // Keys are stored upper-cased so that expand finds a field in any case.
    QVariantMap upper;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        upper.insert(it.key().toUpper(), it.value());
    m_values.insert(name, upper);
}

// A column with no named parts is always shown by this test; otherwise one part not hidden is
// enough.
bool ReportTemplate::columnShown(const QJsonObject &column) const
{
    QStringList parts;
    for (const char *part : {"header", "data", "summary"}) {
        const QString name = column.value(QLatin1String(part)).toString();
        if (!name.isEmpty())
            parts << name;
    }
    if (parts.isEmpty())
        return true;
    for (const QString &p : parts)
        if (!m_hidden.contains(p))
            return true;
    return false;
}

// Hiding the header part blanks the header cell but keeps the column.
QString ReportTemplate::headerText(const QJsonObject &column) const
{
    if (m_hidden.contains(column.value(QStringLiteral("header")).toString()))
        return {};
    return column.value(QStringLiteral("title")).toString();
}

// Works out the columns and the rows of a top-level table. Hidden data parts blank the column's
// cells, and a hidden summary part stops it being summed. Without a format the dataset's display
// format for the field is used.
ReportTemplate::TablePlan ReportTemplate::tablePlan(const QJsonObject &table, Dataset *ds) const
{
    TablePlan plan;
    for (const QJsonValue &c : visibleColumns(table)) {
        const QJsonObject col = c.toObject();
        TablePlan::Column column;
        column.name = col.value(QStringLiteral("name")).toString();
        column.field = col.value(QStringLiteral("field")).toString();
        column.header = headerText(col);
        column.width = col.value(QStringLiteral("width")).toDouble(100);
        column.align = col.value(QStringLiteral("align")).toString() == QLatin1String("right") ? Qt::AlignRight
                                                                                              : Qt::AlignLeft;
        column.dataShown = !m_hidden.contains(col.value(QStringLiteral("data")).toString());
        const QString summary = col.value(QStringLiteral("summary")).toString();
        column.summed = !summary.isEmpty() && !m_hidden.contains(summary);
        column.format = col.value(QStringLiteral("format")).toString();
        if (column.format.isEmpty() && ds)
            column.format = ds->displayFormat(column.field);
        plan.columns << column;
    }
    // A missing or closed dataset still gives the columns, so the table prints with its header
    // alone.
    if (!ds || !ds->isOpen())
        return plan;
    QStringList leaveOutEmpty;
    for (const QJsonValue &f : table.value(QStringLiteral("leaveOutEmpty")).toArray())
        leaveOutEmpty << f.toString();
    plan.rows.reserve(ds->rowCount());
    for (int r = 0; r < ds->rowCount(); ++r)
        if (!leftOut(ds, r, leaveOutEmpty))
            plan.rows << r;
    return plan;
}

// Cells follow the plan's column order; a column whose data part is hidden gets an empty cell.
QStringList ReportTemplate::rowCells(const TablePlan &plan, Dataset *ds, int row)
{
    QStringList cells;
    cells.reserve(plan.columns.size());
    for (const TablePlan::Column &col : plan.columns)
        cells << (col.dataShown ? DatasetModel::formatValue(ds->valueAt(row, col.field), col.format) : QString());
    return cells;
}

// A row is left out when every listed field is null or has empty text. For fields {"QTY", "SUM"},
// a row with QTY empty and SUM 0 is kept, as "0" is not empty; with no fields listed every row is
// kept.
bool ReportTemplate::leftOut(Dataset *ds, int row, const QStringList &fields) const
{
    if (fields.isEmpty())
        return false;
    for (const QString &f : fields) {
        const QVariant v = ds->valueAt(row, f);
        if (!v.isNull() && !v.toString().isEmpty())
            return false;
    }
    return true;
}

// One cell per planned column: the totals text in the column named by "totalsTextColumn", a sum in
// summed columns, empty cells elsewhere.
QStringList ReportTemplate::totalsRow(const TablePlan &plan, const QJsonObject &table, Dataset *ds) const
{
    const QString textColumn = table.value(QStringLiteral("totalsTextColumn")).toString();
    QStringList cells;
    for (const TablePlan::Column &col : plan.columns) {
        if (!textColumn.isEmpty() && col.name == textColumn) {
            cells << table.value(QStringLiteral("totalsText")).toString();
            continue;
        }
        if (!col.summed || !ds || !ds->isOpen()) {
            cells << QString();
            continue;
        }
        // Sums only the planned rows, so left-out rows do not count; a value that does not convert
        // to a number adds 0.
        double sum = 0;
        for (int r : plan.rows)
            sum += ds->valueAt(r, col.field).toDouble();
        cells << DatasetModel::formatValue(sum, col.format);
    }
    return cells;
}

// The first list is the header row, taken as written; the cells of the following rows have their
// placeholders expanded.
QList<QStringList> ReportTemplate::gridCells(const QJsonObject &grid) const
{
    QList<QStringList> out;
    QStringList header;
    for (const QJsonValue &h : grid.value(QStringLiteral("headers")).toArray())
        header << h.toString();
    out << header;
    for (const QJsonValue &r : grid.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue &c : r.toArray())
            cells << expand(c.toString());
        out << cells;
    }
    return out;
}

// Width 100 for any column without one; the first column is aligned left and the rest right.
void ReportTemplate::renderGrid(PageFlow &flow, const QJsonObject &grid) const
{
    const QList<QStringList> cells = gridCells(grid);
    const double size = grid.value(QStringLiteral("size")).toDouble(11);
    PageFlow::Columns cols;
    cols.headers = cells.first();
    const QJsonArray w = grid.value(QStringLiteral("widths")).toArray();
    for (int i = 0; i < cols.headers.size(); ++i) {
        cols.widths << w.at(i).toDouble(100);
        cols.alignments << (i == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    cols.headerFont = PageFlow::font(size, true);
    cols.bodyFont = PageFlow::font(size);
    flow.table(cols, cells.mid(1));
}

// Uses the report date when one is set, otherwise today's wall time, written as day.month.year.
QString ReportTemplate::expandDate(const QString &text) const
{
    if (!text.contains(QLatin1String("[DATE]")))
        return text;
    const QDate date = m_reportDate.isValid() ? m_reportDate : WallTime::now().date();
    return QString(text).replace(QLatin1String("[DATE]"), date.toString(QStringLiteral("dd.MM.yyyy")));
}

// Flattens the visible top-level objects into one table. Memo texts, joined by newlines, form the
// title. The first grid or table supplies the header row, with width 100 and left alignment for
// each column. The header rows of later ones go in as ordinary rows.
GridPrinter::Table ReportTemplate::asTable() const
{
    GridPrinter::Table t;
    QStringList titles;
    for (const QJsonValue &v : m_objects) {
        const QJsonObject o = v.toObject();
        if (!isVisible(o))
            continue;
        const QString type = o.value(QStringLiteral("type")).toString();
        const QString name = o.value(QStringLiteral("name")).toString();
        if (type == QLatin1String("memo")) {
            titles << expand(m_memoTexts.value(name, o.value(QStringLiteral("text")).toString()));
            continue;
        }
        QList<QStringList> rows = type == QLatin1String("grid") ? gridCells(o) : tableCells(o);
        if (t.headers.isEmpty()) {
            t.headers = rows.takeFirst();
            for (int i = 0; i < t.headers.size(); ++i) {
                t.widths << 100;
                t.alignments << Qt::AlignLeft;
            }
        }
        t.rows << rows;
    }
    t.title = titles.join(QLatin1Char('\n'));
    return t;
}


// The text, HTML and RTF exports write the same flattened table, the first three as UTF-8.
void ReportTemplate::exportText(const QString &path) const { GridPrinter::writeFile(path, GridPrinter::toText(asTable()).toUtf8()); }
void ReportTemplate::exportCsv(const QString &path) const
{
    // The CSV text is written as UTF-8 behind a fixed prefix of bytes.
    GridPrinter::writeFile(path, QByteArray("\xEF\xBB\xBF") + GridPrinter::toCsv(asTable()).toUtf8());
}
void ReportTemplate::exportHtml(const QString &path) const { GridPrinter::writeFile(path, GridPrinter::toHtml(asTable()).toUtf8()); }
void ReportTemplate::exportRtf(const QString &path) const { GridPrinter::writeFile(path, GridPrinter::toRtf(asTable())); }

// The header row first, then one row per planned row, then the totals row when "totals" is set;
// the whole list is read first, as in render.
QList<QStringList> ReportTemplate::tableCells(const QJsonObject &table) const
{
    Dataset *ds = m_datasets.value(table.value(QStringLiteral("dataset")).toString());
    if (ds)
        ds->readRest(); // a list still read in chunks is printed whole
    const TablePlan plan = tablePlan(table, ds);
    QStringList header;
    for (const TablePlan::Column &col : plan.columns)
        header << col.header;
    QList<QStringList> rows{header};
    for (int r : plan.rows)
        rows << rowCells(plan, ds, r);
    if (table.value(QStringLiteral("totals")).toBool())
        rows << totalsRow(plan, table, ds);
    return rows;
}
