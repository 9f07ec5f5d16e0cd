/*
 * Pure functions over the values passed in, with no database or window state: the card's checks,
 * the nickname default, the register's sort toggling and the monitor's buttons.
 */
#include "ClientRules.h"

#include <cmath>

namespace ClientRules {

int ageYears(const QDateTime &now, const QDateTime &birth)
{
    const double days = static_cast<double>(birth.msecsTo(now)) / 86400000.0;
    // trunc rounds toward zero, so a birth less than a year ahead gives 0 rather than a negative
    // age; cardCheck tests the sign separately. Example: 6574 days give 17.99, hence 17.
    return static_cast<int>(std::trunc(days / 365.25));
}

QString cardCheck(const QString &fio, const QDateTime &now, const QDateTime &birth)
{
    if (fio.trimmed().isEmpty())
        return NoFioText;
    // A birth date in the future is no adult's either.
    if (birth.msecsTo(now) < 0 || ageYears(now, birth) < AdultYears)
        return UnderAgeText;
    return {};
}

QString defaultNickname(const QString &fio)
{
    const QString name = fio.trimmed();
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    // Example: "  AB CD " gives "AB"; a name without a blank is kept whole, and either is then cut
    // to 20 characters.
    return (blank < 0 ? name : name.left(blank)).left(20);
}

bool birthdayToday(const QVariant &birthday, const QDate &today)
{
    if (birthday.isNull())
        return false;
    const QDate b = birthday.toDateTime().date();
    return b.isValid() && b.month() == today.month() && b.day() == today.day();
}

bool sameSortColumn(const QString &a, const QString &b)
{
    const auto norm = [](const QString &f) {
        const QString u = f.toUpper();
        return u == QLatin1String("MEMBER") ? QStringLiteral("CLUBMEMBER") : u;
    };
    // An empty current field never matches, so the first click keeps descending false and sorts
    // ascending.
    return !a.isEmpty() && norm(a) == norm(b);
}

SortState clickSort(const SortState &current, const QString &field)
{
    SortState next = current;
    if (sameSortColumn(current.field, field))
        next.descending = !current.descending;
    next.field = field;
    return next;
}

MonitorState monitorState(const QVariant &stCode, const QVariant &stolCode, const QVariant &clubMember,
                          bool hasPaymentCards, bool cashDeskRight)
{
    MonitorState s;
    // A row without a state (written before states were stored) counts as not in the hall.
    s.arrive = stCode.toInt() == 0;
    s.depart = !s.arrive;
    // Seat is offered only to a client in the hall without a table; a null STOLCODE counts as
    // none.
    s.seat = s.depart && (stolCode.isNull() || stolCode.toInt() == 0);
    s.unseat = s.depart && !s.seat;
    s.member = clubMember.toInt() == 1;
    s.ccardDel = hasPaymentCards;
    s.finance = stCode.toInt() == 1 && cashDeskRight;
    return s;
}

}
