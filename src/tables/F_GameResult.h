#pragma once
#include "StolGameOperations.h"

#include <QDialog>
#include <QList>
#include <memory>

class QLineEdit;
namespace Ui { class TGameResult; }

// "Запись игры": the bets of one entry, a row per seated client with the client's
// nickname, the bet and the win, under the entry's time, the table and the game.
// "Записать" closes with OK, "Отмена" cancels. Made on first use and kept; its rows are
// emptied and refilled for every entry.
class TGameResult : public QDialog
{
    Q_OBJECT
public:
    explicit TGameResult(QWidget *parent = nullptr);
    ~TGameResult() override;

    // One row of the grid (the in-memory rows of the entry).
    struct Row
    {
        int ClientCode = 0;
        QString NickName;
        QLineEdit *Bet = nullptr;
        QLineEdit *Win = nullptr;
    };
    static constexpr int RowHeight = 30;

    // Empties the rows and gives one per seated client, amounts empty.
    void fill(const StolGameOperations::Entry &entry);
    // The amounts as entered (an empty amount is null).
    QList<StolGameOperations::BetRow> bets() const;
    const QList<Row> &RxMD1() const { return m_rows; }
    // How many rows the grid shows at once (rows are 30 pixels high, the grid scrolls):
    // its height div 30.
    int rowsShown() const;
    QString timeText() const;

private:
    void clearRows();

    std::unique_ptr<Ui::TGameResult> ui;
    QList<Row> m_rows;
};

// The bet entry of the running program (null until first used).
inline TGameResult *GameResult = nullptr;
