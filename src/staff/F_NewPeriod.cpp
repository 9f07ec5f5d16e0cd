/*
 * Builds the slot-length dialog, wires the quick buttons to the spin box and registers the dialog
 * in the global FNewPeriod.
 */
#include "F_NewPeriod.h"
#include "ui_F_NewPeriod.h"

#include <QLineEdit>
#include <QPushButton>

TFNewPeriod::TFNewPeriod(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFNewPeriod>())
{
    ui->setupUi(this);
    // Typed text is refused; the arrows and the quick buttons set the length.
    if (auto *edit = ui->SpinEdit1->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    for (QPushButton *b : {ui->Button20, ui->Button10, ui->Button15, ui->Button30, ui->Button40, ui->Button60})
        connect(b, &QPushButton::clicked, this, [this, b] { ui->SpinEdit1->setValue(b->text().toInt()); });
    FNewPeriod = this;
}

TFNewPeriod::~TFNewPeriod()
{
    // Only clears the global if it still points at this dialog.
    if (FNewPeriod == this)
        FNewPeriod = nullptr;
}

QSpinBox *TFNewPeriod::box() const { return ui->SpinEdit1; }
int TFNewPeriod::period() const { return ui->SpinEdit1->value(); }
void TFNewPeriod::setPeriod(int minutes) { ui->SpinEdit1->setValue(minutes); }

// A set runDialog hook answers instead of the modal loop; otherwise the result is true only when
// the dialog was accepted.
bool TFNewPeriod::run() { return runDialog ? runDialog(*this) : exec() == QDialog::Accepted; }
