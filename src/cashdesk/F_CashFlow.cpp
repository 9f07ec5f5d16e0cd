/*
 * Runs the desk's money-in or money-out dialog. prepare() sets the direction, reopens the article
 * list for it and resets the fields. Save checks the entry through the cash rules and then
 * accepts, rejects or keeps the dialog open. money() builds the record from the fields once the
 * dialog is accepted. The article is the current row of the shared article dataset, which the edit
 * follows and which the double-click pick list moves.
 */
#include "F_CashFlow.h"
#include "ui_F_CashFlow.h"

#include "AmountInput.h"
#include "CardReadRule.h"
#include "Data_Kassa.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "KassaDialogs.h"
#include "Logging.h"
#include "Messages.h"
#include "Session.h"
#include "u_GlobalConstant.h"

using namespace ClientCash;

TCashFlow::TCashFlow(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TCashFlow>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    AmountInput::attach(ui->Edit1);
    ui->Edit2->setMaxLength(Rules::TextLength);
    connect(ui->Button1, &QPushButton::clicked, this, &TCashFlow::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The pick list shows the same dataset the edit follows, so picking a row changes what
    // article() returns.
    m_articles = new DatasetModel(DM_Kassa->ZQ_CashFlowName, this);
    m_articles->setColumns({{QStringLiteral("CLOPLNAME"), QStringLiteral("Статья"), {}, {}}});
    KassaDialogs::follow(ui->DBEdit1, DM_Kassa->ZQ_CashFlowName, QStringLiteral("CLOPLNAME"));
    KassaDialogs::onDoubleClick(ui->DBEdit1, [this] { KassaDialogs::pick(ui->DBEdit1, m_articles, 100); });
}

TCashFlow::~TCashFlow()
{
    // Cleared only when the global still points to this dialog, so the desk makes a new one on its
    // next use.
    if (CashFlow == this)
        CashFlow = nullptr;
}

void TCashFlow::prepare(int cshFlCode, const CashDay &day)
{
    m_cshFlCode = cshFlCode;
    m_day = day;
    setWindowTitle(cshFlCode == 1 ? QStringLiteral("Приход денег") : QStringLiteral("Расход денег"));
    // The parameter is set before close and open, so the reopened list holds the articles of the
    // new direction.
    DM_Kassa->ZQ_CashFlowName->setParam(QStringLiteral("CshFlCode"), cshFlCode);
    DM_Kassa->ZQ_CashFlowName->close();
    DM_Kassa->ZQ_CashFlowName->open();
    // Errors of the preparation leave the dialog as it is (logged).
    try {
        ui->Edit1->setText(QStringLiteral("0"));
        ui->Edit2->clear();
        // The time pickers are set from the desk's day and the server's clock, not the
        // workstation's.
        KassaDialogs::prepareTime(ui->GroupBox1, ui->DateTimePicker1, ui->DateTimePicker2, m_day,
                                  Rules(DM->ZConnection).serverTime());
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("money dialog not prepared"), e);
    }
}

QVariant TCashFlow::article() const
{
    Dataset *ds = DM_Kassa->ZQ_CashFlowName;
    // With the list closed or past its last row the article is null.
    return ds->isOpen() && !ds->eof() ? ds->value(QStringLiteral("CSHFLSUBCODE")) : QVariant();
}

void TCashFlow::Button1Click()
{
    try {
        const Rules rules(DM->ZConnection);
        MoneyInput in;
        // The date comes from DateTimePicker2 and the time from DateTimePicker1; the rules join
        // them into one moment on the desk's day.
        in.operTime = rules.operationTime(m_day, ui->DateTimePicker2->date(), ui->DateTimePicker1->time());
        in.amount = KassaDialogs::amount(ui->Edit1);
        in.article = article();
        const Verdict v = rules.checkMoney(m_day, in);
        // The message is shown whatever the verdict; a verdict that neither cancels nor confirms
        // leaves the dialog open for correction.
        if (!v.message.isEmpty())
            Messages::information(v.message, this);
        if (v.kind == Verdict::Kind::Cancel) {
            reject();
        } else if (v.confirmed()) {
            // Kept for money(), so the saved time is the one that was checked.
            m_operTime = in.operTime;
            accept();
        }
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("money dialog"), e);
        // Any failure of the checks closes the dialog as cancelled, so nothing is saved.
        reject();
    }
}

Money TCashFlow::money() const
{
    Money m;
    m.cshFlCode = m_cshFlCode;
    m.article = article();
    m.sum = KassaDialogs::amount(ui->Edit1);
    m.text = ui->Edit2->text();
    m.eventTime = m_operTime;
    m.userCode = Session::current().userCode;
    return m;
}
