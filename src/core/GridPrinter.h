#pragma once
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QStringList>

class QAbstractItemModel;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QTableView;
class QWidget;

// Prints any grid as it stands: a title, the visible columns in the order the user sees
// them, framed cells, the header row repeated on every page. The printout can be
// previewed, printed, written to PDF, or exported as text, CSV (";"), HTML and RTF.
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

    explicit GridPrinter(QObject *parent = nullptr);

    // The grid to print (its model, column order, hidden columns and widths).
    void setGrid(QTableView *view);
    // A model without a view: every column, in model order.
    void setModel(QAbstractItemModel *model);
    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title; }
    void setOrientation(QPageLayout::Orientation orientation) { m_orientation = orientation; }
    QPageLayout::Orientation orientation() const { return m_orientation; }
    // Left page margin in millimetres.
    void setLeftMargin(double mm) { m_leftMargin = mm; }

    Table table() const;

    // Paints every page; answers the number of pages.
    int render(QPagedPaintDevice *device) const;
    // Prepares a printer with A4, the orientation and margins.
    void setupPrinter(QPrinter *printer) const;

    // The print preview (modal), from which the user prints or exports.
    void preview(QWidget *parent = nullptr);
    // The print dialog, then the printout; false when cancelled.
    bool print(QWidget *parent = nullptr);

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

private:
    void addExportActions(QWidget *dialog);

    QPointer<QTableView> m_view;
    QPointer<QAbstractItemModel> m_model;
    QString m_title;
    QPageLayout::Orientation m_orientation = QPageLayout::Landscape;
    double m_leftMargin = 10;
};
