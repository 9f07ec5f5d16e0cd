#pragma once

class QTableView;

// A grid's column is at least as wide as its caption: columns there now and columns that
// appear later (a new model, the chooser). Widths set afterwards, such as a stored layout
// the user made, are left as they are.
namespace ColumnCaptions {

// Widens the columns there now; for a grid that sets its widths itself, after them.
void fit(QTableView *grid);
// Widens the columns there now and each column that appears later.
void keepReadable(QTableView *grid);

}
