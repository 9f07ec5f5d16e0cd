#pragma once
#include "StolCardOperations.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class Dataset;
class DatasetModel;
class QLineEdit;
class QTableView;
class QToolBar;
namespace Ui { class TStolCard; }

// "Монитор стола": one gaming table at a time, picked by name, with its state, dealer,
// running game, totals and seated clients; its game and bets; its chips, fills and
// credits; its basic float and allowed games. Opens and closes the table and records
// fills, credits and counts through StolCardOperations, starts and ends games and records
// bets through StolGameOperations, then re-reads the table and the floor. Modal, made once and kept; the day close makes it unshown for AutoCloseStol.
// The datasets are DM_Stol's, following its current table.
class TStolCard : public QDialog
{
    Q_OBJECT
public:
    explicit TStolCard(QWidget *parent = nullptr);
    ~TStolCard() override;

    QAction *OpenStol;
    QAction *CloseStol;
    QAction *GameStart;
    QAction *GameStop;
    QAction *WriteGame;
    QAction *DelGame;
    QAction *Fill;
    QAction *Credit;
    QAction *CurFloat;
    QAction *BasicFloat;
    QAction *Games;
    QList<QAction *> actions11() const;

    // How the chip count of an operation is asked (tests replace it); the chip dialog
    // when unset.
    static inline StolCardOperations::Counter countChips;
    // Runs the shown pick list of the games instead of its modal loop (tests).
    static inline std::function<void()> runPickList;

    // Makes the table current and reads it with its details.
    void showTable(int stolCode);
    // The current table's code (0 without one).
    int stolCode() const;
    // The shown text of a field by its caption ("Стол", "Состояние", "Chips", ...).
    QString fieldText(const QString &caption) const;
    QLineEdit *DBEdit1() const { return m_fields.value(QStringLiteral("Стол")); }
    QTableView *grid(const QString &name) const { return m_grids.value(name); }

    void ActControl();
    // Reads the current table afresh (state, opening, MaxDate and its sums).
    void DBEdit1Change();
    void DBEdit1DblClick();

    // Closes an open table unattended (the day close); a failure is a notice.
    void AutoCloseStol(int stolCode);
    void AutoCloseGame(int stolCode);

public slots:
    void OpenStolExecute();
    void CloseStolExecute();
    void FillExecute();
    void CreditExecute();
    void CurFloatExecute();
    void BasicFloatExecute();
    void GameStartExecute();
    void GameStopExecute();
    void WriteGameExecute();
    void DelGameExecute();
    void GamesExecute();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const QString &name, const QString &caption, const QString &hint, QToolBar *bar);
    QLineEdit *addField(QWidget *panel, const QString &caption, int row, int column);
    QTableView *addGrid(QWidget *panel, const QString &name, Dataset *ds, const QList<QStringList> &columns);
    void buildPanels();
    void showFields();
    // Runs one operation of the current table, shows its refusal, re-reads the table and
    // the floor (a failure of the floor's refresh is ignored).
    void run(const std::function<StolCardOperations::Result(StolCardOperations &, int)> &operation);
    StolCardOperations::Counter counter();
    // The pick list of the allowed games under the game field; nothing when dismissed.
    std::optional<int> pickGame();
    // Shows an operation's refusal, re-reads the table and refreshes the floor.
    void after(int stolCode, const StolCardOperations::Result &result);

    std::unique_ptr<Ui::TStolCard> ui;
    QHash<QString, QLineEdit *> m_fields;
    QHash<QString, QTableView *> m_grids;
};

// The table monitor of the running program (null until made).
inline TStolCard *StolCard = nullptr;
