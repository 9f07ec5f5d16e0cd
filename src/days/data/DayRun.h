#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

// Who runs an operating-day action and how. Attended, the user is asked before a day
// closes or becomes current and picks the new day's date; the automatic day close runs
// them unattended: no question, the server's date, and only what it needs to hear.
struct DayRun
{
    // The acting user of the audit rows.
    QString login;
    bool unattended = false;
    // Asks the user a yes/no question (attended runs only); no answer counts as no.
    std::function<bool(const QString &question)> confirm;

    // The automatic close: the current day it was elected for. Its close writes that day's
    // totals whatever CurDay holds by then, and nothing at all once the day's flagged row
    // is gone (the others gave the close up).
    QDateTime electedDay = {};

    bool confirmed(const QString &question) const { return unattended || (confirm && confirm(question)); }
};

// One thing a day action has to tell, for the window to show.
struct DayMessage
{
    enum class Kind {
        Refusal, // a box; a notice when unattended
        Failure, // an error box; a notice when unattended
        Attended, // a box; left out when unattended
        Error,   // an error box either way
        Notice,  // a notice that never waits, either way
    };
    Kind kind;
    QString text;
    bool operator==(const DayMessage &) const = default;
};

// An action's outcome with what it has to tell, in the order it happened.
template <typename T>
struct DayVerdict
{
    T result{};
    QList<DayMessage> messages;
};

// Collects the messages of the action under way.
class DaySaid
{
public:
    void refusal(const QString &text) { m_messages.append({DayMessage::Kind::Refusal, text}); }
    void failure(const QString &text) { m_messages.append({DayMessage::Kind::Failure, text}); }
    void attended(const QString &text) { m_messages.append({DayMessage::Kind::Attended, text}); }
    void error(const QString &text) { m_messages.append({DayMessage::Kind::Error, text}); }
    void notice(const QString &text) { m_messages.append({DayMessage::Kind::Notice, text}); }
    // The messages said since the last take, which starts the next action afresh.
    QList<DayMessage> take() { return std::exchange(m_messages, {}); }
    template <typename T>
    DayVerdict<T> verdict(T result)
    {
        return {std::move(result), take()};
    }

private:
    QList<DayMessage> m_messages;
};
