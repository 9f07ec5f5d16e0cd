/*
 * Writes the chip rows of a table monitor's count and builds the count of an unattended close.
 * saveChipRows picks the TableChipWriter calls by the request's kind. Fill and credit rows, and
 * float rows counted by denomination, are stamped with one database server timestamp.
 * autoCloseCount reads the float counting mode from SysParams and the table's CurChip rows, and
 * falls back to money when their value differs from the table's chip sum. autoTime places an
 * unattended close inside its window.
 */
#include "StolChipCount.h"

#include "Dataset.h"
#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_GlobalConstant.h"

namespace StolChipCount {

namespace {
// Read once per save, so every row written by one count shares the same input time from the server
// clock.
QDateTime serverNow(const QSqlDatabase &db)
{
    return WallTime::toSeconds(
        Sql::scalar(db, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime());
}
} // namespace

void saveChipRows(const QSqlDatabase &db, const Request &request, const Count &count)
{
    TableChipWriter chips(db);
    const int stol = request.stolCode;
    switch (request.kind) {
    case OpenFloat:
    case CloseFloat: {
        // The current set is cleared even for a count in money, which leaves the table with no
        // CurChip rows after such a float.
        chips.clearCurChips(stol);
        if (!count.byChips)
            break;
        // The FloatHist state is 1 for an opening float and 0 for a closing one.
        const int state = request.kind == OpenFloat ? 1 : 0;
        const QDateTime input = serverNow(db);
        for (const auto &c : count.counts) {
            chips.insertFloat(stol, c.first, state, count.operTime, input, c.second);
            // Added right after the clear, so the current set ends up equal to the float.
            chips.addCurChip(stol, c.first, c.second);
        }
        break;
    }
    case Fill:
    case Credit: {
        // A money count writes one TableCash row with no chip code or count, carrying only
        // count.sum.
        const int oper = request.kind == Fill ? 0 : 1;
        const QDateTime input = serverNow(db);
        if (!count.byChips) {
            chips.insertTableCash({stol, {}, count.operTime, input, oper, {}, count.sum});
            break;
        }
        for (const auto &c : count.counts) {
            // Each denomination's price is read separately: for example, 20 chips priced 25 give a
            // row worth 500.
            const double price = Sql::scalar(db, QStringLiteral("select CHIPPRICE from Chips where CHIPCODE = :C"),
                                             {{QStringLiteral("C"), c.first}})
                                     .toDouble();
            chips.insertTableCash({stol, c.first, count.operTime, input, oper, c.second, price * c.second});
            // A fill adds its counts to the current chips and a credit subtracts them.
            chips.addCurChip(stol, c.first, oper == 0 ? c.second : -c.second);
        }
        break;
    }
    case CurrentFloat:
        // A count in money passes an empty set, which empties the stored one.
        chips.replaceCurChips(stol, count.byChips ? count.counts : TableChipWriter::Counts{});
        break;
    case BasicFloat:
        chips.replaceBasicFloat(stol, count.byChips ? count.counts : TableChipWriter::Counts{});
        break;
    default:
        break;
    }
}

// Example: end 08:00 with startupClose gives 07:50. A server time at or past the end gives
// 07:59:59. The start check runs last, so in a window shorter than ten minutes the start wins.
QDateTime autoTime(const QDateTime &now, const QDateTime &start, const QDateTime &end, bool startupClose)
{
    QDateTime t = startupClose ? end.addSecs(-600) : WallTime::toSeconds(now);
    if (t >= end)
        t = end.addSecs(-1);
    if (t < start)
        t = start;
    return t;
}

Count autoCloseCount(const QSqlDatabase &db, int stolCode, double chipSum, const QDateTime &operTime)
{
    Count count;
    count.operTime = operTime;
    count.sum = chipSum;
    Dataset params(QStringLiteral("AutoCountParams"), QStringLiteral("select * from SysParams"));
    params.setDatabase(db);
    params.open();
    // Only the float mode decides; in money the count is chipSum with byChips false.
    const bool byChips = GetSysPar(params, QStringLiteral("cpFloat")) == QLatin1String("Chip");
    params.close();
    if (!byChips)
        return count;
    double value = 0;
    TableChipWriter::Counts counts;
    for (const QVariantMap &r :
         Sql::rows(db,
                   QStringLiteral("select k.CHIPCODE, k.CHIPCOUNT, c.CHIPPRICE from CurChip k join Chips c "
                                  "on c.CHIPCODE = k.CHIPCODE where k.STOLCODE = :S and k.CHIPCOUNT > 0 "
                                  "and k.CHIPCODE <> :R order by c.CHIPPRICE"),
                   {{QStringLiteral("S"), stolCode}, {QStringLiteral("R"), ReservedChipCode}})) {
        const int n = r.value(QStringLiteral("CHIPCOUNT")).toInt();
        counts << qMakePair(r.value(QStringLiteral("CHIPCODE")).toInt(), n);
        // The query skips the reserved chip, empty counts and, through the join, chips with no
        // Chips row, ordered by price.
        value += n * r.value(QStringLiteral("CHIPPRICE")).toDouble();
    }
    // Fills or credits counted in money leave the denominations behind the table's value:
    // the close then counts that value in money.
    if (qAbs(value - chipSum) < 0.005) {
        count.byChips = true;
        count.counts = counts;
    }
    return count;
}

}
