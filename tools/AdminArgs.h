#pragma once
#include <QString>
#include <QStringList>

// The arguments of one administration command, each checked before anything is written:
// numbers against the range of the column they go to, texts against its width, options
// against the command's list. A bad argument throws AdminArgs::Refused with the reason.
class AdminArgs
{
public:
    struct Refused
    {
        QString reason;
    };

    explicit AdminArgs(QStringList args) : m_args(std::move(args)) {}

    // Takes the first argument (the command) out; empty when there is none.
    QString takeFirst() { return m_args.isEmpty() ? QString() : m_args.takeFirst(); }
    // Takes "--name value" out of the arguments; the fallback when it is absent.
    QString option(const QString &name, const QString &fallback = {});
    // Takes "--name" out of the arguments.
    bool flag(const QString &name);
    // The positional arguments left once every option and flag is taken: exactly
    // `count` of them, and nothing that looks like an unknown option.
    QStringList positional(int count);

    // A whole decimal number within [min, max]; `what` names it in the refusal.
    static int number(const QString &text, const QString &what, int min, int max);
    // A text of at most `width` characters (and not empty when `required`).
    static QString text(const QString &value, const QString &what, int width, bool required);

private:
    QStringList m_args;
};
