/*
 * Edits a game's Result and Drop. FormShow puts the stored amounts into the two edits as money
 * text, and gameResult() and drop() read them back through stolHistAmount. Button1 accepts only
 * when AmountInput::confirm approves both edits; Button2 rejects.
 */
#include "F_EditGameHist.h"
#include "ui_F_EditGameHist.h"

#include "AmountInput.h"
#include "CardReadRule.h"
#include "DatasetModel.h"
#include "StolHistIntervals.h"
#include "StolLook.h"

TEditGameHist::TEditGameHist(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TEditGameHist>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    AmountInput::attach(ui->Edit2);
    AmountInput::attach(ui->Edit3);
    connect(ui->Button1, &QPushButton::clicked, this, [this] {
        if (AmountInput::confirm({ui->Edit2, ui->Edit3}, this))
            accept();
    });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TEditGameHist::~TEditGameHist()
{
    // The global is cleared only while it still points at this dialog, so a newer dialog stays
    // registered.
    if (EditGameHist == this)
        EditGameHist = nullptr;
}

void TEditGameHist::FormShow(const QString &gameName, const QVariant &result, const QVariant &drop)
{
    ui->DBEdit1->setText(gameName);
    // As the table windows show money, so the amounts edit as typed.
    ui->Edit2->setText(DatasetModel::formatValue(result, StolLook::kMoney));
    ui->Edit3->setText(DatasetModel::formatValue(drop, StolLook::kMoney));
}

QVariant TEditGameHist::gameResult() const { return stolHistAmount(ui->Edit2); }
QVariant TEditGameHist::drop() const { return stolHistAmount(ui->Edit3); }
QLineEdit *TEditGameHist::resultEdit() const { return ui->Edit2; }
QLineEdit *TEditGameHist::dropEdit() const { return ui->Edit3; }
