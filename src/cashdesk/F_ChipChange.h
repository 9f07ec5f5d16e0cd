#pragma once
#include "ClientCashRules.h"

#include <QDialog>
#include <functional>
#include <memory>

class DatasetModel;
namespace Ui { class TChipChange; }

// The dialog of a client operation ("Обмен фишек", captioned by the operation): the
// amount, the client, the table and dealer of a chip exchange, the time for an earlier
// day, the payment and the card. Made on first use and kept; the "Стол" box and the
// pick lists' rows stay from one showing to the next.
class TChipChange : public QDialog
{
    Q_OBJECT
public:
    explicit TChipChange(QWidget *parent = nullptr);
    ~TChipChange() override;

    // Caption and payments of the operation, the desk's day, then the preparation.
    void prepare(int oper, int kind, const ClientCash::CashDay &day);
    // What a confirmed dialog holds.
    ClientCash::Operation operation() const;

    // "Сохранить": the checks; confirms, keeps the dialog open or cancels it.
    void Button1Click();

    std::function<bool()> pickClient; // the client register as picker
    std::function<void()> newCard;    // the desk's "Новая карточка"

private:
    void FormShow();
    void showClient();
    void tableTicked();
    void tableChanged();
    void paymentChanged();
    int cashType() const;

    std::unique_ptr<Ui::TChipChange> ui;
    int m_oper = 0;
    int m_kind = 0;
    ClientCash::CashDay m_day;
    QDateTime m_operTime;
    DatasetModel *m_stolModel = nullptr;
    DatasetModel *m_personModel = nullptr;
    DatasetModel *m_cardModel = nullptr;
};

inline TChipChange *ChipChange = nullptr;
