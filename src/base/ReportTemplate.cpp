#include "ReportTemplate.h"

#include "Dataset.h"
#include "DatasetModel.h"
#include "PageFlow.h"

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

QString ReportTemplate::reportPath(const QString &baseName)
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("Report/") + baseName + QStringLiteral(".json"));
}

void ReportTemplate::load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("report template not found: " + path.toStdString());
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("report template unreadable: " + path.toStdString() + ": "
                                 + err.errorString().toStdString());
    const QJsonObject root = doc.object();
    const QJsonArray objects = root.value(QStringLiteral("objects")).toArray();
    if (objects.isEmpty())
        throw std::runtime_error("report template without objects: " + path.toStdString());
    m_objects = objects;
    m_datasetNames.clear();
    for (const QJsonValue &v : root.value(QStringLiteral("datasets")).toArray())
        m_datasetNames << v.toString();
    const QJsonObject page = root.value(QStringLiteral("page")).toObject();
    m_orientation = page.value(QStringLiteral("orientation")).toString() == QLatin1String("landscape")
        ? QPageLayout::Landscape
        : QPageLayout::Portrait;
    const QJsonArray m = page.value(QStringLiteral("margins")).toArray();
    if (m.size() == 4)
        m_margins = QMarginsF(m.at(0).toDouble(), m.at(1).toDouble(), m.at(2).toDouble(), m.at(3).toDouble());
    m_memoTexts.clear();
    m_hidden.clear();
}

QStringList ReportTemplate::objectNames() const
{
    QStringList names;
    for (const QJsonValue &v : m_objects) {
        const QJsonObject o = v.toObject();
        names << o.value(QStringLiteral("name")).toString();
        for (const QJsonValue &c : o.value(QStringLiteral("columns")).toArray())
            names << c.toObject().value(QStringLiteral("name")).toString();
    }
    names.removeAll(QString());
    return names;
}

bool ReportTemplate::hasObject(const QString &name) const
{
    return objectNames().contains(name);
}

void ReportTemplate::bindDataset(const QString &name, Dataset *dataset)
{
    m_datasets.insert(name, dataset);
}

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

QString ReportTemplate::cellText(Dataset *ds, int row, const QJsonObject &column) const
{
    const QString field = column.value(QStringLiteral("field")).toString();
    QString format = column.value(QStringLiteral("format")).toString();
    if (format.isEmpty())
        format = ds->displayFormat(field);
    return DatasetModel::formatValue(ds->valueAt(row, field), format);
}

QString ReportTemplate::expand(const QString &text) const
{
    static const QRegularExpression placeholder(QStringLiteral("\\[([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)(\\|([^\\]]*))?\\]"));
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const Dataset *ds = m_datasets.value(m.captured(1));
        if (ds && ds->isOpen() && !ds->eof()) {
            QString format = m.captured(4);
            if (format.isEmpty())
                format = ds->displayFormat(m.captured(2));
            out += DatasetModel::formatValue(ds->value(m.captured(2)), format);
        }
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QJsonArray ReportTemplate::visibleColumns(const QJsonObject &table) const
{
    QJsonArray out;
    for (const QJsonValue &c : table.value(QStringLiteral("columns")).toArray())
        if (isVisible(c.toObject()))
            out << c;
    return out;
}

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
        Dataset *ds = m_datasets.value(o.value(QStringLiteral("dataset")).toString());
        if (ds)
            ds->readRest(); // a list still read in chunks is printed whole
        const QJsonArray cols = visibleColumns(o);
        QStringList header;
        for (const QJsonValue &c : cols)
            header << c.toObject().value(QStringLiteral("title")).toString();
        lines << header.join(QStringLiteral(" | "));
        for (int r = 0; ds && ds->isOpen() && r < ds->rowCount(); ++r) {
            QStringList cells;
            for (const QJsonValue &c : cols)
                cells << cellText(ds, r, c.toObject());
            lines << cells.join(QStringLiteral(" | "));
        }
    }
    return lines;
}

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
        Dataset *ds = m_datasets.value(o.value(QStringLiteral("dataset")).toString());
        if (ds)
            ds->readRest(); // a list still read in chunks is printed whole
        PageFlow::Columns cols;
        QList<double> widths;
        for (const QJsonValue &c : visibleColumns(o)) {
            const QJsonObject col = c.toObject();
            cols.headers << col.value(QStringLiteral("title")).toString();
            widths << col.value(QStringLiteral("width")).toDouble(100);
            cols.alignments << (col.value(QStringLiteral("align")).toString() == QLatin1String("right")
                                    ? Qt::AlignRight
                                    : Qt::AlignLeft);
        }
        cols.widths = PageFlow::fitWidths(widths, flow.width());
        cols.headerFont = PageFlow::font(size, true);
        cols.bodyFont = PageFlow::font(size);
        flow.beginTable(cols);
        const QJsonArray visible = visibleColumns(o);
        for (int r = 0; ds && ds->isOpen() && r < ds->rowCount(); ++r) {
            QStringList cells;
            for (const QJsonValue &c : visible)
                cells << cellText(ds, r, c.toObject());
            flow.row(cells);
        }
        flow.endTable();
    }
    painter.end();
    return flow.pages();
}

