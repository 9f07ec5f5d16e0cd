/*
 * Builds the login dialog with a fixed size and no system buttons, and creates its user-check
 * query, bound to the data module's connection only when the data module exists. Every show
 * empties both edits and puts the focus on the login, so a reopened dialog never keeps the last
 * password. The global Login pointer is cleared only when the dialog it names is the one being
 * destroyed.
 */
#include "F_Login.h"

#include "CardReadRule.h"
#include "DataModule.h"
#include "U_Hash.h"
#include "ui_F_Login.h"

TLogin::TLogin(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TLogin>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    setObjectName(QStringLiteral("Login"));
    // Fixed size, no system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Each typed character of the password shows as "*".
    ui->Pswd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    ZQ_CheckUser = new Dataset(QStringLiteral("ZQ_CheckUser"), checkUserSql(), this);
    if (DM)
        ZQ_CheckUser->setDatabase(DM->ZConnection);
}

TLogin::~TLogin()
{
    if (Login == this)
        Login = nullptr;
}

QString TLogin::typedLogin() const { return ui->Login->text(); }

QString TLogin::typedPassword() const { return ui->Pswd->text(); }

void TLogin::setTyped(const QString &login, const QString &password)
{
    ui->Login->setText(login);
    ui->Pswd->setText(password);
}

void TLogin::showEvent(QShowEvent *event)
{
    ui->Login->clear();
    ui->Pswd->clear();
    ui->Login->setFocus();
    QDialog::showEvent(event);
}
