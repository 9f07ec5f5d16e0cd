/*
 * Writes a gaming table's chip rows: its current chips (CurChip), its basic float (OpenFloat), its
 * float history (FloatHist) and its cash rows (TableCash). Every method runs through
 * Sql::runWrite, so a call inside another one's transaction joins it. Changes to the CurChip and
 * OpenFloat sets first touch the table's Stoly row through lockTable, so two workstations changing
 * one table's sets take turns. History rows instead lock the operating day of their event time
 * unless the caller has done so already. Event times are cut to whole seconds, so deleteFloat
 * matches exactly what insertFloat stored.
 */
#include "TableChipWriter.h"

#include "AmountRule.h"
#include "DayGuard.h"
#include "Sql.h"
#include "WallTime.h"
#include "StolParams.h"

namespace {
using StolParams::kS;
const QString kC = QStringLiteral("C");
const QString kN = QStringLiteral("N");
} // namespace

// For a missing table the update touches no row and so locks nothing.
void TableChipWriter::lockTable(int stolCode)
{
    // The table's row is the lock of its sets: a group delete cannot lock rows that
    // another workstation is inserting. An update, not a "with lock" select: a lock alone
    // leaves no version behind, so a workstation that waited on it would go on with a
    // snapshot that misses the rows just committed; after an update it meets an update
    // conflict and runs again on fresh data.
    Sql::exec(m_db, QStringLiteral("update Stoly set STOLCODE = STOLCODE where STOLCODE = :S"), {{kS, stolCode}});
}

int TableChipWriter::clearCurChips(int stolCode)
{
    // Answers the rows deleted; 0 when the table held no current chips.
    int deleted = 0;
    Sql::runWrite(m_db, [&] {
        lockTable(stolCode);
        deleted = Sql::exec(m_db, QStringLiteral("delete from CurChip where STOLCODE = :S"), {{kS, stolCode}});
    });
    return deleted;
}

int TableChipWriter::clearBasicFloat(int stolCode)
{
    int deleted = 0;
    Sql::runWrite(m_db, [&] {
        lockTable(stolCode);
        deleted = Sql::exec(m_db, QStringLiteral("delete from OpenFloat where STOLCODE = :S"), {{kS, stolCode}});
    });
    return deleted;
}

void TableChipWriter::insertCounts(const QString &table, int stolCode, const Counts &counts)
{
    // The table name is formatted into the statement; here it is only CurChip or OpenFloat. This
    // method opens no transaction and takes no lock, so it relies on its caller's. Each pair is a
    // chip code and its count, and an empty list inserts nothing.
    const QString sql = QStringLiteral("insert into %1 (STOLCODE, CHIPCODE, CHIPCOUNT) values (:S, :C, :N)").arg(table);
    for (const auto &c : counts)
        Sql::exec(m_db, sql, {{kS, stolCode}, {kC, c.first}, {kN, c.second}});
}

void TableChipWriter::replaceCurChips(int stolCode, const Counts &counts)
{
    Sql::runWrite(m_db, [&] {
        // The clear joins this transaction, so the delete and the inserts commit together, and a
        // failed insert also undoes the delete.
        clearCurChips(stolCode);
        insertCounts(QStringLiteral("CurChip"), stolCode, counts);
    });
}

void TableChipWriter::replaceBasicFloat(int stolCode, const Counts &counts)
{
    Sql::runWrite(m_db, [&] {
        clearBasicFloat(stolCode);
        insertCounts(QStringLiteral("OpenFloat"), stolCode, counts);
    });
}

void TableChipWriter::addCurChip(int stolCode, int chipCode, int change)
{
    const QVariantMap bound{{kS, stolCode}, {kC, chipCode}, {kN, change}};
    Sql::runWrite(m_db, [&] {
        lockTable(stolCode);
        // The update adds the change to the stored count, with a null count taken as 0. If no row
        // was changed, that denomination has no row yet, so it is inserted with the change as its
        // count. For example, 10 with a change of -3 gives 7; a missing row with a change of 5
        // becomes 5. The table lock taken first keeps two workstations from both inserting the
        // row.
        if (Sql::exec(m_db,
                      QStringLiteral("update CurChip set CHIPCOUNT = coalesce(CHIPCOUNT, 0) + :N "
                                     "where STOLCODE = :S and CHIPCODE = :C"),
                      bound)
            == 0)
            Sql::exec(m_db, QStringLiteral("insert into CurChip (STOLCODE, CHIPCODE, CHIPCOUNT) values (:S, :C, :N)"),
                      bound);
    });
}

