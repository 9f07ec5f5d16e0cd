#include "WallTime.h"

#include <QByteArray>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

namespace {
QByteArray &localZoneId()
{
    static QByteArray id;
    return id;
}

QTimeZone localZone()
{
    const QByteArray id = localZoneId().isEmpty() ? QTimeZone::systemTimeZoneId() : localZoneId();
    return QTimeZone(id);
}
} // namespace

void WallTime::initProcess()
{
    if (!localZoneId().isEmpty())
        return;
    // A process started by one of ours inherits TZ=UTC; the workstation's own zone
    // travels beside it, so the child's business clock is the hall's as well.
    localZoneId() = qgetenv("ORLENTA_WORKSTATION_ZONE");
    if (localZoneId().isEmpty())
        localZoneId() = QTimeZone::systemTimeZoneId();
    if (localZoneId().isEmpty())
        localZoneId() = "UTC";
    qputenv("ORLENTA_WORKSTATION_ZONE", localZoneId());
    qputenv("TZ", "UTC");
    tzset();
}

QDateTime WallTime::now()
{
    const QTimeZone zone = localZone();
    const QDateTime local = zone.isValid() ? QDateTime::currentDateTimeUtc().toTimeZone(zone)
                                           : QDateTime::currentDateTime();
    return make(local.date(), local.time());
}

QDateTime WallTime::make(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime WallTime::wall(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    return make(value.date(), value.time());
}

QDateTime WallTime::toSeconds(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    const QTime t = value.time();
    return make(value.date(), QTime(t.hour(), t.minute(), t.second()));
}

QString WallTime::zoneSchedule()
{
    const QTimeZone zone = localZone();
    if (!zone.isValid())
        return QStringLiteral("0");
    // From a day back, so that a session opened just before a change still has it; the
    // list holds about seven years of changes, far beyond any run of the program.
    const QDateTime from = QDateTime::currentDateTimeUtc().addDays(-1);
    QString text = QString::number(zone.offsetFromUtc(from));
    for (const QTimeZone::OffsetData &change : zone.transitions(from, from.addYears(10))) {
        const QString entry = QStringLiteral(";%1,%2")
                                  .arg(change.atUtc.toSecsSinceEpoch())
                                  .arg(change.offsetFromUtc);
        if (text.size() + entry.size() > 255)
            break;
        text += entry;
    }
    return text;
}

bool WallTime::processInUtc() { return !localZoneId().isEmpty(); }
