#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The figures of the cash desk's operating day: the ten turnover sums of the half-open
// day [DayBegin, DayEnd), the opening balances of its OperDay row, the balance computed
// from both, and the tables' drop and result of the day. The balance is one pure
// function of the sums and the opening balances; the module's datasets and a direct
// read of any day (the day close, on its own transaction) both go through it.
namespace KassaDay {

// The ten turnover sums; an empty sum is 0.
struct Sums
{
    double debetMinus = 0;      // compensation accrued, ClCash (1, 2)
    double debetPlus = 0;       // compensation paid, (0, 2)
    double creditMinus = 0;     // credit returned, (1, 1)
    double creditPlus = 0;      // credit issued, (0, 1)
    double chipClientPlus = 0;  // chips sold to clients, (1, 0): the desk's drop
    double chipClientMinus = 0; // chips bought back, (0, 0)
    double chipFlowPlus = 0;    // chips into the stock, by denomination
    double chipFlowMinus = 0;   // chips off the stock, by denomination
    double cashPlus = 0;        // desk money in (CashHist)
    double cashMinus = 0;       // desk money out

    double debAll() const { return debetPlus - debetMinus; }   // paid minus accrued
    double credAll() const { return creditMinus - creditPlus; } // returned minus issued
    double cashAll() const { return cashPlus - cashMinus; }     // desk money in minus out
};

// The opening balances of the day's OperDay row (an empty one is 0).
struct Start
{
    double cash = 0;
    double deb = 0;
    double cred = 0;
    double chip = 0;
    double saldo() const { return cred - deb; }    // the house's saldo: credit minus debit
    double balance() const { return cash + chip; } // money plus chips
};

// The balance of the day.
struct Balance
{
    double nalCashEnd = 0;
    double cashIn = 0;
    double cashOut = 0;
    double cashFlow = 0;
    double cashEnd = 0;
    double debEnd = 0;
    double debFlow = 0;
    double credEnd = 0;
    double saldoIn = 0;
    double saldoOut = 0;
    double saldoEnd = 0;
    double saldoFlow = 0;
    double balanceIn = 0;
    double balanceOut = 0;
    double balanceFlow = 0;
    double chipFlow = 0;
    double chipEnd = 0;
    double balanceEnd = 0;
    double result = 0;
};

Balance compute(const Start &start, const Sums &sums);

// Names of the balance fields as the module's ZR_Balance shows them, and their values.
const QStringList &balanceFields();
double balanceField(const Balance &b, const QString &field);

// The turnover sums, as a dataset of the module reads one of them: its name, its
// field and the select that gives it (parameters :DayBegin and :DayEnd).
struct SumQuery
{
    QString dataset;
    QString field;
    QString sql;
};
const QList<SumQuery> &sumQueries();
// The sums in the order of sumQueries() put into their places.
Sums sumsFrom(const QList<double> &values);

// Everything of one day read at once on the connection's running transaction (or a
// fresh one).
struct Figures
{
    Sums sums;
    std::optional<Start> start;     // none without an OperDay row for the day
    std::optional<Balance> balance; // likewise
    double tablesDrop = 0;          // chips sold at a table in the day
    double tablesResultClosed = 0;  // result of the openings of the day already closed
    double tablesResultOpen = 0;    // running result of the tables whose open opening began in the day
    double tablesResult() const { return tablesResultClosed + tablesResultOpen; }
};
// Throws DbError.
Figures read(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &dayEnd);

// The sums of the day's client operations (those of sumQueries() for which
// inClientPass() holds, column "S" + their index) and the tables' drop (column "TDROP")
// in one statement that passes once over the day's rows of each kind; a select of their
// own each would pass over them once per sum. Parameters :DayBegin and :DayEnd.
QString clientPassSql();
bool inClientPass(int sumIndex);

// The selects of the tables' figures (parameters :DayBegin and :DayEnd).
QString tablesDropSql();
QString tablesResultClosedSql();
QString tablesResultOpenSql();
QString startSql();

}
