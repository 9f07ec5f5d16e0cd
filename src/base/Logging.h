#pragma once
#include <QLoggingCategory>

// Logging categories by area. Every error the program keeps from the user is written
// here with qCWarning; no password or key is ever logged.
Q_DECLARE_LOGGING_CATEGORY(lcDb)      // "orlenta.db": statements, connection, writes
Q_DECLARE_LOGGING_CATEGORY(lcTimer)   // "orlenta.timer": work started by the timers
Q_DECLARE_LOGGING_CATEGORY(lcUi)      // "orlenta.ui": windows and messages
Q_DECLARE_LOGGING_CATEGORY(lcAudit)   // "orlenta.audit": audit and client-history rows
Q_DECLARE_LOGGING_CATEGORY(lcPrint)   // "orlenta.print": reports and printing
Q_DECLARE_LOGGING_CATEGORY(lcReader)  // "orlenta.reader": the card reader

#include <QString>
#include <exception>

// The text of a caught exception for the log: a database error with its statement, code
// and place, anything else with its own text.
QString errorDetails(const std::exception &e);
