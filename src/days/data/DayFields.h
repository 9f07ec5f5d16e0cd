#pragma once
#include <QString>

// Names that the day rules and the day statistics share.
namespace DayFields {
// :B, an operating day's begin.
inline const QString kB = QStringLiteral("B");
// The day's bounds as columns of OperDay, the keys of its rows.
inline const QString kDayBeginColumn = QStringLiteral("DAYBEGIN");
inline const QString kDayEndColumn = QStringLiteral("DAYEND");
// The day's bounds as parameters and fields of the statistics.
inline const QString kDayBegin = QStringLiteral("DayBegin");
inline const QString kDayEnd = QStringLiteral("DayEnd");
} // namespace DayFields
