/*
 * Connects the grid printer and the report templates to Qt's print preview and print dialogs.
 * bindGrid gives the printer the grid's model plus a callback it calls for the column layout, so
 * the layout is read when printing, not when bound. Each preview creates a high-resolution printer
 * with the source's page layout, paints through paint() whenever the dialog asks, and adds export
 * buttons to its tool bar; print shows the print dialog and paints once.
 */
#include "PrintPreview.h"

#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "ReportTemplate.h"

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QToolBar>
#include <exception>

void PrintPreview::bindGrid(GridPrinter *printer, QTableView *view)
{
    // A QPointer, so a grid destroyed before printing yields an empty layout instead of a dangling
    // pointer.
    QPointer<QTableView> grid(view);
    printer->setModel(view ? view->model() : nullptr, [grid] {
        GridPrinter::ColumnLayout layout;
        if (!grid)
            return layout;
        const QHeaderView *h = grid->horizontalHeader();
        for (int visual = 0; visual < h->count(); ++visual) {
            const int logical = h->logicalIndex(visual);
            // Hidden columns are skipped for both lists, so columns and widths stay the same
            // length and in visual order.
            if (h->isSectionHidden(logical))
                continue;
            layout.columns << logical;
            layout.widths << h->sectionSize(logical);
        }
        return layout;
    });
}

namespace {
template<class Source>
void addExportActions(Source *printer, QPrintPreviewDialog *dialog)
{
    // The exports go on the first tool bar found among the dialog's children; without one the
    // preview shows no export buttons.
    QToolBar *bar = dialog->findChild<QToolBar *>();
    if (!bar)
        return;
    bar->addSeparator();
    const auto add = [printer, bar, dialog](const QString &caption, const QString &filter,
                                            void (Source::*write)(const QString &) const) {
        QAction *a = bar->addAction(caption);
        QObject::connect(a, &QAction::triggered, dialog, [printer, dialog, filter, write] {
            const QString path = QFileDialog::getSaveFileName(dialog, QString(), QString(), filter);
            // An empty path means the save dialog was cancelled.
            if (path.isEmpty())
                return;
            // A failed export is logged and shown to the user, and the preview stays open.
            try {
                (printer->*write)(path);
            } catch (const std::exception &e) {
                logFailure(lcPrint(), "export failed", e);
                Messages::error(QStringLiteral("Не удалось записать файл ") + path, dialog);
            }
        });
    };
    add(QStringLiteral("PDF"), QStringLiteral("PDF (*.pdf)"), &Source::exportPdf);
    add(QStringLiteral("Текст"), QStringLiteral("Текст (*.txt)"), &Source::exportText);
    add(QStringLiteral("CSV"), QStringLiteral("CSV (*.csv)"), &Source::exportCsv);
    add(QStringLiteral("HTML"), QStringLiteral("HTML (*.html)"), &Source::exportHtml);
    add(QStringLiteral("RTF"), QStringLiteral("RTF (*.rtf)"), &Source::exportRtf);
}

// Paints one page request; a failure is logged, never thrown into the dialog's loop.
template<class Source>
void paint(Source *source, QPrinter *printer)
{
    try {
        source->render(printer);
    } catch (const std::exception &e) {
        logFailure(lcPrint(), "printing failed", e);
    }
}
} // namespace

void PrintPreview::preview(GridPrinter *printer, QWidget *parent)
{
    QPrinter device(QPrinter::HighResolution);
    device.setPageLayout(printer->pageLayout());
    QPrintPreviewDialog dialog(&device, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [printer](QPrinter *p) { paint(printer, p); });
    addExportActions(printer, &dialog);
    dialog.exec();
}

bool PrintPreview::print(GridPrinter *printer, QWidget *parent)
{
    QPrinter device(QPrinter::HighResolution);
    device.setPageLayout(printer->pageLayout());
    QPrintDialog dialog(&device, parent);
    // Once the dialog is accepted, true is returned even if painting fails, since paint only logs
    // the failure.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    paint(printer, &device);
    return true;
}

void PrintPreview::preview(ReportTemplate *report, QWidget *parent)
{
    QPrinter device(QPrinter::HighResolution);
    // The page layout comes from ReportTemplate itself, not from the report object.
    device.setPageLayout(ReportTemplate::pageLayout());
    QPrintPreviewDialog dialog(&device, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [report](QPrinter *p) { paint(report, p); });
    addExportActions(report, &dialog);
    dialog.exec();
}
