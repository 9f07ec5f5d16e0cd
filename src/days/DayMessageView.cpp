/*
 * Routes day-action messages by their kind and by whether a user is present. It keeps one
 * process-wide set of the texts already notified during the current automatic close.
 */
#include "DayMessageView.h"

#include "Messages.h"

#include <QSet>

namespace {
// Holds the texts shown since startCloseNotices last cleared it; the set lives for the whole
// process.
QSet<QString> &shownInClose()
{
    static QSet<QString> shown;
    return shown;
}
} // namespace

void startCloseNotices() { shownInClose().clear(); }

void notifyOncePerClose(const QString &text)
{
    if (!shownInClose().contains(text)) {
        shownInClose().insert(text);
        Messages::notify(text);
    }
}

void showDayMessages(const QList<DayMessage> &messages, bool unattended)
{
    using Kind = DayMessage::Kind;
    // When unattended, refusals, failures and notices go through the once-per-close filter and
    // attended-only messages are dropped. An Error still opens an error box.
    for (const DayMessage &m : messages) {
        switch (m.kind) {
        case Kind::Refusal:
            unattended ? notifyOncePerClose(m.text) : Messages::information(m.text);
            break;
        case Kind::Failure:
            unattended ? notifyOncePerClose(m.text) : Messages::error(m.text);
            break;
        case Kind::Attended:
            if (!unattended)
                Messages::information(m.text);
            break;
        case Kind::Error:
            Messages::error(m.text);
            break;
        case Kind::Notice:
            unattended ? notifyOncePerClose(m.text) : Messages::notify(m.text);
            break;
        }
    }
}
