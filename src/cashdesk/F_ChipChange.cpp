/*
 * Runs the dialog of a client operation: chip sale or purchase, debit or credit. prepare() sets
 * the operation and its allowed payments, then FormShow resets the fields. The table, dealer,
 * client and card edits follow the current rows of shared datasets, and pick lists move those
 * rows. Button1Click passes the entry to the cash rules, and operation() then reads the confirmed
 * values back out of the widgets and datasets. The client and card rows work only when the client
 * module DM_Qel exists.
 */
#include "F_ChipChange.h"
#include "ui_F_ChipChange.h"

#include "AmountInput.h"
#include "CardReadRule.h"
#include "Data_Kassa.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "KassaDialogs.h"
#include "Logging.h"
#include "Messages.h"
#include "u_DM_Qel.h"

using namespace ClientCash;

namespace {
// A one-column model over the dataset, used as a pick list for the edit that follows the same
// dataset.
DatasetModel *pickModel(Dataset *ds, const QString &field, const QString &caption, QObject *parent)
{
    auto *m = new DatasetModel(ds, parent);
    m->setColumns({{field, caption, {}, {}}});
    return m;
}
} // namespace

TChipChange::TChipChange(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TChipChange>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    AmountInput::attach(ui->Edit1);
    connect(ui->Button1, &QPushButton::clicked, this, &TChipChange::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The table and staff lists share their datasets with the rest of the desk, so a pick here
    // moves the current row there as well.
    m_stolModel = pickModel(DM_Kassa->ZQ_Stol, QStringLiteral("STOLNAME"), QStringLiteral("Стол"), this);
    m_personModel = pickModel(DM_Kassa->ZQ_Person, QStringLiteral("FIO"), QStringLiteral("Персонал"), this);
    KassaDialogs::follow(ui->DBEdit1, DM_Kassa->ZQ_Stol, QStringLiteral("STOLNAME"));
    KassaDialogs::follow(ui->DBEdit2, DM_Kassa->ZQ_Person, QStringLiteral("FIO"));
    KassaDialogs::onDoubleClick(ui->DBEdit1, [this] { KassaDialogs::pick(ui->DBEdit1, m_stolModel, 150); });
    KassaDialogs::onDoubleClick(ui->DBEdit2, [this] { KassaDialogs::pick(ui->DBEdit2, m_personModel, 150); });
    // Moving to another table moves the staff list to that table's dealer (see tableChanged).
    connect(DM_Kassa->ZQ_Stol, &Dataset::currentRowChanged, this, &TChipChange::tableChanged);
    // Without the client module the card and client edits stay unconnected, and operations carry
    // client code 0.
    if (DM_Qel) {
        m_cardModel = pickModel(DM_Qel->ZQ_CCard, QStringLiteral("CARDNAME"), QStringLiteral("№ карточки"), this);
        KassaDialogs::follow(ui->DBEdit3, DM_Qel->ZQ_CCard, QStringLiteral("CARDNAME"));
        KassaDialogs::follow(ui->DBEdit4, DM_Qel->ZQ_Clients, QStringLiteral("NICKNAME"));
        KassaDialogs::onDoubleClick(ui->DBEdit3, [this] { KassaDialogs::pick(ui->DBEdit3, m_cardModel, 70); });
        // Another client while the box is ticked: the table where he is seated.
        connect(DM_Qel->ZQ_Clients, &Dataset::currentRowChanged, this, [this] {
            if (ui->CheckBox1->isChecked())
                tableTicked();
        });
    }
    connect(ui->CheckBox1, &QCheckBox::toggled, this, &TChipChange::tableTicked);
    // The dealer edit can be used only while its box is ticked.
    connect(ui->CheckBox2, &QCheckBox::toggled, ui->DBEdit2, &QWidget::setEnabled);
    for (QRadioButton *r : {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3})
        connect(r, &QRadioButton::toggled, this, &TChipChange::paymentChanged);
    // The edits are refilled after the register closes, whether or not a client was picked.
    connect(ui->bt_Client, &QToolButton::clicked, this, [this] {
        if (pickClient)
            pickClient();
        showClient();
    });
    connect(ui->bt_NewCard, &QToolButton::clicked, this, [this] {
        if (newCard)
            newCard();
    });
    // Sets the card row's visibility from the radio buttons as they start.
    paymentChanged();
}

TChipChange::~TChipChange()
{
    if (ChipChange == this)
        ChipChange = nullptr;
}

void TChipChange::prepare(int oper, int kind, const CashDay &day)
{
    // The caption and the payments allowed for the operation and kind are looked up in one place.
    const OperInfo &info = operInfo(oper, kind);
    m_oper = oper;
    m_kind = kind;
    m_day = day;
    setWindowTitle(info.caption);
    // Disabling a payment button does not untick it; cashType() then counts it as cash.
    ui->RadioButton2->setEnabled(info.cardAllowed);
    ui->RadioButton3->setEnabled(info.chipsAllowed);
    FormShow();
}

void TChipChange::FormShow()
{
    // Errors of the preparation leave the dialog as it is (logged).
    try {
        ui->Edit1->clear();
        ui->RadioButton1->setChecked(true);
        KassaDialogs::prepareTime(ui->GroupBox1, ui->DateTimePicker1, ui->DateTimePicker2, m_day,
                                  Rules(DM->ZConnection).serverTime());
        DM_Kassa->ZQ_Stol->refresh();
        // Tables can be chosen only on the current day (mode 0) and only when the table list has
        // rows.
        const bool tables = !DM_Kassa->ZQ_Stol->isEmpty() && m_day.mode == 0;
        if (!tables)
            ui->CheckBox1->setChecked(false);
        ui->CheckBox1->setEnabled(tables);
        // When tables are available, the table box keeps its tick from the previous showing.
        ui->DBEdit1->setEnabled(tables && ui->CheckBox1->isChecked());
        ui->CheckBox2->setChecked(false);
        ui->DBEdit2->setEnabled(false);
        ui->CheckBox2->setEnabled(m_day.mode == 0);
        if (!DM_Kassa->ZQ_Person->isOpen())
            DM_Kassa->ZQ_Person->open();
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("client operation dialog not prepared"), e);
    }
    // Runs after the try, so the client and card edits are refreshed even when the preparation
    // failed.
    showClient();
    paymentChanged();
}

