#include "ShiftHooks.h"

#include "DataModule.h"
#include "Dataset.h"
#include "F_VX_main.h"
#include "Logging.h"
#include "Messages.h"
#include "ShiftChange.h"
#include "Sql.h"
#include "U_Hash.h"

namespace {
bool maySeeStaffing() { return CheckRight(QStringLiteral("VX_PersTab"), QStringLiteral("U")); }
} // namespace

namespace ShiftHooks {

void install(TVX_main &w)
{
    TVX_main *main = &w;
    w.changeSmena = [main](const QDateTime &t) { ChangeSmena(*main, t); };
    w.changePersTab = [main](const QDateTime &t) { ChangePersTab(*main, t); };
}

void ChangeSmena(TVX_main &w, const QDateTime &t)
{
    if (!DM)
        return;
    try {
        const ShiftChange::SmenaResult r = ShiftChange::changeSmena(DM->ZConnection, t, w.InAutoClose);
        if (!r.curDay)
            return;
        if (r.shift.code < 0) {
            // Between shifts nobody is missing at the tables.
            w.HasDaySchedule = false;
            w.setPanelText(TVX_main::PanelSmena, QStringLiteral("Нет смены!"));
            return;
        }
        w.HasDaySchedule = r.hasSchedule;
        if (r.changed && !w.InAutoClose && !r.hasSchedule && maySeeStaffing())
            Messages::notify(NoSchedule);
        w.setPanelText(TVX_main::PanelSmena, QStringLiteral("Смена: ") + r.shift.name);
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

void ChangePersTab(TVX_main &w, const QDateTime &t)
{
    if (!DM)
        return;
    try {
        const ShiftChange::PersTabResult r = ShiftChange::changePersTab(DM->ZConnection, t);
        if (!r.allStaffed && w.HasDaySchedule && maySeeStaffing())
            w.notifyOnce(w.PersMsgShown, TooFewDealers);
    } catch (const std::exception &e) {
        logFailure(lcTimer(), "dealer assignment", e);
    }
}

}
