/*
 * Builds and checks the database around an automatic operating-day close for the hall tests. fill
 * writes one hall in a single transaction: the closed day before, the open current day with its
 * CurDay row, open tables with games, bets and cash work, and the day's parameters. reset empties
 * all but the fixed books between runs. refuseDayClose and makeStuck add server triggers that
 * refuse a day's or a table's close; allowDayClose or reset must remove them before the same names
 * are created again. After a close, violations compares what was left against an Expect, parse
 * turns a workstation process's output into a Report, and DayWriters keeps four threads writing
 * into the day while it closes.
 */
#include "AutoCloseHall.h"

#include "DayGuard.h"
#include "DayRoster.h"
#include "KassaWriter.h"
#include "Sql.h"
#include "WallTime.h"
#include "WorkstationThread.h"

namespace AutoCloseHall {

namespace {
// Binds each value to a placeholder :p0, :p1, ... in order, so three values give "values (:p0,
// :p1, :p2)"; columns must name exactly as many columns as there are values. The table and column
// names go into the text unbound.
void insert(const QSqlDatabase &db, const QString &table, const QString &columns, const QVariantList &values)
{
    QStringList marks;
    QVariantMap params;
    for (int i = 0; i < values.size(); ++i) {
        marks << QStringLiteral(":p%1").arg(i);
        params.insert(QStringLiteral("p%1").arg(i), values.at(i));
    }
    Sql::exec(db, QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns, marks.join(QStringLiteral(", "))),
              params);
}

// Binds :B to the day's begin and :E to one day later, so a query selects one day's rows as
// EVENTTIME >= :B and EVENTTIME < :E.
QVariant one(const QSqlDatabase &db, const QString &sql, const QDateTime &day)
{
    return Sql::scalar(db, sql, {{QStringLiteral("B"), day}, {QStringLiteral("E"), day.addDays(1)}});
}
} // namespace

