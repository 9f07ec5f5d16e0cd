#pragma once

class QLineEdit;
class QTableView;

// Read-only fields and grids that show their whole content: the window grows rather than
// cut a name or an amount.
namespace ContentWidth {

// The field is at least as wide as the text it shows now; call after setting the text.
void fitField(QLineEdit *field);
// Each column is as wide as its widest cell and its caption, and the grid as wide as its
// columns with room for the vertical scroll bar; again whenever the rows change.
void keepColumnsFitted(QTableView *grid);

}
