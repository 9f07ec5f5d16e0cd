/*
 * Supplies the program's message presenter: a modal box for each kind of message, which answers
 * true only for Yes to a question, and a warning notice that is only shown and can be withdrawn
 * later. install() hands both functions to Messages.
 */
#include "MessageBoxes.h"

#include "Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
QString title()
{
    const QString t = QApplication::applicationDisplayName();
    // The constructor sets no display name, so this falls back to the fixed program name.
    return t.isEmpty() ? QStringLiteral("Orlenta") : t;
}

bool box(Messages::Kind kind, const QString &text, QWidget *parent)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case Messages::Kind::Warning: icon = QMessageBox::Warning; break;
    case Messages::Kind::Error: icon = QMessageBox::Critical; break;
    case Messages::Kind::Question: icon = QMessageBox::Question; break;
    default: break;
    }
    QMessageBox box(icon, title(), text,
                    kind == Messages::Kind::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    parent);
    if (kind == Messages::Kind::Question) {
        // Set by hand so that the answers read in Russian whatever translation is installed.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    }
    // An Ok box also returns false, so true means only a Yes to a question.
    return box.exec() == QMessageBox::Yes;
}

Messages::Withdraw notice(const QString &text, std::function<void()> closed, QWidget *over)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title(), text, QMessageBox::Ok, over);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Over a window it stays in front and takes the input as a box does; either way it is
    // only shown, so the loop that raised it goes on.
    box->setWindowModality(over ? Qt::ApplicationModal : Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [closed] {
        if (closed)
            closed();
    });
    box->show();
    // Once the box has closed it deletes itself and the pointer goes null, so withdrawing it later
    // does nothing.
    return [shown = QPointer<QMessageBox>(box)] {
        if (shown)
            shown->close();
    };
}
} // namespace

void MessageBoxes::install() { Messages::setPresenter({box, notice}); }
