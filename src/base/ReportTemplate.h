#pragma once
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QStringList>
#include <QDate>
#include <QVariantMap>
#include <functional>

#include "GridPrinter.h"

class Dataset;
class PageFlow;
class QPagedPaintDevice;

// A printed report laid out by a template file of the program's own (JSON) in the folder
// "Report" beside the program. The template names its data sets; the program binds
// datasets to those names, may replace the text of a memo (such as "Title") and may hide
// any named object (a memo or a table column). Memo texts take field values of the bound
// data set's current row through placeholders "[set.FIELD]" or "[set.FIELD|format]";
// a table object lists every row of its data set with framed cells.
class ReportTemplate : public QObject
{
    Q_OBJECT
public:
    explicit ReportTemplate(QObject *parent = nullptr);

    // The template file of a report: <program folder>/Report/<baseName>.json.
    static QString reportPath(const QString &baseName);

    // Throws std::runtime_error for a missing or malformed file. Earlier memo texts and
    // hidden objects are forgotten; bound data sets stay.
    void load(const QString &path);
    bool isLoaded() const { return !m_objects.isEmpty(); }
    QStringList datasetNames() const { return m_datasetNames; }
    QStringList objectNames() const;
    bool hasObject(const QString &name) const;

    void bindDataset(const QString &name, Dataset *dataset);
    // Throw std::invalid_argument for a name the template does not hold.
    void setMemoText(const QString &name, const QString &text);
    void setObjectVisible(const QString &name, bool visible);

    // The report as lines of text (memos, then table header and rows), for exports.
    QStringList textLines() const;
    int render(QPagedPaintDevice *device) const;
    // A4; the template's orientation and margins apply while rendering.
    static QPageLayout pageLayout();
    void exportPdf(const QString &path) const;

    // A set of one row given as values ("[name.FIELD]" reads them; a field not given is
    // empty). Replaces a bound dataset of the same name while set.
    void bindValues(const QString &name, const QVariantMap &values);
    // The date "[DATE]" stands for in memo texts and grid cells (the server's date).
    void setReportDate(const QDate &date) { m_reportDate = date; }
    // The report as one table for the exports of the preview: the memos' texts as its
    // title, then the rows of every table and fixed grid (a later one's header as a row).
    GridPrinter::Table asTable() const;
    void exportText(const QString &path) const;
    void exportCsv(const QString &path) const;
    void exportHtml(const QString &path) const;
    void exportRtf(const QString &path) const;

    // Table columns may name their header, data and summary (total) objects ("header",
    // "data", "summary": "H_Drop", "D_Drop", "S_Drop"); a hidden one prints empty, and a
    // column whose three are hidden gives up its width to the columns after it. A table
    // with "leaveOutEmpty" (field names) leaves out rows whose listed fields are all
    // empty; one with "totals" prints a last row of the summary objects (sums of their
    // fields) and "totalsText" in the column that names it ("totalsTextColumn"). A "grid"
    // object is a fixed table of cells holding placeholders ("headers", "rows", "widths").

private:
    // A table's shown columns and the rows it prints, worked out once per print rather
    // than from the template's objects for every cell.
    struct TablePlan
    {
        struct Column
        {
            QString name;
            QString field;
            QString format;
            QString header;
            double width = 100;
            Qt::Alignment align = Qt::AlignLeft;
            bool dataShown = true;
            bool summed = false;
        };
        QList<Column> columns;
        QList<int> rows;
    };
    TablePlan tablePlan(const QJsonObject &table, Dataset *ds) const;
    static QStringList rowCells(const TablePlan &plan, Dataset *ds, int row);
    QStringList totalsRow(const TablePlan &plan, const QJsonObject &table, Dataset *ds) const;
    bool columnShown(const QJsonObject &column) const;
    QString headerText(const QJsonObject &column) const;
    bool leftOut(Dataset *ds, int row, const QStringList &fields) const;
    void renderGrid(PageFlow &flow, const QJsonObject &grid) const;
    QList<QStringList> gridCells(const QJsonObject &grid) const;
    // A table's header row, its rows and its totals row, as text.
    QList<QStringList> tableCells(const QJsonObject &table) const;
    QString expandDate(const QString &text) const;
    QHash<QString, QVariantMap> m_values;
    QDate m_reportDate;

    QString expand(const QString &text) const;
    bool isVisible(const QJsonObject &object) const;
    QJsonArray visibleColumns(const QJsonObject &table) const;
    QString cellText(Dataset *ds, int row, const QJsonObject &column) const;

    // Nested bands: an object of type "band" repeats its "objects" once per row of its
    // data set; "link" {"detailField": "masterField"} keeps only the rows that match the
    // current row of the enclosing band's set (bands and tables inside a band). While a
    // band's row is printed it is the current row of its set, so memos read it.
    bool isBand(const QJsonObject &object) const;
    QList<int> linkedRows(const QJsonObject &object, Dataset *ds, Dataset *master) const;
    // One walk over a band serves the text and the print, so the two cannot drift: each
    // row of the band's set in turn, its visible objects in order, nested bands within; a
    // memo comes with its expanded text, a table with the band's set as its master.
    struct BandVisitor
    {
        std::function<void(const QJsonObject &memo, const QString &text)> memo;
        std::function<void(const QJsonObject &table, Dataset *master)> table;
    };
    void walkBand(const QJsonObject &band, Dataset *master, const BandVisitor &visit) const;
    void bandLines(const QJsonObject &band, QStringList &lines, Dataset *master) const;
    void renderBand(const QJsonObject &band, PageFlow &flow, Dataset *master) const;
    void renderBandTable(const QJsonObject &table, PageFlow &flow, Dataset *master) const;

    // Rows of a detail set by the values of its link fields, built once per print.
    mutable QHash<QString, QHash<QString, QList<int>>> m_linkIndex;

    QJsonArray m_objects;
    QStringList m_datasetNames;
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    QMarginsF m_margins{15, 10, 10, 10};
    QHash<QString, QPointer<Dataset>> m_datasets;
    QHash<QString, QString> m_memoTexts;
    QStringList m_hidden;
};
