#pragma once
#include <QString>
#include <QVariant>

// What the day roster and the table roster share in reading and storing their rows.
namespace RosterRows {
// A staff member's name as the roster grids show it.
inline constexpr int NameLength = 30;
// One code in the text that carries a staff member's row to the insert block: six
// characters, blank for none (the codes are small integers).
inline constexpr int CodeWidth = 6;
// What is stored, summed up as rows and hash sum; a save compares it with the one taken at
// the load to notice another workstation's save.
inline QString fingerprintOf(const QVariant &count, const QVariant &sum)
{
    return QStringLiteral("%1:%2").arg(count.toLongLong()).arg(sum.isNull() ? 0 : sum.toLongLong());
}
} // namespace RosterRows
