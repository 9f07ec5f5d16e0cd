#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <optional>

// The editors of the reference books, by the dialog that edits a book's row.
enum class RefEditor { None, GameTypes, ChipNom, CardTypeEdit, CardOpersEdit, CashOpersEdit, Dolzh, SmenEdit, EditAll };

// One field an editor refuses to store while it is empty (or, for a number, not a number).
struct RefFieldCheck
{
    QString field;
    bool numeric = false;
    QString message;
};

namespace RefBookRules {
// The checks of an editor in the order they run. EditAll checks the field it is given.
QList<RefFieldCheck> checks(RefEditor editor, const QString &editAllField = {});
// The message of the first failing check over the edits' texts (field -> text), then of
// an amount AmountRule refuses; empty when every check passes. Texts are trimmed before
// they are judged. An amount whose text is still the one shown for the stored row
// (`shown`) is the row's own, not the edit's: it is not judged.
QString firstFailure(RefEditor editor, const QVariantMap &texts, const QString &editAllField = {},
                     const QVariantMap &shown = {});

// The books' money columns: bet limits, chip values, a card's least bet, a position's pay.
const QStringList &amountFields();

// A number typed into an edit: either decimal separator, blanks around it ignored.
std::optional<double> parseNumber(const QString &text);
// The value stored for a number edit: null when empty or not a number.
QVariant numberOrNull(const QString &text);
// Text shown in a number edit for a stored value.
QString numberText(const QVariant &value);
// Whether a decimal separator may be typed after this text (not first, not twice).
bool acceptsDecimalSeparator(const QString &text);
}

// A shift's begin and end are stored as a time of day on the base date 2000-01-01 (the
// current day) or 2000-01-02 (the next day).
enum class ShiftDay { Unset, Current, Next };

namespace ShiftBaseDate {
QDate currentDay();
QDate nextDay();
QDateTime encode(const QTime &time, ShiftDay day);
// The day a stored time lies on: any date after the first base date counts as the next day.
ShiftDay decode(const QDateTime &stored);

struct Shift
{
    QDateTime begin;
    QDateTime end;
    // A shift that ends after it begins; anything else never contains a moment.
    bool isValid() const { return begin.isValid() && end.isValid() && end > begin; }
};
// Encodes both ends. An untouched begin counts as the current day; an untouched end as the
// begin's day when its time is at or after the begin's time, else the next day, so a night
// shift entered without touching the day choices still ends after it begins, while equal
// times (a shift of 24 hours) need the end's "next day" ticked.
Shift encodeShift(const QTime &beginTime, ShiftDay beginDay, const QTime &endTime, ShiftDay endDay);
}
