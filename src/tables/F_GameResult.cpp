/*
 * Enters the bet and win for each seat of a game. fill() builds one panel per seat, holding a
 * read-only nick and two amount edits, inserts it into the gridRows layout and records the edits
 * in m_rows. bets() reads them back in seat order, and a blank edit gives a null amount. Button1
 * accepts only when AmountInput::confirm approves every Bet and Win edit. The dialog holds
 * GameResult while it is alive.
 */
#include "F_GameResult.h"
#include "ui_F_GameResult.h"

#include "AmountInput.h"
#include "CardReadRule.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>

TGameResult::TGameResult(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TGameResult>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    // The scroll bar steps one row at a time.
    ui->DBCtrlGrid1->verticalScrollBar()->setSingleStep(RowHeight);
    connect(ui->Button1, &QPushButton::clicked, this, [this] {
        QList<QLineEdit *> amounts;
        for (const Row &r : std::as_const(m_rows))
            amounts << r.Bet << r.Win;
        if (AmountInput::confirm(amounts, this))
            accept();
    });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    GameResult = this;
}

TGameResult::~TGameResult()
{
    if (GameResult == this)
        GameResult = nullptr;
}

void TGameResult::clearRows()
{
    // Each row's panel is the Bet edit's parent, so deleting it removes the nick, Bet and Win
    // together.
    for (const Row &r : m_rows)
        delete r.Bet->parentWidget();
    m_rows.clear();
}

void TGameResult::fill(const StolGameOperations::Entry &entry)
{
    // A refill first removes the previous panels.
    clearRows();
    ui->DateTimePicker1->setTime(entry.time.time());
    ui->lblStol->setText(entry.stolName);
    ui->lblGame->setText(entry.gameName);
    auto *rows = static_cast<QVBoxLayout *>(ui->gridRows->layout());
    QWidget *previous = nullptr;
    for (const StolGameOperations::Seat &s : entry.seats) {
        auto *panel = new QWidget(ui->gridRows);
        panel->setFixedHeight(RowHeight);
        auto *line = new QHBoxLayout(panel);
        line->setContentsMargins(2, 2, 2, 2);
        // Nick names are cut to 20 characters.
        auto *nick = new QLineEdit(s.nickName.left(20), panel);
        nick->setReadOnly(true);
        nick->setFocusPolicy(Qt::NoFocus);
        QPalette info = nick->palette();
        // The nick field takes the tooltip background colour to set it apart from the editable
        // amounts.
        info.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
        nick->setPalette(info);
        Row row{s.clientCode, s.nickName.left(20), new QLineEdit(panel), new QLineEdit(panel)};
        AmountInput::attach(row.Bet);
        AmountInput::attach(row.Win);
        line->addWidget(nick);
        line->addWidget(row.Bet);
        line->addWidget(row.Win);
        // Each panel is inserted before the layout's last item, so whatever ends the layout stays
        // last.
        rows->insertWidget(rows->count() - 1, panel);
        // Tab goes from Bet to Win along a row and then on to the next row's Bet.
        if (previous)
            setTabOrder(previous, row.Bet);
        setTabOrder(row.Bet, row.Win);
        previous = row.Win;
        m_rows << row;
    }
    if (!m_rows.isEmpty())
        m_rows.first().Bet->setFocus();
}

QList<StolGameOperations::BetRow> TGameResult::bets() const
{
    const auto amount = [](const QLineEdit *e) { return e->text().isEmpty() ? QVariant() : QVariant(e->text().toDouble()); };
    QList<StolGameOperations::BetRow> out;
    for (const Row &r : m_rows)
        out.append({r.ClientCode, amount(r.Bet), amount(r.Win)});
    return out;
}

// The count of whole rows that fit the viewport: a 250-pixel viewport with 25-pixel rows gives 10.
int TGameResult::rowsShown() const { return ui->DBCtrlGrid1->viewport()->height() / RowHeight; }

QString TGameResult::timeText() const { return ui->DateTimePicker1->text(); }
