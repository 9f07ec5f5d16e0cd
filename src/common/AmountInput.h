#pragma once
#include <QList>
#include <QString>

class QWidget;
class QLineEdit;

// The money field's rule, shared by every amount edit: digits and erasing; a comma
// enters the decimal point ".", never as the first character and never twice; at most
// two decimals (cents); any other character, a typed "." included, is dropped. Pasted
// or dropped text is held to the same rule (a comma in it becomes "."), so no sign or
// letter gets in either way. How large an amount may be is AmountRule's, checked when
// the dialog is confirmed.
namespace AmountInput {
// Whether a decimal point may follow this text.
bool acceptsSeparator(const QString &text);
// Whether the text is an amount the rule lets in (empty included).
bool isAmount(const QString &text);
// Installs the rule on an edit.
void attach(QLineEdit *edit);
// True when every filled edit holds an amount AmountRule lets be stored; otherwise
// says why, puts the focus on the first edit refused and answers false.
bool confirm(const QList<QLineEdit *> &edits, QWidget *parent);
}
