/*
 * Helpers shared by the cash desk dialogs: a double-click hook, a pick list opener over the shared
 * TFormFilter, line edits that follow a dataset's current row, amount parsing and the operation
 * time group. pick runs its list through exec, so a runModal hook set by tests covers it too.
 */
#include "KassaDialogs.h"

#include "Dataset.h"
#include "DatasetModel.h"
#include "F_FormFilter.h"
#include "Session.h"

#include <QDateEdit>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimeEdit>

namespace KassaDialogs {

namespace {
class DoubleClick : public QObject
{
public:
    // Parented to the widget, so the filter is deleted along with it.
    DoubleClick(QWidget *widget, std::function<void()> work) : QObject(widget), m_work(std::move(work)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_work();
            // The double click is consumed, so the widget itself never sees it.
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_work;
};
} // namespace

void onDoubleClick(QWidget *widget, std::function<void()> work)
{
    widget->installEventFilter(new DoubleClick(widget, std::move(work)));
}

bool pick(QLineEdit *edit, DatasetModel *model, int height)
{
    // A disabled edit or a missing or closed dataset opens nothing and returns false.
    if (!edit->isEnabled() || !model->dataset() || !model->dataset()->isOpen())
        return false;
    TFormFilter *list = ensureFormFilter(edit);
    list->setSource(model);
    list->placeUnder(edit, 0, 24, height);
    exec(list);
    return Session::current().filterSelected;
}

void show(QLineEdit *edit, const Dataset *ds, const QString &field)
{
    edit->setText(ds && ds->isOpen() && !ds->eof() ? ds->text(field) : QString());
}

void follow(QLineEdit *edit, Dataset *ds, const QString &field)
{
    // Refreshes on row changes, opens and closes, so a closed dataset shows an empty field.
    const auto update = [edit, ds, field] { show(edit, ds, field); };
    QObject::connect(ds, &Dataset::currentRowChanged, edit, update);
    QObject::connect(ds, &Dataset::opened, edit, update);
    QObject::connect(ds, &Dataset::closed, edit, update);
    update();
}

double amount(const QLineEdit *edit)
{
    return edit->text().toDouble();
}

void prepareTime(QGroupBox *group, QTimeEdit *time, QDateEdit *date, const ClientCash::CashDay &day,
                 const QDateTime &serverNow)
{
    group->setEnabled(day.mode == 1);
    time->setTime(serverNow.time());
    // The old range is cleared first so it cannot clamp the new date.
    date->clearMinimumDate();
    date->clearMaximumDate();
    const auto limits = ClientCash::dateLimits(day);
    // Limits are invalid when the day is not set; the date is then left unbounded.
    if (limits.first.isValid())
        date->setDateRange(limits.first, limits.second);
    date->setDate(ClientCash::mappedTime(day, serverNow).date());
}

int exec(QWidget *dialog)
{
    if (runModal)
        return runModal(dialog);
    auto *d = qobject_cast<QDialog *>(dialog);
    // A widget that is not a QDialog counts as rejected.
    return d ? d->exec() : QDialog::Rejected;
}

}
