#include "MessageBoxes.h"

#include "Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
QString title()
{
    const QString t = QApplication::applicationDisplayName();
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
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    }
    return box.exec() == QMessageBox::Yes;
}

void notice(const QString &text, std::function<void()> closed)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title(), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [closed] {
        if (closed)
            closed();
    });
    box->show();
}
} // namespace

void MessageBoxes::install() { Messages::setPresenter({box, notice}); }
