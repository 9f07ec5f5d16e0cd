#include "DayStatWriter.h"

#include "Data_Stat.h"
#include "Logging.h"
#include "Savepoint.h"
#include "Sql.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
const QString kDayBegin = QStringLiteral("DayBegin");
const QString kDayEnd = QStringLiteral("DayEnd");

double orZero(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }

// The insert of one statistics row, prepared once for the table's rows.
class RowInsert
{
public:
    RowInsert(const QSqlDatabase &db, const QString &table, const QStringList &columns) : m_db(db), m_q(db)
    {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        m_sql = QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (!m_q.prepare(m_sql))
            throw Sql::failure(db, m_q.lastError(), m_sql, QStringLiteral("statistics"));
    }
    // Throws DbError when the row is refused.
    void insert(const QVariantList &values)
    {
        for (qsizetype i = 0; i < values.size(); ++i)
            m_q.bindValue(int(i), values.at(i));
        if (!m_q.exec())
            throw Sql::failure(m_db, m_q.lastError(), m_sql, QStringLiteral("statistics"));
        m_q.finish();
    }

private:
    QSqlDatabase m_db;
    QSqlQuery m_q;
    QString m_sql;
};
} // namespace

bool DayStatWriter::WriteDayResult(Dataset *target, Dataset *source, const QDateTime &dayBegin,
                                   const QDateTime &dayEnd, const QString &key)
{
    return write(target, source, dayBegin, dayEnd, {key}, true);
}

bool DayStatWriter::WriteDayResult2(Dataset *target, Dataset *source, const QDateTime &dayBegin,
                                    const QDateTime &dayEnd, const QString &key1, const QString &key2,
                                    const QString &key3)
{
    QStringList keys{key1, key2};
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
    const TDM_Stat::Table &table = m_stat.tableOf(target);
    const QSqlDatabase db = m_stat.database();
    QStringList columns;
    for (const QString &k : keys)
        columns << k.toUpper();
    columns << QStringLiteral("DAYBEGIN") << QStringLiteral("CDROP") << QStringLiteral("CRESULT");
    if (!oneKey)
        columns << QStringLiteral("BETMIN") << QStringLiteral("BETMAX") << QStringLiteral("BETAVG")
                << QStringLiteral("WINMAX") << QStringLiteral("LOOSEMAX");
    bool written = false;
    const auto rewrite = [&] {
        Sql::exec(db, QStringLiteral("delete from %1 where DAYBEGIN = :DayBegin").arg(table.name), {{kDayBegin, dayBegin}});
        source->close();
        source->setParam(kDayBegin, dayBegin);
        source->setParam(kDayEnd, dayEnd);
        source->open();
        RowInsert insert(db, table.name, columns);
        int due = 0, refused = 0;
        for (int r = 0; r < source->rowCount(); ++r) {
            const double drop = orZero(source->valueAt(r, QStringLiteral("CDROP")));
            const double result = orZero(source->valueAt(r, QStringLiteral("CRESULT")));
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
                insert.insert(values);
            } catch (const DbError &e) {
                if (e.isWriteClash() || e.isConnectionLost())
                    throw;
                ++refused;
                qCWarning(lcDb) << "statistics row left out of" << table.name << e.details();
            }
        }
        source->close();
        // Every row refused is the table refused: it keeps what it held.
        if (due > 0 && refused == due)
            throw Savepoint::Undo{QStringLiteral("every row refused")};
    };
    const QString what = QStringLiteral("statistics of ") + table.name;
    try {
        Sql::runWrite(db, [&] { written = Savepoint::run(db, QStringLiteral("STAT_") + table.name.toUpper(), what, rewrite); });
    } catch (const DbError &e) {
        if (SqlTransaction::isRunning(db))
            throw;
        qCWarning(lcDb) << what << "not rewritten:" << e.details();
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
    const Dataset *targets[] = {s.ZQ_Client_Cash, s.ZQ_Client_Bets, s.ZQ_Stol_Result, s.ZQ_Game_Result, s.ZQ_Person_Bets,
                                s.ZQ_Client_Game, s.ZQ_Person_Game, s.ZQ_Client_Person, s.ZQ_Client_Game_Person};
    QStringList kept;
    for (int i = 0; i < 9; ++i) {
        if (!calls[i]())
            kept << s.tableOf(targets[i]).name;
        if (afterTable)
            afterTable(i + 1);
    }
    return kept;
}
