/*
 * Edits a single column. setup names the column, the label and the length, and every other method
 * reads or writes only that column, keyed by its upper-cased name. setup must therefore run before
 * setRecord, as createEditor does.
 */
#include "u_EditAll.h"
#include "ui_u_EditAll.h"

Tf_EditAll::Tf_EditAll(QWidget *parent) : TRefBookEditor(parent), ui(std::make_unique<Ui::Tf_EditAll>())
{
    ui->setupUi(this);
}

Tf_EditAll::~Tf_EditAll() = default;

void Tf_EditAll::setup(const QString &label, const QString &field, int maxLength)
{
    ui->label0->setText(label);
    m_field = field.toUpper();
    ui->NameEdit->setMaxLength(maxLength);
}

void Tf_EditAll::setRecord(const QVariantMap &row) { ui->NameEdit->setText(row.value(m_field).toString()); }

// The stored value is trimmed, while texts() gives validation the raw typed text.
QVariantMap Tf_EditAll::record() const { return {{m_field, ui->NameEdit->text().trimmed()}}; }

QVariantMap Tf_EditAll::texts() const { return {{m_field, ui->NameEdit->text()}}; }

QString Tf_EditAll::validate() const { return RefBookRules::firstFailure(editorKind(), texts(), m_field); }