bool TableChipWriter::takeCurChip(int stolCode, int chipCode, int count)
{
    int changed = 0;
    Sql::runWrite(m_db, [&] {
        lockTable(stolCode);
        // The guard sits in the statement: two credits of one denomination never take
        // more than the table holds between them.
        changed = Sql::exec(m_db,
                            QStringLiteral("update CurChip set CHIPCOUNT = coalesce(CHIPCOUNT, 0) - :N "
                                           "where STOLCODE = :S and CHIPCODE = :C and coalesce(CHIPCOUNT, 0) >= :N"),
                            {{kS, stolCode}, {kC, chipCode}, {kN, count}});
    });
    // True only if the row held at least count. For example, a row holding 5 and asked for 7
    // changes nothing and answers false; a missing row also answers false.
    return changed > 0;
}

void TableChipWriter::insertFloat(int stolCode, int chipCode, int stolStCode, const QDateTime &eventTime,
                                  const QDateTime &inputTime, int chipCount)
{
    // Cut to whole seconds so that a later deleteFloat with the same time matches this row.
    const QDateTime event = WallTime::toSeconds(eventTime);
    Sql::runWrite(m_db, [&] {
        // Skipped when the caller's transaction has already locked the day.
        if (!m_dayLocked)
            DayGuard::lockOpenDayAt(m_db, event);
        Sql::exec(m_db,
                  QStringLiteral("insert into FloatHist (STOLCODE, CHIPCODE, STOLSTCODE, EVENTTIME, INPUTTIME, "
                                 "CHIPCOUNT, CHECKSUM) values (:S, :C, :T, :E, :I, :N, null)"),
                  {{kS, stolCode},
                   {kC, chipCode},
                   {QStringLiteral("T"), stolStCode},
                   {QStringLiteral("E"), event},
                   {QStringLiteral("I"), WallTime::toSeconds(inputTime)},
                   {kN, chipCount}});
    });
}

void TableChipWriter::insertTableCash(const Cash &row)
{
    // The day locked is the day of the cut event time, which is also the time stored.
    const QDateTime event = WallTime::toSeconds(row.eventTime);
    Sql::runWrite(m_db, [&] {
        if (!m_dayLocked)
            DayGuard::lockOpenDayAt(m_db, event);
        Sql::exec(m_db,
                  QStringLiteral("insert into TableCash (STOLCODE, CHIPCODE, EVENTTIME, INPUTTIME, OPERCODE, CHIPCOUNT, "
                                 "CHIPSUM, CHECKSUM) values (:S, :C, :E, :I, :O, :N, :M, null)"),
                  {{kS, row.stolCode},
                   {kC, row.chipCode},
                   {QStringLiteral("E"), event},
                   {QStringLiteral("I"), WallTime::toSeconds(row.inputTime)},
                   {QStringLiteral("O"), row.operCode},
                   {kN, row.chipCount},
                   {QStringLiteral("M"), AmountRule::checked(row.chipSum)}});
    });
}

// Deletes every float row of that kind for the table at that second and answers how many there
// were. In the report's query, kind 1 rows match an opening's open time and kind 0 rows match its
// close time.
int TableChipWriter::deleteFloat(int stolCode, int stolStCode, const QDateTime &eventTime)
{
    const QDateTime event = WallTime::toSeconds(eventTime);
    int deleted = 0;
    Sql::runWrite(m_db, [&] {
        if (!m_dayLocked)
            DayGuard::lockOpenDayAt(m_db, event);
        deleted = Sql::exec(m_db,
                            QStringLiteral("delete from FloatHist where STOLCODE = :S and STOLSTCODE = :T "
                                           "and EVENTTIME = :E"),
                            {{kS, stolCode}, {QStringLiteral("T"), stolStCode}, {QStringLiteral("E"), event}});
    });
    return deleted;
}
