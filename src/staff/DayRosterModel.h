#pragma once
#include "DayRoster.h"
#include "RosterGridModel.h"

// The day roster's grid: one column per day, titled with the day of the month (field
// names "5.3.2006", ...), and the count of days with a shift.
class DayRosterModel : public RosterGridModel<DayRoster>
{
public:
    static constexpr int FirstDay = FirstCell;

    explicit DayRosterModel(DayRoster *roster, QObject *parent = nullptr) : RosterGridModel(roster, parent) {}

    // The day of a column, or -1 for the other columns.
    int dayOf(int column) const { return cellOf(column); }
    int columnOfDay(int day) const { return columnOfCell(day); }

protected:
    int cellCount() const override { return m_roster->dayCount(); }
    QVariant cellHeader(int day, int role) const override;
};
