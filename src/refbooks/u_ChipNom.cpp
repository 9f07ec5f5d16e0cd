/*
 * Builds the chip-denomination editor and binds CHIPNAME to a text box and CHIPPRICE to a number
 * box.
 */
#include "u_ChipNom.h"
#include "ui_u_ChipNom.h"

Tf_ChipNom::Tf_ChipNom(QWidget *parent) : TRefBookEditor(parent), ui(std::make_unique<Ui::Tf_ChipNom>())
{
    ui->setupUi(this);
    bindText(QStringLiteral("CHIPNAME"), ui->CHIPNAME);
    bindNumber(QStringLiteral("CHIPPRICE"), ui->CHIPPRICE);
}

Tf_ChipNom::~Tf_ChipNom() = default;
