#include "DayCloseRules.h"

#include "DataModule.h"
#include "Data_Kassa.h"
#include "Data_Stat.h"
#include "DayGuard.h"
#include "DayMessages.h"
#include "DayStatWriter.h"
#include "KassaDay.h"
#include "Savepoint.h"
#include "WallTime.h"
#include "u_DM_Qel.h"
#include "DayFields.h"

namespace {
using DayFields::kDayBeginColumn;
using DayFields::kDayEndColumn;
using DayFields::kB;
const QString kE = QStringLiteral("E");

using DayMessages::step;
using DayMessages::StepFailed;

// The day's row, or no more of it: the run goes on with the next day.
struct AlreadyClosed
{
};
// A table was opened meanwhile: nothing of the day is written.
struct TablesOpen
{
};
// The automatic close's day is no longer flagged for it: nothing is written.
struct NoLongerLeading
{
};

const QString kTablesOpenText = QStringLiteral("Не все столы закрыты!\nНевозможно закрыть день!");
} // namespace

BetExtremes BetExtremes::merge(const BetExtremes &s, const BetExtremes &d)
{
    BetExtremes out;
    out.betMin = (d.betMin == 0 || (d.betMin > s.betMin && s.betMin > 0)) ? s.betMin : d.betMin;
    out.betMax = std::max(s.betMax, d.betMax);
    out.winMax = std::max(s.winMax, std::max(0.0, d.winMax));
    out.looseMax = std::max(s.looseMax, std::max(0.0, d.looseMax));
    return out;
}

DayCloseRules::DayCloseRules(TDM *dm, TDM_Stat *stat, QObject *parent)
    : QObject(parent), m_dm(dm), m_stat(stat ? stat : new TDM_Stat(dm->ZConnection, this))
{
}

QSqlDatabase DayCloseRules::database() const { return m_dm->ZConnection; }

void DayCloseRules::report(int value) const
{
    if (progress)
        progress(value);
}

// ---- Totals, end values, extremes ---------------------------------------------------------

void DayCloseRules::writeTotals(const QSqlDatabase &db, const QDateTime &dayBegin)
{
    const QDateTime dayEnd =
        Sql::scalar(db, QStringLiteral("select DAYEND from OperDay where DAYBEGIN = :B"), {{kB, dayBegin}}).toDateTime();
    const KassaDay::Figures f = KassaDay::read(db, dayBegin, dayEnd);
    const KassaDay::Balance b = f.balance.value_or(KassaDay::Balance{});
    const QVariant clients =
        Sql::scalar(db, TDM_Qel::clientsTodaySql(), {{QStringLiteral("DayBegin"), dayBegin}, {QStringLiteral("DayEnd"), dayEnd}});
    Sql::exec(db,
              QStringLiteral("update OperDay set CASHIN = :CashIn, CASHOUT = :CashOut, ENDCASH = :EndCash, "
                             "CHIPIN = :ChipIn, CHIPOUT = :ChipOut, ENDCHIP = :EndChip, DEBIN = :DebIn, "
                             "DEBOUT = :DebOut, ENDDEB = :EndDeb, CREDIN = :CredIn, CREDOUT = :CredOut, "
                             "ENDCRED = :EndCred, DAYDROP = :Drop, CHANGEOUT = :ChangeOut, DAYRESULT = :Result, "
                             "CLIENTCOUNT = :Clients where DAYBEGIN = :B"),
              {{QStringLiteral("CashIn"), f.sums.cashPlus},
               {QStringLiteral("CashOut"), f.sums.cashMinus},
               {QStringLiteral("EndCash"), b.cashEnd},
               {QStringLiteral("ChipIn"), f.sums.chipFlowPlus},
               {QStringLiteral("ChipOut"), f.sums.chipFlowMinus},
               {QStringLiteral("EndChip"), b.chipEnd},
               {QStringLiteral("DebIn"), f.sums.debetMinus},
               {QStringLiteral("DebOut"), f.sums.debetPlus},
               {QStringLiteral("EndDeb"), b.debEnd},
               {QStringLiteral("CredIn"), f.sums.creditMinus},
               {QStringLiteral("CredOut"), f.sums.creditPlus},
               {QStringLiteral("EndCred"), b.credEnd},
               {QStringLiteral("Drop"), f.sums.chipClientPlus},
               {QStringLiteral("ChangeOut"), f.sums.chipClientMinus},
               {QStringLiteral("Result"), b.result},
               {QStringLiteral("Clients"), clients.toInt()},
               {kB, dayBegin}});
}

