#include "AmountRule.h"

#include "DatasetModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Whole cents. An amount summed or multiplied from cents is off by far less than the
// allowance (a double's own error, growing with its size), a third decimal by a tenth of
// a cent or more.
bool inCents(double amount)
{
    const double cents = amount * 100;
    return std::fabs(cents - std::round(cents)) < std::max(1e-4, std::fabs(cents) * 1e-13);
}

bool within(double amount, double bound) { return std::isfinite(amount) && std::fabs(amount) <= bound && inCents(amount); }
} // namespace

bool AmountRule::fits(double amount) { return within(amount, kMax); }

bool AmountRule::fitsTotal(double total) { return within(total, kMaxTotal); }

QString AmountRule::refusal(double amount, double bound)
{
    if (std::isnan(amount))
        return QStringLiteral("Сумма должна быть числом!");
    if (std::fabs(amount) > bound)
        return QStringLiteral("Сумма не может быть больше %1!").arg(DatasetModel::formatValue(bound, QStringLiteral("0,.00")));
    if (!inCents(amount))
        return QStringLiteral("Сумма не может содержать долей копейки!");
    return {};
}

double AmountRule::rounded(double amount)
{
    // + 0.0: a negative amount that rounds to nothing is stored as 0, not -0.
    return std::round(amount * 100) / 100 + 0.0;
}

AmountRule::Refused::Refused(const QString &text) : std::invalid_argument(text.toStdString()), m_text(text) {}

namespace {
// A null value is no amount: it passes. One that is no number is checked as NaN.
QVariant unlessNull(const QVariant &value, double (*check)(double))
{
    if (value.isNull())
        return value;
    bool number = false;
    const double amount = value.toDouble(&number);
    return check(number ? amount : std::numeric_limits<double>::quiet_NaN());
}
} // namespace

double AmountRule::checked(double amount)
{
    if (!fits(amount))
        throw Refused(refusal(amount));
    return rounded(amount);
}

QVariant AmountRule::checked(const QVariant &amount) { return unlessNull(amount, &checked); }

double AmountRule::checkedTotal(double total)
{
    if (!fitsTotal(total))
        throw Refused(refusal(total, kMaxTotal));
    return rounded(total);
}

QVariant AmountRule::checkedTotal(const QVariant &total) { return unlessNull(total, &checkedTotal); }
