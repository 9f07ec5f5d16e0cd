#pragma once
#include "DayRun.h"

// Shows what a day action told, in order: boxes for an attended user; for the automatic
// day close notices that never wait for a click, leaving out what it need not hear.
void showDayMessages(const QList<DayMessage> &messages, bool unattended);
