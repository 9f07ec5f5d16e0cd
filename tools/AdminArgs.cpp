/*
 * Checks one command's arguments before anything is written. option and flag remove what they
 * match from the stored list, so positional has to be called after every option and flag has been
 * taken. number and text are static checks on single values. Each failure throws Refused with its
 * reason.
 */
#include "AdminArgs.h"

QString AdminArgs::option(const QString &name, const QString &fallback)
{
    const qsizetype i = m_args.indexOf(name);
    if (i < 0)
        return fallback;
    if (i + 1 >= m_args.size())
        throw Refused{QStringLiteral("%1 needs a value").arg(name)};
    const QString value = m_args.at(i + 1);
    // The pair is removed first, so the check below finds only a repeat: "--db a --db b" leaves
    // "--db" behind and is refused.
    m_args.remove(i, 2);
    if (m_args.contains(name))
        throw Refused{QStringLiteral("%1 is given twice").arg(name)};
    return value;
}

bool AdminArgs::flag(const QString &name)
{
    // A flag given several times is accepted, and every copy is removed.
    return m_args.removeAll(name) > 0;
}

QStringList AdminArgs::positional(int count)
{
    for (const QString &a : m_args)
        if (a.startsWith(QLatin1String("--")))
            throw Refused{QStringLiteral("unknown option %1").arg(a)};
    if (m_args.size() != count)
        throw Refused{QStringLiteral("%1 arguments expected, %2 given").arg(count).arg(m_args.size())};
    return m_args;
}

int AdminArgs::number(const QString &text, const QString &what, int min, int max)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // The trimmed comparison refuses " 5" even where the conversion would accept it.
    if (!ok || text.trimmed() != text)
        throw Refused{QStringLiteral("%1 \"%2\" is not a whole number").arg(what, text)};
    // The range is checked on the 64-bit value, so the narrowing cast below cannot overflow.
    if (n < min || n > max)
        throw Refused{QStringLiteral("%1 %2 is outside %3..%4").arg(what, text).arg(min).arg(max)};
    return static_cast<int>(n);
}

QString AdminArgs::text(const QString &value, const QString &what, int width, bool required)
{
    if (required && value.isEmpty())
        throw Refused{QStringLiteral("%1 is empty").arg(what)};
    if (value.size() > width)
        throw Refused{QStringLiteral("%1 \"%2\" is longer than %3 characters").arg(what, value).arg(width)};
    return value;
}
