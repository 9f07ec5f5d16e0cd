#pragma once
#include "Dataset.h"
#include "KassaDay.h"

#include <QDateTime>
#include <QObject>
#include <optional>

class GridPrinter;
class ReportTemplate;

// The cash-desk data module: the desk's chip stock and the chips on the tables, the
// turnover sums and the balance of the cash desk's operating day, the lists of the
// desk's operations, the pickers of its dialogs and the queries of its reports. The day
// datasets follow the current row of DM.ZQ_CurOperDay (the half-open [DAYBEGIN, DAYEND)).
//
// Every calculated figure that combines several datasets (DebAll, CredAll, CashAll, the
// balance, SResultAll) is computed by KassaDay from what the datasets hold and computed
// again whenever any of them is re-read, so no opening order matters.
class TDM_Kassa : public QObject
{
    Q_OBJECT
public:
    explicit TDM_Kassa(QObject *parent = nullptr);
    ~TDM_Kassa() override;

    // Stock now.
    Dataset *ZR_ChipSum;      // CHIPSUMALL: value of the desk's chip stock, money row included
    Dataset *ZR_ChipTable;    // STOLNAME, CHIPSUM of the active tables
    Dataset *ZR_ChipTableSum; // CHIPSUMALL of the active tables
    // The ten turnover sums of the day (see KassaDay::sumQueries).
    Dataset *ZR_DebetMinus;
    Dataset *ZR_DebetPlus; // DebAll
    Dataset *ZR_CreditMinus;
    Dataset *ZR_CreditPlus; // CredAll
    Dataset *ZR_ChipClientPlus;
    Dataset *ZR_ChipClientMinus;
    Dataset *ZR_ChipFlowPlus;
    Dataset *ZR_ChipFlowMinus;
    Dataset *ZR_CashPlus;
    Dataset *ZR_CashMinus; // CashAll
    // Lists and pickers.
    Dataset *ZQ_Chips;      // the stock by denomination, 777 included
    Dataset *ZQ_ChipFlow;   // stock moves of the day: OPERNAME, USERNAME
    Dataset *ZQ_User;
    Dataset *ZQ_CashFlow;   // desk money of the day: OperName, CLOPLNAME, USERNAME
    Dataset *ZQ_ClCashFlow;
    Dataset *ZQ_ChipClient; // client operations of the day of one kind (:SubCode): CASHNAME and names
    Dataset *ZQ_Client;     // every client; read only on demand
    Dataset *ZQ_Stol;       // open active tables: the table picker
    Dataset *ZQ_Person;     // active staff: the dealer picker
    // The balance and the tables' figures of the day.
    Dataset *ZR_Balance;    // opening balances and the 19 balance fields
    Dataset *ZQ_SDropDay;
    Dataset *ZQ_SResultDay;
    Dataset *ZQ_SResOpen;   // SResultAll
    // Reports and their pickers (opened by the reports, not by refresh()).
    Dataset *ZQ_ChipChange; // Result
    Dataset *ZQ_ClientBalance; // Saldo
    Dataset *ZQ_CCardType;
    Dataset *ZQ_CashOut;
    Dataset *ZQ_CashFlowName; // articles of one direction (:CshFlCode)
    Dataset *ZQ_DebetOper;
    Dataset *ZQ_CreditOper;
    Dataset *ZQ_CashOutPeriod;
    Dataset *ZQ_StartBal;
    Dataset *ZQ_EndBal;
    Dataset *ZQ_OperBal;

    // The report engine with the data sets frDS_ChipChange, frDS_ClientBalance,
    // frDS_CashOut, frDS_DebetOper, frDS_CreditOper, frDS_Chips and frDS_CashOutPeriod
    // (templates from the "Report" folder; there is no report designer), and the
    // landscape grid printer.
    ReportTemplate *frReport1;
    GridPrinter *frPrintGrid1;

    QList<Dataset *> datasets() const { return m_datasets; }
    // What the cash-desk monitor shows, read again: the stock, the day's sums and
    // balance, the tables' figures and the lists of the day; the pickers are read once.
    // The client operations of the day come in chunks between events (ZQ_ChipClient's
    // readFinished()). Report queries and the client list stay as they are. Throws DbError.
    void refresh();
    // The operating day the last refresh() read (invalid times when there was none): the
    // day its figures and lists are of.
    QDateTime readDayBegin() const { return m_readDayBegin; }
    QDateTime readDayEnd() const { return m_readDayEnd; }

    // The figures as the datasets hold them now.
    KassaDay::Sums sums() const;
    std::optional<KassaDay::Start> start() const;     // none without an OperDay row
    std::optional<KassaDay::Balance> balance() const; // likewise

    // The kind of client operations ZQ_ChipClient lists (0 chips, 1 credit,
    // 2 compensation); re-read in chunks when open.
    void setChipClientKind(int subCode);

    // The client balance report's rows: every client, or only those with a saldo, the
    // debtors (DEBET <> 0) or the creditors (CREDIT <> 0). Takes effect at the next read.
    enum class ClientBalanceRows { All, Saldo, Debtors, Creditors };
    void setClientBalanceRows(ClientBalanceRows rows);
    // The statement of each of those lists (a fixed text per list).
    static QString clientBalanceStatement(ClientBalanceRows rows);
    // A per-client report statement (ZQ_ChipChange, ZQ_DebetOper, ZQ_CreditOper) limited to
    // the clients with operations in the interval: the printed lists leave the others out.
    static QString withOperationsOnly(const QString &perClientStatement);

    // What refresh() reads again by statement, besides the one pass over the day's client
    // operations (clientPassSql) and the first screen of the day's list: the other figures
    // and the books that follow the day. The pickers are read once.
    QList<Dataset *> rereadByRefresh() const;
    // The rows of the day's list read at once on a refresh; the rest follows between events.
    static constexpr int ScreenRows = 100;

private:
    Dataset *add(const QString &name, const QString &sql);
    Dataset *addDay(const QString &name, const QString &sql);
    double firstValue(const Dataset *ds, const QString &field) const;
    // The sums of the day's client operations and the tables' drop, read in one pass.
    void readClientPass(const QVariant &dayBegin, const QVariant &dayEnd);
    void recomputeFigures();

    QList<Dataset *> m_datasets;
    QList<Dataset *> m_sumDatasets;
    // The one pass over the day's client operations (its statement kept prepared, as the
    // datasets' are); its sums go into their datasets.
    Dataset *m_clientPass = nullptr;
    QDateTime m_readDayBegin;
    QDateTime m_readDayEnd;
};

inline TDM_Kassa *DM_Kassa = nullptr;
