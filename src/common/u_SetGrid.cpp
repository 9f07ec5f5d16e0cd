/*
 * A column chooser dialog. fillFrom copies a table view's horizontal header into a checkable list,
 * in shown order, with each item keyed by the field name the model gives as the header's
 * Qt::UserRole. The user ticks, unticks and drags items; an event filter on the list's viewport
 * performs each drop through moveItem. accept keeps the dialog open until at least one item is
 * ticked. applyTo then moves the header's sections into the list's order and hides the unticked
 * ones.
 */
#include "u_SetGrid.h"
#include "ui_u_SetGrid.h"

#include "Messages.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QScreen>
#include <QTableView>

namespace {
// The item role that holds the field name. applyTo matches it against the model's header
// Qt::UserRole to find the column again.
const int FieldRole = Qt::UserRole;
}

Tf_SetGrid::Tf_SetGrid(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tf_SetGrid>())
{
    ui->setupUi(this);
    // The design size, widened where the buttons' texts need more.
    setFixedSize(size().expandedTo(sizeHint()));
    ui->CheckListBox1->setDragDropMode(QAbstractItemView::InternalMove);
    ui->CheckListBox1->setDefaultDropAction(Qt::MoveAction);
    // Drop events reach the viewport, not the list itself, so the filter that takes over each drop
    // is installed here.
    ui->CheckListBox1->viewport()->installEventFilter(this);
    connect(ui->btnAll, &QPushButton::clicked, this, [this] { setAllChecked(true); });
    connect(ui->btnNone, &QPushButton::clicked, this, [this] { setAllChecked(false); });
    // Centres the dialog on its screen's available area. No move is made when the dialog has no
    // screen.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

Tf_SetGrid::~Tf_SetGrid() = default;

void Tf_SetGrid::fillFrom(const QTableView *grid)
{
    QListWidget *list = ui->CheckListBox1;
    list->clear();
    const QHeaderView *header = grid->horizontalHeader();
    const QAbstractItemModel *model = grid->model();
    // Walks visual positions and maps each one to its logical column, so the list starts out in
    // the order the user sees, hidden columns included.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        auto *item = new QListWidgetItem(model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(), list);
        item->setData(FieldRole, model->headerData(logical, Qt::Horizontal, Qt::UserRole));
        // Items can be ticked and dragged but are not drop targets themselves.
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
        item->setCheckState(grid->isColumnHidden(logical) ? Qt::Unchecked : Qt::Checked);
    }
}

void Tf_SetGrid::applyTo(QTableView *grid) const
{
    QHeaderView *header = grid->horizontalHeader();
    const QAbstractItemModel *model = grid->model();
    const QListWidget *list = ui->CheckListBox1;
    // For each list position i, the column with the item's field is moved to visual position i,
    // and the column now standing there takes the item's tick. For example, with a header showing
    // A,B and a list reading B,A: at i=0, B moves from 1 to 0; at i=1, A is already at 1. If no
    // field matches, nothing moves and the column at i simply takes the tick.
    for (int i = 0; i < list->count() && i < header->count(); ++i) {
        const QString field = list->item(i)->data(FieldRole).toString();
        for (int logical = 0; logical < header->count(); ++logical) {
            if (model->headerData(logical, Qt::Horizontal, Qt::UserRole).toString() != field)
                continue;
            header->moveSection(header->visualIndex(logical), i);
            break;
        }
        grid->setColumnHidden(header->logicalIndex(i), list->item(i)->checkState() != Qt::Checked);
    }
}

void Tf_SetGrid::SetGrid(QTableView *grid)
{
    if (!grid || !grid->model())
        return;
    fillFrom(grid);
    // The grid is changed only on OK; a cancelled dialog leaves it untouched.
    if (exec() == QDialog::Accepted)
        applyTo(grid);
}

void Tf_SetGrid::moveItem(int from, int to)
{
    QListWidget *list = ui->CheckListBox1;
    // An index out of range, or a move to the item's own position, does nothing.
    if (from < 0 || from >= list->count() || to < 0 || to >= list->count() || from == to)
        return;
    QListWidgetItem *item = list->takeItem(from);
    list->insertItem(to, item);
    // The moved item becomes current, because the drop filter reads the dragged row from
    // currentRow.
    list->setCurrentItem(item);
}

void Tf_SetGrid::setAllChecked(bool checked)
{
    for (int i = 0; i < ui->CheckListBox1->count(); ++i)
        ui->CheckListBox1->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void Tf_SetGrid::accept()
{
    bool any = false;
    for (int i = 0; i < ui->CheckListBox1->count() && !any; ++i)
        any = ui->CheckListBox1->item(i)->checkState() == Qt::Checked;
    // With nothing ticked, a message is shown and the dialog stays open, so applyTo never hides
    // every column.
    if (!any) {
        Messages::information(QStringLiteral("Выберете хотя бы одно поле"), this);
        return;
    }
    QDialog::accept();
}

bool Tf_SetGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A drop moves the dragged item onto the position of the item it lands on; only drags
    // that started in this list are taken.
    if (watched == ui->CheckListBox1->viewport() && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        QListWidget *list = ui->CheckListBox1;
        if (drop->source() != list) {
            drop->ignore();
            return true;
        }
        const int from = list->currentRow();
        QListWidgetItem *target = list->itemAt(drop->position().toPoint());
        // A drop on empty space below the items has no item under it and goes to the last row.
        // With 5 items that is row 4.
        moveItem(from, target ? list->row(target) : list->count() - 1);
        // IgnoreAction keeps the list, as the drag's source, from treating the drag as a move and
        // removing rows itself after moveItem has already moved the item.
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
