/*
 * Helpers that register windows call while setting up: the grid's look, two-way row following
 * between grid and Dataset, the sort sign and status-bar labels. They keep no state of their own;
 * the connections made by followList live as long as the given context object.
 */
#include "RegisterWindow.h"

#include "ColumnCaptions.h"
#include "Dataset.h"
#include "Logging.h"
#include "Sql.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

namespace RegisterWindow {

void setUpGrid(QTableView *grid, const QList<int> &widths, bool rowHeaders)
{
    grid->verticalHeader()->setDefaultSectionSize(20);
    if (!rowHeaders)
        grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setSortIndicatorShown(false);
    // Widths are applied only to columns the model has; without a model none are set.
    for (int c = 0; c < widths.size() && grid->model() && c < grid->model()->columnCount(); ++c)
        grid->setColumnWidth(c, widths.at(c));
    ColumnCaptions::keepReadable(grid);
}

void followList(QTableView *grid, Dataset *list, QObject *context, const std::function<void()> &rowChanged)
{
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, context,
                     [list](const QModelIndex &current) {
                         // Each direction moves only when the rows differ, so the two signals
                         // don't bounce back and forth.
                         if (current.isValid() && list->currentRow() != current.row())
                             list->setCurrentRow(current.row());
                     });
    const auto follow = [grid, list, rowChanged] {
        if (list->isOpen() && !list->eof() && grid->currentIndex().row() != list->currentRow())
            grid->selectRow(list->currentRow());
        // rowChanged runs even when the list is closed or at its end, and the grid's selection is
        // then left as it was.
        rowChanged();
    };
    QObject::connect(list, &Dataset::opened, context, follow);
    QObject::connect(list, &Dataset::currentRowChanged, context, follow);
}

void showSortSign(QHeaderView *header, int column, bool descending)
{
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QList<QLabel *> addPanels(QStatusBar *bar, int count, int minWidth)
{
    QList<QLabel *> panels;
    for (int i = 0; i < count; ++i) {
        auto *panel = new QLabel(bar);
        panel->setMinimumWidth(minWidth);
        bar->addWidget(panel);
        panels << panel;
    }
    return panels;
}

}
