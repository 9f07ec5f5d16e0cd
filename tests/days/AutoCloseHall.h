#pragma once
// A hall at the end of its operating day, closed by several workstations at once: the
// day's play (open tables, running games with bets, cash work), the workstation that
// joins the close as the program's minute timer does, and the state the close must
// leave behind.
#include "AdminDb.h"
#include "WallTime.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class WorkstationThread;

namespace AutoCloseHall {

inline QDateTime dayBegin() { return WallTime::make(QDate(2026, 3, 5), QTime(8, 0)); }
inline QDateTime dayEnd() { return dayBegin().addDays(1); }
// The server's time on every workstation: just after the day's end.
inline QDateTime serverTime() { return dayEnd().addSecs(5); }

struct Hall
{
    int tables = 8;
    int games = 3;      // of them with a running game and bets
    int betsPerGame = 4;
    int cashOps = 6;
    int clients = 3;
    QString dayNewAuto = QStringLiteral("Yes"); // "-": not set
};

// Fills an empty database: the closed day before, the open current day, the tables
// open in it, the parameters of the day. The tables are named T001, T002, ...
void fill(const QSqlDatabase &db, const Hall &hall);
// Empties every table but the fixed books, and drops the stuck table's trigger.
void reset(const QSqlDatabase &db);
// A table whose close the database refuses (its opening cannot be closed).
void makeStuck(const QSqlDatabase &db, int stolCode);
// The database refuses every day's close (a trigger) until allowDayClose.
void refuseDayClose(const QSqlDatabase &db);
void allowDayClose(const QSqlDatabase &db);

// What the close must have left; an empty list when it did.
struct Expect
{
    bool closed = true;   // the day closed (else untouched)
    bool newDay = true;   // the next day opened and current
    int tables = 8;
    // The leader was killed at some moment: the day closed whole or not at all, and the
    // next day opened and current, or not yet.
    bool killed = false;
};
QStringList violations(const QSqlDatabase &db, const Expect &expect);

// One workstation's report, read from its output.
struct Report
{
    QString role;          // "leader" or "follower"
    bool leading = false;  // it began the leader's sequence (also when killed in it)
    bool ended = false;    // its dialog ended
    int blocking = 0;      // blocking boxes shown
    QStringList notices;
    bool readerClosed = false;
    bool readerOpened = false;
    qint64 endedMs = -1;   // from the agreed start (the day's end when "go" names it) to the end of its dialog
    int lastResorts = 0;   // times its last resort ran
    int dialogs = 0;       // close dialogs shown
    int ticks = 0;         // minute-timer ticks after a close it left to a leader at work
};
Report parse(const QByteArray &output);

// The environment of a workstation process.
struct Start
{
    AdminDb::Target target;
    int errorMs = 180000;  // its dialog's last-resort interval
    // The leader pauses this long before closing the tables; HoldUntilTold: until a line
    // ("resume") comes on its input.
    int stallMs = 0;
    static constexpr int HoldUntilTold = -1;
};
QStringList arguments(const Start &start);
// The environment it needs beside them (the password stays off the command line).
QProcessEnvironment environment(const Start &start);

// Four workstations that keep writing into the day through its end, each on a thread and
// connection of its own and through its area's writer, every write holding the day
// while it checks the day is open: chips sold and bought back at the cash desk (in the
// day's totals), the desk's own money, and the day roster of the day. Each goes on until
// told to stop, counting what it committed and what was refused for a closed day.
class DayWriters
{
public:
    DayWriters();
    ~DayWriters();
    DayWriters(const DayWriters &) = delete;
    DayWriters &operator=(const DayWriters &) = delete;
    void start(const AdminDb::Target &target);
    // Stops them; answers what went wrong on any.
    QStringList finish();

    std::atomic<int> committed{0};
    std::atomic<int> refused{0};
    // From start to the first refusal; -1 before it.
    std::atomic<qint64> firstRefusalMs{-1};
    QElapsedTimer clock;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::unique_ptr<WorkstationThread>> m_threads;
};

}
