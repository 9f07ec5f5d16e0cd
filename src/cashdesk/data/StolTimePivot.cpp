/*
 * Lays out the pivot. layout splits the slots into blocks that fit the page width, and build fills
 * each block with a header row, one row per table in the order given and a total row. Cell texts
 * come from amount via cellText.
 */
#include "StolTimePivot.h"

#include <QHash>
#include <cmath>

// The default width is 756 - 56 - 32 = 668. For example, 20 slots need 1520 pixels, giving 3
// blocks of 7 columns, with the last block using 6.
StolTimePivot::Layout StolTimePivot::layout(int slotCount, int firstColumnWidth)
{
    Layout l;
    if (slotCount <= 0)
        return l;
    const int width = 756 - firstColumnWidth - 32;
    l.blocks = (76 * slotCount + width - 1) / width;
    l.perBlock = (slotCount + l.blocks - 1) / l.blocks;
    return l;
}

// Decimals are 15 minus the integer digits, with at least one integer digit counted. For example,
// 1234.5 is formatted with 11 decimals and then trimmed to "1234.5". Tiny negatives that round to
// "-0", and non-finite values, give "0".
QString StolTimePivot::amount(double v)
{
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("0");
    const int intDigits = std::max(1, static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1);
    QString s = QString::number(v, 'f', std::max(0, 15 - intDigits));
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString StolTimePivot::cellText(double result, double drop) { return amount(result) + QStringLiteral(" / ") + amount(drop); }

// The long time form (hours without a leading zero) without its seconds: "8:00".
QString StolTimePivot::slotHeader(const QDateTime &slot) { return slot.time().toString(QStringLiteral("H:mm")); }

// Cells are keyed by (stolCode, slot), so a duplicate key keeps the later cell. The stored
// pointers into `cells` stay valid for the whole call. blockId counts from 1.
QList<StolTimePivot::Row> StolTimePivot::build(const QList<QDateTime> &slotTimes, const QList<Table> &tables,
                                               const QList<Cell> &cells)
{
    QList<Row> rows;
    const Layout l = layout(static_cast<int>(slotTimes.size()));
    QHash<QPair<int, QDateTime>, const Cell *> bySlot;
    for (const Cell &c : cells)
        bySlot.insert({c.stolCode, c.slot}, &c);
    for (int b = 0; b < l.blocks; ++b) {
        Row header{b + 1, HeaderRow, 0, {}, QStringList(l.perBlock, QString())};
        QList<Row> body;
        for (const Table &t : tables)
            body << Row{b + 1, TableRow, t.stolCode, t.name, QStringList(l.perBlock, QString())};
        Row total{b + 1, TotalRow, 0, QStringLiteral("ИТОГО"), QStringList(l.perBlock, QString())};
        for (int i = 0; i < l.perBlock; ++i) {
            const int s = b * l.perBlock + i;
            // The last block's columns past the final slot stay empty strings.
            if (s >= slotTimes.size())
                break;
            header.periods[i] = slotHeader(slotTimes.at(s));
            double sumResult = 0;
            double sumDrop = 0;
            for (Row &r : body) {
                const Cell *c = bySlot.value({r.stolCode, slotTimes.at(s)});
                if (!c)
                    continue;
                r.periods[i] = cellText(c->result, c->drop);
                sumResult += c->result;
                sumDrop += c->drop;
            }
            // Written even when no table has a cell in this slot, giving "0 / 0".
            total.periods[i] = cellText(sumResult, sumDrop);
        }
        rows << header << body << total;
    }
    return rows;
}