DayVerdict<bool> DayCloseRules::CalcDay(const QDateTime &dayBegin)
{
    m_said.take();
    return m_said.verdict(calcDay(dayBegin));
}

bool DayCloseRules::calcDay(const QDateTime &dayBegin)
{
    const QSqlDatabase db = database();
    const auto work = [&] {
        // The day stays open while its totals are written, and no write gets into it.
        DayGuard::holdForChange(db);
        DayGuard::lockOpenDay(db, dayBegin);
        writeTotals(db, dayBegin);
    };
    if (SqlTransaction::isRunning(db)) {
        work();
        return true;
    }
    try {
        Sql::runWrite(db, work, Sql::OnClash::RunAgain, DayGuard::change());
        return true;
    } catch (const DayGuard::DayClosed &e) {
        qCWarning(lcDb) << "day totals not written:" << e.what();
        m_said.failure(e.refusal(QStringLiteral("Ошибка записи результатов дня!")));
        return false;
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("day totals not written"), e);
    }
    m_said.failure(QStringLiteral("Ошибка записи результатов дня!"));
    return false;
}

void DayCloseRules::CurDayClose(const QDateTime &dayBegin)
{
    calcDay(dayBegin);
    // Keyed by the day the run read: a row deleted meanwhile is no error.
    Sql::exec(database(), QStringLiteral("delete from CurDay where DAYBEGIN = :B"), {{kB, dayBegin}});
}

void DayCloseRules::DayCloseResult(const QDateTime &dayBegin, const QDateTime &dayEnd)
{
    writeEndValues(database(), dayBegin, dayEnd);
}

void DayCloseRules::writeEndValues(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &dayEnd)
{
    const KassaDay::Figures f = KassaDay::read(db, dayBegin, dayEnd);
    if (!f.balance)
        throw DbError(QStringLiteral("Нет операционного дня"), {}, {}, QStringLiteral("day end values"));
    const QVariantMap ends{{QStringLiteral("Cash"), f.balance->cashEnd},
                           {QStringLiteral("Chip"), f.balance->chipEnd},
                           {QStringLiteral("Deb"), f.balance->debEnd},
                           {QStringLiteral("Cred"), f.balance->credEnd},
                           {kB, dayBegin}};
    Sql::exec(db,
              QStringLiteral("update OperDay set ENDCASH = :Cash, ENDCHIP = :Chip, ENDDEB = :Deb, ENDCRED = :Cred "
                             "where DAYBEGIN = :B"),
              ends);
    // The next day by its begin, whatever the list shows: its opening balances are this
    // day's closing ones.
    Sql::exec(db,
              QStringLiteral("update OperDay set STARTCASH = :Cash, STARTCHIP = :Chip, STARTDEB = :Deb, STARTCRED = :Cred "
                             "where DAYBEGIN = (select min(DAYBEGIN) from OperDay where DAYBEGIN > :B)"),
              ends);
}

void DayCloseRules::StatClient(const QDateTime &dayBegin, const QDateTime &dayEnd)
{
    writeBetExtremes(database(), dayBegin, dayEnd);
}

