/*
 * Sets minimum widths so that fields and grids show their content whole. fitField does this once
 * for a line edit's current text. keepColumnsFitted sizes a grid's columns and refits them
 * whenever the model resets, inserts rows, changes data or changes layout.
 */
#include "ContentWidth.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

namespace ContentWidth {

void fitField(QLineEdit *field)
{
    // The frame on each side and the edit's own margin of 2 pixels around the text.
    const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
    const QMargins margins = field->textMargins();
    // The 4 is the 2-pixel margin on each side: text 60 pixels wide with a 1-pixel frame and no
    // text margins gives 60 + 2 + 4 = 66.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(field->text()) + 2 * frame + 4 + margins.left()
                           + margins.right());
}

namespace {
void fitColumns(QTableView *grid)
{
    const QAbstractItemView *view = grid; // where the width a column's rows need is public
    QHeaderView *header = grid->horizontalHeader();
    const QAbstractItemModel *model = grid->model();
    if (!model)
        return;
    int total = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        // The section is set to this width, not just widened, so a column can also shrink to its
        // widest cell or caption.
        const int width = qMax(view->sizeHintForColumn(c), header->sectionSizeHint(c));
        header->resizeSection(c, width);
        total += width;
    }
    // Hidden columns add nothing to the total.
    grid->setMinimumWidth(total + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width());
}
} // namespace

void keepColumnsFitted(QTableView *grid)
{
    fitColumns(grid);
    QAbstractItemModel *model = grid->model();
    // Without a model there is nothing to watch; a model set on the grid later is not followed.
    if (!model)
        return;
    const auto refit = [grid] { fitColumns(grid); };
    // Using the grid as context drops these connections when the grid is destroyed.
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, refit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, grid, refit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, grid, refit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, grid, refit);
}

}
