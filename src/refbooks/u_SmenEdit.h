#pragma once
#include "RefBookEditor.h"

#include <memory>

class QButtonGroup;
namespace Ui { class Tf_SmenEdit; }

// The editor of shifts: a name and two clock times, each on the current or the next day.
// The times are stored on the base dates (see ShiftBaseDate).
class Tf_SmenEdit : public TRefBookEditor
{
    Q_OBJECT
public:
    explicit Tf_SmenEdit(QWidget *parent = nullptr);
    ~Tf_SmenEdit() override;
    RefEditor editorKind() const override { return RefEditor::SmenEdit; }

    // A new shift: both times at the given clock time, neither day chosen.
    void setNewTimes(const QTime &time);
    void setRecord(const QVariantMap &row) override;
    QVariantMap record() const override;
    QString validate() const override;

    // The begin's and the end's day choice as ticked now.
    ShiftDay beginDay() const;
    ShiftDay endDay() const;

private:
    ShiftBaseDate::Shift shift() const;
    std::unique_ptr<Ui::Tf_SmenEdit> ui;
    QButtonGroup *m_beginDay;
    QButtonGroup *m_endDay;
};
