/*
 * Runs the dialog that records one client's bet in a game. FormShow loads the table and game
 * names, the list of clients in the hall and the game's bounds, then resets the amounts and the
 * time. The client field mirrors the list's current row; double-clicking it opens a pick list over
 * the same dataset, and the field is read again when that list closes. The time picker is kept
 * inside the game by StolHistRules::clampBetTime, once when editing finishes and again before
 * confirming. Button1Click accepts only with a client, a non-zero bet and both amounts confirmed
 * by AmountInput.
 */
#include "F_NewClientBet.h"
#include "ui_F_NewClientBet.h"

#include "AmountInput.h"
#include "CardReadRule.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "F_FormFilter.h"
#include "Messages.h"
#include "StolHistIntervals.h"
#include "StolHistRules.h"

#include <QEvent>

TNewClientBet::TNewClientBet(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TNewClientBet>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    AmountInput::attach(ui->Edit1);
    AmountInput::attach(ui->Edit2);
    // Only the time of day is shown or edited here. The date always comes from the game's start in
    // DateTimePicker1Change.
    ui->DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Double-clicks on the client field are caught in eventFilter, which opens the client pick
    // list.
    ui->DBEdit3->installEventFilter(this);
    connect(ui->DateTimePicker1, &QDateTimeEdit::editingFinished, this, &TNewClientBet::DateTimePicker1Change);
    connect(ui->Button1, &QPushButton::clicked, this, &TNewClientBet::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TNewClientBet::~TNewClientBet()
{
    // The global is cleared only if it still points at this instance, so destroying some other
    // instance leaves it as it is.
    if (NewClientBet == this)
        NewClientBet = nullptr;
}

void TNewClientBet::FormShow(const QString &stolName, const QString &gameName, Dataset *clients,
                             const QDateTime &gameStart, const QDateTime &gameEnd)
{
    ui->DBEdit1->setText(stolName);
    ui->DBEdit2->setText(gameName);
    // m_clients must be set before showClient and clientCode read it; both treat a null, closed or
    // exhausted list as "no client".
    m_clients = clients;
    m_gameStart = gameStart;
    m_gameEnd = gameEnd;
    ui->Edit1->clear();
    ui->Edit2->clear();
    // The picker starts at the game's start. It is not clamped until editing finishes or
    // Button1Click runs.
    ui->DateTimePicker1->setDateTime(gameStart);
    showClient();
}

void TNewClientBet::showClient()
{
    ui->DBEdit3->setText(m_clients && m_clients->isOpen() && !m_clients->eof()
                             ? m_clients->text(QStringLiteral("NICKNAME"))
                             : QString());
}

QVariant TNewClientBet::clientCode() const
{
    return m_clients && m_clients->isOpen() && !m_clients->eof() ? m_clients->value(QStringLiteral("CLIENTCODE"))
                                                                  : QVariant();
}

QDateTime TNewClientBet::betTime() const { return ui->DateTimePicker1->dateTime(); }
// A null or non-numeric amount converts to 0, which Button1Click refuses as a zero bet.
double TNewClientBet::bet() const { return stolHistAmount(ui->Edit1).toDouble(); }
QVariant TNewClientBet::win() const { return stolHistAmount(ui->Edit2); }
QLineEdit *TNewClientBet::betEdit() const { return ui->Edit1; }
QLineEdit *TNewClientBet::winEdit() const { return ui->Edit2; }
QLineEdit *TNewClientBet::clientEdit() const { return ui->DBEdit3; }
QDateTimeEdit *TNewClientBet::timePicker() const { return ui->DateTimePicker1; }

void TNewClientBet::DateTimePicker1Change()
{
    // The picker edits the time of day on the date of the game's start.
    const QDateTime typed(m_gameStart.date(), ui->DateTimePicker1->time());
    const QDateTime held = StolHistRules::clampBetTime(typed, m_gameStart, m_gameEnd);
    // The picker is written back only when clamping changed the value, so an in-range time is left
    // untouched.
    if (held != ui->DateTimePicker1->dateTime())
        ui->DateTimePicker1->setDateTime(held);
}

void TNewClientBet::Button1Click()
{
    // Clamping first makes betTime() return an in-game time even if editingFinished never fired
    // for the last edit.
    DateTimePicker1Change();
    if (clientCode().isNull()) {
        Messages::warning(QStringLiteral("Введите клиента!"), this);
        return;
    }
    if (bet() == 0) {
        Messages::warning(QStringLiteral("Ставка не может быть нулевой!"), this);
        return;
    }
    // The dialog closes only when AmountInput::confirm accepts both edits. On false it stays open
    // with the typed values.
    if (AmountInput::confirm({ui->Edit1, ui->Edit2}, this))
        accept();
}

void TNewClientBet::DBEdit3DblClick()
{
    if (!m_clients || !m_clients->isOpen())
        return;
    TFormFilter *list = ensureFormFilter(this);
    // The model is parented to the pick list and wraps the same client dataset, so picking a row
    // there moves the row that clientCode reads.
    auto *model = new DatasetModel(m_clients, list);
    model->setColumns({{QStringLiteral("NICKNAME"), QStringLiteral("Клиент"), {}, {}}});
    list->setSource(model, TFormFilter::Release::WhenClosed);
    list->placeUnder(ui->DBEdit3, 0, 14, 200);
    // The single-shot connection keeps repeated double-clicks from stacking handlers on the reused
    // list; showClient refreshes the field from whatever row is current after closing.
    connect(list, &QDialog::finished, this, [this](int) { showClient(); }, Qt::SingleShotConnection);
    list->show();
}

bool TNewClientBet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->DBEdit3 && event->type() == QEvent::MouseButtonDblClick) {
        DBEdit3DblClick();
        // Returning true consumes the double-click so the line edit does not also handle it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
