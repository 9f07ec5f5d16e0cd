#pragma once
#include <QMessageBox>
#include <QWidget>

// Where a club card read reacts. The working windows (the monitors, the registers, the
// books) are no obstacle: a read reacts over them as over the main window. Only while the
// login, a question or the input dialog of a single operation (an amount, a reason, a chip
// count, a new card) waits for its answer is a read only logged, so the answer being typed
// is never buried under a monitor.
namespace CardReadRule {

inline constexpr char LogOnlyProperty[] = "orlentaCardReadLogOnly";

// Marks a dialog during which a card read is only logged.
inline void logOnly(QWidget *dialog) { dialog->setProperty(LogOnlyProperty, true); }

// Whether a read may react while `modal` is the active modal window (none: it may).
inline bool mayReactOver(const QWidget *modal)
{
    return !modal || (!qobject_cast<const QMessageBox *>(modal) && !modal->property(LogOnlyProperty).toBool());
}

}
