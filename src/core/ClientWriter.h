#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Every write of a Client row and of the visit log. Each operation writes only the
// columns it owns, so a row read minutes ago on one workstation never writes back what
// another workstation changed since: the card's edit owns the profile, the visit
// operations own STCODE/STOLCODE/GAMECODE, the cash desk changes the running totals in
// the database, the day close owns the bet extremes. Guards sit in the changing
// statement; an operation of several statements commits them together.
class ClientWriter
{
public:
    explicit ClientWriter(const QSqlDatabase &db) : m_db(db) {}

    // Every column of Client, in the order of the insert.
    static const QStringList &allColumns();
    // The columns the client card edits.
    static const QStringList &profileColumns();

    // Inserts a new client and answers its code: without CLIENTCODE in the values the
    // next free code, taken inside the write (a clash with another workstation's new
    // client takes the one after). Columns not given are null; an unknown column throws
    // std::invalid_argument. The bet limits are held to AmountRule (AmountRule::Refused),
    // the bonus only to being a finite number (std::invalid_argument). Database errors
    // throw DbError.
    int insert(const QVariantMap &values);
    // Writes the given profile columns of a live client; any other column throws
    // std::invalid_argument. Answers the rows changed (0: no such live client).
    int updateProfile(int clientCode, const QVariantMap &values);
    // Marks a live client deleted (ISACTIVE 0); answers the rows changed.
    int deactivate(int clientCode);

    // Arrival: the client not in the hall comes in and a visit opens at `at`.
    // False (nothing written) when the client is in the hall already.
    bool arrive(int clientCode, const QDateTime &at);
    // Departure: leaves the table, closes every open visit at `at`, goes out of the hall.
    // False (nothing written) when the client is not in the hall.
    bool depart(int clientCode, const QDateTime &at);
    // Seating at a table (gameCode null when no game runs there); false unless in the hall
    // and not seated.
    bool seat(int clientCode, int stolCode, const QVariant &gameCode);
    // Leaving the table; false unless in the hall.
    bool unseat(int clientCode);
    // Leaves every client seated at the table (the table closes); answers how many.
    int unseatAll(int stolCode);
    // The game of every client seated at the table (a game starts: its code; it ends: null).
    int setSeatedGame(int stolCode, const QVariant &gameCode);

    // Changes of the running totals by the operation's sums (added to what is stored);
    // a change AmountRule refuses throws AmountRule::Refused, so no total turns NaN.
    struct TotalsChange
    {
        double drop = 0;   // CDROP
        double result = 0; // CRESULT
        double credit = 0; // CREDIT
        double debet = 0;  // DEBET
    };
    int addTotals(int clientCode, const TotalsChange &change);
    // The bet extremes computed by the day close.
    int setBetExtremes(int clientCode, const QVariant &betMin, const QVariant &betMax, const QVariant &winMax,
                       const QVariant &looseMax);

private:
    QSqlDatabase m_db;
};
