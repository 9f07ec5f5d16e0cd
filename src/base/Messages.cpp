/*
 * Routes messages and notices through one of two process-wide hooks. A set Handler answers every
 * message and notice itself; otherwise the Presenter shows them. With neither, the text is logged
 * and ask() answers false.
 */
#include "Messages.h"

#include "Logging.h"

#include <memory>
#include <utility>

namespace {
Messages::Handler &handler()
{
    static Messages::Handler h;
    return h;
}

Messages::Presenter &presenter()
{
    static Messages::Presenter p;
    return p;
}

// The handler's answer is returned as given, which for a question is what ask() reports.
bool show(Messages::Kind kind, const QString &text, QWidget *parent)
{
    if (handler())
        return handler()({kind, text});
    if (presenter().box)
        return presenter().box(kind, text, parent);
    qCWarning(lcUi) << "message with nowhere to show it:" << text;
    return false;
}
} // namespace

void Messages::setHandler(Handler h) { handler() = std::move(h); }

void Messages::clearHandler() { handler() = nullptr; }

void Messages::setPresenter(Presenter p) { presenter() = std::move(p); }

void Messages::information(const QString &text, QWidget *parent) { show(Kind::Information, text, parent); }

void Messages::warning(const QString &text, QWidget *parent) { show(Kind::Warning, text, parent); }

void Messages::error(const QString &text, QWidget *parent) { show(Kind::Error, text, parent); }

bool Messages::ask(const QString &text, QWidget *parent) { return show(Kind::Question, text, parent); }

void Messages::notify(const QString &text, std::function<void()> closed) { notifyOver(nullptr, text, std::move(closed)); }

Messages::Withdraw Messages::notifyOver(QWidget *over, const QString &text, std::function<void()> closed)
{
    if (handler()) {
        // The handler's answer says whether the notice was closed at once or left open;
        // one left open leaves when it is ended.
        if (handler()({Kind::Notice, text})) {
            // Closed at once: closed runs now, and the returned Withdraw does nothing.
            if (closed)
                closed();
            return [] {};
        }
        // The shared function is emptied by exchange on the first call, so closed runs at most
        // once across calls and copies of the Withdraw.
        return [closed = std::make_shared<std::function<void()>>(std::move(closed))] {
            if (*closed)
                std::exchange(*closed, nullptr)();
        };
    }
    if (presenter().notice)
        return presenter().notice(text, std::move(closed), over);
    qCWarning(lcUi) << "notice with nowhere to show it:" << text;
    return [] {};
}
