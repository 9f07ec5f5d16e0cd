#pragma once
#include <QDateTime>
#include <QString>
#include <memory>

struct Openers;

// The shift change and the dealer assignment as the main window runs them at login and on
// each minute tick: they write through ShiftChange, show the shift in the status bar and
// raise the two staffing notices without ever blocking the timer.
namespace ShiftHooks {

// What the hooks keep from one tick to the next.
struct Watch
{
    // The current shift has a day schedule: only then can dealers be missing.
    bool hasDaySchedule = false;
    // The dealer notice is on screen: set while it shows, cleared when it is closed.
    bool tooFewShown = false;
};

// Sets the openers' changeSmena and changePersTab over a watch of their own, returned for
// a look at it.
std::shared_ptr<Watch> install(Openers &o);

void ChangeSmena(Watch &watch, const QDateTime &t, bool inAutoClose);
void ChangePersTab(const std::shared_ptr<Watch> &watch, const QDateTime &t);

inline const QString NoSchedule = QStringLiteral("Нет расписания персонала на текущую смену!");
inline const QString TooFewDealers = QStringLiteral("Не хватает персонала за столами!");

}
