#pragma once
#include <QString>

class QLineEdit;

// The money field's rule, shared by every amount edit: digits and erasing; a comma
// enters the decimal point ".", never as the first character and never twice; any
// other character, a typed "." included, is dropped. Pasted or dropped text is held to
// the same rule (a comma in it becomes "."), so no sign or letter gets in either way.
namespace AmountInput {
// Whether a decimal point may follow this text.
bool acceptsSeparator(const QString &text);
// Whether the text is an amount the rule lets in (empty included).
bool isAmount(const QString &text);
// Installs the rule on an edit.
void attach(QLineEdit *edit);
}
