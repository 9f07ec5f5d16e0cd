#pragma once
#include "StolHistRules.h"

#include <QDialog>
#include <QVariant>
#include <memory>

class Dataset;
class QLineEdit;
class StolHistIntervals;
namespace Ui { class TNewGameHist; }

// "Добавление игры": the free intervals of the current opening, the game (one of the
// table's allowed games, the current row of their list) and its typed totals.
class TNewGameHist : public QDialog
{
    Q_OBJECT
public:
    explicit TNewGameHist(QWidget *parent = nullptr);
    ~TNewGameHist() override;

    // Rebuilds the list from the opening's games inside [open, close]; `allowed` is the
    // table's allowed games (its current row is the game).
    void FormShow(const QList<StolHistRules::Span> &games, const QDateTime &open, const QDateTime &close,
                  const QDateTime &now, Dataset *allowed);
    StolHistIntervals *intervals() const { return m_intervals; }
    QVariant gameResult() const;
    QVariant drop() const;
    QLineEdit *resultEdit() const;
    QLineEdit *dropEdit() const;
    QLineEdit *gameEdit() const;
    void Button1Click();
    void DBEdit1DblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showGame();

    std::unique_ptr<Ui::TNewGameHist> ui;
    StolHistIntervals *m_intervals;
    Dataset *m_allowed = nullptr;
};

inline TNewGameHist *NewGameHist = nullptr;
