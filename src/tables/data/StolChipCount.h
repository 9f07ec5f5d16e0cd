#pragma once
#include "TableChipWriter.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <functional>
#include <optional>

// The chip count that an operation of the table monitor asks for, and what it gave.
// The monitor's operations take the count as a value (the chip dialog, an unattended
// count, or a test gives it) and write the count's chip rows together with their own
// rows in one transaction through a ChipRowSaver.
namespace StolChipCount {

// Chip operation kinds of a table.
enum Kind { OpenFloat = 0, CloseFloat = 1, Fill = 2, Credit = 3, CurrentFloat = 4, BasicFloat = 9 };

// The count asked for: the kind, the table, the time window [start, end) of the
// operation and the value of the chips now on the table (the basic float for kind 9).
struct Request
{
    int kind = 0;
    int stolCode = 0;
    QDateTime start;
    QDateTime end;
    double chipSum = 0;
};

// What the count gave: its value (positive), its time (whole seconds) and, counted by
// denomination, the counts (CHIPCODE, count > 0) in the order of the denominations.
struct Count
{
    double sum = 0;
    QDateTime operTime;
    bool byChips = false;
    TableChipWriter::Counts counts;
};

// Asks for a count (shows the chip dialog); nothing when it was cancelled or refused.
using Counter = std::function<std::optional<Count>(const Request &)>;
// Writes the chip rows of a count; runs inside the operation's transaction.
using ChipRowSaver = std::function<void(const QSqlDatabase &, const Request &, const Count &)>;

// The chip rows of each kind: an opening or closing float (the table's current chips
// replaced by the float, a FloatHist row per denomination), a fill or credit (TableCash
// rows, the current chips changed by the counts), the current chips, the basic float.
// A count in money writes the TableCash row of a fill or credit and clears the sets of
// the others. Joins the running transaction.
void saveChipRows(const QSqlDatabase &db, const Request &request, const Count &count);

// The unattended closing count: the chips now on the table, by denomination when
// "cpFloat" is "Chip" and their value equals the table's CHIPSUM, else CHIPSUM in money;
// its time is autoTime().
Count autoCloseCount(const QSqlDatabase &db, int stolCode, double chipSum, const QDateTime &operTime);
// The time of an unattended close in [start, end): the server time, but no later than the
// window's last second; while an expired day is closed at start-up, the end minus 10
// minutes; never before the start.
QDateTime autoTime(const QDateTime &now, const QDateTime &start, const QDateTime &end, bool startupClose);

}
