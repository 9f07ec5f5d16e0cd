#pragma once
#include <QDialog>
#include <QVariant>
#include <memory>

class DatasetModel;
namespace Ui { class TStolChois; }

// The table chooser "Выбор стола": the active tables of DM_Qel's ZQ_Stoly by name; the
// chosen row is ZQ_Stoly's current row. Made on first use and kept, on top of its owner.
class TStolChois : public QDialog
{
    Q_OBJECT
public:
    explicit TStolChois(QWidget *parent = nullptr);
    ~TStolChois() override;
    // The table of the current row (null when the list is empty).
    QVariant chosenStolCode() const;
    Ui::TStolChois *form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::TStolChois> ui;
    DatasetModel *m_model = nullptr;
};

inline TStolChois *StolChois = nullptr;
