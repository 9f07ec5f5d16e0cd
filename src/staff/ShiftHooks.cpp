#include "ShiftHooks.h"

#include "DataModule.h"
#include "Dataset.h"
#include "Logging.h"
#include "Messages.h"
#include "Openers.h"
#include "Session.h"
#include "ShiftChange.h"
#include "Sql.h"
#include "U_Hash.h"

namespace {
bool maySeeStaffing() { return Session::current().rights.allows(QStringLiteral("VX_PersTab"), QStringLiteral("U")); }
void showShift(const QString &text)
{
    if (openers().showShiftPanel)
        openers().showShiftPanel(text);
}
// A notice from the timer that must not be shown twice: the flag is set while it is on
// screen and cleared when the user closes it.
void notifyOnce(const std::shared_ptr<ShiftHooks::Watch> &watch, const QString &text)
{
    if (watch->tooFewShown)
        return;
    watch->tooFewShown = true;
    std::weak_ptr<ShiftHooks::Watch> held = watch;
    Messages::notify(text, [held] {
        if (const auto w = held.lock())
            w->tooFewShown = false;
    });
}
} // namespace

namespace ShiftHooks {

std::shared_ptr<Watch> install(Openers &o)
{
    auto watch = std::make_shared<Watch>();
    o.changeSmena = [watch](const QDateTime &t, bool inAutoClose) { ChangeSmena(*watch, t, inAutoClose); };
    o.changePersTab = [watch](const QDateTime &t) { ChangePersTab(watch, t); };
    return watch;
}

void ChangeSmena(Watch &watch, const QDateTime &t, bool inAutoClose)
{
    if (!DM)
        return;
    try {
        const ShiftChange::SmenaResult r = ShiftChange::changeSmena(DM->ZConnection, t, inAutoClose);
        if (!r.curDay)
            return;
        if (r.shift.code < 0) {
            // Between shifts nobody is missing at the tables.
            watch.hasDaySchedule = false;
            showShift(QStringLiteral("Нет смены!"));
            return;
        }
        watch.hasDaySchedule = r.hasSchedule;
        if (r.changed && !inAutoClose && !r.hasSchedule && maySeeStaffing())
            Messages::notify(NoSchedule);
        showShift(QStringLiteral("Смена: ") + r.shift.name);
    } catch (const std::exception &e) {
        logFailure(lcTimer(), "shift change", e);
    }
    // The current operating day's row as now stored, for the windows that show it.
    try {
        if (DM->ZQ_CurOperDay->isOpen())
            DM->ZQ_CurOperDay->refresh();
    } catch (const std::exception &e) {
        logFailure(lcTimer(), "current operating day after the shift change", e);
    }
}

void ChangePersTab(const std::shared_ptr<Watch> &watch, const QDateTime &t)
{
    if (!DM)
        return;
    try {
        const ShiftChange::PersTabResult r = ShiftChange::changePersTab(DM->ZConnection, t);
        if (!r.allStaffed && watch->hasDaySchedule && maySeeStaffing())
            notifyOnce(watch, TooFewDealers);
    } catch (const std::exception &e) {
        logFailure(lcTimer(), "dealer assignment", e);
    }
}

}
