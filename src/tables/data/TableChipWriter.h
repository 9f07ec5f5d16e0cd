#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QVariant>

// The chip rows of a gaming table: the chips on it now (CurChip), its basic float
// (OpenFloat), the floats counted at openings and closes (FloatHist) and its fills and
// credits (TableCash). A table's current chips and basic float are sets: their deletes
// take every row of the table at once, and every change of them first marks the table's
// Stoly row changed, so that two workstations rewriting or adding to one table's set follow
// each other (the later one runs again on what the first committed) instead of mixing.
//
// Every method runs through Sql::runWrite (joining the caller's operation when one
// runs); rows with a business time lock their operating day open in the same
// transaction. Times are written in whole seconds.
class TableChipWriter
{
public:
    explicit TableChipWriter(const QSqlDatabase &db) : m_db(db) {}
    // For a caller whose transaction has locked the operating day of every row it writes
    // already (one lock per operation instead of one per row).
    TableChipWriter(const QSqlDatabase &db, bool dayLockedByCaller) : m_db(db), m_dayLocked(dayLockedByCaller) {}

    // (CHIPCODE, CHIPCOUNT) rows in the order they are written.
    using Counts = QList<QPair<int, int>>;

    // Deletes every current-chip row, respectively every basic-float row, of the table.
    int clearCurChips(int stolCode);
    int clearBasicFloat(int stolCode);
    // Rewrites the table's set as a whole: the group delete, then one row per count.
    void replaceCurChips(int stolCode, const Counts &counts);
    void replaceBasicFloat(int stolCode, const Counts &counts);
    // Adds the change to the count of one denomination on the table; a denomination the
    // table does not hold gets a row with the change.
    void addCurChip(int stolCode, int chipCode, int change);
    // Takes count chips of one denomination off the table; answers false, changing
    // nothing, when the table holds fewer.
    bool takeCurChip(int stolCode, int chipCode, int count);

    // One denomination of a float: STOLSTCODE 1 opening, 0 close.
    void insertFloat(int stolCode, int chipCode, int stolStCode, const QDateTime &eventTime,
                     const QDateTime &inputTime, int chipCount);
    // Deletes one side of a float (every denomination counted at that time); answers the rows.
    int deleteFloat(int stolCode, int stolStCode, const QDateTime &eventTime);

    // A fill (OPERCODE 0) or credit (1); CHIPCODE and CHIPCOUNT null for a money sum.
    struct Cash
    {
        int stolCode = 0;
        QVariant chipCode;
        QDateTime eventTime;
        QDateTime inputTime;
        int operCode = 0;
        QVariant chipCount;
        double chipSum = 0;
    };
    void insertTableCash(const Cash &row);

private:
    void lockTable(int stolCode);
    void insertCounts(const QString &table, int stolCode, const Counts &counts);

    QSqlDatabase m_db;
    bool m_dayLocked = false;
};
