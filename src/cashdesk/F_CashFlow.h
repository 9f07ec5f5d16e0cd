#pragma once
#include "ClientCashRules.h"

#include <QDialog>
#include <memory>

class DatasetModel;
namespace Ui { class TCashFlow; }

// The dialog of the desk's own money in or out ("Операция с деньгами"): the amount, the
// article of the direction, a note and, for an earlier day, the time. Made on first use
// and kept.
class TCashFlow : public QDialog
{
    Q_OBJECT
public:
    explicit TCashFlow(QWidget *parent = nullptr);
    ~TCashFlow() override;

    // The direction (1 in, 0 out) and its articles, the desk's day, the preparation.
    void prepare(int cshFlCode, const ClientCash::CashDay &day);
    ClientCash::Money money() const;

    // "Сохранить": the checks.
    void Button1Click();

private:
    QVariant article() const;

    std::unique_ptr<Ui::TCashFlow> ui;
    int m_cshFlCode = 0;
    ClientCash::CashDay m_day;
    QDateTime m_operTime;
    DatasetModel *m_articles = nullptr;
};

inline TCashFlow *CashFlow = nullptr;
