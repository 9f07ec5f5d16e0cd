#pragma once
#include <QDialog>
#include <memory>

class DatasetModel;
class QPushButton;
class QTableView;
namespace Ui { class TStolGames; }

// "Допустимые игры стола": the games allowed at the current table ("Текущие игры") and
// the other games ("Доступные игры"); "<" allows the game picked on the right, ">"
// disallows the one picked on the left, at once and without a question. The lists are
// DM_Stol's, following its current table. Made on first use and kept.
class TStolGames : public QDialog
{
    Q_OBJECT
public:
    explicit TStolGames(QWidget *parent = nullptr);
    ~TStolGames() override;

    QTableView *current() const;
    QTableView *available() const;
    QPushButton *Button3() const;
    QPushButton *Button4() const;

public slots:
    void Button3Click();
    void Button4Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Re-reads both lists and enables "<" and ">" by what they hold.
    void reopen();
    void enableButtons();
    int stolCode() const;

    std::unique_ptr<Ui::TStolGames> ui;
    DatasetModel *m_current = nullptr;
    DatasetModel *m_available = nullptr;
};

// The allowed-games editor of the running program (null until first used).
inline TStolGames *StolGames = nullptr;
