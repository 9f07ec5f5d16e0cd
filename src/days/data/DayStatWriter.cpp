/*
 * Rewrites one operating day of nine statistics tables, each from its own source dataset. writeDay
 * makes the nine table calls in a fixed order and collects the names of tables that were not
 * rewritten. WriteDayResult and WriteDayResult2 pick the key columns and whether the table is
 * one-key; write then builds the column list and the result expression. Inside a savepoint run
 * through Sql::runWrite, the day's rows are deleted and inserted again by one insert-select from
 * setInsertSql. When the database refuses that statement, rowByRow reopens the source and inserts
 * its rows one by one, leaving out each refused row; write clashes and lost connections go on to
 * the caller.
 */
#include "DayStatWriter.h"

#include "Data_Stat.h"
#include "Logging.h"
#include "Savepoint.h"
#include "Sql.h"
#include "VariantNumbers.h"
#include "DayFields.h"

namespace {
using DayFields::kDayBegin;
using DayFields::kDayEnd;

// The day's rows of a statistics table in one statement, as the row path below writes
// them: from the source's statement, an empty key as 0, empty sums as 0, a negative
// WINMAX or LOOSEMAX as 0; a one-key table only takes rows with a drop or result.
QString setInsertSql(const QString &table, const QStringList &columns, const QString &sourceSql,
                     const QStringList &keys, bool oneKey, const QString &resultExpr)
{
    // The values follow the order of the columns built in write: the keys, DAYBEGIN, CDROP, the
    // result, then the five bet figures for multi-key tables. The two lists must stay aligned
    // position by position.
    QStringList values;
    for (const QString &k : keys)
        values << QStringLiteral("coalesce(s.%1, 0)").arg(k);
    // DAYBEGIN is taken from the :DayBegin parameter, not from the source, so every inserted row
    // carries the day's begin; the cast gives the parameter a type in the select list.
    values << QStringLiteral("cast(:DayBegin as timestamp)") << QStringLiteral("coalesce(s.CDROP, 0)") << resultExpr;
    if (!oneKey)
        values << QStringLiteral("s.BETMIN") << QStringLiteral("s.BETMAX") << QStringLiteral("s.BETAVG")
               << QStringLiteral("maxvalue(coalesce(s.WINMAX, 0), 0)") << QStringLiteral("maxvalue(coalesce(s.LOOSEMAX, 0), 0)");
    // This mirrors the row path's skip. A row with CDROP null and a result of 0 gives 0 <> 0
    // twice, so it is left out; multi-key tables get no where clause and take every row.
    const QString where =
        oneKey ? QStringLiteral(" where coalesce(s.CDROP, 0) <> 0 or %1 <> 0").arg(resultExpr) : QString();
    // The source's own statement becomes the derived table s. The day map passed to Sql::exec
    // fills :DayBegin here and any :DayBegin or :DayEnd the source statement uses.
    return QStringLiteral("insert into %1 (%2) select %3 from (%4) s%5")
        .arg(table, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), sourceSql, where);
}
} // namespace

// With one key the table is written as one-key: no bet columns, and only rows with a drop or a
// result.
bool DayStatWriter::WriteDayResult(Dataset *target, Dataset *source, const QDateTime &dayBegin,
                                   const QDateTime &dayEnd, const QString &key)
{
    return write(target, source, dayBegin, dayEnd, {key}, true);
}

bool DayStatWriter::WriteDayResult2(Dataset *target, Dataset *source, const QDateTime &dayBegin,
                                    const QDateTime &dayEnd, const QString &key1, const QString &key2,
                                    const QString &key3)
{
    // Key order sets the column order. For example, ZQ_Client_Person passes PersCode before
    // ClientCode.
    QStringList keys{key1, key2};
    // Only a call with a third key sets the target's PersCode, ClientCode and GameCode parameters
    // to 0 before writing.
    if (!key3.isEmpty()) {
        keys << key3;
        for (const char *p : {"PersCode", "ClientCode", "GameCode"})
            target->setParam(QString::fromLatin1(p), 0);
    }
    return write(target, source, dayBegin, dayEnd, keys, false);
}

