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
// The same for a total: at most kMaxTotal either way.
bool fitsTotal(double total);
// What the user is told when an amount is refused: what is wrong with it against the
// bound (kMax, or kMaxTotal for a total). Empty when the amount fits.
QString refusal(double amount, double bound = kMax);
// The amount as it is stored: in whole cents. What a sum or a product of cents carries
// beyond them (a double's own error) goes, so does a value that is no cent at all
// (5e-324 is 0).
double rounded(double amount);

// What a writer throws for an amount it does not store; what() and text() say why.
class Refused : public std::invalid_argument
{
public:
    explicit Refused(const QString &text);
    QString text() const { return m_text; }

private:
    QString m_text;
};
// The writers' guard, whoever called them: the amount of one operation as fits() allows
// it, rounded(), else Refused. A null value (no amount) passes; a value that is no number
// is refused.
double checked(double amount);
QVariant checked(const QVariant &amount);
// A total written from amounts: as fitsTotal() allows it, rounded(), else Refused.
double checkedTotal(double total);
QVariant checkedTotal(const QVariant &total);
}
