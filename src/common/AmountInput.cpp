/*
 * Puts the amount rule on a line edit in two layers. A key filter drops every printable non-digit
 * and turns a typed comma into "." when acceptsSeparator allows it. A validator checks every
 * change of the text, pasted or dropped, against isAmount. confirm runs when the dialog is
 * accepted and leaves the size limit to AmountRule.
 */
#include "AmountInput.h"

#include "AmountRule.h"
#include "Messages.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

namespace {
// Typed characters: digits pass, a comma becomes ".", the rest is dropped.
class AmountKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit || event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        // Erasing, moving and the editing shortcuts carry no printable text.
        if (typed.size() != 1 || !typed.at(0).isPrint() || typed.at(0).isDigit())
            return QObject::eventFilter(watched, event);
        if (typed == QLatin1String(",")) {
            // Judges the text as it will be once the selection is replaced: with "12.5" and ".5"
            // selected, "12" remains, so the point goes in.
            QString after = edit->text();
            if (edit->hasSelectedText())
                after.remove(edit->selectionStart(), edit->selectedText().size());
            if (AmountInput::acceptsSeparator(after))
                edit->insert(QStringLiteral("."));
        }
        // Returning true swallows the key, so a typed "." or a letter never reaches the edit.
        return true;
    }
};

// Every change of the text, pasted and dropped ones too.
class AmountValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Replacing in place turns a pasted comma into a point before the check.
        input.replace(QLatin1Char(','), QLatin1Char('.'));
        return AmountInput::isAmount(input) ? Acceptable : Invalid;
    }
};
} // namespace

bool AmountInput::acceptsSeparator(const QString &text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(','));
}

bool AmountInput::isAmount(const QString &text)
{
    // Empty text matches, and so does "12." with no decimals yet; "12.345", "-1" and ".5" do not.
    static const QRegularExpression amount(QStringLiteral("^(\\d+(\\.\\d{0,2})?)?$"));
    return amount.match(text).hasMatch();
}

void AmountInput::attach(QLineEdit *edit)
{
    edit->setValidator(new AmountValidator(edit));
    edit->installEventFilter(new AmountKeys(edit));
}

bool AmountInput::confirm(const QList<QLineEdit *> &edits, QWidget *parent)
{
    for (QLineEdit *edit : edits) {
        const QString text = edit->text().trimmed();
        // An empty edit is not checked at all.
        if (text.isEmpty() || AmountRule::fits(text.toDouble()))
            continue;
        Messages::warning(AmountRule::refusal(text.toDouble()), parent);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    return true;
}
