#pragma once
#include "ClientCashRules.h"

#include <functional>

class Dataset;
class DatasetModel;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QTimeEdit;
class QWidget;

// What the cash desk's dialogs share: the pick list opened by a double click on a field,
// a field that shows a dataset's current row, and the group "Время операции".
namespace KassaDialogs {

// Runs `work` when the widget is double-clicked.
void onDoubleClick(QWidget *widget, std::function<void()> work);
// Opens the shared pick list under the edit over the model's rows: as wide as the edit
// plus 24 pixels, `height` high. True when a row was chosen (it is the dataset's current row).
bool pick(QLineEdit *edit, DatasetModel *model, int height);
// Keeps the edit showing the field of the dataset's current row.
void follow(QLineEdit *edit, Dataset *ds, const QString &field);
void show(QLineEdit *edit, const Dataset *ds, const QString &field);

// The amount of an amount field (AmountInput); 0 when empty.
double amount(const QLineEdit *edit);

// The time group: enabled only for an earlier day (Mode 1); the time of day of the
// server, the date on the desk's day within its limits.
void prepareTime(QGroupBox *group, QTimeEdit *time, QDateEdit *date, const ClientCash::CashDay &day,
                 const QDateTime &serverNow);

// How the dialogs are run: exec() unless a test replaces it.
inline std::function<int(QWidget *)> runModal;
int exec(QWidget *dialog);

}
