#pragma once
#include "DayRun.h"

// Shows what a day action told, in order: boxes for an attended user; for the automatic
// day close notices that never wait for a click, leaving out what it need not hear, and
// each text once per close however often the close runs again.
void showDayMessages(const QList<DayMessage> &messages, bool unattended);

// The automatic close's notices: startCloseNotices begins a close afresh; notifyOncePerClose
// shows a text unless this close has shown it already.
void startCloseNotices();
void notifyOncePerClose(const QString &text);
