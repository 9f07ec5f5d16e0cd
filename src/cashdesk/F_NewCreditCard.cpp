/*
 * Runs the modal dialog that gathers a new payment card for the current client: a card type, a
 * trimmed number and a last valid date. The type field follows the current row of
 * DM_Kassa->ZQ_CCardType, and a double click opens a pick list over it, so cardType() returns the
 * code of whatever row the list left current. prepare() resets the form before each showing.
 * Button1Click accepts the dialog only when a number is given, and the caller reads the three
 * getters afterwards.
 */
#include "F_NewCreditCard.h"
#include "ui_F_NewCreditCard.h"

#include "CardReadRule.h"
#include "Data_Kassa.h"
#include "DatasetModel.h"
#include "KassaDialogs.h"
#include "Logging.h"
#include "Messages.h"
#include "ClientCashRules.h"
#include "WallTime.h"
#include "u_DM_Qel.h"

TNewCreditCard::TNewCreditCard(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TNewCreditCard>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    // Same limit as the cut Rules::addCard makes on the number, so nothing typed is dropped on
    // write.
    ui->Edit1->setMaxLength(ClientCash::Rules::TextLength);
    connect(ui->Button1, &QPushButton::clicked, this, &TNewCreditCard::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    m_types = new DatasetModel(DM_Kassa->ZQ_CCardType, this);
    m_types->setColumns({{QStringLiteral("CCARDTNAME"), QStringLiteral("Тип"), {}, {}}});
    KassaDialogs::follow(ui->DBEdit1, DM_Kassa->ZQ_CCardType, QStringLiteral("CCARDTNAME"));
    KassaDialogs::onDoubleClick(ui->DBEdit1, [this] { KassaDialogs::pick(ui->DBEdit1, m_types, 70); });
}

TNewCreditCard::~TNewCreditCard()
{
    // The global pointer is cleared only if it still names this dialog, so a later instance is
    // never reset.
    if (NewCreditCard == this)
        NewCreditCard = nullptr;
}

void TNewCreditCard::prepare()
{
    ui->DateTimePicker1->setDate(WallTime::now().date());
    ui->Edit1->clear();
    // A failed open is only logged: the dialog still shows, and cardType() then returns a null
    // QVariant.
    try {
        if (!DM_Kassa->ZQ_CCardType->isOpen())
            DM_Kassa->ZQ_CCardType->open();
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("card types not read"), e);
    }
    // The name comes from the current client row, and is empty when there is no DM_Qel or no row.
    ui->DBText1->setText(DM_Qel && !DM_Qel->ZQ_Clients->eof() ? DM_Qel->ZQ_Clients->text(QStringLiteral("FIO"))
                                                               : QString());
}

void TNewCreditCard::Button1Click()
{
    // number() trims, so a number of only spaces counts as empty.
    if (number().isEmpty()) {
        Messages::information(QStringLiteral("Введите номер карточки!"), this);
        return;
    }
    accept();
}

QVariant TNewCreditCard::cardType() const
{
    Dataset *ds = DM_Kassa->ZQ_CCardType;
    // Null when the types are closed or have no current row.
    return ds->isOpen() && !ds->eof() ? ds->value(QStringLiteral("CCARDTCODE")) : QVariant();
}

QString TNewCreditCard::number() const { return ui->Edit1->text().trimmed(); }

QDate TNewCreditCard::validThrough() const { return ui->DateTimePicker1->date(); }
