#pragma once
#include "RosterGridModel.h"
#include "TableRoster.h"

// The table roster's grid: one column per time slot, titled with the slot's field name
// ("8:00", "8:20", ...), and the planned time.
class TableRosterModel : public RosterGridModel<TableRoster>
{
public:
    static constexpr int FirstSlot = FirstCell;

    explicit TableRosterModel(TableRoster *roster, QObject *parent = nullptr) : RosterGridModel(roster, parent) {}

    // The slot of a column, or -1 for the other columns.
    int slotOf(int column) const { return cellOf(column); }
    int columnOfSlot(int slot) const { return columnOfCell(slot); }

protected:
    int cellCount() const override { return m_roster->slotCount(); }
    QVariant cellHeader(int slot, int role) const override;
};
