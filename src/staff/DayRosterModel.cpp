#include "DayRosterModel.h"

#include "DayRoster.h"

DayRosterModel::DayRosterModel(DayRoster *roster, QObject *parent) : QAbstractTableModel(parent), m_roster(roster) {}

void DayRosterModel::reset()
{
    beginResetModel();
    endResetModel();
}

void DayRosterModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int DayRosterModel::dayOf(int column) const
{
    const int day = column - FirstDay;
    return day >= 0 && day < m_roster->dayCount() ? day : -1;
}

int DayRosterModel::daysColumn() const { return FirstDay + m_roster->dayCount(); }

int DayRosterModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_roster->rowCount(); }

int DayRosterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FirstDay + m_roster->dayCount() + 1;
}

QVariant DayRosterModel::data(const QModelIndex &index, int role) const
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
    return m_roster->cell(row, dayOf(column)).name;
}

QVariant DayRosterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    const int day = dayOf(section);
    if (role == Qt::UserRole) {
        if (day >= 0)
            return DayRoster::fieldName(m_roster->dateAt(day));
        return section == 0 ? QStringLiteral("N")
               : section == 1 ? QStringLiteral("FIO")
               : section == 2 ? QStringLiteral("PosName")
                              : QStringLiteral("Days");
    }
    if (role != Qt::DisplayRole)
        return {};
    if (day >= 0)
        return m_roster->dateAt(day).day();
    return section == 0 ? QString()
           : section == 1 ? QStringLiteral("Персонал")
           : section == 2 ? QStringLiteral("Должность")
                          : QStringLiteral("Всего");
}
