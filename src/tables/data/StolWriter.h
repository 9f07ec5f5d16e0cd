#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// Every write of a gaming table's rows: the table itself (Stoly), its openings
// (StolHist), its games (Games), the games allowed at it (TableGames) and the bets
// (GameHist). Each change writes only the columns its caller names, so the floor, the
// dealer assignment, the table monitor and the cash desk of different workstations never
// undo each other; running totals are added in the database; the check that guards a
// change sits in the changing statement and the caller reads the rows affected.
//
// Every method runs through Sql::runWrite: inside the caller's operation it joins that
// transaction, alone it is an operation of its own. Rows that carry a business time lock
// their operating day open (DayGuard) in the same transaction. Times that identify a row
// (an opening, a game's start, a bet) are written and matched in whole seconds.
class StolWriter
{
public:
    explicit StolWriter(const QSqlDatabase &db) : m_db(db) {}
    // For a caller whose transaction has locked (or judged) the operating days of what it
    // writes already: the methods then lock no day themselves.
    StolWriter(const QSqlDatabase &db, bool dayLockedByCaller) : m_db(db), m_dayLocked(dayLockedByCaller) {}

    // Columns of Stoly a change may set, and those it may add to.
    static const QStringList &stolColumns();
    static const QStringList &stolTotals();

    // What the changing operation expects to find; a row that does not match is left
    // alone (0 rows affected).
    struct Guard
    {
        std::optional<int> state;     // STOLSTCODE
        std::optional<QVariant> game; // GAMECODE; a null QVariant: no game runs
        // The table's open opening began at or before this time: a row stamped then
        // belongs to it (TableSpans).
        std::optional<QDateTime> openedBy;
    };

    // A new table; STOLCODE is required, columns not given are null.
    void insertStol(int stolCode, const QVariantMap &values);
    // Sets the named columns and adds to the named totals of one table. A column outside
    // the lists throws std::invalid_argument. Answers the rows changed (0: no such table,
    // or the guard did not hold).
    int changeStol(int stolCode, const QVariantMap &set, const QVariantMap &add = {}, const Guard &guard = {});
    // Holds the table's row, when it matches the guard, until the transaction ends: a
    // change of the table at another workstation waits or clashes meanwhile. Answers the
    // rows held (0: no such table, or the guard did not hold).
    int holdStol(int stolCode, const Guard &guard);

    // Columns of StolHist, and its totals that may be added to.
    static const QStringList &openingColumns();
    static const QStringList &openingTotals();
    // An opening (STOLCODE, STOLOPEN and any other named columns). A second open
    // opening of one table is refused by the database (DbError, a write clash).
    void insertOpening(int stolCode, const QDateTime &stolOpen, const QVariantMap &values = {});
    // Changes one opening keyed by (STOLCODE, STOLOPEN). With onlyOpen the opening must
    // still be open (its close is written once). Setting STOLCLOSE locks the day of the
    // close. Answers the rows changed.
    int changeOpening(int stolCode, const QDateTime &stolOpen, const QVariantMap &set, const QVariantMap &add = {},
                      bool onlyOpen = false);

    // A game's key: the running game is the one with GAMEEND null.
    struct GameKey
    {
        int gameCode = 0;
        int stolCode = 0;
        QDateTime gameStart;
    };
    // A game; without GAMEEND among the values it runs, and a second running game of one
    // table is refused by the database. The history editor also gives GAMEEND,
    // GAMEDROP, GAMERESULT and INPUTTIME.
    void insertGame(const GameKey &game, const QVariantMap &values = {});
    // Ends the game when it still runs: GAMEEND, GAMEDROP, GAMERESULT (and CHECKSUM
    // empty). Answers 1, or 0 when it had been ended already.
    int endGame(const GameKey &game, const QDateTime &gameEnd, const QVariant &drop, const QVariant &result);

    void allowGame(int stolCode, int gameCode);
    int disallowGame(int stolCode, int gameCode);

    // One bet as stored; CHECKSUM is never filled by the program but a stored value
    // still tells rows apart.
    struct Bet
    {
        QVariant clientCode;
        QVariant persCode;
        QVariant gameCode;
        QVariant stolCode;
        QDateTime eventTime;
        QDateTime inputTime;
        QVariant bet;
        QVariant win;
        QVariant checksum;
    };
    void insertBet(const Bet &bet);
    // The bets of one entry in one statement (their days locked as for one bet).
    void insertBets(const QList<Bet> &bets);
    // Deletes exactly one stored bet equal to the given one in every column (nulls equal
    // nulls), however many equal rows there are. Answers its takings BET - WIN (an empty
    // amount counts as 0), or nothing when no such bet is stored any more.
    std::optional<double> deleteBet(const Bet &bet);

    // The totals of a closed opening rewritten as a whole, keyed by its open and guarded
    // by its close (answers 0 when the opening is gone or its close changed). A float sum
    // not given keeps the stored value; SRESULT = CLOSECHIPS - OPENCHIPS + SCREDIT - SFILL.
    struct OpeningTotals
    {
        double fill = 0;
        double credit = 0;
        double drop = 0;
        std::optional<double> openChips;
        std::optional<double> closeChips;
        QDateTime inputTime;
    };
    int rewriteOpeningTotals(int stolCode, const QDateTime &stolOpen, const QDateTime &stolClose,
                             const OpeningTotals &totals);
    // Sets GAMEDROP, GAMERESULT, INPUTTIME (those given) of one game. Answers the rows changed.
    int changeGame(const GameKey &game, const QVariantMap &set);

private:
    void lockDay(const QDateTime &t);

    QSqlDatabase m_db;
    bool m_dayLocked = false;
};
