#pragma once
#include "DayRun.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <functional>

class TDM;
class TDM_Kassa;
class TDM_Stat;

// A client's lifetime bet extremes and one day's: BETMIN, BETMAX, WINMAX, LOOSEMAX
// (empty counts as 0).
struct BetExtremes
{
    double betMin = 0;
    double betMax = 0;
    double winMax = 0;
    double looseMax = 0;
    bool operator==(const BetExtremes &) const = default;

    // The stored extremes after a day: the smallest bet stays when the day's is 0, or
    // when it is larger than a stored one above 0; the others take the larger value. A
    // negative day's WINMAX or LOOSEMAX counts as 0.
    static BetExtremes merge(const BetExtremes &stored, const BetExtremes &day);
};

// The close of operating days and the totals of a day, without widgets: the operating-
// day window's actions "Закрыть день" and "Расчет итогов" and the automatic day close
// drive it over the data module's day list (DM.ZQ_OperDay).
//
// Each day closes in one transaction that first updates its OperDay row (so a write into
// the day waits and then finds it closed), checks again that no table is open, and
// writes the current day's totals, the end values and their carry into the next day, the
// closed state with its audit row, the clients' bet extremes, the nine statistics tables
// and, for the current day, the delete of its CurDay row. Every figure is computed afresh
// inside that transaction. On a failure the day stays as it was and the run ends. An
// unattended run (the automatic close) runs its transaction again however long other
// writers clash with it, and a day it fails to close stays current for its next try.
class DayCloseRules : public QObject
{
    Q_OBJECT
public:
    // Without a statistics module it makes one of its own on the data module's connection.
    DayCloseRules(TDM *dm, TDM_Stat *stat, QObject *parent = nullptr);

    // The progress of a run, 0 to 100; -1 when the bar is to be hidden.
    std::function<void(int)> progress;
    // Set by the automatic close for its run: closes the open tables inside the run's
    // first transaction, right after that day's row is taken, so no write gets into the
    // day between the tables' close and the day's own; it runs again whole with that
    // transaction. Tables it leaves open keep the day open, the ones it closed stay closed.
    std::function<void()> closeTablesFirst;

    enum class Close { Closed, NoOpenDay, TablesOpen, Declined, Failed };
    struct CloseRun
    {
        Close result = Close::NoOpenDay;
        QDateTime chosen;          // the list's day the close was asked for
        QList<QDateTime> closed;   // the days set to closed by this run, oldest first
        bool curDayRemoved = false; // the run took the current day away ("День закрыт!")
        QList<DayMessage> messages; // what the window tells, in order
    };
    // "Закрыть день" for the list's current row: the unbroken run of open days the list
    // shows, from the oldest up to the chosen one. An attended run asks first.
    CloseRun closeDays(const DayRun &run);

    // "Расчет итогов" for the list's current row (an open day): the totals when it is the
    // current day, the bet extremes and the statistics, in one transaction. False when it
    // failed ("Ошибка выполнения расчетов!") or nothing ran.
    DayVerdict<bool> calcResults();

    // Rewrites the totals of a day from the database as it is now (joins a running
    // transaction). Outside a transaction a failure answers false with "Ошибка записи
    // результатов дня!"; inside one it throws DbError.
    DayVerdict<bool> CalcDay(const QDateTime &dayBegin);

    // Inside the close's transaction: the totals of the current day, then the delete of
    // its CurDay row (none is no error). Throws DbError.
    void CurDayClose(const QDateTime &dayBegin);
    // Inside the close's transaction: the day's end values from its balance, and their
    // carry into the start values of the next day. Throws DbError.
    void DayCloseResult(const QDateTime &dayBegin, const QDateTime &dayEnd);
    // The bet extremes of the clients who bet in the day, written where they change.
    // Joins a running transaction. Throws DbError.
    void StatClient(const QDateTime &dayBegin, const QDateTime &dayEnd);
    // The cash-desk module's datasets that are not open are opened, its balance, drop and
    // stock reread; a failure is only logged.
    static void OpenKassaQuery(TDM_Kassa *kassa);

    // The writes behind them, on a connection's running transaction (the figures of a
    // day however it is held, a closed one too). Throw DbError.
    static void writeTotals(const QSqlDatabase &db, const QDateTime &dayBegin);
    static void writeEndValues(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &dayEnd);
    static void writeBetExtremes(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &dayEnd);

private:
    struct Day
    {
        QDateTime begin;
        QDateTime end;
    };
    QSqlDatabase database() const;
    QList<Day> runFromList() const;
    enum class DayOutcome { Closed, AlreadyClosed, TablesOpen, Failed };
    CloseRun closeRun(const DayRun &run);
    bool dayResult();
    bool calcDay(const QDateTime &dayBegin);
    DayOutcome closeOneDay(const DayRun &run, const Day &day, const QDateTime &curDay, int progressFrom,
                           bool withTables);
    // The extremes and the nine tables; answers the tables that kept their rows.
    QStringList writeStatistics(const Day &day, const std::function<void(int)> &afterTable);
    void tellKept(const QStringList &tables);
    void report(int value) const;

    TDM *m_dm;
    TDM_Stat *m_stat;
    DaySaid m_said;
};
