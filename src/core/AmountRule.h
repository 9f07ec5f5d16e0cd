#pragma once
#include <QString>

// The largest amount a user may enter. Amounts are stored as DOUBLE PRECISION: one
// billion is 10^11 cents against the 2^53 (about 9 * 10^15) a double holds exactly, so a
// total of 90,000 such amounts (a day's rows, a client's running totals) still keeps
// its cents; a hall never moves that much in one operation.
namespace AmountRule {
inline constexpr double kMax = 1e9;
// Whether the amount may be stored: finite and at most kMax either way.
bool fits(double amount);
// What the user is told when an amount is refused.
QString refusal();
}
