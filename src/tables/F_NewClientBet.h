#pragma once
#include <QDateTime>
#include <QDialog>
#include <QVariant>
#include <memory>

class Dataset;
class QDateTimeEdit;
class QLineEdit;
namespace Ui { class TNewClientBet; }

// "Запись игры клиента": a client in the hall during the game, the bet's time within the
// game, Bet and Win.
class TNewClientBet : public QDialog
{
    Q_OBJECT
public:
    explicit TNewClientBet(QWidget *parent = nullptr);
    ~TNewClientBet() override;

    // `clients` is the list of clients in the hall during the game (its current row is
    // the client).
    void FormShow(const QString &stolName, const QString &gameName, Dataset *clients, const QDateTime &gameStart,
                  const QDateTime &gameEnd);
    QVariant clientCode() const;
    QDateTime betTime() const;
    double bet() const;
    QVariant win() const;
    QLineEdit *betEdit() const;
    QLineEdit *winEdit() const;
    QLineEdit *clientEdit() const;
    QDateTimeEdit *timePicker() const;
    // Holds the time inside the game (on the date of its start).
    void DateTimePicker1Change();
    void DBEdit3DblClick();
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showClient();

    std::unique_ptr<Ui::TNewClientBet> ui;
    Dataset *m_clients = nullptr;
    QDateTime m_gameStart;
    QDateTime m_gameEnd;
};

inline TNewClientBet *NewClientBet = nullptr;
