/*
 * Builds the card-type editor from its form, binding the name edit as text and the CARDBET edit as
 * a number.
 */
#include "u_CardTypeEdit.h"
#include "ui_u_CardTypeEdit.h"

Tf_CardTypeEdit::Tf_CardTypeEdit(QWidget *parent) : TRefBookEditor(parent), ui(std::make_unique<Ui::Tf_CardTypeEdit>())
{
    ui->setupUi(this);
    bindText(QStringLiteral("CARDTNAME"), ui->CARDTNAME);
    bindNumber(QStringLiteral("CARDBET"), ui->CARDBET);
}

Tf_CardTypeEdit::~Tf_CardTypeEdit() = default;
