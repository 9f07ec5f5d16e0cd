#pragma once
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The cash desk's rows: client cash operations (ClCash), the desk's own money (CashHist),
// its chip stock (Chips) and the stock's moves (ChipGeneral). Operation rows are only
// inserted; the stock is changed by adding to what is stored. Every method runs through
// Sql::runWrite (joining the caller's operation when one runs), and a row with a
// business time locks its operating day open in the same transaction. An amount
// AmountRule refuses throws AmountRule::Refused before anything is written.
class KassaWriter
{
public:
    explicit KassaWriter(const QSqlDatabase &db) : m_db(db) {}

    // One client cash operation: (CLOPCODE, CSHFLSUBCODE2) names it. CHIPCODE and
    // CHIPCOUNT are never written; an empty card number is stored as null.
    struct ClientOperation
    {
        int clOpCode = 0;
        int subCode = 0;
        QVariant persCode; // null: no dealer chosen
        QVariant stolCode; // null: no table chosen
        int clientCode = 0;
        QDateTime eventTime;
        QDateTime inputTime;
        int cashType = 0;
        double cashSum = 0;
        QString cardName;
    };
    void insertClCash(const ClientOperation &op);

    // Money into (CSHFLCODE 1) or out of (0) the desk under an article; the note keeps
    // its first 40 characters.
    struct Money
    {
        QDateTime eventTime;
        double cashValue = 0;
        QString text;
        QDateTime inputTime;
        int cshFlCode = 0;
        int cshFlSubCode = 0;
        int userCode = 0;
    };
    void insertCashHist(const Money &m);

    // Adds the change to a denomination's stock count and sets its value to the new
    // count times its price. Answers the rows changed (0: no such denomination).
    int addChipStock(int chipCode, int change);
    // Adds to the stock counted in money (the reserved row, made on first use).
    void addMoneyStock(double change);
    // One move of the stock: CHFLOWCODE 1 in, 0 out; CHSUBCODE 0.
    struct ChipMove
    {
        int chFlowCode = 0;
        int chipCode = 0;
        int userCode = 0;
        QDateTime eventTime;
        QDateTime inputTime;
        int chipCount = 0;
        double chipSum = 0;
    };
    void insertChipMove(const ChipMove &m);

private:
    QSqlDatabase m_db;
};
