#pragma once
#include "Logging.h"
#include "OperDayServices.h"
#include "U_Hash.h"
#include "Sql.h"
#include "u_GlobalConstant.h"

#include <stdexcept>

namespace DayMessages {

// One audit row about a day: its begin as a short date is the new value.
inline void logDay(const QSqlDatabase &db, const QString &login, const QString &object, const QString &operation, const QString &eventType,
                   const QString &parameter, const QDateTime &day)
{
    WriteLog(db, login, LogSubsystem, object, operation, eventType, parameter, QString(),
             OperDayServices::shortDate(day.date()));
}

// A failed step of a write operation, with the message of that step.
class StepFailed : public std::runtime_error
{
public:
    explicit StepFailed(const QString &text) : std::runtime_error(text.toStdString()), message(text) {}
    QString message;
};

// Runs one step of a write operation: another workstation's clash goes on to the write
// helper, which runs the whole operation again; any other failure carries the step's text.
template <typename F>
void step(const QString &failureText, F &&work)
{
    try {
        work();
    } catch (const DbError &e) {
        if (e.isWriteClash())
            throw;
        qCWarning(lcDb) << failureText << e.details();
        throw StepFailed(failureText);
    }
}

}
