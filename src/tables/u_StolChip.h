#pragma once
#include "ChipOperation.h"
#include "StolChipRules.h"

#include <QDialog>
#include <memory>

class QAbstractTableModel;
class TDM;
namespace Ui { class Tf_StolChip; }

// The chip-count dialog: a user counts one chip operation by denomination or as one
// money sum; the operation time is preset. It shows StolChipRules and passes the input
// in. "Сохранить" closes it accepted only when the rules let the count be saved; the
// caller then writes it (ChipsOper). Each operation has a dialog of its own.
class Tf_StolChip : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_StolChip(TDM &dm, QWidget *parent = nullptr);
    ~Tf_StolChip() override;

    // Presets the fields of one operation; the next show prepares the count.
    void preset(const ChipOperRequest &request);
    StolChipRules &rules() { return m_rules; }
    const StolChipRules &rules() const { return m_rules; }
    // The count as the dialog left it (saved stays false: the caller saves).
    ChipOperResult result() const { return m_rules.result(); }
    Ui::Tf_StolChip *form() const { return ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void Button3Click();       // "Обнулить"
    void Button4Click();       // "Basic Float"
    void Button8Click();       // "Текущие"
    void Button5Click();       // "Сохранить"
    void RadioButton4Click();  // "В фишках"
    void RadioButton5Click();  // "В деньгах"
    void Edit1Change(const QString &text);
    void DBLookupComboBox1Click(int index);

private:
    void FormShow();
    void InitForm();
    void showTable();
    void showMode();
    // Shows what the rules hold now: the rows, the money field and the totals.
    void showCount();

    std::unique_ptr<Ui::Tf_StolChip> ui;
    StolChipRules m_rules;
    QAbstractTableModel *m_model = nullptr;
    bool m_showing = false; // the money field is being set from the rules
};

// Shows the chip dialog for one operation and, when the user saves, writes the count and
// runs callerWrite in the same transaction (ChipOperations). Answers the saved result
// (FOperSum positive, OperTime in whole seconds, the rows and the mode), or an unsaved
// one when the user cancelled, the count was refused or the write failed (its message
// shown).
ChipOperResult ChipsOper(const ChipOperRequest &request, const ChipCallerWrite &callerWrite = {},
                         QWidget *parent = nullptr);
