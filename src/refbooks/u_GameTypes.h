/*
 * Declares the game-type editor. Its form is owned by a unique pointer, so the destructor is
 * defined in the source file.
 */
#pragma once
#include "RefBookEditor.h"

#include <memory>

namespace Ui { class Tf_GameTypes; }

// The editor of game types.
class Tf_GameTypes : public TRefBookEditor
{
    Q_OBJECT
public:
    explicit Tf_GameTypes(QWidget *parent = nullptr);
    ~Tf_GameTypes() override;
    RefEditor editorKind() const override { return RefEditor::GameTypes; }

private:
    std::unique_ptr<Ui::Tf_GameTypes> ui;
};
