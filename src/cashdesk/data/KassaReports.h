#pragma once
#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QVariantMap>

class Dataset;
class ReportTemplate;
class TDM_Kassa;

// The data of the cash desk's reports. Each report reads when it runs, with statements
// of its own (the module's report statements and the four fixed client-balance lists),
// all in one snapshot of the database, for the bounds it is given; the cash desk's own
// datasets are never touched. The read sets are bound to a report under the names its
// templates use: frDS_ChipChange, frDS_ClientBalance, frDS_CashOut, frDS_DebetOper,
// frDS_CreditOper, frDS_Chips, frDS_CashOutPeriod, frDS_StartBal, frDS_EndBal,
// frDS_OperBal, and the one-row sets frDS_Balance (the day's balance and totals as the
// monitor shows them) and frDS_Day (the bounds as short dates).
class KassaReports : public QObject
{
    Q_OBJECT
public:
    enum class Data {
        Balance,       // frDS_Balance
        BalanceChange, // frDS_Balance and the day's exchange
        ClientBalance, // every client
        Saldo,         // clients with a credit or a debit
        Debtors,       // DEBET <> 0
        Creditors,     // CREDIT <> 0
        CashOut,
        Chips,
        ChipChange,
        DebetOper,
        CreditOper,
        BalancePeriod, // StartBal at begin, EndBal ending at end, OperBal of the days inside
        CashOutPeriod,
    };

    KassaReports(const TDM_Kassa &kassa, const QSqlDatabase &db, QObject *parent = nullptr);

    // Reads what the report needs for [begin, end) in one snapshot. Throws DbError.
    void read(Data data, const QDateTime &begin, const QDateTime &end);
    // Binds every set to the report (a set not read is empty).
    void bind(ReportTemplate &report) const;

    Dataset *ZQ_ChipChange;
    Dataset *ZQ_ClientBalance;
    Dataset *ZQ_CashOut;
    Dataset *ZQ_DebetOper;
    Dataset *ZQ_CreditOper;
    Dataset *ZQ_Chips;
    Dataset *ZQ_CashOutPeriod;
    Dataset *ZQ_StartBal;
    Dataset *ZQ_EndBal;
    Dataset *ZQ_OperBal;
    QVariantMap balance() const { return m_balance; }
    QVariantMap day() const { return m_day; }

private:
    Dataset *copy(const Dataset *from, const QStringList &money);
    void readBalance(const QDateTime &begin, const QDateTime &end);

    QSqlDatabase m_db;
    QList<Dataset *> m_sets;
    QVariantMap m_balance;
    QVariantMap m_day;
};
