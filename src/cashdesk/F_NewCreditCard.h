#pragma once
#include <QDate>
#include <QDialog>
#include <QVariant>
#include <memory>

class DatasetModel;
namespace Ui { class TNewCreditCard; }

// The dialog of a new payment card of the current client ("Новая кредитная карточка"):
// its type, number and last valid day. Made on first use and kept.
class TNewCreditCard : public QDialog
{
    Q_OBJECT
public:
    explicit TNewCreditCard(QWidget *parent = nullptr);
    ~TNewCreditCard() override;

    // Each showing: today's date, no number, the client's name.
    void prepare();
    // "Подтвердить": refused without a number.
    void Button1Click();

    QVariant cardType() const;
    QString number() const;
    QDate validThrough() const;

private:
    std::unique_ptr<Ui::TNewCreditCard> ui;
    DatasetModel *m_types = nullptr;
};

inline TNewCreditCard *NewCreditCard = nullptr;
