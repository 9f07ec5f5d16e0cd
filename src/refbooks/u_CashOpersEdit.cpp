/*
 * Builds the cash-article editor and binds CLOPLNAME to a text box and CSHFLCODE to a choice
 * widget through the base editor.
 */
#include "u_CashOpersEdit.h"
#include "ui_u_CashOpersEdit.h"

Tf_CashOpersEdit::Tf_CashOpersEdit(QWidget *parent) : TRefBookEditor(parent), ui(std::make_unique<Ui::Tf_CashOpersEdit>())
{
    ui->setupUi(this);
    bindText(QStringLiteral("CLOPLNAME"), ui->CLOPLNAME);
    bindChoice(QStringLiteral("CSHFLCODE"), ui->CSHFLCODE);
}

Tf_CashOpersEdit::~Tf_CashOpersEdit() = default;
