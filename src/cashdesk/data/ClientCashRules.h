#pragma once
#include "ClientWriter.h"
#include "Sql.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The cash desk's client operations, its money in and out and the clients' payment cards:
// the operations' properties, the dialogs' checks and the writes, over one connection
// and without widgets, so several workstations can be driven at once.
//
// A client operation is one transaction: its ClCash row, the client's history row (the
// same EVENTTIME, whole seconds), the client's running totals and, for a chip sale or
// purchase paid in cash at a chosen table of the current day, the table's SDROP and
// CHIPSUM, all changed by adding to what is stored. The operating day is locked open in
// the same transaction, and a current day's row at a table is written only inside the
// table's open opening.
namespace ClientCash {

// The desk's day: Mode 0 the current operating day, 1 an earlier open day. Without a
// current day both bounds are invalid, and every time lies outside the day.
struct CashDay
{
    int mode = 0;
    QDateTime dayBegin;
    QDateTime dayEnd;
    bool isSet() const { return dayBegin.isValid() && dayEnd.isValid(); }
    bool contains(const QDateTime &t) const { return isSet() && t >= dayBegin && t < dayEnd; }
};

// The properties of the operation (Oper: CLOPCODE, Kind: CSHFLSUBCODE2), kept at
// Oper * 3 + Kind.
struct OperInfo
{
    QString caption;
    int histCode = 0;
    bool cardAllowed = false;
    bool chipsAllowed = false;
};
const OperInfo &operInfo(int oper, int kind);

// The change of the client's and the table's totals by one operation.
struct TotalsChange
{
    ClientWriter::TotalsChange client;
    double sdrop = 0;   // Stoly.SDROP
    double chipSum = 0; // Stoly.CHIPSUM
};
// A chip sale (0, 1) or purchase (1, 2): Sign 1 subtracts, any other adds; Column 1
// changes CDROP by s * sum and CRESULT by -s * sum, Column 2 CRESULT by -s * sum; the
// table's SDROP by s * sum and CHIPSUM by -s * sum.
TotalsChange DropResChange(int sign, int column, double sum);
// Credit (Column 1, CREDIT) or compensation (2, DEBET) changed by s * sum.
TotalsChange DebCredChange(int sign, int column, double sum);
// The change an operation makes.
TotalsChange changeOf(int oper, int kind, double sum);

// The time the dialogs offer: the server's time of day placed on the day's date (the
// date of DayEnd when the time of day is earlier than DayBegin's, else DayBegin's).
QDateTime mappedTime(const CashDay &day, const QDateTime &serverNow);
// The date limits of the dialogs' date picker: [date of DayBegin, date of DayEnd + 1].
QPair<QDate, QDate> dateLimits(const CashDay &day);

// The outcome of a dialog's checks: confirmed, refused with the dialog kept open, or
// refused with the dialog closed as cancelled.
struct Verdict
{
    enum class Kind { Confirm, Stay, Cancel };
    Kind kind = Kind::Confirm;
    QString message;
    bool confirmed() const { return kind == Kind::Confirm; }
};

// What the exchange dialog holds when it is confirmed.
struct OperInput
{
    QDateTime operTime;
    double amount = 0;
    QVariant clientCode;  // null: no current client
    bool byCard = false;  // "Карточка" ticked
    bool hasCard = false; // the client has a card (the card row is on one)
    QDateTime cardDate;   // the current card's CARDDATE
};
// The money dialog.
struct MoneyInput
{
    QDateTime operTime;
    double amount = 0;
    QVariant article; // CSHFLSUBCODE of the chosen article; null: none in the book
};

// One client operation as the dialog confirmed it.
struct Operation
{
    int oper = 0;
    int kind = 0;
    int clientCode = 0;
    QVariant stolCode; // the chosen table only when "Стол" is ticked
    QVariant persCode; // the chosen staff member only when "Персонал" is ticked
    int cashType = 0;
    double sum = 0;
    QString cardName; // the card's number when paid by card
    QDateTime eventTime;
};

struct Money
{
    int cshFlCode = 0;
    QVariant article;
    double sum = 0;
    QString text;
    QDateTime eventTime;
    int userCode = 0;
};

// An empty message: done.
struct Outcome
{
    bool ok = true;
    QString message;
};

class Rules
{
public:
    explicit Rules(const QSqlDatabase &db) : m_db(db) {}

    // The server's present time (whole seconds).
    QDateTime serverTime() const;
    // True when the operating day containing t is closed; false when no day contains it;
    // true when the database cannot be asked (logged).
    bool isDayClosed(const QDateTime &t) const;

    // The operation time a dialog confirms: Mode 0 the server's present time itself (the
    // desk's day is the current one), Mode 1 the pickers' date and time of day.
    QDateTime operationTime(const CashDay &day, const QDate &pickedDate, const QTime &pickedTime) const;

    // The exchange dialog's checks, in order: card missing or expired, amount (beyond
    // AmountRule, or none: nothing in whole cents), client, day closed meanwhile (closes
    // the dialog), time outside [DayBegin, DayEnd).
    Verdict checkOperation(const CashDay &day, const OperInput &in) const;
    // The money dialog's: amount, day closed meanwhile, time, article.
    Verdict checkMoney(const CashDay &day, const MoneyInput &in) const;

    // Writes one client operation (see above); a write clash with another workstation runs
    // it again on fresh data (Sql::runWrite). Answers the failed step's message.
    Outcome save(const CashDay &day, const Operation &op) const;
    // Money into or out of the desk (a CashHist row).
    Outcome saveMoney(const Money &m) const;
    // A new payment card of the client valid through the given date (stored at
    // 23:59:59); answers its code, or 0 with the message in `failure`.
    int addCard(int clientCode, const QVariant &cardType, const QString &number, const QDate &validThrough,
                QString *failure) const;

    static constexpr int TextLength = 40;

private:
    QSqlDatabase m_db;
};

} // namespace ClientCash
