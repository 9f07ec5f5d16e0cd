#pragma once
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QStringList>

#include <QAbstractItemModel>
#include <functional>

class QPagedPaintDevice;

// Prints any grid as it stands: a title, the visible columns in the order the user sees
// them, framed cells, the header row repeated on every page. No amount, number or date is
// cut: columns that do not fit turn the page, shrink the print or go on further pages
// (ColumnFit); the orientation set is the one asked for. The printout is written to
// PDF or exported as text, CSV (";"), HTML and RTF; its preview and print dialogs live
// with the shared dialogs (PrintPreview), which also bind a grid view to it.
class GridPrinter : public QObject
{
    Q_OBJECT
public:
    // What is printed, taken from the grid at the moment of printing.
    struct Table
    {
        QString title;
        QStringList headers;
        QList<double> widths; // in pixels of the grid (relative widths)
        QList<Qt::Alignment> alignments;
        QList<QStringList> rows;
    };

    // The columns a grid shows at the moment of printing: logical model columns in the
    // order the user sees them, with their widths in pixels.
    struct ColumnLayout
    {
        QList<int> columns;
        QList<double> widths;
    };
    using ColumnSource = std::function<ColumnLayout()>;

    explicit GridPrinter(QObject *parent = nullptr);

    // The model to print and, for a grid on screen, where its visible columns come from.
    // Without a column source every column is printed, in model order, sized to its text.
    void setModel(QAbstractItemModel *model, ColumnSource columns = {});
    QAbstractItemModel *model() const { return m_model; }
    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title; }
    void setOrientation(QPageLayout::Orientation orientation) { m_orientation = orientation; }
    QPageLayout::Orientation orientation() const { return m_orientation; }
    // Left page margin in millimetres.
    void setLeftMargin(double mm) { m_leftMargin = mm; }
    double leftMargin() const { return m_leftMargin; }

    Table table() const;

    // Paints every page; answers the number of pages.
    int render(QPagedPaintDevice *device) const;
    // A4 in the orientation, with the margins.
    QPageLayout pageLayout() const;

    // Writes the file; throws std::runtime_error when it cannot be written.
    void exportPdf(const QString &path) const;
    void exportText(const QString &path) const;
    void exportCsv(const QString &path) const;
    void exportHtml(const QString &path) const;
    void exportRtf(const QString &path) const;

    static QString toText(const Table &t);
    static QString toCsv(const Table &t, QChar separator = QLatin1Char(';'));
    static QString toHtml(const Table &t);
    // RTF with widths scaled horizontally by the given factor.
    static QByteArray toRtf(const Table &t, double scale = 1.3);
    // Writes an export whole; throws when the file cannot be written.
    static void writeFile(const QString &path, const QByteArray &data);

private:
    QPointer<QAbstractItemModel> m_model;
    ColumnSource m_columns;
    QString m_title;
    QPageLayout::Orientation m_orientation = QPageLayout::Landscape;
    double m_leftMargin = 10;
};
