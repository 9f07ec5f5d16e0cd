#pragma once
#include "DataModuleBase.h"

#include <QHash>
#include <QStringList>

// The day statistics: nine tables that summarise each operating day's bets and cash-desk
// exchange (per client, table, game type and dealer, and per client and game, dealer and
// game, client and dealer, client, game and dealer), the source queries their rows come
// from, and the period sums the day analysis reads. Every dataset takes :DayBegin and
// :DayEnd; the sources read the half-open day [DayBegin, DayEnd).
class TDM_Stat : public DataModuleBase
{
    Q_OBJECT
public:
    explicit TDM_Stat(const QSqlDatabase &db, QObject *parent = nullptr);

    // A statistics table as its writer sees it: the columns of its insert, in order, and
    // the key columns the writer fills from the source (the source's fields of the same
    // names; an empty key is stored as 0).
    struct Table
    {
        QString name;
        QStringList columns;
        bool oneKey = true;
    };
    // The table a target dataset shows; throws std::invalid_argument for any other dataset.
    const Table &tableOf(const Dataset *target) const;

    // Targets: the rows of the statistics tables with their names. One-key tables take the
    // days with DayBegin <= DAYBEGIN < DayEnd, the multi-key ones DayBegin <= DAYBEGIN <= DayEnd.
    Dataset *ZQ_Client_Cash;
    Dataset *ZQ_Client_Bets;
    Dataset *ZQ_Stol_Result;
    Dataset *ZQ_Game_Result;
    Dataset *ZQ_Person_Bets;
    Dataset *ZQ_Client_Game;
    Dataset *ZQ_Person_Game;
    Dataset *ZQ_Client_Person;
    Dataset *ZQ_Client_Game_Person; // also :PersCode, :ClientCode, :GameCode, 0 for any

    // Sources: one row per key with CDROP and CRESULT (the multi-key ones also BETMIN,
    // BETMAX, WINMAX, LOOSEMAX, BETAVG).
    Dataset *ZQ_CResult; // active clients' chip exchange; CRESULT calculated (CRETURN - CDROP)
    Dataset *ZQ_CBets;
    Dataset *ZQ_SResult;
    Dataset *ZQ_GResult;
    Dataset *ZQ_PResult;
    Dataset *ZQ_CG_Result;
    Dataset *ZQ_PG_Result;
    Dataset *ZQ_CP_Result;
    Dataset *ZQ_CGP_Result;

    // Period sums (DayBegin <= DAYBEGIN < DayEnd) per code, ordered by name: CODE, NAME, CDROP, CRESULT.
    Dataset *ZQ_C_Sum;
    Dataset *ZQ_B_sum;
    Dataset *ZQ_S_sum;
    Dataset *ZQ_G_sum;
    Dataset *ZQ_P_sum;
    // And of the multi-key tables, by names and codes.
    Dataset *ZQ_CG_sum;
    Dataset *ZQ_PG_sum;
    Dataset *ZQ_CP_sum;
    Dataset *ZQ_CGP_sum;

    // CResult := CReturn - CDrop of a row of ZQ_CResult.
    static QVariant clientResult(const QVariant &cDrop, const QVariant &cReturn);

private:
    Dataset *addTarget(const QString &name, const Table &table, const QString &sql);
    QHash<const Dataset *, Table> m_tables;
};

inline TDM_Stat *DM_Stat = nullptr;
