#pragma once
#include "StolGameOperations.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class QRadioButton;
namespace Ui { class TResultGame; }

// "Итоги игры": asked when a game is ended without recorded bets. Close the game without
// results, close it with a drop and result typed in, or keep it running. It has no
// title-bar buttons and whichever way it closes, the item chosen then is acted on; the
// item stays chosen for the next use. Made on first use and kept.
class TResultGame : public QDialog
{
    Q_OBJECT
public:
    explicit TResultGame(QWidget *parent = nullptr);
    ~TResultGame() override;

    // Clears both amounts for a new use; the chosen item stays.
    void prepare();
    int itemIndex() const;
    // The chosen item with its amounts (an empty amount counts as 0).
    StolGameOperations::NoBetsChoice choice() const;

    QRadioButton *item(int index) const;
    QLineEdit *Edit1() const;
    QLineEdit *Edit2() const;
    QPushButton *Button1() const;

public slots:
    // The amounts are open only for "Ввести общие итоги игры".
    void RadioGroup1Click();
    // Closes with OK, except for totals with an amount missing.
    void Button1Click();

private:
    std::unique_ptr<Ui::TResultGame> ui;
};

// The game-end question of the running program (null until first used).
inline TResultGame *ResultGame = nullptr;
