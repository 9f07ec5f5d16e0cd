/*
 * Declares the cash-article editor. Its generated form is held by a unique pointer to an
 * incomplete type, so the destructor is defined in the source file, where that type is complete.
 */
#pragma once
#include "RefBookEditor.h"

#include <memory>

namespace Ui { class Tf_CashOpersEdit; }

// The editor of cash-desk articles ("Расход" 0, "Приход" 1).
class Tf_CashOpersEdit : public TRefBookEditor
{
    Q_OBJECT
public:
    explicit Tf_CashOpersEdit(QWidget *parent = nullptr);
    ~Tf_CashOpersEdit() override;
    RefEditor editorKind() const override { return RefEditor::CashOpersEdit; }

private:
    std::unique_ptr<Ui::Tf_CashOpersEdit> ui;
};
