#include "AutoCloseRules.h"

#include "DataModule.h"
#include "DayGuard.h"
#include "Dataset.h"
#include "Logging.h"
#include "Savepoint.h"
#include "Sql.h"
#include "StolCardOperations.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "DayFields.h"

namespace {
using DayFields::kB;

// The leader's mark: a variable of its attachment's session, so it goes with the
// attachment when the leader's program ends in any way. Other attachments see it in the
// monitoring tables (which show a workstation the attachments of its own database
// login, the one every workstation shares).
const QString kSetMark =
    QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_DAY_CLOSE', :M) from rdb$database");
const QString kM = QStringLiteral("M");
// The day as its wall-clock text, whatever time spec the value carries.
QString markOf(const QDateTime &day) { return day.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
void setMark(const QSqlDatabase &db, const QDateTime &day) { Sql::scalar(db, kSetMark, {{kM, markOf(day)}}); }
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
    bool won = false;
    try {
        // The mark before the flag: nobody sees the flag of a live leader without it.
        setMark(db, day);
        // Keyed by the day read before the wait: a day made current meanwhile is never
        // taken, however quickly the leader went through its close.
        won = Sql::write(db,
                         QStringLiteral("update CurDay set READY = 1 where DAYBEGIN = :B "
                                        "and (READY is null or READY = 0)"),
                         {{kB, day}})
            == 1;
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("day close election: this workstation follows"), e);
    }
    if (!won)
        leaderDone(db);
    return won;
}

void AutoCloseRules::markLeader(const QSqlDatabase &db, const QDateTime &day)
{
    try {
        setMark(db, day);
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("day close: the leader's mark not set again"), e);
    }
}

void AutoCloseRules::leaderDone(const QSqlDatabase &db)
{
    try {
        Sql::scalar(db, kSetMark, {{kM, QVariant()}});
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("day close: the leader's mark not removed"), e);
    }
}

int AutoCloseRules::deleteCurDay(const QSqlDatabase &db, const QDateTime &day)
{
    return Sql::write(db, QStringLiteral("delete from CurDay where DAYBEGIN = :B"), {{kB, day}});
}

AutoCloseRules::LastResort AutoCloseRules::lastResort(const QSqlDatabase &db, const QDateTime &day)
{
    if (Sql::write(db,
                   QStringLiteral("delete from CurDay where DAYBEGIN = :B and READY = 1 and not exists (select 1 "
                                  "from MON$CONTEXT_VARIABLES where MON$VARIABLE_NAME = 'ORLENTA_DAY_CLOSE' "
                                  "and MON$VARIABLE_VALUE = :M)"),
                   {{kB, day}, {kM, markOf(day)}})
        > 0)
        return LastResort::Deleted;
    return flaggedFor(db, day) ? LastResort::LeaderAtWork : LastResort::NothingToDo;
}

bool AutoCloseRules::flaggedFor(const QSqlDatabase &db, const QDateTime &day)
{
    return Sql::scalar(db, QStringLiteral("select count(*) from CurDay where DAYBEGIN = :B and READY = 1"), {{kB, day}})
               .toInt()
        > 0;
}

bool AutoCloseRules::dayClosed(const QSqlDatabase &db, const QDateTime &day)
{
    const QVariant state = Sql::scalar(db, QStringLiteral("select DAYSTATE from OperDay where DAYBEGIN = :B"), {{kB, day}});
    return !state.isNull() && state.toInt() == 0;
}

std::optional<QString> AutoCloseRules::readDayNewAuto(TDM &dm)
{
    try {
        dm.ZQ_Params->refresh();
        return GetSysPar(*dm.ZQ_Params, QStringLiteral("DayNewAuto"));
    } catch (const std::exception &e) {
        logFailure(lcDb(), "\"DayNewAuto\" not read", e);
        return std::nullopt;
    }
}

DayVerdict<int> AutoCloseRules::closeTables(TDM &dm, const QDateTime &day, const QDateTime &dayEnd, bool startupClose,
                                            int userCode)
{
    // Every table in one transaction: its commit costs more on the server than a table's
    // statements. Each table sits in a savepoint of its own, so one that cannot be closed
    // is undone alone and the others close.
    const QSqlDatabase db = dm.ZConnection;
    StolCardOperations ops(db, userCode);
    int closed = 0;
    QStringList stayOpen;
    const auto work = [&] {
        closed = 0;
        stayOpen.clear();
        // The days held alone: the writes into the day under way have ended, and later
        // ones wait for this transaction instead of clashing with it table by table.
        DayGuard::holdForChange(db);
        DayGuard::lockOpenDay(db, day);
        QList<int> tables;
        for (const QVariantMap &r :
             Sql::rows(db, QStringLiteral("select STOLCODE from Stoly where ISACTIVE = 1 and STOLSTCODE = 1 "
                                          "order by STOLNAME")))
            tables << r.value(QStringLiteral("STOLCODE")).toInt();
        for (int stolCode : tables) {
            StolCardOperations::Result r;
            Savepoint::run(db, QStringLiteral("AUTO_CLOSE_TABLE"), QStringLiteral("automatic close of a table"), [&] {
                r = ops.autoCloseStol(dm, stolCode, dayEnd, startupClose);
                if (!r.done())
                    throw Savepoint::Undo{QStringLiteral("table %1 not closed").arg(stolCode)};
            });
            if (r.done()) {
                ++closed;
                continue;
            }
            // Its own writes undone: a table another workstation closed meanwhile is
            // left alone, one still open is told.
            if (Sql::scalar(db, QStringLiteral("select STOLSTCODE from Stoly where STOLCODE = :S"),
                            {{QStringLiteral("S"), stolCode}})
                    .toInt()
                == 1)
                stayOpen << (r.message.isEmpty() ? StolCardOperations::writeErrorText() : r.message);
        }
    };
    DaySaid said;
    if (SqlTransaction::isRunning(db)) {
        work();
    } else {
        try {
            Sql::runWrite(db, work, Sql::OnClash::RunAgain, DayGuard::change());
        } catch (const DayGuard::DayClosed &) {
            qCWarning(lcDb) << "automatic close: the tables not closed, the day is closed or held";
            return said.verdict(0);
        } catch (const DbError &e) {
            logFailure(lcDb(), QStringLiteral("automatic close: the tables not closed"), e);
            return said.verdict(0);
        }
    }
    for (const QString &message : stayOpen)
        said.notice(message);
    return said.verdict(closed);
}