// Needs an empty database, as reset leaves it; every insert shares the one transaction committed
// at the end.
void fill(const QSqlDatabase &db, const Hall &hall)
{
    const QDateTime b = dayBegin();
    const QDateTime before = b.addDays(-1);
    SqlTransaction transaction(db);
    insert(db, "TGame", "GAMECODE, GAMENAME", {1, QStringLiteral("Рулетка")});
    // A hall's register in one statement: a hundred thousand single inserts would take
    // longer than the close they stand behind.
    Sql::Batch(db,
               QStringLiteral("execute block (n integer = ?) as declare c integer = 1; begin while (c <= n) do begin "
                              "insert into Client (CLIENTCODE, NICKNAME, ISACTIVE) values (:c, 'Клиент ' || :c, 1); "
                              "c = c + 1; end end"),
               QStringLiteral("hall clients"))
        .run({hall.clients});
    // The day before is closed (DAYSTATE 0) and ends where the current day begins; the current day
    // is open (DAYSTATE 1), and violations expects the close to turn it to 0.
    insert(db, "OperDay", "DAYBEGIN, DAYEND, DAYSTATE, ENDCASH, ENDCHIP, ENDDEB, ENDCRED",
           {before, b, 0, 10000.0, 5000.0, 0.0, 0.0});
    insert(db, "OperDay", "DAYBEGIN, DAYEND, DAYSTATE, STARTCASH, STARTCHIP, STARTDEB, STARTCRED",
           {b, dayEnd(), 1, 10000.0, 5000.0, 0.0, 0.0});
    insert(db, "CurDay", "DAYBEGIN, DAYEND", {b, dayEnd()});
    // Tables 1 to hall.tables are active and open (STOLSTCODE 1); only the first hall.games name
    // game 1 and get a game and bets. With the defaults, tables 1 to 3 play and 4 to 8 stand open
    // without a game.
    for (int t = 1; t <= hall.tables; ++t) {
        const bool game = t <= hall.games;
        // The number is padded to three digits, so table 7 is "T007"; CHIPSUM 1000 + t gives each
        // table its own chip sum.
        insert(db, "Stoly", "STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM, GAMECODE",
               {t, QStringLiteral("T%1").arg(t, 3, 10, QLatin1Char('0')), 1, 1, 1000.0 + t, game ? QVariant(1) : QVariant()});
        // Openings start an hour into the day plus t % 600 minutes: table 3 opens at begin + 3780
        // s.
        insert(db, "StolHist", "STOLCODE, STOLOPEN, OPENCHIPS", {t, b.addSecs(3600 + 60 * (t % 600)), 1000.0});
        if (!game)
            continue;
        // The game starts two hours in plus t % 600 seconds, so table 3's game starts at begin +
        // 7203 s, after its table's opening at begin + 3780 s.
        insert(db, "Games", "GAMECODE, STOLCODE, GAMESTART", {1, t, b.addSecs(7200 + t % 600)});
        // Bets fall in the last minutes before the day's end, one minute apart, the last one
        // minute before it: with 4 bets, at 4, 3, 2 and 1 minutes. Bet i stakes 10 * (i + 1); odd
        // bets win 30 * i; clients cycle through 1 + (i + t) % clients.
        for (int i = 0; i < hall.betsPerGame; ++i)
            insert(db, "GameHist", "CLIENTCODE, GAMECODE, STOLCODE, EVENTTIME, BET, WIN",
                   {1 + (i + t) % hall.clients, 1, t, dayEnd().addSecs(-60 * (hall.betsPerGame - i)), 10.0 * (i + 1), i % 2 ? 30.0 * i : 0.0});
    }
    // One inactive table, never touched.
    insert(db, "Stoly", "STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE", {hall.tables + 1, QStringLiteral("OLD"), 0, 0});
    // Operations cycle by i % 3 through the three code pairs that violations sums: (CLOPCODE 1,
    // sub 0) for DAYDROP, (0, 0) for CHANGEOUT, (0, 1) for CREDOUT.
    for (int i = 0; i < hall.cashOps; ++i) {
        const int op = i % 3; // chips sold, bought back, credit issued
        // The time is (60 * (i + 1)) % 86000 seconds after begin, under 86400, so it stays inside
        // the day; the sum is 100 * (i % 50 + 1), so i = 5 gives 600.
        insert(db, "ClCash", "CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHSUM",
               {op == 0 ? 1 : 0, op == 2 ? 1 : 0, 1 + i % hall.clients, b.addSecs(60 * (i + 1) % 86000), 100.0 * (i % 50 + 1)});
    }
    // Play of the day before, which the close leaves alone.
    insert(db, "ClCash", "CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHSUM", {1, 0, 1, before.addSecs(60), 777.0});
    for (const auto &[name, value] : {std::pair{"DayBegin", "08:00"}, std::pair{"DayEnd", "08:00"},
                                      std::pair{"MaxDaysOpened", "3"}})
        AdminDb::setSysParam(db, QStringLiteral("System"), QString::fromLatin1(name), QString::fromLatin1(value), {});
    // "-" leaves DayNewAuto unset, so a run can test the close without that parameter.
    if (hall.dayNewAuto != QLatin1String("-"))
        AdminDb::setSysParam(db, QStringLiteral("System"), QStringLiteral("DayNewAuto"), hall.dayNewAuto, {});
    transaction.commit();
}

