#include "TableRosterModel.h"

#include "TableRoster.h"

TableRosterModel::TableRosterModel(TableRoster *roster, QObject *parent) : QAbstractTableModel(parent), m_roster(roster) {}

void TableRosterModel::reset()
{
    beginResetModel();
    endResetModel();
}

void TableRosterModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int TableRosterModel::slotOf(int column) const
{
    const int slot = column - FirstSlot;
    return slot >= 0 && slot < m_roster->slotCount() ? slot : -1;
}

int TableRosterModel::daysColumn() const { return FirstSlot + m_roster->slotCount(); }

int TableRosterModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_roster->rowCount(); }

int TableRosterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FirstSlot + m_roster->slotCount() + 1;
}

QVariant TableRosterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
        return {};
    const int row = index.row();
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return column == 0 || column == daysColumn() ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    if (column == 0)
        return row + 1;
    if (column == 1)
        return m_roster->person(row).fio;
    if (column == 2)
        return m_roster->person(row).posName;
    if (column == daysColumn())
        return m_roster->days(row);
    return m_roster->cell(row, slotOf(column)).name;
}

QVariant TableRosterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole && role != Qt::UserRole)
        return {};
    const int slot = slotOf(section);
    if (slot >= 0)
        return TableRoster::slotName(m_roster->slotBegin(slot).time());
    if (role == Qt::UserRole)
        return section == 0 ? QStringLiteral("N")
               : section == 1 ? QStringLiteral("FIO")
               : section == 2 ? QStringLiteral("PosName")
                              : QStringLiteral("Days");
    return section == 0 ? QString()
           : section == 1 ? QStringLiteral("Персонал")
           : section == 2 ? QStringLiteral("Должность")
                          : QStringLiteral("Всего");
}