void TChipChange::showClient()
{
    if (!DM_Qel)
        return;
    KassaDialogs::show(ui->DBEdit4, DM_Qel->ZQ_Clients, QStringLiteral("NICKNAME"));
    KassaDialogs::show(ui->DBEdit3, DM_Qel->ZQ_CCard, QStringLiteral("CARDNAME"));
}

void TChipChange::tableTicked()
{
    ui->DBEdit1->setEnabled(ui->CheckBox1->isChecked());
    // Taking the client's table happens only on the current day, with the box ticked and a current
    // client row.
    if (!ui->CheckBox1->isChecked() || m_day.mode != 0 || !DM_Qel || DM_Qel->ZQ_Clients->eof())
        return;
    const QVariant seat = DM_Qel->ZQ_Clients->value(QStringLiteral("STOLCODE"));
    // A client with no seat leaves the current table as it is.
    if (!seat.isNull())
        DM_Kassa->ZQ_Stol->locate(QStringLiteral("STOLCODE"), seat);
}

void TChipChange::tableChanged()
{
    Dataset *stol = DM_Kassa->ZQ_Stol;
    // The dealer follows the table only on the current day and once the staff list has been
    // opened.
    if (m_day.mode != 0 || stol->eof() || !DM_Kassa->ZQ_Person->isOpen())
        return;
    const QVariant dealer = stol->value(QStringLiteral("PERSCODE"));
    if (!dealer.isNull())
        DM_Kassa->ZQ_Person->locate(QStringLiteral("PERSCODE"), dealer);
}

void TChipChange::paymentChanged()
{
    ui->CardRow->setVisible(ui->RadioButton2->isChecked());
}

int TChipChange::cashType() const
{
    // The ticked button that is enabled; none such is cash.
    const QList<QRadioButton *> buttons = {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3};
    // The result is the button's index: 0 cash, 1 card, 2 chips. For example, chips ticked from an
    // earlier showing but disabled for this operation gives 0.
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked() && buttons[i]->isEnabled())
            return i;
    return 0;
}

void TChipChange::Button1Click()
{
    try {
        const Rules rules(DM->ZConnection);
        OperInput in;
        in.operTime = rules.operationTime(m_day, ui->DateTimePicker2->date(), ui->DateTimePicker1->time());
        in.amount = KassaDialogs::amount(ui->Edit1);
        in.byCard = cashType() == 1;
        if (DM_Qel) {
            in.clientCode = DM_Qel->currentClientCode();
            Dataset *card = DM_Qel->ZQ_CCard;
            // The card and its date are passed only when a card row is current.
            in.hasCard = card->isOpen() && !card->eof();
            if (in.hasCard)
                in.cardDate = card->value(QStringLiteral("CARDDATE")).toDateTime();
        }
        const Verdict v = rules.checkOperation(m_day, in);
        if (!v.message.isEmpty())
            Messages::information(v.message, this);
        // A verdict that neither cancels nor confirms leaves the dialog open, with its message
        // already shown.
        if (v.kind == Verdict::Kind::Cancel) {
            reject();
        } else if (v.confirmed()) {
            m_operTime = in.operTime;
            accept();
        }
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("client operation dialog"), e);
        reject();
    }
}

Operation TChipChange::operation() const
{
    Operation op;
    op.oper = m_oper;
    op.kind = m_kind;
    // Client code 0 when there is no client module; a null current code also gives 0 through
    // toInt.
    op.clientCode = DM_Qel ? DM_Qel->currentClientCode().toInt() : 0;
    // The table is taken only when its box is ticked and enabled and a table row is current;
    // otherwise the field keeps its default.
    if (ui->CheckBox1->isChecked() && ui->CheckBox1->isEnabled() && !DM_Kassa->ZQ_Stol->eof())
        op.stolCode = DM_Kassa->ZQ_Stol->value(QStringLiteral("STOLCODE"));
    if (ui->CheckBox2->isChecked() && ui->CheckBox2->isEnabled() && !DM_Kassa->ZQ_Person->eof())
        op.persCode = DM_Kassa->ZQ_Person->value(QStringLiteral("PERSCODE"));
    op.cashType = cashType();
    op.sum = KassaDialogs::amount(ui->Edit1);
    // The card name goes with card payment only.
    if (op.cashType == 1 && DM_Qel && !DM_Qel->ZQ_CCard->eof())
        op.cardName = DM_Qel->ZQ_CCard->text(QStringLiteral("CARDNAME"));
    op.eventTime = m_operTime;
    return op;
}
