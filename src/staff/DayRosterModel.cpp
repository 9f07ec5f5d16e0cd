/*
 * Heads a day column with its day of the month, or with its field name under UserRole.
 */
#include "DayRosterModel.h"

QVariant DayRosterModel::cellHeader(int day, int role) const
{
    const QDate date = m_roster->dateAt(day);
    return role == Qt::UserRole ? QVariant(DayRoster::fieldName(date)) : QVariant(date.day());
}
