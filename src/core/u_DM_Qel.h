#pragma once
#include "ClientRegisterQuery.h"
#include "DataModuleBase.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>

class GridPrinter;
class ReportTemplate;
class TDM;

// The clients-and-lookups data module: the pick lists of the books, the chip detail rows,
// the client register's query and the current client (its current row, kept by
// CLIENTCODE across every re-read) with everything that hangs on it, the client
// counters and the shared printing objects. It opens nothing when created: the client
// register opens its queries. It reads the current operating day of the core module
// it is given, on that module's connection.
class TDM_Qel : public DataModuleBase
{
    Q_OBJECT
public:
    explicit TDM_Qel(TDM &dm, QObject *parent = nullptr);
    ~TDM_Qel() override;

    // Reference lists.
    Dataset *ZQ_CardTypes;
    Dataset *ZQ_CardStates;
    Dataset *ZQ_CardOpers;
    Dataset *ZQ_GameTypes;
    Dataset *ZQ_ChipNom;
    Dataset *ZQ_ClientState;
    Dataset *ZQ_ClientState1;
    Dataset *ZQ_ClientType;
    Dataset *ZQ_Dolzh;
    Dataset *ZQ_PersState;
    Dataset *ZQ_CCardTypes;
    Dataset *ZQ_Users;
    Dataset *ZQ_Stol;
    Dataset *ZQ_Stoly;
    // Chip detail rows (ChipCode from ZQ_ChipNom; StolCode set by the chip dialog).
    Dataset *ZQ_CurChip;
    Dataset *ZQ_OpenFloat;
    Dataset *ZQ_Chips;
    Dataset *ZQ_StolHist;
    // The client register and the current client. The register may read it in chunks
    // (openInChunks, refreshInChunks): its rows show at once and the current client stays
    // the same client through a refresh.
    Dataset *ZQ_Clients;
    Dataset *ZQ_ClientPhoto;
    Dataset *ZQ_Card;
    Dataset *ZQ_CCard;
    Dataset *ZQ_ClientInOut;
    Dataset *ZQ_ClientInOutAll;
    Dataset *ZQ_ClientLastIn;
    Dataset *ZQ_ClientHist;
    // Today's totals of the current client.
    Dataset *ZQ_CDropToday;
    Dataset *ZQ_CResultToday;
    Dataset *ZQ_CDebetToday;
    Dataset *ZQ_DebetMinus;
    Dataset *ZQ_CCreditToday;
    Dataset *ZQ_CreditMinus;
    Dataset *ZQ_BetWinToday;
    // Counters.
    Dataset *ZQ_ClientCount;
    Dataset *ZQ_ClientCountToday;
    // The visits of a day (:DayBegin, :DayEnd): begun in it, or begun earlier and not ended.
    static QString clientsTodaySql();
    Dataset *ZQ_ClientCountNow;

    // Shared printing: the grid printer and the report engine with its data sets
    // "frDS_Client", "frDS_Card" and "frDS_CCard".
    GridPrinter *frPrintGrid1;
    ReportTemplate *frReport1;

    // Opens every query (the client register does this once at start-up, without its list,
    // which it then reads in chunks).
    void openAll(bool withList = true);

    // The register statement's spare lines: search clauses and ordering. The list is
    // reopened by the caller; the search values are bound parameters.
    ClientRegisterQuery &clientsQuery() { return m_clientsQuery; }
    // Rewrites ZQ_Clients' statement and search parameters from clientsQuery().
    void applyClientsQuery();
    // Sets every filter flag to 0 (no filter condition applies).
    void clearClientFilterFlags();
    // The current client's code (null when there is none).
    QVariant currentClientCode() const;

    // The birthday record filter, on or off, with the window's half-width in days (kept
    // while the filter is off).
    void setBirthdayFilter(bool on, int days);
    int birthDays() const { return m_birthDays; }
    bool ZQ_ClientsFilterRecord(const DatasetRow &row);

    // The visit length text of a visit (empty without an arrival).
    static QString visitLength(const QVariant &clientIn, const QVariant &end);
    // True when the birthday, placed in today's year, lies within today +- days. A 29
    // February birthday falls on 28 February in a year without that date.
    static bool birthdayInWindow(const QDate &birthday, const QDate &today, int days);
    static QString winMaxText(const QVariant &winmax);

    // Loads the printed client card into frReport1, bound to the current client.
    void prepareClientCard();

public slots:
    // Re-parameterises today's totals and history with the current day's bounds.
    void followCurrentDay();
    // Re-reads today's history after a client-history row was appended.
    void clientHistWritten();

private:
    void setDayBounds(Dataset *ds, const QVariant &dayBegin, const QVariant &dayEnd);
    // Re-reads a sum dataset with the parameters of the dataset computing from it.
    QVariant reopenedSum(Dataset *sum, const Dataset *from, const QString &field);

    TDM &m_dm;
    ClientRegisterQuery m_clientsQuery;
    QDate m_filterToday; // the date of one filter pass
    int m_birthDays = 0;
};

inline TDM_Qel *DM_Qel = nullptr;
// The client register's dataset; none before the data module is made.
inline Dataset *currentClients() { return DM_Qel ? DM_Qel->ZQ_Clients : nullptr; }
