/*
 * Holds one filter state of the client register and writes it into the register query's
 * parameters. applyTo pairs each condition's flag name from ClientRegisterQuery::flagNames() with
 * the value name at the same index, so both lists must follow Condition's order.
 */
#include "ClientFilterSettings.h"

#include "ClientRegisterQuery.h"
#include "u_DM_Qel.h"

#include <stdexcept>

const QStringList &ClientFilterSettings::valueNames()
{
    static const QStringList names = {
        QStringLiteral("cl_type"), QStringLiteral("game"),   QStringLiteral("state"),  QStringLiteral("member"),
        QStringLiteral("lrdate"),  QStringLiteral("hrdate"), QStringLiteral("betmin"), QStringLiteral("betmax"),
        QStringLiteral("bonus"),   QStringLiteral("maxlos"), QStringLiteral("maxwin"), QStringLiteral("credit"),
        QStringLiteral("sex"),     QStringLiteral("stol"),   QStringLiteral("userc"),  QStringLiteral("maxin")};
    return names;
}

qlonglong ClientFilterSettings::wholeNumber(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    // Surrounding blanks are allowed, so " 42 " gives 42, while "4.5" or an empty box throws.
    if (!ok)
        throw std::invalid_argument("not a whole number");
    return n;
}

void ClientFilterSettings::applyTo(TDM_Qel &qel) const
{
    const QStringList &flags = ClientRegisterQuery::flagNames();
    for (int i = 0; i < ConditionCount; ++i) {
        const bool applies = active && on[static_cast<size_t>(i)];
        qel.ZQ_Clients->setParam(flags.at(i), applies ? 1 : 0);
        qel.ZQ_Clients->setParam(valueNames().at(i), applies ? value[static_cast<size_t>(i)] : QVariant());
    }
    // With filtering off, the query keeps its own birthday window and only the filter itself is
    // switched off.
    qel.setBirthdayFilter(active && birthday, active ? birthDays : qel.birthDays());
}
