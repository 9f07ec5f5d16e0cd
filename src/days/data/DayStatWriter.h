#pragma once
#include <QDateTime>
#include <QStringList>
#include <functional>

class Dataset;
class TDM_Stat;

// Rewrites one operating day of the statistics tables from their sources. Each table is
// rewritten all or nothing inside the caller's transaction (a savepoint of its own; a
// transaction of its own when none runs): its day's rows are deleted with one statement
// and the source's rows inserted with another. When the database refuses that, the rows
// go one by one: a row it refuses is left out and the others are written; a table that cannot be rewritten as a whole keeps its rows for the day.
// Another workstation's clashing write goes on to the caller's Sql::runWrite.
class DayStatWriter
{
public:
    explicit DayStatWriter(TDM_Stat &stat) : m_stat(stat) {}

    // A one-key table: only source rows with CDROP or CRESULT other than 0 are written.
    // True when the table was rewritten.
    bool WriteDayResult(Dataset *target, Dataset *source, const QDateTime &dayBegin, const QDateTime &dayEnd,
                        const QString &key);
    // A multi-key table (key3 empty for two keys): every source row is written, with its
    // bet figures; a negative WINMAX or LOOSEMAX as 0, an empty key as 0.
    bool WriteDayResult2(Dataset *target, Dataset *source, const QDateTime &dayBegin, const QDateTime &dayEnd,
                         const QString &key1, const QString &key2, const QString &key3 = {});

    // The nine tables of a day in their order; afterTable(n) runs after the n-th (1..9).
    // Answers the names of the tables that kept their rows.
    QStringList writeDay(const QDateTime &dayBegin, const QDateTime &dayEnd,
                         const std::function<void(int)> &afterTable = {});

private:
    bool write(Dataset *target, Dataset *source, const QDateTime &dayBegin, const QDateTime &dayEnd,
               const QStringList &keys, bool oneKey);
    TDM_Stat &m_stat;
};
