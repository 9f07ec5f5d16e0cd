#pragma once
#include "RefBookEditor.h"

#include <memory>

namespace Ui { class Tf_EditAll; }

// The editor of books that hold only a name: the caller names the column and the label.
class Tf_EditAll : public TRefBookEditor
{
    Q_OBJECT
public:
    explicit Tf_EditAll(QWidget *parent = nullptr);
    ~Tf_EditAll() override;
    RefEditor editorKind() const override { return RefEditor::EditAll; }
    void setup(const QString &label, const QString &field, int maxLength);
    void setRecord(const QVariantMap &row) override;
    QVariantMap record() const override;
    QVariantMap texts() const override;
    QString validate() const override;

private:
    std::unique_ptr<Ui::Tf_EditAll> ui;
    QString m_field;
};
