#pragma once
#include "Dataset.h"
#include "StolWriter.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>

// The datasets of the table history window over one connection: the active tables, the
// chosen table's openings in the period and, for the current opening, its floats, fills
// and credits, games and roster slots; for the current game its bets and per-client
// results. Each detail is read once, after the bound it depends on: table -> openings ->
// the opening's end bound (MaxDate) -> floats, fills, games, staff -> the game's end
// bound (EndGame) -> bets, results.
class TDM_StolHistory : public QObject
{
    Q_OBJECT
public:
    explicit TDM_StolHistory(const QSqlDatabase &db, QObject *parent = nullptr);

    Dataset *ZQ_Stol;         // active tables by name
    Dataset *ZQ_StolHist;     // the table's openings with STOLOPEN in [P1, P2)
    Dataset *ZQ_Chips;        // the opening's floats by denomination: SUM1, SUM2
    Dataset *ZQ_TableCash;    // fills and credits in [STOLOPEN, MaxDate): OperName
    Dataset *ZQ_Games;        // games with GAMESTART in [STOLOPEN, MaxDate]
    Dataset *ZQ_GameResult;   // per client of the game, by result descending
    Dataset *ZQ_GameHist;     // the game's bets in [GAMESTART, EndGame)
    Dataset *ZQ_Tab;          // roster slots of the table around the opening
    Dataset *ZQ_NextOpen;     // the table's next opening after the current one
    Dataset *ZQ_NextGame;     // the table's next game after the current one
    Dataset *ZQ_TG;           // the table's allowed games
    Dataset *ZQ_ClientInHall; // clients in the hall during the current game (read on demand)
    Dataset *ZQ_ChipNom;      // denominations in price order (the money stock left out)

    QSqlDatabase database() const { return m_db; }

    void setPeriod(const QDateTime &p1, const QDateTime &p2);
    QDateTime periodBegin() const { return m_p1; }
    QDateTime periodEnd() const { return m_p2; }

    // Reads the table list and makes the table current (the first one when it is not
    // listed), with everything that follows it. Throws DbError.
    void open(int stolCode);
    // Re-reads everything, keeping the current table (and the opening and game by key).
    void refresh();
    // Re-reads the openings of the current table with the period set.
    void reloadOpenings();
    bool hasTable() const { return ZQ_Stol->isOpen() && !ZQ_Stol->eof(); }
    int stolCode() const;

    // The exclusive bounds of the current opening's rows and the current game's bets
    // (TableSpans::rowsBound).
    QDateTime maxDate() const { return m_maxDate; }
    QDateTime endGame() const { return m_endGame; }

    // The latest opening of the table begun before P1 (begin invalid: none).
    struct Span
    {
        QDateTime begin;
        QDateTime end;
    };
    Span openingBefore(const QDateTime &p1) const;
    // Reads the clients in the hall during the current game.
    void readClientsInHall();

    // The current opening's and game's keys.
    bool hasOpening() const { return ZQ_StolHist->isOpen() && !ZQ_StolHist->eof(); }
    bool hasGame() const { return ZQ_Games->isOpen() && !ZQ_Games->eof(); }
    bool hasBet() const { return ZQ_GameHist->isOpen() && !ZQ_GameHist->eof(); }
    StolWriter::GameKey currentGame() const;
    // The current bet as stored, for its one-row delete.
    StolWriter::Bet currentBet() const;

signals:
    // After the current opening's details, respectively the game's, were read again.
    void openingFollowed();
    void gameFollowed();

public slots:
    void followOpening();
    void followGame();

private:
    Dataset *add(const QString &name, const QString &sql);
    // Opens a detail; a failure closes it and is logged (the grids show what was read).
    static void openDetail(Dataset *ds);

    QSqlDatabase m_db;
    QDateTime m_p1;
    QDateTime m_p2;
    QDateTime m_maxDate;
    QDateTime m_endGame;
};
