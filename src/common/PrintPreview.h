#pragma once

class GridPrinter;
class QTableView;
class QWidget;
class ReportTemplate;

// The screens of printing: the preview (from which the user prints or exports) and the
// print dialog, for the grid printer and the report templates of the data modules.
namespace PrintPreview {
// Prints what the grid shows: its model, and at the moment of printing the columns in the
// order the user sees them, hidden ones left out, with their widths.
void bindGrid(GridPrinter *printer, QTableView *view);
// The modal print preview, with the grid's exports on its tool bar.
void preview(GridPrinter *printer, QWidget *parent = nullptr);
// The print dialog, then the printout; false when cancelled.
bool print(GridPrinter *printer, QWidget *parent = nullptr);
void preview(ReportTemplate *report, QWidget *parent = nullptr);
}
