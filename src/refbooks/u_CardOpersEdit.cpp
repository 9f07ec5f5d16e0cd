/*
 * Builds the card-operation editor from its form, binding the name edit as text and the
 * operation-type list as a choice.
 */
#include "u_CardOpersEdit.h"
#include "ui_u_CardOpersEdit.h"

Tf_CardOpersEdit::Tf_CardOpersEdit(QWidget *parent) : TRefBookEditor(parent), ui(std::make_unique<Ui::Tf_CardOpersEdit>())
{
    ui->setupUi(this);
    bindText(QStringLiteral("FLOWNAME"), ui->FLOWNAME);
    bindChoice(QStringLiteral("FLOWCODE"), ui->FLOWCODE);
}

Tf_CardOpersEdit::~Tf_CardOpersEdit() = default;
