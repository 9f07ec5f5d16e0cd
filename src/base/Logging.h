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
#include <source_location>

// The text of a caught exception for the log: a database error with its statement, code
// and place, anything else with its own text.
QString errorDetails(const std::exception &e);

// Logs a caught failure as a warning of the category: what failed, the place that caught
// it, and errorDetails() (a database error's own message, the engine's code, the place
// that ran its statement and the statement). The place also goes into the message's
// context, for a handler that prints it. Never give it a password or key.
void logFailure(const QLoggingCategory &category, const QString &what, const std::exception &e,
                std::source_location where = std::source_location::current());
