#pragma once
// The cash desk's refresh as the benches floor it, in the transactions it reads in: the
// one pass over the day's client operations and every dataset the module reads again, each
// with the parameters the module holds now, in one read-only snapshot through kept
// statements; then the first screen of the day's list in a transaction of its own, its
// statement prepared anew as the list's read in chunks does.
#include "BenchSupport.h"
#include "Data_Kassa.h"
#include "KassaDay.h"

namespace Bench {

class KassaRefreshFloor
{
public:
    KassaRefreshFloor(const QSqlDatabase &db, const TDM_Kassa *kassa)
        : m_figures(snapshotStatements(kassa)), m_screen(statementOf(kassa->ZQ_ChipClient)),
          m_snapshot(db, {m_figures}, true), m_list(db, {m_screen}, TDM_Kassa::ScreenRows)
    {
    }
    // Reads the refresh once; answers the rows read.
    int read() { return m_snapshot.read(0) + m_list.read(); }
    // The statements for the engine's own time: the list's first screen as a select of
    // that many rows.
    QList<Statement> statements() const
    {
        Statement screen = m_screen;
        screen.sql.replace(0, 6, QStringLiteral("select first %1").arg(TDM_Kassa::ScreenRows));
        return m_figures + QList<Statement>{screen};
    }

private:
    static QList<Statement> snapshotStatements(const TDM_Kassa *kassa)
    {
        QList<Statement> list{{KassaDay::clientPassSql(),
                               {{QStringLiteral("DayBegin"), kassa->ZQ_SDropDay->param(QStringLiteral("DayBegin"))},
                                {QStringLiteral("DayEnd"), kassa->ZQ_SDropDay->param(QStringLiteral("DayEnd"))}}}};
        for (const Dataset *ds : kassa->rereadByRefresh())
            list << statementOf(ds);
        return list;
    }

    QList<Statement> m_figures;
    Statement m_screen;
    KeptReads m_snapshot;
    FreshReads m_list;
};

}