// Drops the stuck trigger and its exception so a later makeStuck can create them again; the
// refuse-close trigger is left to allowDayClose.
void reset(const QSqlDatabase &db)
{
    // The trigger is looked up by name first, since dropping a missing one fails; the exception is
    // dropped after the trigger that raises it.
    if (Sql::scalar(db, QStringLiteral("select count(*) from rdb$triggers where rdb$trigger_name = 'STOLHIST_STUCK'"))
            .toInt()
        > 0) {
        Sql::exec(db, QStringLiteral("drop trigger STOLHIST_STUCK"));
        Sql::exec(db, QStringLiteral("drop exception STOL_STUCK"));
    }
    // The kept count of live clients stays too: its trigger follows the deleted clients; and
    // the layout mark, without which the workstations refuse the database.
    static const QStringList books = {"CARDFLOW", "CARDSTATE", "CHTFLOW",  "CLCASHFLOW", "CLIENTSTATE", "CLIENTTYPE",
                                      "OBJECT",   "PERSTATE",  "STOLSTATE", "USERS",     "USERROLES",   "RIGHTS",
                                      "CLIENTSLIVE", "SCHEMAVERSION"};
    // Lists every user table that is not a view and deletes its rows unless it is one of the
    // books.
    for (const QVariantMap &r :
         Sql::rows(db, QStringLiteral("select trim(rdb$relation_name) as NAME from rdb$relations "
                                      "where rdb$system_flag = 0 and rdb$view_blr is null"))) {
        const QString table = r.value(QStringLiteral("NAME")).toString();
        if (!books.contains(table))
            Sql::exec(db, QStringLiteral("delete from %1").arg(table));
    }
}

// The trigger fires only on an update from 1 to 0, so other updates of OperDay still pass; a
// second call before allowDayClose would meet names that already exist.
void refuseDayClose(const QSqlDatabase &db)
{
    Sql::exec(db, QStringLiteral("create exception DAY_REFUSED 'refused'"));
    Sql::exec(db, QStringLiteral("create trigger TR_REFUSE_CLOSE for OperDay before update as begin "
                                 "if (old.DAYSTATE = 1 and new.DAYSTATE = 0) then exception DAY_REFUSED; end"));
}

void allowDayClose(const QSqlDatabase &db)
{
    Sql::exec(db, QStringLiteral("drop trigger TR_REFUSE_CLOSE"));
    Sql::exec(db, QStringLiteral("drop exception DAY_REFUSED"));
}

// Only updates that set STOLCLOSE on this table's openings fail; the code goes into the trigger
// text as a number.
void makeStuck(const QSqlDatabase &db, int stolCode)
{
    Sql::exec(db, QStringLiteral("create exception STOL_STUCK 'the table cannot be closed'"));
    Sql::exec(db, QStringLiteral("create trigger STOLHIST_STUCK for StolHist before update as begin "
                                 "if (new.STOLCODE = %1 and new.STOLCLOSE is not null) then exception STOL_STUCK; end")
                      .arg(stolCode));
}