void DayCloseRules::writeBetExtremes(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &dayEnd)
{
    // Only the active clients who bet in the day can change, and only those whose stored
    // extremes change are written: one statement for the day, the rule of
    // BetExtremes::merge worked out on the server (empty counts as 0). The day's bets (by
    // their time) are grouped by client first and the outer join keeps them in front, so
    // each client is reached by its key once rather than once per bet, and no client is
    // scanned for bets; "k.ISACTIVE = 1" drops bets of no client. The bets are grouped by
    // the code as a value, so the engine sorts the day's bets rather than walk the clients'
    // index over the bets of every day.
    Sql::exec(db,
              QStringLiteral(
                  "merge into Client c using (select x.CLIENTCODE, "
                  "iif(x.DMIN = 0 or (x.DMIN > x.SMIN and x.SMIN > 0), x.SMIN, x.DMIN) as NMIN, "
                  "maxvalue(x.SMAX, x.DMAX) as NMAX, maxvalue(x.SWIN, x.DWIN, 0) as NWIN, "
                  "maxvalue(x.SLOOSE, x.DLOOSE, 0) as NLOOSE, x.SMIN, x.SMAX, x.SWIN, x.SLOOSE from ("
                  "select d.CLIENTCODE, d.DMIN, d.DMAX, d.DWIN, d.DLOOSE, coalesce(k.BETMIN, 0) as SMIN, "
                  "coalesce(k.BETMAX, 0) as SMAX, coalesce(k.WINMAX, 0) as SWIN, coalesce(k.LOOSEMAX, 0) as SLOOSE "
                  "from (select g.CLIENTCODE + 0 as CLIENTCODE, coalesce(min(g.BET), 0) as DMIN, "
                  "coalesce(max(g.BET), 0) as DMAX, coalesce(max(g.WIN - g.BET), 0) as DWIN, "
                  "coalesce(max(g.BET - g.WIN), 0) as DLOOSE from GameHist g "
                  "where g.EVENTTIME >= :B and g.EVENTTIME < :E group by 1) d "
                  "left join Client k on k.CLIENTCODE = d.CLIENTCODE where k.ISACTIVE = 1) x) n "
                  "on c.CLIENTCODE = n.CLIENTCODE "
                  "when matched and (n.NMIN <> n.SMIN or n.NMAX <> n.SMAX or n.NWIN <> n.SWIN or n.NLOOSE <> n.SLOOSE) "
                  "then update set BETMIN = n.NMIN, BETMAX = n.NMAX, WINMAX = n.NWIN, LOOSEMAX = n.NLOOSE"),
              {{kB, dayBegin}, {kE, dayEnd}});
}

void DayCloseRules::OpenKassaQuery(TDM_Kassa *kassa)
{
    if (!kassa)
        return;
    try {
        kassa->refresh();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "cash-desk data not reread", e);
    }
}

QStringList DayCloseRules::writeStatistics(const Day &day, const std::function<void(int)> &afterTable)
{
    Savepoint::run(database(), QStringLiteral("DAY_CLIENTS"), QStringLiteral("client bet extremes"),
                   [&] { StatClient(day.begin, day.end); });
    if (afterTable)
        afterTable(0);
    DayStatWriter writer(*m_stat);
    return writer.writeDay(day.begin, day.end, afterTable);
}

void DayCloseRules::tellKept(const QStringList &tables)
{
    // Never a box: the close goes on, attended or not.
    for (const QString &table : tables)
        m_said.notice(QStringLiteral("Статистика дня не записана в таблицу %1").arg(table));
}

// ---- The close -----------------------------------------------------------------------------

QList<DayCloseRules::Day> DayCloseRules::runFromList() const
{
    // The list holds the newest day first: from the chosen row down while the days are open.
    const Dataset *days = m_dm->ZQ_OperDay;
    QList<Day> run;
    for (int r = days->currentRow(); r >= 0 && r < days->rowCount(); ++r) {
        if (days->valueAt(r, QStringLiteral("DAYSTATE")).toInt() != 1)
            break;
        run.prepend({WallTime::wall(days->valueAt(r, kDayBeginColumn).toDateTime()),
                     WallTime::wall(days->valueAt(r, kDayEndColumn).toDateTime())});
    }
    return run;
}

DayCloseRules::CloseRun DayCloseRules::closeDays(const DayRun &dayRun)
{
    m_said.take();
    CloseRun run = closeRun(dayRun);
    run.messages = m_said.take();
    return run;
}

