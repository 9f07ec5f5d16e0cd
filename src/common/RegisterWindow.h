#pragma once
#include <QList>
#include <QString>
#include <exception>
#include <functional>

class Dataset;
class QHeaderView;
class QLabel;
class QObject;
class QStatusBar;
class QTableView;

// What the register windows (clients, club cards, staff) share: the grid's look, the
// grid's row kept as the list's current row both ways, the sort sign and the status panels.
namespace RegisterWindow {

// Rows 20 px high, movable columns, no sort sign, the given widths from the first column
// on; row headers only when asked for.
void setUpGrid(QTableView *grid, const QList<int> &widths = {}, bool rowHeaders = false);
// The grid's current row is the list's current row and the other way round; rowChanged
// runs after the list moved or was opened.
void followList(QTableView *grid, Dataset *list, QObject *context, const std::function<void()> &rowChanged);
// The sort sign on a column; none for a negative one.
void showSortSign(QHeaderView *header, int column, bool descending);
// Status panels of a least width, added to the status bar.
QList<QLabel *> addPanels(QStatusBar *bar, int count, int minWidth);

}
