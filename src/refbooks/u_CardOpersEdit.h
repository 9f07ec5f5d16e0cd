/*
 * Declares the card-operation editor; the form is owned by unique_ptr, so the destructor is
 * defined where the form type is complete.
 */
#pragma once
#include "RefBookEditor.h"

#include <memory>

namespace Ui { class Tf_CardOpersEdit; }

// The editor of club card operations ("Расход" 0, "Приход" 1).
class Tf_CardOpersEdit : public TRefBookEditor
{
    Q_OBJECT
public:
    explicit Tf_CardOpersEdit(QWidget *parent = nullptr);
    ~Tf_CardOpersEdit() override;
    RefEditor editorKind() const override { return RefEditor::CardOpersEdit; }

private:
    std::unique_ptr<Ui::Tf_CardOpersEdit> ui;
};