DayCloseRules::CloseRun DayCloseRules::closeRun(const DayRun &dayRun)
{
    CloseRun run;
    Dataset *days = m_dm->ZQ_OperDay;
    if (!days->isOpen() || days->eof() || days->value(QStringLiteral("DAYSTATE")).toInt() != 1)
        return run;
    run.chosen = WallTime::wall(days->value(kDayBeginColumn).toDateTime());
    // Tables the run closes itself are closed inside its first transaction.
    bool tablesPending = bool(closeTablesFirst);
    if (!tablesPending) {
        try {
            m_dm->ZQ_CanClose->close();
            m_dm->ZQ_CanClose->open();
        } catch (const DbError &e) {
            logFailure(lcDb(), QStringLiteral("day close: reading the open tables failed"), e);
            m_said.failure(QStringLiteral("Ошибка записи!"));
            run.result = Close::Failed;
            return run;
        }
        if (!m_dm->ZQ_CanClose->isEmpty()) {
            m_said.failure(kTablesOpenText);
            run.result = Close::TablesOpen;
            return run;
        }
    }
    if (!dayRun.confirmed(QStringLiteral("После закрытия дня изменять данные будет невозможно!\n"
                                         "Будут закрыты и все предыдущие дни.\nЗакрыть день?"))) {
        run.result = Close::Declined;
        return run;
    }
    report(0);
    OpenKassaQuery(DM_Kassa);
    const QList<Day> toClose = runFromList();

    // The current day as it is when the run starts (the automatic close's: the day it was
    // elected for); its totals and the delete of its row are keyed by this, whatever
    // CurDay holds later.
    QDateTime curDay = dayRun.electedDay;
    if (!curDay.isValid()) {
        try {
            Dataset *cur = m_dm->ZQ_CurDay;
            cur->close();
            cur->open();
            if (cur->rowCount() == 1)
                curDay = WallTime::wall(cur->valueAt(0, kDayBeginColumn).toDateTime());
        } catch (const DbError &e) {
            logFailure(lcDb(), QStringLiteral("day close: reading the current day failed"), e);
        }
    }

    run.result = Close::Closed;
    for (const Day &day : toClose) {
        report(10);
        const DayOutcome outcome = closeOneDay(dayRun, day, curDay, 10, tablesPending);
        tablesPending = tablesPending && outcome == DayOutcome::AlreadyClosed;
        if (outcome == DayOutcome::Closed) {
            run.closed << day.begin;
            run.curDayRemoved = run.curDayRemoved || day.begin == curDay;
        } else if (outcome == DayOutcome::TablesOpen || outcome == DayOutcome::Failed) {
            run.result = outcome == DayOutcome::TablesOpen ? Close::TablesOpen : Close::Failed;
            if (outcome == DayOutcome::Failed && day.begin == curDay && !dayRun.unattended) {
                // Open, no longer current: it may be made current and closed again. The
                // automatic close keeps it current and tries again itself.
                try {
                    m_dm->curDayDelete(curDay);
                } catch (const DbError &e) {
                    logFailure(lcDb(), QStringLiteral("day close: the current day not cleared"), e);
                }
                run.curDayRemoved = true;
            }
            break;
        }
        report(100);
    }
    report(-1);
    return run;
}

DayCloseRules::DayOutcome DayCloseRules::closeOneDay(const DayRun &run, const Day &day, const QDateTime &curDay,
                                                     int progressFrom, bool withTables)
{
    const QSqlDatabase db = database();
    const bool current = day.begin == curDay;
    // Other workstations see the close of the current day under way.
    if (current) {
        try {
            Sql::write(db, QStringLiteral("update CurDay set READY = 1 where DAYBEGIN = :B"), {{kB, day.begin}});
        } catch (const DbError &e) {
            logFailure(lcDb(), QStringLiteral("day close: the current day not flagged"), e);
        }
    }
    QStringList kept;
    const int stepSize = (100 - progressFrom) / 10;
    int value = progressFrom;
    const auto advance = [&](int table) {
        // After the extremes (0), the five one-key tables and the last two.
        if (table <= 5 || table >= 8)
            report(value += stepSize);
    };
    bool tablesLeftOpen = false;
    const auto work = [&] {
        value = progressFrom;
        tablesLeftOpen = false;
        // The automatic close goes on only while its day is flagged for it; the row stays
        // held until this transaction ends, so the others' last resort waits for it.
        if (run.electedDay.isValid()
            && Sql::exec(db, QStringLiteral("update CurDay set READY = 1 where DAYBEGIN = :B and READY = 1"),
                         {{kB, run.electedDay}})
                == 0)
            throw NoLongerLeading();
        // The day's row, as the writes into it left it.
        if (Sql::exec(db, QStringLiteral("update OperDay set DAYSTATE = DAYSTATE where DAYBEGIN = :B and DAYSTATE = 1"),
                      {{kB, day.begin}})
            == 0)
            throw AlreadyClosed();
        if (withTables)
            closeTablesFirst();
        if (Sql::scalar(db, QStringLiteral("select count(*) from Stoly where ISACTIVE = 1 and STOLSTCODE = 1")).toInt() > 0) {
            // The day stays open; the tables closed here stay closed.
            if (withTables) {
                tablesLeftOpen = true;
                return;
            }
            throw TablesOpen();
        }
        if (current)
            step(QStringLiteral("Ошибка записи результатов дня!"), [&] { CurDayClose(day.begin); });
        step(QStringLiteral("Ошибка записи итоговых данных операционного дня!"),
             [&] { DayCloseResult(day.begin, day.end); });
        step(QStringLiteral("Ошибка записи!"), [&] {
            if (Sql::exec(db, QStringLiteral("update OperDay set DAYSTATE = 0 where DAYBEGIN = :B and DAYSTATE = 1"),
                          {{kB, day.begin}})
                == 0)
                throw AlreadyClosed();
            WriteLog(db, run.login, LogSubsystem, QStringLiteral("Операционный день"), QStringLiteral("Закрыт"),
                     QString(), QStringLiteral("Дата"), OperDayServices::shortDate(day.begin.date()), QString());
        });
        kept = writeStatistics(day, advance);
    };
    try {
        // The close holds the days from its start: the writes under way end first, and
        // every later one waits for it and then finds the day closed.
        Sql::runWrite(db, work, Sql::OnClash::RunAgain, DayGuard::change());
        if (tablesLeftOpen)
            throw TablesOpen();
    } catch (const AlreadyClosed &) {
        return DayOutcome::AlreadyClosed;
    } catch (const NoLongerLeading &) {
        qCWarning(lcDb) << "automatic day close: the day is no longer flagged for this close, nothing written";
        return DayOutcome::Failed;
    } catch (const TablesOpen &) {
        // A table opened meanwhile: by hand the day stays current and nobody's close is
        // under way (the automatic close keeps the flag for its followers' last resort).
        if (current && !run.unattended) {
            try {
                Sql::write(db, QStringLiteral("update CurDay set READY = null where DAYBEGIN = :B"), {{kB, day.begin}});
            } catch (const DbError &e) {
                logFailure(lcDb(), QStringLiteral("day close: the current day's flag not cleared"), e);
            }
        }
        m_said.failure(kTablesOpenText);
        return DayOutcome::TablesOpen;
    } catch (const StepFailed &e) {
        m_said.failure(e.message);
        return DayOutcome::Failed;
    } catch (const DayGuard::DayHeld &e) {
        qCWarning(lcDb) << "day close:" << e.what();
        m_said.failure(DayGuard::DayHeld::HeldText);
        return DayOutcome::Failed;
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("day close failed"), e);
        m_said.failure(QStringLiteral("Ошибка записи!"));
        return DayOutcome::Failed;
    } catch (const std::exception &e) {
        logFailure(lcDb(), "day close failed", e);
        m_said.failure(QStringLiteral("Ошибка записи!"));
        return DayOutcome::Failed;
    }
    tellKept(kept);
    return DayOutcome::Closed;
}