// Each failed check adds one message, so an empty list means the state fits e.
QStringList violations(const QSqlDatabase &db, const Expect &e)
{
    QStringList out;
    const QDateTime b = dayBegin();
    const QDateTime next = dayEnd();
    const auto check = [&out](bool ok, const QString &what) {
        if (!ok)
            out << what;
    };
    // An invalid day, the default, stands for dayBegin(), with :E a day after it.
    const auto count = [&db](const QString &sql, const QDateTime &day = {}) {
        return one(db, sql, day.isValid() ? day : dayBegin()).toInt();
    };
    const auto audits = [&](const QString &op) {
        return Sql::scalar(db, QStringLiteral("select count(*) from Logs where OPERNAME = :O"), {{QStringLiteral("O"), op}})
            .toInt();
    };

    // The current day.
    const QList<QVariantMap> cur = Sql::rows(db, QStringLiteral("select DAYBEGIN, READY from CurDay"));
    const int state = count(QStringLiteral("select DAYSTATE from OperDay where DAYBEGIN = :B"));
    // Takes closed and newDay from what the database shows and checks again with killed cleared,
    // so either state passes only if it is consistent; the two audit checks for the new day are
    // not required in this case.
    if (e.killed) {
        // Whichever step it reached, nothing is left half done and nobody is left waiting.
        Expect seen = e;
        seen.killed = false;
        seen.closed = state == 0;
        seen.newDay = !cur.isEmpty();
        QStringList wrong = violations(db, seen);
        wrong.removeAll(QStringLiteral("\"Открыт\" audit rows"));
        wrong.removeAll(QStringLiteral("\"Установлен\" audit rows"));
        return wrong;
    }
    // Only a close that opened the next day leaves one CurDay row: that day's begin in wall time
    // and READY null. In every other case the row fill wrote must be gone.
    if (e.closed && e.newDay) {
        check(cur.size() == 1 && WallTime::wall(cur.first().value(QStringLiteral("DAYBEGIN")).toDateTime()) == next
                  && cur.first().value(QStringLiteral("READY")).isNull(),
              QStringLiteral("CurDay does not hold the new day, idle"));
        // count binds :B to the next day's begin here, so this looks for the newly opened day.
        check(count(QStringLiteral("select count(*) from OperDay where DAYBEGIN = :B and DAYSTATE = 1"), next) == 1,
              QStringLiteral("the new day is not open"));
    } else {
        check(cur.isEmpty(), QStringLiteral("CurDay still holds a row"));
    }

    // The old day: closed once, or untouched.
    check(state == (e.closed ? 0 : 1), QStringLiteral("the old day's state is %1").arg(state));
    check(audits(QStringLiteral("Закрыт")) == (e.closed ? 1 : 0), QStringLiteral("\"Закрыт\" audit rows: %1").arg(audits(QStringLiteral("Закрыт"))));
    if (e.closed) {
        check(audits(QStringLiteral("Открыт")) == (e.newDay ? 1 : 0), QStringLiteral("\"Открыт\" audit rows"));
        check(audits(QStringLiteral("Установлен")) == (e.newDay ? 1 : 0), QStringLiteral("\"Установлен\" audit rows"));
        // Its totals are its rows.
        const auto clCash = [&](int op, int sub) {
            return one(db,
                       QStringLiteral("select coalesce(sum(CASHSUM), 0) from ClCash where CLOPCODE = %1 and "
                                      "CSHFLSUBCODE2 = %2 and EVENTTIME >= :B and EVENTTIME < :E")
                           .arg(op)
                           .arg(sub),
                       b)
                .toDouble();
        };
        const QVariantMap row = Sql::rows(db, QStringLiteral("select * from OperDay where DAYBEGIN = :B"),
                                          {{QStringLiteral("B"), b}})
                                    .value(0);
        // Adding 1 keeps zero totals comparable, since qFuzzyCompare cannot compare with 0.0. With
        // the defaults (6 ops), DAYDROP must be 100 + 400 = 500, CHANGEOUT 200 + 500 = 700 and
        // CREDOUT 300 + 600 = 900; the 777 of the day before falls outside :B to :E.
        check(qFuzzyCompare(1 + row.value(QStringLiteral("DAYDROP")).toDouble(), 1 + clCash(1, 0)),
              QStringLiteral("DAYDROP differs from the chips sold"));
        check(qFuzzyCompare(1 + row.value(QStringLiteral("CHANGEOUT")).toDouble(), 1 + clCash(0, 0)),
              QStringLiteral("CHANGEOUT differs from the chips bought back"));
        check(qFuzzyCompare(1 + row.value(QStringLiteral("CREDOUT")).toDouble(), 1 + clCash(0, 1)),
              QStringLiteral("CREDOUT differs from the credit issued"));
        if (e.newDay) {
            const QVariantMap n = Sql::rows(db, QStringLiteral("select * from OperDay where DAYBEGIN = :B"),
                                            {{QStringLiteral("B"), next}})
                                      .value(0);
            // Each start value of the new day must equal the old day's end value exactly.
            for (const char *c : {"CASH", "CHIP", "DEB", "CRED"})
                check(n.value(QStringLiteral("START%1").arg(QLatin1String(c))).toDouble()
                          == row.value(QStringLiteral("END%1").arg(QLatin1String(c))).toDouble(),
                      QStringLiteral("the new day's START%1 is not the old END%1").arg(QLatin1String(c)));
        }
        // One set of statistics.
        const int stat = count(QStringLiteral("select count(*) from Stol_Result where DAYBEGIN = :B"));
        // As many rows as distinct tables: one row per table, so a second close adding statistics
        // again fails here.
        const int statTables = count(QStringLiteral("select count(distinct STOLCODE) from Stol_Result where DAYBEGIN = :B"));
        check(stat > 0 && stat == statTables, QStringLiteral("statistics rows %1 for %2 tables").arg(stat).arg(statTables));
    } else {
        // An unclosed day must have no statistics and no day opened after it.
        check(count(QStringLiteral("select count(*) from Stol_Result where DAYBEGIN = :B")) == 0,
              QStringLiteral("statistics of an unclosed day"));
        check(count(QStringLiteral("select count(*) from OperDay where DAYBEGIN > :B")) == 0,
              QStringLiteral("a day opened after the unclosed one"));
    }

    // The tables: closed once, inside the old day, never before their start.
    if (e.closed) {
        // No active table may stay open after the close.
        check(count(QStringLiteral("select count(*) from Stoly where ISACTIVE = 1 and STOLSTCODE = 1")) == 0,
              QStringLiteral("a table is still open"));
        // The close adds no openings: one per open table from fill, e.tables in all.
        check(count(QStringLiteral("select count(*) from StolHist")) == e.tables,
              QStringLiteral("openings: %1").arg(count(QStringLiteral("select count(*) from StolHist"))));
        // Every opening has a close within the old day, not before its opening.
        check(count(QStringLiteral("select count(*) from StolHist where STOLCLOSE is null or STOLCLOSE < STOLOPEN "
                                   "or STOLCLOSE < :B or STOLCLOSE >= :E"))
                  == 0,
              QStringLiteral("a table's close lies outside the old day or before its opening"));
        check(count(QStringLiteral("select count(*) from Games where GAMEEND is null or GAMEEND < GAMESTART "
                                   "or GAMEEND < :B or GAMEEND >= :E"))
                  == 0,
              QStringLiteral("a game's end lies outside the old day or before its start"));
        // No bet at a table after that table's game ended.
        check(count(QStringLiteral("select count(*) from Games g where exists (select 1 from GameHist h where "
                                   "h.STOLCODE = g.STOLCODE and h.EVENTTIME > g.GAMEEND)"))
                  == 0,
              QStringLiteral("a game ended before its last bet"));
        // Each game must lie inside one opening of its table.
        check(count(QStringLiteral("select count(*) from Games g where not exists (select 1 from StolHist h where "
                                   "h.STOLCODE = g.STOLCODE and g.GAMESTART >= h.STOLOPEN "
                                   "and g.GAMEEND <= h.STOLCLOSE)"))
                  == 0,
              QStringLiteral("a game ended after its table's close"));
        check(count(QStringLiteral("select count(*) from Stoly where GAMECODE is not null")) == 0,
              QStringLiteral("a table still names a game"));
    }
    return out;
}

