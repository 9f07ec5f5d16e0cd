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
} // namespace

void WallTime::initProcess()
{
    if (!localZoneId().isEmpty())
        return;
    localZoneId() = QTimeZone::systemTimeZoneId();
    if (localZoneId().isEmpty())
        localZoneId() = "UTC";
    qputenv("TZ", "UTC");
    tzset();
}

QDateTime WallTime::now()
{
    const QByteArray id = localZoneId().isEmpty() ? QTimeZone::systemTimeZoneId() : localZoneId();
    const QTimeZone zone(id);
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
