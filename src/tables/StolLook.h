#pragma once
#include <QColor>
#include <QString>

// How the table windows show a table: its money and the colours of its state.
namespace StolLook {
inline const QString kMoney = QStringLiteral("#0.00");
inline const QColor kOpen(0xC0, 0xDC, 0xC0);   // money green
inline const QColor kClosed(0xC0, 0xC0, 0xC0); // silver
} // namespace StolLook
