#include "F_EditGameHist.h"
#include "ui_F_EditGameHist.h"

#include "AmountInput.h"
#include "CardReadRule.h"
#include "StolHistIntervals.h"

TEditGameHist::TEditGameHist(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TEditGameHist>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    AmountInput::attach(ui->Edit2);
    AmountInput::attach(ui->Edit3);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TEditGameHist::~TEditGameHist()
{
    if (EditGameHist == this)
        EditGameHist = nullptr;
}

void TEditGameHist::FormShow(const QString &gameName, const QVariant &result, const QVariant &drop)
{
    ui->DBEdit1->setText(gameName);
    ui->Edit2->setText(result.isNull() ? QString() : QString::number(result.toDouble(), 'f', -1));
    ui->Edit3->setText(drop.isNull() ? QString() : QString::number(drop.toDouble(), 'f', -1));
}

QVariant TEditGameHist::gameResult() const { return stolHistAmount(ui->Edit2); }
QVariant TEditGameHist::drop() const { return stolHistAmount(ui->Edit3); }
QLineEdit *TEditGameHist::resultEdit() const { return ui->Edit2; }
QLineEdit *TEditGameHist::dropEdit() const { return ui->Edit3; }
