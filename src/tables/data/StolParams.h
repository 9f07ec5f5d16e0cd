#pragma once
#include <QString>

// Names of the bound parameters that the table statements share.
namespace StolParams {
// :S, a table's code.
inline const QString kS = QStringLiteral("S");
// :E, the end of a period or a game.
inline const QString kE = QStringLiteral("E");
} // namespace StolParams
