/*
 * Shows the program's messages either through a replaceable handler or, when none is set, through
 * message boxes titled with the application's display name. The handler lives in one
 * function-local static shared by every call, and setHandler and clearHandler swap it. While a
 * handler is set, no box is shown and its answer is returned as the result.
 */
#include "Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace {
Messages::Handler &handler()
{
    static Messages::Handler h;
    return h;
}

QString title()
{
    const QString t = QApplication::applicationDisplayName();
    // An empty display name falls back to a fixed caption.
    return t.isEmpty() ? QStringLiteral("Orlenta") : t;
}

bool show(Messages::Kind kind, const QString &text, QWidget *parent)
{
    // The handler's answer is returned as it is, for every kind.
    if (handler())
        return handler()({kind, text});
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
        box.setButtonText(QMessageBox::Yes, QStringLiteral("Да"));
        box.setButtonText(QMessageBox::No, QStringLiteral("Нет"));
    }
    // True only when the user pressed Yes, so the Ok-only kinds always answer false.
    return box.exec() == QMessageBox::Yes;
}
} // namespace

void Messages::setHandler(Handler h) { handler() = std::move(h); }

void Messages::clearHandler() { handler() = nullptr; }

void Messages::information(const QString &text, QWidget *parent) { show(Kind::Information, text, parent); }

void Messages::warning(const QString &text, QWidget *parent) { show(Kind::Warning, text, parent); }

void Messages::error(const QString &text, QWidget *parent) { show(Kind::Error, text, parent); }

bool Messages::ask(const QString &text, QWidget *parent) { return show(Kind::Question, text, parent); }

void Messages::notify(const QString &text, std::function<void()> closed)
{
    if (handler()) {
        // The handler's answer says whether the notice was closed at once or left open.
        if (handler()({Kind::Notice, text}) && closed)
            closed();
        return;
    }
    // The notice is non-modal and deleted when closed, so notify returns at once; closed runs from
    // finished, however the box was dismissed.
    auto *box = new QMessageBox(QMessageBox::Warning, title(), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [closed] {
        if (closed)
            closed();
    });
    box->show();
}
