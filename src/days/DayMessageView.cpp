#include "DayMessageView.h"

#include "Messages.h"

void showDayMessages(const QList<DayMessage> &messages, bool unattended)
{
    using Kind = DayMessage::Kind;
    for (const DayMessage &m : messages) {
        switch (m.kind) {
        case Kind::Refusal:
            unattended ? Messages::notify(m.text) : Messages::information(m.text);
            break;
        case Kind::Failure:
            unattended ? Messages::notify(m.text) : Messages::error(m.text);
            break;
        case Kind::Attended:
            if (!unattended)
                Messages::information(m.text);
            break;
        case Kind::Error:
            Messages::error(m.text);
            break;
        case Kind::Notice:
            Messages::notify(m.text);
            break;
        }
    }
}
