/*
 * Checks whether a search text can fit a column, and builds the SQL for its bound pattern and for
 * a clause that matches nothing.
 */
#include "SearchText.h"

#include "Cp1251.h"

bool SearchText::canMatch(const QString &text, int width)
{
    return text.size() <= width && Cp1251::canEncode(text);
}

// A width of 20 gives varchar(42).
QString SearchText::patternParam(const QString &name, int width)
{
    // Every character escaped, and a "%" at each end.
    return QStringLiteral("cast(:%1 as varchar(%2))").arg(name).arg(2 * width + 2);
}

QString SearchText::noMatchClause() { return QStringLiteral("  and 1 = 0"); }
