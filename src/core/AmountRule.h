#pragma once
#include <QString>
#include <QVariant>

#include <stdexcept>

// The largest amount a user may enter. Amounts are stored as DOUBLE PRECISION: one
// billion is 10^11 cents against the 2^53 (about 9 * 10^15) a double holds exactly, so a
// total of 90,000 such amounts (a day's rows, a client's running totals) still keeps
// its cents; a hall never moves that much in one operation.
namespace AmountRule {
inline constexpr double kMax = 1e9;
// A total of amounts (an opening's, a game's, a day's) keeps its cents up to here.
inline constexpr double kMaxTotal = 9e13;
// Whether the amount may be stored: finite, at most kMax either way, in whole cents.
bool fits(double amount);
// What the user is told when an amount is refused.
QString refusal();

// What a writer throws for an amount it does not store; what() is refusal().
class Refused : public std::invalid_argument
{
public:
    Refused();
};
// The writers' guard, whoever called them: the amount of one operation as fits() allows
// it, else Refused. A null value (no amount) passes.
double checked(double amount);
QVariant checked(const QVariant &amount);
// A total written from amounts: finite, at most kMaxTotal either way and in whole cents,
// else Refused.
double checkedTotal(double total);
QVariant checkedTotal(const QVariant &total);
}
