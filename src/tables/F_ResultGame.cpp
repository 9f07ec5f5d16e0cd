/*
 * Runs the question asked when a game ends without bets. Three radio items choose between closing
 * without results, closing with typed totals and keeping the game, and choice() packs the chosen
 * item and, for totals only, the two amounts into a NoBetsChoice. The constructor registers the
 * dialog as the global ResultGame and sets the starting state of the amounts. prepare clears the
 * amounts before each reuse, and RadioGroup1Click opens and tints the amount edits only for item
 * 1.
 */
#include "F_ResultGame.h"
#include "ui_F_ResultGame.h"

#include "AmountInput.h"
#include "CardReadRule.h"

#include <QStyle>

TResultGame::TResultGame(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TResultGame>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    // These flags leave a title bar without close, minimise or maximise buttons and a fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    // Edit1KeyPress, Edit2KeyPress: the amount rule.
    AmountInput::attach(ui->Edit1);
    AmountInput::attach(ui->Edit2);
    for (QRadioButton *b : {ui->Item0, ui->Item1, ui->Item2})
        connect(b, &QRadioButton::toggled, this, &TResultGame::RadioGroup1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TResultGame::Button1Click);
    // Called once here so the edits start in the state matching the item checked in the form.
    RadioGroup1Click();
    ResultGame = this;
}

TResultGame::~TResultGame()
{
    if (ResultGame == this)
        ResultGame = nullptr;
}

void TResultGame::prepare()
{
    ui->Edit1->clear();
    ui->Edit2->clear();
    RadioGroup1Click();
}

int TResultGame::itemIndex() const
{
    if (ui->Item1->isChecked())
        return 1;
    return ui->Item2->isChecked() ? 2 : 0;
}

StolGameOperations::NoBetsChoice TResultGame::choice() const
{
    StolGameOperations::NoBetsChoice c;
    // itemIndex 0..2 maps straight onto the Action enum; index 1 is CloseWithTotals, the same
    // index RadioGroup1Click opens the amounts for.
    c.action = static_cast<StolGameOperations::NoBetsChoice::Action>(itemIndex());
    if (c.action == StolGameOperations::NoBetsChoice::CloseWithTotals) {
        // The amounts are read only for totals; otherwise they stay as NoBetsChoice sets them.
        c.drop = ui->Edit1->text().toDouble();
        c.result = ui->Edit2->text().toDouble();
    }
    return c;
}

QRadioButton *TResultGame::item(int index) const
{
    // Any index other than 1 or 2 gives Item0.
    return index == 1 ? ui->Item1 : index == 2 ? ui->Item2 : ui->Item0;
}
QLineEdit *TResultGame::Edit1() const { return ui->Edit1; }
QLineEdit *TResultGame::Edit2() const { return ui->Edit2; }
QPushButton *TResultGame::Button1() const { return ui->Button1; }

void TResultGame::RadioGroup1Click()
{
    const bool totals = itemIndex() == 1;
    for (QLineEdit *e : {ui->Edit1, ui->Edit2}) {
        e->setEnabled(totals);
        QPalette p = e->palette();
        // A closed edit takes the dialog's button colour as its background, so it looks inactive
        // beside the open ones.
        p.setColor(QPalette::Base, palette().color(totals ? QPalette::Base : QPalette::Button));
        e->setPalette(p);
    }
}

void TResultGame::Button1Click()
{
    // For totals with an empty amount the click does nothing and the dialog stays open, without a
    // message.
    if (itemIndex() == 1 && (ui->Edit1->text().isEmpty() || ui->Edit2->text().isEmpty()))
        return;
    if (itemIndex() == 1 && !AmountInput::confirm({ui->Edit1, ui->Edit2}, this))
        return;
    accept();
}
