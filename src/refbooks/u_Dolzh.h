#pragma once
#include "RefBookEditor.h"

#include <memory>

class QButtonGroup;
namespace Ui { class Tf_Dolzh; }

// The editor of staff positions; the choice of table work is POSDEALER (0 none, 1 dealer,
// 2 other work at tables), null while none is chosen.
class Tf_Dolzh : public TRefBookEditor
{
    Q_OBJECT
public:
    explicit Tf_Dolzh(QWidget *parent = nullptr);
    ~Tf_Dolzh() override;
    RefEditor editorKind() const override { return RefEditor::Dolzh; }
    void setRecord(const QVariantMap &row) override;
    QVariantMap record() const override;

private:
    std::unique_ptr<Ui::Tf_Dolzh> ui;
    QButtonGroup *m_dealer;
};
