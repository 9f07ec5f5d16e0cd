#pragma once
#include <QAbstractTableModel>

class DayRoster;

// The day roster's grid: row number, name, position, one column per day (titled with the
// day of the month) and the count of days with a shift. Headers answer their field names
// under Qt::UserRole ("N", "FIO", "PosName", "5.3.2006", ..., "Days").
class DayRosterModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int FirstDay = 3;

    explicit DayRosterModel(DayRoster *roster, QObject *parent = nullptr);
    // After the roster was rebuilt.
    void reset();
    // After cells of a row changed.
    void rowChanged(int row);

    // The day of a column, or -1 for the other columns.
    int dayOf(int column) const;
    int columnOfDay(int day) const { return FirstDay + day; }
    int daysColumn() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    DayRoster *m_roster;
};
