/*
 * Builds the game-type editor. It binds the name, the minimum and maximum bet and the risk
 * columns, and applies the decimal-separator guard to the risk box.
 */
#include "u_GameTypes.h"
#include "ui_u_GameTypes.h"

Tf_GameTypes::Tf_GameTypes(QWidget *parent) : TRefBookEditor(parent), ui(std::make_unique<Ui::Tf_GameTypes>())
{
    ui->setupUi(this);
    bindText(QStringLiteral("GAMENAME"), ui->GAMENAME);
    bindNumber(QStringLiteral("BETMIN"), ui->BETMIN);
    bindNumber(QStringLiteral("BETMAX"), ui->BETMAX);
    bindNumber(QStringLiteral("RISK"), ui->RISK);
    guardDecimalSeparator(ui->RISK);
}

Tf_GameTypes::~Tf_GameTypes() = default;