QPageLayout ReportTemplate::pageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

void ReportTemplate::exportPdf(const QString &path) const
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setPageLayout(pageLayout());
    render(&writer);
}

bool ReportTemplate::isBand(const QJsonObject &object) const
{
    return object.value(QStringLiteral("type")).toString() == QLatin1String("band");
}

QList<int> ReportTemplate::linkedRows(const QJsonObject &object, Dataset *ds, Dataset *master) const
{
    QList<int> rows;
    if (!ds || !ds->isOpen())
        return rows;
    ds->readRest();
    const QJsonObject link = object.value(QStringLiteral("link")).toObject();
    if (link.isEmpty()) {
        for (int r = 0; r < ds->rowCount(); ++r)
            rows << r;
        return rows;
    }
    if (!master || master->eof())
        return rows;
    auto keyOf = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODateWithMs) : v.toString();
    };
    const QStringList fields = link.keys();
    QHash<QString, QList<int>> &index = m_linkIndex[ds->name() + QLatin1Char('|') + fields.join(QLatin1Char(','))];
    if (index.isEmpty()) {
        for (int r = 0; r < ds->rowCount(); ++r) {
            QStringList key;
            for (const QString &f : fields)
                key << keyOf(ds->valueAt(r, f));
            index[key.join(QChar(0x1f))] << r;
        }
    }
    QStringList key;
    for (const QString &f : fields)
        key << keyOf(master->value(link.value(f).toString()));
    return index.value(key.join(QChar(0x1f)));
}

void ReportTemplate::bandLines(const QJsonObject &band, QStringList &lines, Dataset *master) const
{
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
                bandLines(o, lines, ds);
            } else if (type == QLatin1String("memo")) {
                const QString name = o.value(QStringLiteral("name")).toString();
                lines << expand(m_memoTexts.value(name, o.value(QStringLiteral("text")).toString()));
            } else {
                Dataset *rowsOf = m_datasets.value(o.value(QStringLiteral("dataset")).toString());
                const QJsonArray cols = visibleColumns(o);
                QStringList header;
                for (const QJsonValue &c : cols)
                    header << c.toObject().value(QStringLiteral("title")).toString();
                lines << header.join(QStringLiteral(" | "));
                for (int row : linkedRows(o, rowsOf, ds)) {
                    QStringList cells;
                    for (const QJsonValue &c : cols)
                        cells << cellText(rowsOf, row, c.toObject());
                    lines << cells.join(QStringLiteral(" | "));
                }
            }
        }
    }
}

void ReportTemplate::renderBand(const QJsonObject &band, PageFlow &flow, Dataset *master) const
{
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
                renderBand(o, flow, ds);
                continue;
            }
            flow.space(o.value(QStringLiteral("spaceBefore")).toDouble(0));
            if (type == QLatin1String("memo")) {
                const QString name = o.value(QStringLiteral("name")).toString();
                flow.text(expand(m_memoTexts.value(name, o.value(QStringLiteral("text")).toString())),
                          PageFlow::font(o.value(QStringLiteral("size")).toDouble(11),
                                         o.value(QStringLiteral("bold")).toBool(false)));
            } else {
                renderBandTable(o, flow, ds);
            }
        }
    }
}

void ReportTemplate::renderBandTable(const QJsonObject &table, PageFlow &flow, Dataset *master) const
{
    Dataset *ds = m_datasets.value(table.value(QStringLiteral("dataset")).toString());
    const QList<int> rows = linkedRows(table, ds, master);
    const double size = table.value(QStringLiteral("size")).toDouble(11);
    PageFlow::Columns cols;
    QList<double> widths;
    const QJsonArray visible = visibleColumns(table);
    for (const QJsonValue &c : visible) {
        const QJsonObject col = c.toObject();
        cols.headers << col.value(QStringLiteral("title")).toString();
        widths << col.value(QStringLiteral("width")).toDouble(100);
        cols.alignments << (col.value(QStringLiteral("align")).toString() == QLatin1String("right") ? Qt::AlignRight
                                                                                                   : Qt::AlignLeft);
    }
    cols.widths = PageFlow::fitWidths(widths, flow.width());
    cols.headerFont = PageFlow::font(size, true);
    cols.bodyFont = PageFlow::font(size);
    flow.beginTable(cols);
    for (int r : rows) {
        QStringList cells;
        for (const QJsonValue &c : visible)
            cells << cellText(ds, r, c.toObject());
        flow.row(cells);
    }
    flow.endTable();
}
