#include "AutoCloseRules.h"

#include "DataModule.h"
#include "Dataset.h"
#include "Logging.h"
#include "Messages.h"
#include "Sql.h"
#include "StolCardOperations.h"
#include "U_Hash.h"
#include "WallTime.h"

namespace {
const QString kB = QStringLiteral("B");
}

std::optional<AutoCloseRules::CurDayRow> AutoCloseRules::readCurDay(const QSqlDatabase &db)
{
    const QList<QVariantMap> rows = Sql::rows(db, QStringLiteral("select DAYBEGIN, DAYEND, READY from CurDay"));
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantMap &r = rows.first();
    return CurDayRow{WallTime::wall(r.value(QStringLiteral("DAYBEGIN")).toDateTime()),
                     WallTime::wall(r.value(QStringLiteral("DAYEND")).toDateTime()), r.value(QStringLiteral("READY"))};
}

bool AutoCloseRules::elect(const QSqlDatabase &db, const QDateTime &day)
{
    try {
        // Keyed by the day read before the wait: a day made current meanwhile is never
        // taken, however quickly the leader went through its close.
        return Sql::write(db,
                          QStringLiteral("update CurDay set READY = 1 where DAYBEGIN = :B "
                                         "and (READY is null or READY = 0)"),
                          {{kB, day}})
            == 1;
    } catch (const DbError &e) {
        qCWarning(lcDb) << "day close election: this workstation follows:" << e.details();
        return false;
    }
}

int AutoCloseRules::deleteCurDay(const QSqlDatabase &db, const QDateTime &day)
{
    return Sql::write(db, QStringLiteral("delete from CurDay where DAYBEGIN = :B"), {{kB, day}});
}

int AutoCloseRules::lastResort(const QSqlDatabase &db, const QDateTime &day)
{
    return Sql::write(db, QStringLiteral("delete from CurDay where DAYBEGIN = :B and READY = 1"), {{kB, day}});
}

std::optional<QString> AutoCloseRules::readDayNewAuto(TDM &dm)
{
    try {
        dm.ZQ_Params->refresh();
        return GetSysPar(*dm.ZQ_Params, QStringLiteral("DayNewAuto"));
    } catch (const std::exception &e) {
        qCWarning(lcDb) << "\"DayNewAuto\" not read:" << e.what();
        return std::nullopt;
    }
}

int AutoCloseRules::closeTables(TDM &dm, bool startupClose)
{
    QList<int> tables;
    try {
        for (const QVariantMap &r :
             Sql::rows(dm.ZConnection, QStringLiteral("select STOLCODE from Stoly where ISACTIVE = 1 and STOLSTCODE = 1 "
                                                      "order by STOLNAME")))
            tables << r.value(QStringLiteral("STOLCODE")).toInt();
    } catch (const DbError &e) {
        qCWarning(lcDb) << "automatic close: the open tables not read:" << e.details();
        return 0;
    }
    int closed = 0;
    StolCardOperations ops(dm.ZConnection);
    for (int stolCode : tables) {
        // Each close rereads the table: one closed meanwhile elsewhere is left alone.
        const StolCardOperations::Result r = ops.autoCloseStol(dm, stolCode, startupClose);
        if (r.done())
            ++closed;
        else if (r.outcome == StolCardOperations::Outcome::Refused)
            Messages::notify(r.message);
    }
    return closed;
}
