/*
 * Maps the client filter dialog to and from ClientFilterSettings. A Condition's value indexes both
 * check() and control(), so the two arrays must list boxes and controls in the same order, with
 * ConditionCount entries each. updateEnabling keeps each control enabled only while its box is
 * ticked. It runs on every toggle and after setSettings. settings() records a value only for a
 * ticked condition; setSettings ticks the boxes and restores whatever values it holds. The
 * birthday box and its day count sit outside the Condition list and are handled on their own.
 */
#include "u_ClientFiltr.h"
#include "ui_u_ClientFiltr.h"

#include "WallTime.h"
#include "u_DM_Qel.h"

#include <QRegularExpressionValidator>

namespace {
using C = ClientFilterSettings::Condition;
}

Tf_ClientFiltr::Tf_ClientFiltr(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tf_ClientFiltr>())
{
    ui->setupUi(this);
    // Whole numbers only, typed or pasted.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this);
    // The dialog parents one validator that all six fields share.
    for (QLineEdit *e : {ui->e_BetMin, ui->e_BetMax, ui->e_Bonus, ui->e_MaxLoss, ui->e_MaxWin, ui->e_Credit})
        e->setValidator(digits);
    // The birthday window changes only by its up-down.
    ui->sp_BirthDays->findChild<QLineEdit *>()->setReadOnly(true);
    const QDate today = WallTime::now().date();
    ui->de_RegFrom->setDate(today);
    ui->de_RegTo->setDate(today);
    // Every condition's box is connected by index; the birthday box is connected on its own
    // because it is not a Condition.
    for (int c = 0; c < ClientFilterSettings::ConditionCount; ++c)
        connect(check(static_cast<C>(c)), &QCheckBox::toggled, this, &Tf_ClientFiltr::updateEnabling);
    connect(ui->ch_birthday, &QCheckBox::toggled, this, &Tf_ClientFiltr::updateEnabling);
    connect(ui->b_OK, &QPushButton::clicked, this, &Tf_ClientFiltr::accept);
    connect(ui->b_Cancel, &QPushButton::clicked, this, &Tf_ClientFiltr::reject);
    // Runs once so that the controls match the boxes as the form sets them.
    updateEnabling();
}

Tf_ClientFiltr::~Tf_ClientFiltr() = default;

QCheckBox *Tf_ClientFiltr::check(ClientFilterSettings::Condition c) const
{
    QCheckBox *const checks[] = {ui->ch_cl_t, ui->ch_game, ui->ch_state, ui->ch_member, ui->ch_lrd, ui->ch_hrd,
                                 ui->ch_bm,   ui->ch_bmax, ui->ch_bonus, ui->ch_maxl,   ui->ch_maxw, ui->ch_cr,
                                 ui->ch_sex,  ui->ch_stol, ui->ch_user,  ui->ch_in};
    // The index is not checked: c must be below ConditionCount.
    return checks[c];
}

QCheckBox *Tf_ClientFiltr::birthdayCheck() const { return ui->ch_birthday; }

QWidget *Tf_ClientFiltr::control(ClientFilterSettings::Condition c) const
{
    QWidget *const controls[] = {ui->cb_ClientType, ui->cb_Game,   ui->cb_State,  ui->cb_Member, ui->de_RegFrom,
                                 ui->de_RegTo,      ui->e_BetMin,  ui->e_BetMax,  ui->e_Bonus,   ui->e_MaxLoss,
                                 ui->e_MaxWin,      ui->e_Credit,  ui->p_Sex,     ui->cb_Stol,   ui->cb_User,
                                 ui->p_NotSince};
    return controls[c];
}

void Tf_ClientFiltr::updateEnabling()
{
    for (int c = 0; c < ClientFilterSettings::ConditionCount; ++c)
        control(static_cast<C>(c))->setEnabled(check(static_cast<C>(c))->isChecked());
    ui->sp_BirthDays->setEnabled(ui->ch_birthday->isChecked());
}

void Tf_ClientFiltr::fillList(QComboBox *box, Dataset *ds, const QString &key, const QString &shown)
{
    // The previously chosen key is kept. It is reselected if the new list still has it; otherwise
    // the first item is selected, or nothing when the list is empty. For example, if key 7 was
    // chosen and the reloaded list lacks 7, index 0 is selected.
    const QVariant chosen = box->currentData();
    box->clear();
    // A missing or closed dataset leaves the box empty.
    if (!ds || !ds->isOpen())
        return;
    for (int r = 0; r < ds->rowCount(); ++r)
        box->addItem(ds->textAt(r, shown), ds->valueAt(r, key));
    const int i = chosen.isValid() ? box->findData(chosen) : -1;
    box->setCurrentIndex(i >= 0 ? i : (box->count() > 0 ? 0 : -1));
}

void Tf_ClientFiltr::fillLists()
{
    // Without a data module the lists are left as they are.
    if (!DM_Qel)
        return;
    fillList(ui->cb_ClientType, DM_Qel->ZQ_ClientType, QStringLiteral("CLIENTTCODE"), QStringLiteral("CLIENTTNAME"));
    fillList(ui->cb_Game, DM_Qel->ZQ_GameTypes, QStringLiteral("GAMECODE"), QStringLiteral("GAMENAME"));
    fillList(ui->cb_State, DM_Qel->ZQ_ClientState1, QStringLiteral("STCODE"), QStringLiteral("STATENAME"));
    fillList(ui->cb_Stol, DM_Qel->ZQ_Stoly, QStringLiteral("STOLCODE"), QStringLiteral("STOLNAME"));
    fillList(ui->cb_User, DM_Qel->ZQ_Users, QStringLiteral("USERCODE"), QStringLiteral("USERNAME"));
}

void Tf_ClientFiltr::accept()
{
    // An enabled field left blank becomes "0", so settings() always reads a number from a ticked
    // field. Disabled fields are left alone.
    for (QLineEdit *e : {ui->e_BetMin, ui->e_BetMax, ui->e_Bonus, ui->e_MaxLoss, ui->e_MaxWin, ui->e_Credit})
        if (e->isEnabled() && e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0"));
    QDialog::accept();
}

ClientFilterSettings Tf_ClientFiltr::settings() const
{
    ClientFilterSettings s;
    for (int c = 0; c < ClientFilterSettings::ConditionCount; ++c)
        s.on[static_cast<size_t>(c)] = check(static_cast<C>(c))->isChecked();
    // An unticked condition keeps its value as ClientFilterSettings sets it by default.
    const auto set = [&s](C c, const QVariant &v) {
        if (s.on[c])
            s.value[c] = v;
    };
    const auto number = [](const QLineEdit *e) { return QVariant(ClientFilterSettings::wholeNumber(e->text())); };
    set(C::ClientType, ui->cb_ClientType->currentData());
    set(C::Game, ui->cb_Game->currentData());
    set(C::State, ui->cb_State->currentData());
    set(C::Member, ui->cb_Member->isChecked() ? 1 : 0);
    set(C::RegFrom, WallTime::make(ui->de_RegFrom->date()));
    set(C::RegTo, WallTime::make(ui->de_RegTo->date()));
    if (s.on[C::BetMin]) set(C::BetMin, number(ui->e_BetMin));
    if (s.on[C::BetMax]) set(C::BetMax, number(ui->e_BetMax));
    if (s.on[C::Bonus]) set(C::Bonus, number(ui->e_Bonus));
    if (s.on[C::MaxLoss]) set(C::MaxLoss, number(ui->e_MaxLoss));
    if (s.on[C::MaxWin]) set(C::MaxWin, number(ui->e_MaxWin));
    if (s.on[C::Credit]) set(C::Credit, number(ui->e_Credit));
    set(C::Sex, ui->rb_F->isChecked() ? QStringLiteral("Ж") : QStringLiteral("М"));
    set(C::Stol, ui->cb_Stol->currentData());
    set(C::User, ui->cb_User->currentData());
    set(C::NotSince, ui->sp_NotSince->value());
    // The birthday flag and its window of days are stored whether or not the box is ticked.
    s.birthday = ui->ch_birthday->isChecked();
    s.birthDays = ui->sp_BirthDays->value();
    return s;
}

void Tf_ClientFiltr::setSettings(const ClientFilterSettings &s)
{
    for (int c = 0; c < ClientFilterSettings::ConditionCount; ++c)
        check(static_cast<C>(c))->setChecked(s.on[static_cast<size_t>(c)]);
    // A key that is not in the list, including a null one, leaves the box's selection as it is.
    const auto pick = [](QComboBox *box, const QVariant &key) {
        const int i = box->findData(key);
        if (i >= 0)
            box->setCurrentIndex(i);
    };
    // A null value leaves the field's text as it is; otherwise the value is written as a whole
    // number.
    const auto number = [](QLineEdit *e, const QVariant &v) {
        if (!v.isNull())
            e->setText(QString::number(v.toLongLong()));
    };
    pick(ui->cb_ClientType, s.value[C::ClientType]);
    pick(ui->cb_Game, s.value[C::Game]);
    pick(ui->cb_State, s.value[C::State]);
    ui->cb_Member->setChecked(s.value[C::Member].toInt() == 1);
    if (!s.value[C::RegFrom].isNull())
        ui->de_RegFrom->setDate(s.value[C::RegFrom].toDateTime().date());
    if (!s.value[C::RegTo].isNull())
        ui->de_RegTo->setDate(s.value[C::RegTo].toDateTime().date());
    number(ui->e_BetMin, s.value[C::BetMin]);
    number(ui->e_BetMax, s.value[C::BetMax]);
    number(ui->e_Bonus, s.value[C::Bonus]);
    number(ui->e_MaxLoss, s.value[C::MaxLoss]);
    number(ui->e_MaxWin, s.value[C::MaxWin]);
    number(ui->e_Credit, s.value[C::Credit]);
    (s.value[C::Sex].toString() == QStringLiteral("Ж") ? ui->rb_F : ui->rb_M)->setChecked(true);
    pick(ui->cb_Stol, s.value[C::Stol]);
    pick(ui->cb_User, s.value[C::User]);
    if (!s.value[C::NotSince].isNull())
        ui->sp_NotSince->setValue(s.value[C::NotSince].toInt());
    ui->ch_birthday->setChecked(s.birthday);
    ui->sp_BirthDays->setValue(s.birthDays);
    // setChecked emits toggled only when a box's state changes, so enabling is refreshed here
    // explicitly.
    updateEnabling();
}
