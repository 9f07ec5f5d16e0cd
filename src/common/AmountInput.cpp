#include "AmountInput.h"

#include <QKeyEvent>
#include <QLineEdit>

void AmountInput::install(QLineEdit *edit)
{
    edit->installEventFilter(new AmountInput(edit));
}

double AmountInput::value(const QLineEdit *edit)
{
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

bool AmountInput::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *edit = qobject_cast<QLineEdit *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    const QString text = key->text();
    if (!edit || text.isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        return false;
    if (text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128)
        return false;
    if (key->key() == Qt::Key_Comma && !edit->text().isEmpty() && !edit->text().contains(QLatin1Char('.')))
        edit->insert(QStringLiteral("."));
    return true; // everything else, a typed point included, is dropped
}