bool DayStatWriter::write(Dataset *target, Dataset *source, const QDateTime &dayBegin, const QDateTime &dayEnd,
                          const QStringList &keys, bool oneKey)
{
    // The target dataset only supplies the table name through m_stat; rows are written with SQL on
    // m_stat's database, not through the dataset.
    const TDM_Stat::Table &table = m_stat.tableOf(target);
    const QSqlDatabase db = m_stat.database();
    QStringList columns;
    for (const QString &k : keys)
        columns << k.toUpper();
    columns << QStringLiteral("DAYBEGIN") << QStringLiteral("CDROP") << QStringLiteral("CRESULT");
    if (!oneKey)
        columns << QStringLiteral("BETMIN") << QStringLiteral("BETMAX") << QStringLiteral("BETAVG")
                << QStringLiteral("WINMAX") << QStringLiteral("LOOSEMAX");
    // The client's chip exchange has its result calculated on the client side of the
    // source; the set statement works it out the same way.
    const QString resultExpr = source == m_stat.ZQ_CResult ? QStringLiteral("coalesce(s.CRETURN, 0) - coalesce(s.CDROP, 0)")
                                                           : QStringLiteral("coalesce(s.CRESULT, 0)");
    // One map feeds both the delete and the set insert.
    const QVariantMap day{{kDayBegin, dayBegin}, {kDayEnd, dayEnd}};
    // written stays false when runWrite throws before Savepoint::run has answered.
    bool written = false;
    // Row by row, when the database refuses the set: each refused row is left out.
    const auto rowByRow = [&] {
        // The source is reopened on the same day bounds, so the rows inserted here are the rows
        // the set statement would have selected.
        source->close();
        source->setParam(kDayBegin, dayBegin);
        source->setParam(kDayEnd, dayEnd);
        source->open();
        // There is one placeholder per column. A one-key table has 1+3 = 4; a two-key multi-key
        // table has 2+3+5 = 10.
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        Sql::Batch insert(db,
                          QStringLiteral("insert into %1 (%2) values (%3)")
                              .arg(table.name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                          QStringLiteral("statistics"));
        // due counts the rows that reach the insert, so rows skipped for being zero do not count
        // toward every row being refused.
        int due = 0, refused = 0;
        for (int r = 0; r < source->rowCount(); ++r) {
            const double drop = orZero(source->valueAt(r, QStringLiteral("CDROP")));
            const double result = orZero(source->valueAt(r, QStringLiteral("CRESULT")));
            // This is the same skip as the where clause of the set statement.
            if (oneKey && drop == 0 && result == 0)
                continue;
            QVariantList values;
            for (const QString &k : keys)
                values << source->valueAt(r, k).toInt(); // an empty key is 0
            values << dayBegin << drop << result;
            if (!oneKey)
                values << source->valueAt(r, QStringLiteral("BETMIN")) << source->valueAt(r, QStringLiteral("BETMAX"))
                       << source->valueAt(r, QStringLiteral("BETAVG"))
                       << std::max(0.0, orZero(source->valueAt(r, QStringLiteral("WINMAX"))))
                       << std::max(0.0, orZero(source->valueAt(r, QStringLiteral("LOOSEMAX"))));
            ++due;
            try {
                insert.run(values);
            } catch (const DbError &e) {
                // A clash or a lost connection goes up so that the write helper can handle the
                // whole write. Any other refusal costs only this row.
                if (e.isWriteClash() || e.isConnectionLost())
                    throw;
                ++refused;
                logFailure(lcDb(), QStringLiteral("statistics row left out of ") + table.name, e);
            }
        }
        // Undo rolls back to the savepoint, which undoes the delete as well, so the table keeps
        // its old rows. With due at 0 nothing was refused, and the day ends up with no rows.
        source->close();
        // Every row refused is the table refused: it keeps what it held.
        if (due > 0 && refused == due)
            throw Savepoint::Undo{QStringLiteral("every row refused")};
    };
    const auto rewrite = [&] {
        // The delete runs first, inside the savepoint. When the day has no rows it deletes
        // nothing.
        Sql::exec(db, QStringLiteral("delete from %1 where DAYBEGIN = :DayBegin").arg(table.name), day);
        // The whole day in one statement; a statement the database refuses is undone by
        // it alone, and the rows go again one by one.
        try {
            Sql::exec(db, setInsertSql(table.name, columns, source->sql(), keys, oneKey, resultExpr), day);
        } catch (const DbError &e) {
            // The set statement's failure is caught only for ordinary refusals. The delete above
            // stays in effect for the row-by-row path.
            if (e.isWriteClash() || e.isConnectionLost())
                throw;
            qCInfo(lcDb) << "statistics of" << table.name << "refused as a set, written row by row:" << e.details();
            rowByRow();
        }
    };
    const QString what = QStringLiteral("statistics of ") + table.name;
    try {
        // The savepoint is named STAT_ plus the upper-cased table name. Its answer becomes
        // written; an Undo thrown by rowByRow makes it roll back.
        Sql::runWrite(db, [&] { written = Savepoint::run(db, QStringLiteral("STAT_") + table.name.toUpper(), what, rewrite); });
    } catch (const DbError &e) {
        // Inside a caller's transaction the error goes on to the caller. With none running, it is
        // logged and the table is reported as not rewritten.
        if (SqlTransaction::isRunning(db))
            throw;
        logFailure(lcDb(), what + QStringLiteral(" not rewritten"), e);
        return false;
    }
    return written;
}

QStringList DayStatWriter::writeDay(const QDateTime &dayBegin, const QDateTime &dayEnd,
                                    const std::function<void(int)> &afterTable)
{
    TDM_Stat &s = m_stat;
    const QDateTime &b = dayBegin;
    const QDateTime &e = dayEnd;
    const QString client = QStringLiteral("ClientCode"), game = QStringLiteral("GameCode"),
                  pers = QStringLiteral("PersCode");
    // The nine writes in their order. Each index matches the same index in targets.
    const std::function<bool()> calls[] = {
        [&] { return WriteDayResult(s.ZQ_Client_Cash, s.ZQ_CResult, b, e, client); },
        [&] { return WriteDayResult(s.ZQ_Client_Bets, s.ZQ_CBets, b, e, client); },
        [&] { return WriteDayResult(s.ZQ_Stol_Result, s.ZQ_SResult, b, e, QStringLiteral("StolCode")); },
        [&] { return WriteDayResult(s.ZQ_Game_Result, s.ZQ_GResult, b, e, game); },
        [&] { return WriteDayResult(s.ZQ_Person_Bets, s.ZQ_PResult, b, e, pers); },
        [&] { return WriteDayResult2(s.ZQ_Client_Game, s.ZQ_CG_Result, b, e, client, game); },
        [&] { return WriteDayResult2(s.ZQ_Person_Game, s.ZQ_PG_Result, b, e, pers, game); },
        [&] { return WriteDayResult2(s.ZQ_Client_Person, s.ZQ_CP_Result, b, e, pers, client); },
        [&] { return WriteDayResult2(s.ZQ_Client_Game_Person, s.ZQ_CGP_Result, b, e, client, game, pers); },
    };
    // These run parallel to calls, so index i gives the name of the table written by calls[i].
    const Dataset *targets[] = {s.ZQ_Client_Cash, s.ZQ_Client_Bets, s.ZQ_Stol_Result, s.ZQ_Game_Result, s.ZQ_Person_Bets,
                                s.ZQ_Client_Game, s.ZQ_Person_Game, s.ZQ_Client_Person, s.ZQ_Client_Game_Person};
    QStringList kept;
    // The count of 9 must match both arrays.
    for (int i = 0; i < 9; ++i) {
        // An answer of false adds the table's name. An exception from a call stops the loop and
        // leaves writeDay, so later tables are not written.
        if (!calls[i]())
            kept << s.tableOf(targets[i]).name;
        // afterTable runs for every table, rewritten or not. After the third table it receives 3.
        if (afterTable)
            afterTable(i + 1);
    }
    return kept;
}
