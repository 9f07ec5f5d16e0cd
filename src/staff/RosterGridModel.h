#pragma once
#include <QAbstractTableModel>

// The grid of a roster: row number, name, position, one column per cell of the roster's
// time line (days or time slots) and the row's total. Headers answer their field names
// under Qt::UserRole ("N", "FIO", "PosName", the cells' names, "Days"). The roster gives
// rowCount(), person(row).fio and .posName, days(row) and cell(row, i).name; a subclass
// counts and titles the time line's cells.
template <class Roster>
class RosterGridModel : public QAbstractTableModel
{
public:
    static constexpr int FirstCell = 3;

    // After the roster was rebuilt.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    // After cells of a row changed.
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }

    // The cell of a column, or -1 for the other columns.
    int cellOf(int column) const
    {
        const int cell = column - FirstCell;
        return cell >= 0 && cell < cellCount() ? cell : -1;
    }
    int columnOfCell(int cell) const { return FirstCell + cell; }
    int daysColumn() const { return FirstCell + cellCount(); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_roster->rowCount(); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : FirstCell + cellCount() + 1;
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole && role != Qt::ToolTipRole))
            return {};
        const int row = index.row();
        const int column = index.column();
        if (role == Qt::TextAlignmentRole)
            return column == 0 || column == daysColumn() ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        if (role == Qt::ToolTipRole) {
            // Narrow columns cut names: the whole text is at the mouse.
            if (column == 0 || column == daysColumn())
                return {};
            const QString text = data(index, Qt::DisplayRole).toString();
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        if (column == 0)
            return row + 1;
        if (column == 1)
            return m_roster->person(row).fio;
        if (column == 2)
            return m_roster->person(row).posName;
        if (column == daysColumn())
            return m_roster->days(row);
        return m_roster->cell(row, cellOf(column)).name;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation != Qt::Horizontal)
            return QAbstractTableModel::headerData(section, orientation, role);
        if (role != Qt::DisplayRole && role != Qt::UserRole)
            return {};
        const int cell = cellOf(section);
        if (cell >= 0)
            return cellHeader(cell, role);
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

protected:
    RosterGridModel(Roster *roster, QObject *parent) : QAbstractTableModel(parent), m_roster(roster) {}

    virtual int cellCount() const = 0;
    // A cell column's title (Qt::DisplayRole) or field name (Qt::UserRole).
    virtual QVariant cellHeader(int cell, int role) const = 0;

    Roster *m_roster;
};
