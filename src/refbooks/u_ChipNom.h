#pragma once
#include "RefBookEditor.h"

#include <memory>

namespace Ui { class Tf_ChipNom; }

// The editor of chip denominations (name and price only).
class Tf_ChipNom : public TRefBookEditor
{
    Q_OBJECT
public:
    explicit Tf_ChipNom(QWidget *parent = nullptr);
    ~Tf_ChipNom() override;
    RefEditor editorKind() const override { return RefEditor::ChipNom; }

private:
    std::unique_ptr<Ui::Tf_ChipNom> ui;
};
