#include "AmountRule.h"

#include "DatasetModel.h"

#include <algorithm>
#include <cmath>

namespace {
// Whole cents. An amount summed or multiplied from cents is off by far less than the
// allowance (a double's own error, growing with its size), a third decimal by a tenth of
// a cent or more.
bool inCents(double amount)
{
    const double cents = amount * 100;
    return std::fabs(cents - std::round(cents)) < std::max(1e-4, std::fabs(cents) * 1e-13);
}
} // namespace

bool AmountRule::fits(double amount) { return std::isfinite(amount) && std::fabs(amount) <= kMax && inCents(amount); }

QString AmountRule::refusal()
{
    return QStringLiteral("Сумма не может быть больше %1!").arg(DatasetModel::formatValue(kMax, QStringLiteral("0,.00")));
}

AmountRule::Refused::Refused() : std::invalid_argument(refusal().toStdString()) {}

namespace {
// A null value is no amount: it passes.
QVariant unlessNull(const QVariant &value, double (*check)(double))
{
    if (!value.isNull())
        check(value.toDouble());
    return value;
}
} // namespace

double AmountRule::checked(double amount)
{
    if (!fits(amount))
        throw Refused();
    return amount;
}

QVariant AmountRule::checked(const QVariant &amount) { return unlessNull(amount, &checked); }

double AmountRule::checkedTotal(double total)
{
    if (!std::isfinite(total) || std::fabs(total) > kMaxTotal || !inCents(total))
        throw Refused();
    return total;
}

QVariant AmountRule::checkedTotal(const QVariant &total) { return unlessNull(total, &checkedTotal); }
