/*
 * Declares the card-type editor, which reports CardTypeEdit so validation applies that editor's
 * checks.
 */
#pragma once
#include "RefBookEditor.h"

#include <memory>

namespace Ui { class Tf_CardTypeEdit; }

// The editor of club card types.
class Tf_CardTypeEdit : public TRefBookEditor
{
    Q_OBJECT
public:
    explicit Tf_CardTypeEdit(QWidget *parent = nullptr);
    ~Tf_CardTypeEdit() override;
    RefEditor editorKind() const override { return RefEditor::CardTypeEdit; }

private:
    std::unique_ptr<Ui::Tf_CardTypeEdit> ui;
};
