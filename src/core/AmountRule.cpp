#include "AmountRule.h"

#include "DatasetModel.h"

#include <cmath>

bool AmountRule::fits(double amount) { return std::isfinite(amount) && std::fabs(amount) <= kMax; }

QString AmountRule::refusal()
{
    return QStringLiteral("Сумма не может быть больше %1!").arg(DatasetModel::formatValue(kMax, QStringLiteral("0,.00")));
}
