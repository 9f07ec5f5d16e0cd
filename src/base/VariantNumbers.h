#pragma once
#include <QVariant>

// A number from a nullable column or an aggregate over no rows: NULL counts as zero.
inline double orZero(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }
