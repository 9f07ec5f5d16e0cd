/*
 * Builds the staff register's filter from the dialog's controls. Each bound, the position, the
 * state and the category count only while their check box is ticked, and the constructor wires
 * each box to enable its control. The date pickers start on today's wall-clock date, so a bound
 * that has just been ticked means today until it is changed. The position and state lists come
 * from the data module's books and are re-read by refreshLists. filter() reads the controls into a
 * PersonalQuery::Filter, and accept() first turns an enabled blank category into 0.
 */
#include "u_PersFilter.h"
#include "ui_u_PersFilter.h"

#include "Dataset.h"
#include "StaffUi.h"
#include "WallTime.h"
#include "u_DM_Qel.h"

#include <QRegularExpressionValidator>

namespace {
// An unticked bound gives a null QDateTime, which leaves that side of the range open.
QDateTime bound(const QCheckBox *on, const QDateEdit *picker)
{
    return on->isChecked() ? picker->dateTime() : QDateTime();
}
} // namespace

Tf_PersFilter::Tf_PersFilter(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tf_PersFilter>())
{
    ui->setupUi(this);
    // Each check box enables its control.
    const QList<QPair<QCheckBox *, QWidget *>> pairs = {
        {ui->ch_LowBirth, ui->dt_LowBirth}, {ui->ch_HighBirth, ui->dt_HighBirth}, {ui->ch_LowEmp, ui->dt_LowEmp},
        {ui->ch_HighEmp, ui->dt_HighEmp},   {ui->ch_LowFire, ui->dt_LowFire},     {ui->ch_HighFire, ui->dt_HighFire},
        {ui->ch_Pos, ui->cb_Pos},           {ui->ch_State, ui->cb_State},         {ui->ch_Cat, ui->e_Cat}};
    for (const auto &p : pairs)
        connect(p.first, &QCheckBox::toggled, p.second, &QWidget::setEnabled);
    const QDate today = WallTime::now().date();
    for (QDateEdit *d : {ui->dt_LowBirth, ui->dt_HighBirth, ui->dt_LowEmp, ui->dt_HighEmp, ui->dt_LowFire, ui->dt_HighFire})
        d->setDate(today);
    // Digits only (the erase key works as ever).
    ui->e_Cat->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    // The lists are filled at once, so the combos hold entries even before the register calls
    // refreshLists.
    refreshLists();
}

Tf_PersFilter::~Tf_PersFilter() = default;

void Tf_PersFilter::refreshLists()
{
    // The data module may be absent, and then a null dataset is passed in place of each book.
    StaffUi::fillBookList(ui->cb_Pos, DM_Qel ? DM_Qel->ZQ_Dolzh : nullptr, QStringLiteral("POSCODE"), QStringLiteral("POSNAME"));
    StaffUi::fillBookList(ui->cb_State, DM_Qel ? DM_Qel->ZQ_PersState : nullptr, QStringLiteral("PERSTCODE"),
             QStringLiteral("STATENAME"));
}

PersonalQuery::Filter Tf_PersFilter::filter() const
{
    PersonalQuery::Filter f;
    f.lbirth = bound(ui->ch_LowBirth, ui->dt_LowBirth);
    f.hbirth = bound(ui->ch_HighBirth, ui->dt_HighBirth);
    f.lemp = bound(ui->ch_LowEmp, ui->dt_LowEmp);
    f.hemp = bound(ui->ch_HighEmp, ui->dt_HighEmp);
    f.lfire = bound(ui->ch_LowFire, ui->dt_LowFire);
    f.hfire = bound(ui->ch_HighFire, ui->dt_HighFire);
    // A switch on with nothing chosen matches nobody, as a null code would.
    if (ui->ch_Pos->isChecked())
        f.pos = ui->cb_Pos->currentIndex() < 0 ? QVariant(-1) : ui->cb_Pos->currentData();
    // State follows the same rule as position. It is -1 when ticked with no row chosen, the row's
    // code when one is chosen, and left unset when unticked.
    if (ui->ch_State->isChecked())
        f.state = ui->cb_State->currentIndex() < 0 ? QVariant(-1) : ui->cb_State->currentData();
    // The validator allows no digits or up to four, so toInt gives 0 to 9999, and a blank gives 0,
    // the same value accept() writes into the box.
    if (ui->ch_Cat->isChecked())
        f.cat = ui->e_Cat->text().trimmed().toInt();
    // Dismissed is checked first, then Working. With neither radio on, All is chosen.
    f.employment = ui->rb_Fired->isChecked()     ? PersonalQuery::Employment::Dismissed
                   : ui->rb_Working->isChecked() ? PersonalQuery::Employment::Working
                                                 : PersonalQuery::Employment::All;
    return f;
}

void Tf_PersFilter::accept()
{
    // Writing 0 makes the text the dialog keeps agree with the value filter() derives from a
    // blank.
    if (ui->ch_Cat->isChecked() && ui->e_Cat->text().trimmed().isEmpty())
        ui->e_Cat->setText(QStringLiteral("0"));
    QDialog::accept();
}