// Each line is "key:value" or a bare word; everything after the first colon is the value, so
// "notice:a:b" gives "a:b", and escaped "\n" in notices becomes a line break. Unknown lines are
// skipped, and a non-numeric "ended" value gives 0.
Report parse(const QByteArray &output)
{
    Report r;
    for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char(':'), 0, 0);
        const QString value = line.section(QLatin1Char(':'), 1);
        if (line == QLatin1String("leading"))
            r.leading = true;
        else if (key == QLatin1String("role"))
            r.role = value;
        else if (key == QLatin1String("ended")) {
            r.ended = true;
            r.endedMs = value.toLongLong();
        } else if (key == QLatin1String("blocking"))
            ++r.blocking;
        else if (key == QLatin1String("notice"))
            r.notices << QString(value).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        else if (line == QLatin1String("last-resort"))
            ++r.lastResorts;
        else if (line == QLatin1String("dialog"))
            ++r.dialogs;
        else if (line == QLatin1String("tick"))
            ++r.ticks;
        else if (key == QLatin1String("reader"))
            (value == QLatin1String("closed") ? r.readerClosed : r.readerOpened) = true;
    }
    return r;
}

// The fourth argument is always empty.
QStringList arguments(const Start &s)
{
    return {QStringLiteral("--workstation"), s.target.database, s.target.user, QString(), QString::number(s.errorMs),
            QString::number(s.stallMs)};
}

