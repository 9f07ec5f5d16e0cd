#pragma once
#include "Dataset.h"
#include "StolWriter.h"

#include <QDateTime>
#include <QObject>

// The gaming-table data module: the shared datasets over the tables, their openings,
// floats, fills and credits, games and bets, used by the floor, the table monitor, the
// chip operations, the snapshots and the cash desk. It opens nothing when created.
//
// The current table of the whole module is the current row of ZQ_T; ZQ_Stol follows it
// and every table detail follows ZQ_Stol, the opening's details follow ZQ_StolHist.
// Writes never go through the datasets: StolWriter and TableChipWriter change the rows,
// then the caller re-reads what it shows.
class TDM_Stol : public QObject
{
    Q_OBJECT
public:
    explicit TDM_Stol(QObject *parent = nullptr);
    ~TDM_Stol() override;

    Dataset *ZQ_T;          // active tables by name
    Dataset *ZQ_Stol;       // the current table's Stoly row: StateName, GAMENAME, FIO
    Dataset *ZQ_Clients;    // clients seated at the table: Saldo
    Dataset *ZQ_BasicFloat; // the table's basic float by denomination
    Dataset *ZQ_CHS;        // the basic float's value (null when never entered)
    Dataset *ZQ_TG;         // games allowed at the table
    Dataset *ZQ_GameTypes;  // games not allowed at it
    Dataset *ZQ_Games;      // the table's running game
    Dataset *ZQ_NextGame;   // the next game start after :GameStart
    Dataset *ZQ_GameHist;   // bets of the running game, newest first
    Dataset *ZQ_GameResult; // their totals: GDROP, WIN, RESULT
    Dataset *ZQ_StolHist;   // the table's open opening
    Dataset *ZQ_OpenFloat;  // the opening float's rows
    Dataset *ZR_Chips;      // opening and current counts by denomination: SUM1, SUM2
    Dataset *ZQ_TableCash;  // fills and credits of the opening up to :MaxDate: OperName
    Dataset *ZQ_KassaMinus; // fill total of the opening
    Dataset *ZQ_KassaPlus;  // credit total of the opening
    Dataset *ZQ_SDrop;      // chips sold at the table since the opening
    Dataset *ZQ_StolClose;  // start of the table's next opening
    Dataset *ZQ_CanOpen;    // first opening at or after :StolOpen (set by the caller)
    Dataset *ZQ_CurChip;    // the chips on the table now
    Dataset *ZQ_ChipNom;    // denominations (the stock counted in money left out)
    Dataset *ZQ_Pit;
    Dataset *ZQ_StolState;
    Dataset *ZQ_GameType;
    Dataset *ZR_Person;
    Dataset *ZQ_StolTime;   // snapshot rows of (:DayBegin, :EventTime), manual entry
    Dataset *ZQ_StolAuto;   // the same, automatic snapshot
    Dataset *ZQ_TimeResult; // every active table by name

    QList<Dataset *> datasets() const { return m_datasets; }
    // Opens every dataset, masters before their details.
    void openAll();
    // Makes the table current (false when it is not listed) and reads it with all its
    // details; respectively reads the current table and its details again. Either way
    // everything shown comes from one moment of the database.
    bool showTable(int stolCode);
    void refreshTable();
    // Reads the list of active tables afresh (opens it when closed), so that a table added
    // or removed on another workstation shows; the current table stays by its code. A
    // closed list is opened with every dataset.
    void readTableList();

    // The end (MaxDate) of the opening's window of fills, credits and drop. Whenever the
    // opening is read it is set to openingBound(); another end may be given here, and
    // the open ones of the four queries that take it are re-read when it changes.
    void setMaxDate(const QVariant &maxDate);
    // The start of the table's next opening, or the end of the current operating day
    // (null without one).
    QVariant openingBound() const;

    // The window [start, end) of the running game's bets; both null without a game.
    QVariant gameStart() const { return m_gameStart; }
    QVariant gameEnd() const { return m_gameEnd; }
    // The end of a game that has no later game and no current day to end in.
    static QDateTime lastGameEnd();

    // The bet at the current row of ZQ_GameHist, as the writer matches it.
    StolWriter::Bet currentBet() const;

public slots:
    // Sets the bet window from the running game and re-reads the bets and their totals.
    void followGame();
    // Sets the opening and MaxDate of the opening's fills, credits and drop and re-reads them.
    void followOpening();

private:
    Dataset *add(const QString &name, const QString &sql);
    QSqlDatabase connection() const;
    // The running game's totals (ZQ_GameResult) summed from its bets as read.
    void sumBets();

    QList<Dataset *> m_datasets;
    QVariant m_gameStart;
    QVariant m_gameEnd;
};

inline TDM_Stol *DM_Stol = nullptr;
