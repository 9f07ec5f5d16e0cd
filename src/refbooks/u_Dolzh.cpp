/*
 * Builds the staff-position editor. Name and pay go through the base editor's bindings. The
 * table-work choice is a button group whose ids 0, 1 and 2 are the POSDEALER values this class
 * reads and writes itself.
 */
#include "u_Dolzh.h"
#include "ui_u_Dolzh.h"

#include <QButtonGroup>

Tf_Dolzh::Tf_Dolzh(QWidget *parent) : TRefBookEditor(parent), ui(std::make_unique<Ui::Tf_Dolzh>())
{
    ui->setupUi(this);
    bindText(QStringLiteral("POSNAME"), ui->POSNAME);
    bindNumber(QStringLiteral("POSPAY"), ui->POSPAY);
    m_dealer = new QButtonGroup(this);
    m_dealer->addButton(ui->rbNoTable, 0);
    m_dealer->addButton(ui->rbDealer, 1);
    m_dealer->addButton(ui->rbOtherTable, 2);
}

Tf_Dolzh::~Tf_Dolzh() = default;

void Tf_Dolzh::setRecord(const QVariantMap &row)
{
    TRefBookEditor::setRecord(row);
    const QVariant v = row.value(QStringLiteral("POSDEALER"));
    // A null POSDEALER, or an id with no button, checks nothing and leaves the buttons as they
    // were.
    if (QAbstractButton *b = v.isNull() ? nullptr : m_dealer->button(v.toInt()))
        b->setChecked(true);
}

QVariantMap Tf_Dolzh::record() const
{
    QVariantMap r = TRefBookEditor::record();
    const int id = m_dealer->checkedId();
    // checkedId is -1 while no button is checked, and that is stored as a null POSDEALER.
    r.insert(QStringLiteral("POSDEALER"), id < 0 ? QVariant() : QVariant(id));
    return r;
}
