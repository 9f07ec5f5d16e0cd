/*
 * Defines the logging categories and formats a caught failure as one warning. errorDetails() gives
 * a DbError's own details, or any other exception's what() text, and logFailure() puts that after
 * what failed and the catching place.
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcDb, "orlenta.db")
Q_LOGGING_CATEGORY(lcTimer, "orlenta.timer")
Q_LOGGING_CATEGORY(lcUi, "orlenta.ui")
Q_LOGGING_CATEGORY(lcAudit, "orlenta.audit")
Q_LOGGING_CATEGORY(lcPrint, "orlenta.print")
Q_LOGGING_CATEGORY(lcReader, "orlenta.reader")

#include "DbError.h"

QString errorDetails(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->details();
    return QString::fromLocal8Bit(e.what());
}

void logFailure(const QLoggingCategory &category, const QString &what, const std::exception &e,
                std::source_location where)
{
    // Nothing is built when warnings of the category are off.
    if (!category.isWarningEnabled())
        return;
    QMessageLogger(where.file_name(), static_cast<int>(where.line()), where.function_name(), category.categoryName())
            .warning()
            .noquote()
        << what + QStringLiteral(" at ") + placeOf(where) + QStringLiteral(": ") + errorDetails(e);
}
