/*
 * Widens grid columns to their captions' size hints and never narrows them.
 */
#include "ColumnCaptions.h"

#include <QHeaderView>
#include <QTableView>

namespace ColumnCaptions {
namespace {
void widen(QHeaderView *header, int from, int to)
{
    for (int logical = from; logical < to; ++logical) {
        const int needed = header->sectionSizeHint(logical);
        // Only a narrower column is resized, so a wider width set earlier stays.
        if (header->sectionSize(logical) < needed)
            header->resizeSection(logical, needed);
    }
}
} // namespace

void fit(QTableView *grid)
{
    QHeaderView *header = grid->horizontalHeader();
    widen(header, 0, header->count());
}

void keepReadable(QTableView *grid)
{
    fit(grid);
    QHeaderView *header = grid->horizontalHeader();
    QObject::connect(header, &QHeaderView::sectionCountChanged, header, [header](int oldCount, int newCount) {
        // Only the added sections, from oldCount on, are widened; the ones already there keep any
        // width set since.
        if (newCount > oldCount)
            widen(header, oldCount, newCount);
    });
}

}
