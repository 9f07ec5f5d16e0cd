/*
 * Turns the card filter dialog's ticked boxes into a CardListQuery::Filter. The constructor ties
 * each check box to enabling its control, sets both date bounds to today and fills the three lists
 * through BookList. filter() reads the controls again on every call, so the dialog keeps no other
 * state.
 */
#include "u_CardsFiltr.h"
#include "ui_u_CardsFiltr.h"

#include "BookList.h"
#include "WallTime.h"
#include "u_DM_Qel.h"

namespace {
// The chosen code of a ticked list; a ticked list with nothing chosen matches no card.
QVariant chosen(const QCheckBox *on, const QComboBox *list)
{
    // An unticked box gives a null QVariant, which puts no condition on the list.
    if (!on->isChecked())
        return {};
    return list->currentIndex() < 0 ? QVariant(-1) : list->currentData();
}
} // namespace

Tf_CardsFiltr::Tf_CardsFiltr(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tf_CardsFiltr>())
{
    ui->setupUi(this);
    const QList<QPair<QCheckBox *, QWidget *>> pairs = {{ui->ch_st, ui->cb_State}, {ui->ch_t, ui->cb_Type},
                                                        {ui->ch_u, ui->cb_User},   {ui->ch_lrd, ui->dt_Low},
                                                        {ui->ch_hrd, ui->dt_High}};
    for (const auto &p : pairs)
        connect(p.first, &QCheckBox::toggled, p.second, &QWidget::setEnabled);
    const QDate today = WallTime::now().date();
    ui->dt_Low->setDate(today);
    ui->dt_High->setDate(today);
    fillLists();
}

Tf_CardsFiltr::~Tf_CardsFiltr() = default;

void Tf_CardsFiltr::fillLists()
{
    // With no DM_Qel each list gets a null dataset.
    BookList::fill(ui->cb_State, DM_Qel ? DM_Qel->ZQ_CardStates : nullptr, QStringLiteral("STATECODE"),
                          QStringLiteral("STATENAME"));
    BookList::fill(ui->cb_Type, DM_Qel ? DM_Qel->ZQ_CardTypes : nullptr, QStringLiteral("CARDTCODE"),
                          QStringLiteral("CARDTNAME"));
    BookList::fill(ui->cb_User, DM_Qel ? DM_Qel->ZQ_Users : nullptr, QStringLiteral("USERCODE"),
                          QStringLiteral("USERNAME"));
}

CardListQuery::Filter Tf_CardsFiltr::filter() const
{
    CardListQuery::Filter f;
    f.state = chosen(ui->ch_st, ui->cb_State);
    f.type = chosen(ui->ch_t, ui->cb_Type);
    f.user = chosen(ui->ch_u, ui->cb_User);
    // "До" takes the whole day: a card registered during it is not after the bound.
    if (ui->ch_lrd->isChecked())
        f.fromDate = WallTime::make(ui->dt_Low->date());
    if (ui->ch_hrd->isChecked())
        f.toDate = WallTime::make(ui->dt_High->date(), QTime(23, 59, 59));
    // When neither radio button is checked, every card passes, issued or not.
    f.issued = ui->rb_Free->isChecked()    ? CardListQuery::Issued::Free
               : ui->rb_Given->isChecked() ? CardListQuery::Issued::Given
                                           : CardListQuery::Issued::All;
    return f;
}