// ---- Totals and statistics without closing ------------------------------------------------------

DayVerdict<bool> DayCloseRules::calcResults()
{
    m_said.take();
    return m_said.verdict(dayResult());
}

bool DayCloseRules::dayResult()
{
    Dataset *days = m_dm->ZQ_OperDay;
    if (!days->isOpen() || days->eof() || days->value(QStringLiteral("DAYSTATE")).toInt() != 1)
        return false;
    const Day day{WallTime::wall(days->value(kDayBeginColumn).toDateTime()), WallTime::wall(days->value(kDayEndColumn).toDateTime())};
    report(0);
    report(10);
    int value = 10;
    bool done = false;
    QStringList kept;
    try {
        Dataset *cur = m_dm->ZQ_CurDay;
        cur->close();
        cur->open();
        const bool current = cur->rowCount() == 1 && WallTime::wall(cur->valueAt(0, kDayBeginColumn).toDateTime()) == day.begin;
        if (current)
            OpenKassaQuery(DM_Kassa);
        const QSqlDatabase db = database();
        const auto work = [&] {
            value = 10;
            DayGuard::lockOpenDay(db, day.begin);
            if (current)
                calcDay(day.begin);
            kept = writeStatistics(day, [&](int table) {
                if (table >= 1 && table <= 8)
                    report(value += 10);
            });
        };
        Sql::runWrite(db, work, Sql::OnClash::RunAgain, DayGuard::change());
        done = true;
        tellKept(kept);
    } catch (const DayGuard::DayHeld &) {
        m_said.failure(DayGuard::DayHeld::HeldText);
    } catch (const DayGuard::DayClosed &) {
        qCWarning(lcDb) << "day totals: the day was closed meanwhile";
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("day totals failed"), e);
        m_said.failure(QStringLiteral("Ошибка выполнения расчетов!"));
    } catch (const std::exception &e) {
        logFailure(lcDb(), "day totals failed", e);
        m_said.failure(QStringLiteral("Ошибка выполнения расчетов!"));
    }
    report(-1);
    return done;
}
