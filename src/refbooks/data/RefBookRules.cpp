/*
 * Holds the editors' required-field checks, the number parsing shared by editors, checks and
 * store, and the coding of shift times onto two base dates. checks lists per editor, in order,
 * which columns must be non-empty or numeric. firstFailure runs those checks over trimmed texts,
 * then holds each money field whose text differs from the shown one to AmountRule. Because
 * parseNumber backs the checks, numberOrNull and the amount pass alike, a text that passes a check
 * is the one stored.
 */
#include "RefBookRules.h"

#include "AmountRule.h"
#include "WallTime.h"


namespace {
RefFieldCheck text(const char *field, const char *message)
{
    return {QString::fromLatin1(field), false, QString::fromUtf8(message)};
}
RefFieldCheck number(const char *field, const char *message)
{
    return {QString::fromLatin1(field), true, QString::fromUtf8(message)};
}
} // namespace

const QStringList &RefBookRules::amountFields()
{
    static const QStringList fields = {QStringLiteral("BETMIN"), QStringLiteral("BETMAX"), QStringLiteral("CHIPPRICE"),
                                       QStringLiteral("CARDBET"), QStringLiteral("POSPAY")};
    return fields;
}

QList<RefFieldCheck> RefBookRules::checks(RefEditor editor, const QString &editAllField)
{
    switch (editor) {
    case RefEditor::GameTypes:
        return {text("GAMENAME", "Введите название игры"), number("BETMIN", "Введите минимальную ставку"),
                number("BETMAX", "Введите максимальную ставку"), number("RISK", "Введите коэфициент")};
    case RefEditor::ChipNom:
        return {text("CHIPNAME", "Введите название фишки"), number("CHIPPRICE", "Введите номинал фишки")};
    case RefEditor::CardTypeEdit:
        return {text("CARDTNAME", "Введите название карточки"),
                number("CARDBET", "Введите номинал минимальной ставки")};
    case RefEditor::CardOpersEdit: return {text("FLOWNAME", "Введите название операции")};
    case RefEditor::CashOpersEdit: return {text("CLOPLNAME", "Введите название операции")};
    case RefEditor::Dolzh: return {text("POSNAME", "Введите название должности")};
    case RefEditor::SmenEdit: return {text("SMNAME", "Введите название смены")};
    // The EditAll column comes from the caller and is upper-cased to match the upper-case column
    // names used as keys.
    case RefEditor::EditAll: return {{editAllField.toUpper(), false, QStringLiteral("Введите название")}};
    case RefEditor::None: break;
    }
    return {};
}

QString RefBookRules::firstFailure(RefEditor editor, const QVariantMap &texts, const QString &editAllField,
                                  const QVariantMap &shown)
{
    for (const RefFieldCheck &c : checks(editor, editAllField)) {
        const QString t = texts.value(c.field).toString().trimmed();
        if (t.isEmpty() || (c.numeric && !parseNumber(t)))
            return c.message;
    }
    // A money field this editor lacks reads as an empty text, parses to nothing and is skipped;
    // with an empty shown map every field present is judged.
    for (const QString &field : amountFields()) {
        if (shown.contains(field) && shown.value(field) == texts.value(field))
            continue;
        const auto amount = parseNumber(texts.value(field).toString());
        if (amount && !AmountRule::fits(*amount))
            return AmountRule::refusal(*amount);
    }
    return {};
}

std::optional<double> RefBookRules::parseNumber(const QString &text)
{
    QString t = text.trimmed();
    // Either separator works: "2,50" becomes "2.50" and parses to 2.5.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || t.isEmpty())
        return std::nullopt;
    return d;
}

QVariant RefBookRules::numberOrNull(const QString &text)
{
    const auto n = parseNumber(text);
    return n ? QVariant(*n) : QVariant();
}

QString RefBookRules::numberText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    // Fifteen significant digits in 'g' form, so 1500 shows as "1500" and 0.1 as "0.1".
    return QString::number(value.toDouble(), 'g', 15);
}

bool RefBookRules::acceptsDecimalSeparator(const QString &text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('.'));
}

QDate ShiftBaseDate::currentDay() { return QDate(2000, 1, 1); }
QDate ShiftBaseDate::nextDay() { return QDate(2000, 1, 2); }

QDateTime ShiftBaseDate::encode(const QTime &time, ShiftDay day)
{
    // Seconds and milliseconds are dropped, so times that differ only below a minute encode equal.
    const QTime t(time.hour(), time.minute());
    return WallTime::make(day == ShiftDay::Current ? currentDay() : nextDay(), t);
}

ShiftDay ShiftBaseDate::decode(const QDateTime &stored)
{
    if (!stored.isValid())
        return ShiftDay::Unset;
    // Any date later than the current base date counts as the next day; any valid earlier or equal
    // date counts as the current one.
    return stored.date() > currentDay() ? ShiftDay::Next : ShiftDay::Current;
}

ShiftBaseDate::Shift ShiftBaseDate::encodeShift(const QTime &beginTime, ShiftDay beginDay, const QTime &endTime,
                                                ShiftDay endDay)
{
    if (beginDay == ShiftDay::Unset)
        beginDay = ShiftDay::Current;
    Shift s;
    s.begin = encode(beginTime, beginDay);
    if (endDay == ShiftDay::Unset) {
        // Equal times stay on the same day (and are refused): a 24-hour shift contains
        // every moment, so it is taken only with "the next day" ticked for its end.
        const QDateTime sameDay = encode(endTime, beginDay);
        // Example: 22:00 to 06:00 with both days untouched gives a same-day end before the begin,
        // so the end moves to the next day; 08:00 to 20:00 stays on one day.
        endDay = sameDay >= s.begin ? beginDay : ShiftDay::Next;
    }
    s.end = encode(endTime, endDay);
    return s;
}
