#pragma once
#include <QObject>

class QLineEdit;

// The amount fields of the program: digits and the erase keys pass; the comma key enters
// the decimal point, refused as the first character or when the text holds one already;
// a typed point and every other printing key are dropped. Keys that print nothing (moving,
// Tab, Enter) keep their usual work.
class AmountInput : public QObject
{
    Q_OBJECT
public:
    // Filters the edit's keys for as long as it lives.
    static void install(QLineEdit *edit);
    // The amount typed; 0 for an empty or unreadable text.
    static double value(const QLineEdit *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
