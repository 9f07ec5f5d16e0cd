/*
 * Holds one analysis list's two datasets, the per-day rows and the per-code sums, with their
 * display formats and a period bound to both as DayBegin and DayEnd parameters. The statements
 * come from other datasets through takeQueries or copyFrom, and nothing here reads them. A reader
 * fills the rows from outside: clearRows closes both datasets, addDayRows opens the per-day list
 * with its first piece and appends the later ones, and setSums opens the sums in one go.
 * chartLabels turns the sums' NAME and CODE columns into bar labels that do not repeat.
 */
#include "StatFrameData.h"

#include "Dataset.h"
#include "DayFields.h"

#include <QHash>

namespace {
using DayFields::kDayBegin;
using DayFields::kDayEnd;
const QString kMoney = QStringLiteral("#0.#0");
} // namespace

StatFrameData::StatFrameData(QObject *parent)
    : QObject(parent), ZQ_Stat(new Dataset(QStringLiteral("ZQ_Stat"), this)),
      ZQ_StatSum(new Dataset(QStringLiteral("ZQ_StatSum"), this))
{
    // Both datasets get the same money format for CDROP and CRESULT, and only the per-day list has
    // a DAYBEGIN column to format.
    for (Dataset *ds : {ZQ_Stat, ZQ_StatSum}) {
        ds->setDisplayFormat(QStringLiteral("CDROP"), kMoney);
        ds->setDisplayFormat(QStringLiteral("CRESULT"), kMoney);
    }
    ZQ_Stat->setDisplayFormat(QStringLiteral("DAYBEGIN"), QStringLiteral("dd.MM.yy"));
}

void StatFrameData::takeQueries(const Dataset *perDay, const Dataset *sums)
{
    // Both datasets are closed before their statements change, so no rows read by an old statement
    // stay under a new one.
    ZQ_Stat->close();
    ZQ_StatSum->close();
    ZQ_Stat->setDatabase(perDay->database());
    ZQ_Stat->setSql(perDay->sql());
    ZQ_StatSum->setDatabase(sums->database());
    ZQ_StatSum->setSql(sums->sql());
}

void StatFrameData::copyFrom(const StatFrameData &other)
{
    takeQueries(other.ZQ_Stat, other.ZQ_StatSum);
    // setPeriod binds the other list's DayBegin and DayEnd parameters to both datasets. The stored
    // bounds are then replaced by the other list's own fields.
    setPeriod(other.ZQ_Stat->param(kDayBegin).toDateTime(), other.ZQ_Stat->param(kDayEnd).toDateTime());
    m_begin = other.m_begin;
    m_end = other.m_end;
}

void StatFrameData::setPeriod(const QDateTime &begin, const QDateTime &end)
{
    m_begin = begin;
    m_end = end;
    // Both datasets get the same bounds, so the per-day rows and the sums cover one period.
    // Nothing is reread here.
    for (Dataset *ds : {ZQ_Stat, ZQ_StatSum}) {
        ds->setParam(kDayBegin, begin);
        ds->setParam(kDayEnd, end);
    }
}

void StatFrameData::clearRows()
{
    ZQ_Stat->close();
    ZQ_StatSum->close();
}

void StatFrameData::addDayRows(const QStringList &fields, const QList<QVariantList> &rows, bool last)
{
    // The first piece of a read opens the list and brings its field names, even with no rows.
    // Every later piece is appended, and the last flag is passed on with it.
    if (!ZQ_Stat->isOpen())
        ZQ_Stat->openRows(fields, rows);
    else
        ZQ_Stat->appendRows(rows, last);
}

void StatFrameData::setSums(const QStringList &fields, const QList<QVariantList> &rows)
{
    ZQ_StatSum->openRows(fields, rows);
}

QStringList StatFrameData::chartLabels() const
{
    QStringList names;
    QList<QVariant> codes;
    // The isOpen test in the loop condition means a closed sums list gives no labels at all.
    for (int r = 0; ZQ_StatSum->isOpen() && r < ZQ_StatSum->rowCount(); ++r) {
        names << ZQ_StatSum->textAt(r, QStringLiteral("NAME"));
        codes << ZQ_StatSum->valueAt(r, QStringLiteral("CODE"));
    }
    return uniqueLabels(names, codes);
}

QStringList StatFrameData::uniqueLabels(const QStringList &names, const QList<QVariant> &codes)
{
    // All trimmed names are counted first, so a duplicate is found wherever it stands. Example:
    // names "A", "A", " B" and "" with codes 1 to 4 give "A #1", "A #2", "B" and "#4".
    QHash<QString, int> count;
    for (const QString &n : names)
        ++count[n.trimmed()];
    QStringList out;
    for (int i = 0; i < names.size(); ++i) {
        const QString n = names[i].trimmed();
        // A code missing for an index gives an empty text after '#'.
        if (n.isEmpty() || count.value(n) > 1)
            out << (n.isEmpty() ? QString() : n + QLatin1Char(' ')) + QLatin1Char('#') + codes.value(i).toString();
        else
            out << n;
    }
    return out;
}
