/*
 * Gives the reference-book editor dialogs their shared data flow: a subclass constructor binds
 * each widget to a column, and that binding list alone drives setRecord, record and texts.
 * setRecord fills the widgets and snapshots their texts as shown. accept runs validate, which
 * passes the current texts and that snapshot to RefBookRules::firstFailure, and the dialog closes
 * only on an empty message. A binding made after setRecord is neither filled nor in the snapshot.
 */
#include "RefBookEditor.h"

#include "Messages.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
// Refuses a decimal separator typed into an empty edit or after one already there.
class SeparatorGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key, so the edit never sees a comma or point typed into an empty
    // text or into one that already holds a separator: with "12" a point passes, with "" or "12.5"
    // it is dropped.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString typed = static_cast<QKeyEvent *>(event)->text();
            auto *edit = qobject_cast<QLineEdit *>(watched);
            if (edit && (typed == QLatin1String(",") || typed == QLatin1String("."))
                && !RefBookRules::acceptsDecimalSeparator(edit->text()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void TRefBookEditor::setRecord(const QVariantMap &row)
{
    for (const Binding &b : m_bindings) {
        const QVariant v = row.value(b.field);
        switch (b.kind) {
        case Kind::Text: static_cast<QLineEdit *>(b.widget)->setText(v.toString()); break;
        case Kind::Number: static_cast<QLineEdit *>(b.widget)->setText(RefBookRules::numberText(v)); break;
        case Kind::Choice: {
            auto *box = static_cast<QComboBox *>(b.widget);
            // A missing or null code selects the first item; any other is clamped into the list,
            // so 7 in a three-item list selects index 2 and -1 selects index 0.
            box->setCurrentIndex(v.isNull() ? 0 : qBound(0, v.toInt(), box->count() - 1));
            break;
        }
        }
    }
    // Must follow the loop so the snapshot holds exactly the texts just shown.
    m_shown = texts();
}

QVariantMap TRefBookEditor::record() const
{
    QVariantMap r;
    for (const Binding &b : m_bindings) {
        switch (b.kind) {
        case Kind::Text: r.insert(b.field, static_cast<QLineEdit *>(b.widget)->text().trimmed()); break;
        case Kind::Number:
            r.insert(b.field, RefBookRules::numberOrNull(static_cast<QLineEdit *>(b.widget)->text()));
            break;
        case Kind::Choice: r.insert(b.field, static_cast<QComboBox *>(b.widget)->currentIndex()); break;
        }
    }
    return r;
}

QVariantMap TRefBookEditor::texts() const
{
    QVariantMap t;
    for (const Binding &b : m_bindings)
        if (b.kind != Kind::Choice)
            t.insert(b.field, static_cast<QLineEdit *>(b.widget)->text());
    return t;
}

QString TRefBookEditor::validate() const { return RefBookRules::firstFailure(editorKind(), texts(), {}, m_shown); }

void TRefBookEditor::accept()
{
    const QString failure = validate();
    if (!failure.isEmpty()) {
        Messages::information(failure, this);
        return;
    }
    QDialog::accept();
}

void TRefBookEditor::bindText(const QString &field, QLineEdit *edit) { m_bindings.append({field, Kind::Text, edit}); }

void TRefBookEditor::bindNumber(const QString &field, QLineEdit *edit)
{
    // Compiled once; it admits digits with at most one separator of either kind.
    static const QRegularExpression number(QStringLiteral("\\d*([.,]\\d*)?"));
    edit->setValidator(new QRegularExpressionValidator(number, edit));
    m_bindings.append({field, Kind::Number, edit});
}

void TRefBookEditor::bindChoice(const QString &field, QComboBox *box) { m_bindings.append({field, Kind::Choice, box}); }

void TRefBookEditor::guardDecimalSeparator(QLineEdit *edit) { edit->installEventFilter(new SeparatorGuard(edit)); }
