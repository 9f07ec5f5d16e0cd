/*
 * Builds the dialog from its form and closes it with done(1) for Button1 and done(2) for Button2.
 * setPits fills the pit combo with PITNAME text and PITCODE data. stolName and pitCode read back
 * what the user left in the dialog.
 */
#include "F_StolNew.h"
#include "ui_F_StolNew.h"

TStolNew::TStolNew(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TStolNew>())
{
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { done(1); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { done(2); });
}

TStolNew::~TStolNew() = default;

void TStolNew::setPits(const QList<QPair<QVariant, QString>> &pits, const QVariant &pitCode)
{
    ui->DBLookupComboBox1->clear();
    for (const auto &p : pits)
        ui->DBLookupComboBox1->addItem(p.second, p.first);
    // A null or unknown pitCode falls back to the first pit, so a new table gets a pit whenever
    // one exists; an empty list leaves index -1, which pitCode() turns into a null QVariant.
    const int at = pitCode.isNull() ? -1 : ui->DBLookupComboBox1->findData(pitCode);
    ui->DBLookupComboBox1->setCurrentIndex(at >= 0 ? at : (pits.isEmpty() ? -1 : 0));
}

void TStolNew::setStolName(const QString &name) { ui->DBEdit1->setText(name); }
QString TStolNew::stolName() const { return ui->DBEdit1->text(); }
QVariant TStolNew::pitCode() const
{
    return ui->DBLookupComboBox1->currentIndex() < 0 ? QVariant() : ui->DBLookupComboBox1->currentData();
}
QLineEdit *TStolNew::nameEdit() const { return ui->DBEdit1; }
QComboBox *TStolNew::pitList() const { return ui->DBLookupComboBox1; }
