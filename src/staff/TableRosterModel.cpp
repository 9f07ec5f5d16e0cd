#include "TableRosterModel.h"

QVariant TableRosterModel::cellHeader(int slot, int) const
{
    // Title and field name are the same.
    return TableRoster::slotName(m_roster->slotBegin(slot).time());
}