QProcessEnvironment environment(const Start &s)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORLENTA_WORKSTATION_PASSWORD"), s.target.password);
    // The offscreen platform lets the workstation's window code run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

DayWriters::DayWriters() = default;

// Stops and joins the threads before the counters and clock they use are destroyed.
DayWriters::~DayWriters() { finish(); }

// The clock starts here, so firstRefusalMs counts from this call; writes carry a time 30 seconds
// before the day's end, inside the day being closed.
void DayWriters::start(const AdminDb::Target &target)
{
    clock.start();
    const QDateTime inDay = dayEnd().addSecs(-30);
    // Each writer takes the loop count i, which the cash writers use to cycle clients 1 to 3.
    const std::vector<std::function<void(QSqlDatabase &, int)>> writes = {
        [inDay](QSqlDatabase &db, int i) {
            KassaWriter::ClientOperation op;
            op.clOpCode = 1;
            op.clientCode = 1 + i % 3;
            op.eventTime = op.inputTime = inDay;
            op.cashSum = 10;
            KassaWriter(db).insertClCash(op);
        },
        [inDay](QSqlDatabase &db, int i) {
            KassaWriter::ClientOperation op;
            op.clientCode = 1 + i % 3;
            op.eventTime = op.inputTime = inDay;
            op.cashSum = 5;
            KassaWriter(db).insertClCash(op);
        },
        [inDay](QSqlDatabase &db, int) {
            KassaWriter::Money m;
            m.eventTime = m.inputTime = inDay;
            m.cashValue = 1;
            m.cshFlCode = 1;
            KassaWriter(db).insertCashHist(m);
        },
        [](QSqlDatabase &db, int) {
            // The save leaves the date of a closed day as stored: that is its refusal.
            DayRoster roster(db);
            // Loads the roster for the day alone; if it shows the day closed, this is counted as a
            // refusal like the writers' own.
            roster.setPeriod(dayBegin().date(), dayBegin().date());
            roster.LoadTab();
            if (roster.isClosed(dayBegin().date()))
                throw DayGuard::DayClosed();
            roster.save();
        },
    };
    // One thread per writer, named day_writer0 to day_writer3, each started as soon as it is made.
    for (size_t w = 0; w < writes.size(); ++w) {
        m_threads.push_back(std::make_unique<WorkstationThread>(
            target, QStringLiteral("day_writer%1").arg(w), [this, write = writes[w]](QSqlDatabase &db) {
                // Runs until finish sets m_stop; only DayClosed is caught, so any other exception
                // leaves the loop.
                for (int i = 0; !m_stop; ++i) {
                    try {
                        write(db, i);
                        ++committed;
                    } catch (const DayGuard::DayClosed &) {
                        qint64 none = -1;
                        // Only the first refusal across all four threads replaces -1; later ones
                        // fail the exchange. A refused writer pauses 50 ms before it tries again.
                        firstRefusalMs.compare_exchange_strong(none, clock.elapsed());
                        ++refused;
                        QThread::msleep(50);
                    }
                }
            }));
        m_threads.back()->start();
    }
}

// Sets the stop flag, waits for each thread and gathers their errors; the list is then cleared, so
// a later call or the destructor finds nothing to wait for.
QStringList DayWriters::finish()
{
    m_stop = true;
    QStringList errors;
    for (auto &t : m_threads) {
        t->wait();
        if (!t->error().isEmpty())
            errors << t->error();
    }
    m_threads.clear();
    return errors;
}

}
