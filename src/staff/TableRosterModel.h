#pragma once
#include <QAbstractTableModel>

class TableRoster;

// The table roster's grid: row number, name, position, one column per slot (titled with
// the slot's field name, "8:00", "8:20", ...) and the planned time. Headers answer their
// field names under Qt::UserRole ("N", "FIO", "PosName", "8:00", ..., "Days").
class TableRosterModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int FirstSlot = 3;

    explicit TableRosterModel(TableRoster *roster, QObject *parent = nullptr);
    // After the roster was rebuilt.
    void reset();
    // After cells of a row changed.
    void rowChanged(int row);

    // The slot of a column, or -1 for the other columns.
    int slotOf(int column) const;
    int columnOfSlot(int slot) const { return FirstSlot + slot; }
    int daysColumn() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TableRoster *m_roster;
};
