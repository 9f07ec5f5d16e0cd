#pragma once
#include <QString>

// Names and formats that the cash desk's data module and its reports share.
namespace KassaFields {
// The operating day's bounds in the day's dataset.
inline const QString kDayBegin = QStringLiteral("DayBegin");
inline const QString kDayEnd = QStringLiteral("DayEnd");
// Amounts in the reports: two decimals.
inline const QString kReport = QStringLiteral("#0.#0");
} // namespace KassaFields
