#pragma once
#include <QDateTime>
#include <QString>

class TVX_main;

// The shift change and the dealer assignment as the main window runs them at login and on
// each minute tick: they write through ShiftChange, show the shift in the status bar and
// raise the two staffing notices without ever blocking the timer.
namespace ShiftHooks {

// Sets the main window's changeSmena and changePersTab.
void install(TVX_main &w);

void ChangeSmena(TVX_main &w, const QDateTime &t);
void ChangePersTab(TVX_main &w, const QDateTime &t);

inline const QString NoSchedule = QStringLiteral("Нет расписания персонала на текущую смену!");
inline const QString TooFewDealers = QStringLiteral("Не хватает персонала за столами!");

}
