#pragma once
// The statements the cash desk's refresh runs, as the benches floor it: the one pass over
// the day's client operations, every dataset the module reads again and the first screen
// of the day's list, each with the parameters the module holds now.
#include "BenchSupport.h"
#include "Data_Kassa.h"
#include "KassaDay.h"

namespace Bench {

inline QList<Statement> kassaRefreshStatements(const TDM_Kassa *kassa)
{
    QList<Statement> list{{KassaDay::clientPassSql(),
                           {{QStringLiteral("DayBegin"), kassa->ZQ_SDropDay->param(QStringLiteral("DayBegin"))},
                            {QStringLiteral("DayEnd"), kassa->ZQ_SDropDay->param(QStringLiteral("DayEnd"))}}}};
    for (const Dataset *ds : kassa->rereadByRefresh())
        list << statementOf(ds);
    Statement screen = statementOf(kassa->ZQ_ChipClient);
    screen.sql.replace(0, 6, QStringLiteral("select first %1").arg(TDM_Kassa::ScreenRows));
    return list << screen;
}

}
