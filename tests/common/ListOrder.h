#pragma once
// Whether a list read from the server stands in the order of one of its fields, as the
// server orders it: nulls first going up and last going down; text by character code (the
// tests' texts are Latin and Cyrillic without "ё").
#include "Dataset.h"

#include <QString>
#include <QVariant>

namespace ListOrder {

// -1, 0 or 1 as a stands before, with or after b going up.
inline int compare(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString());
    const QPartialOrdering o = QVariant::compare(a, b);
    return o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
}

// Where the nulls of a field stand: as the server orders them, or after every value either way
// (a list sorted by a reference book's name puts the rows without one last).
enum class Nulls { AsServer, Last };

// Empty when every row of the list follows the one before in the field's order; else the
// place where it breaks.
inline QString breakIn(const Dataset *list, const QString &field, bool descending, Nulls nulls = Nulls::AsServer)
{
    for (int r = 1; r < list->rowCount(); ++r) {
        const QVariant a = list->valueAt(r - 1, field);
        const QVariant b = list->valueAt(r, field);
        if (nulls == Nulls::Last && (a.isNull() || b.isNull())) {
            if (a.isNull() && !b.isNull())
                return QStringLiteral("%1: row %2 without a value before row %3 (%4)")
                    .arg(field)
                    .arg(r - 1)
                    .arg(r)
                    .arg(b.toString());
            continue;
        }
        const int c = compare(a, b);
        if (descending ? c < 0 : c > 0)
            return QStringLiteral("%1 %2: row %3 (%4) before row %5 (%6)")
                .arg(field, descending ? QStringLiteral("desc") : QStringLiteral("asc"))
                .arg(r - 1)
                .arg(list->valueAt(r - 1, field).toString())
                .arg(r)
                .arg(list->valueAt(r, field).toString());
    }
    return {};
}

}
