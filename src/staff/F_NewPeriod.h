#pragma once
#include <QDialog>
#include <functional>
#include <memory>

class QSpinBox;
namespace Ui { class TFNewPeriod; }

// The slot-length dialog "Изменение сетки": 10 to 60 minutes in steps of 5, with quick
// buttons for the usual lengths.
class TFNewPeriod : public QDialog
{
    Q_OBJECT
public:
    explicit TFNewPeriod(QWidget *parent = nullptr);
    ~TFNewPeriod() override;

    QSpinBox *box() const;
    int period() const;
    void setPeriod(int minutes);

    // How the dialog is run: true on "Изменить" (tests answer it).
    static inline std::function<bool(TFNewPeriod &)> runDialog;
    bool run();

private:
    std::unique_ptr<Ui::TFNewPeriod> ui;
};

// The slot-length dialog, created on first use.
inline TFNewPeriod *FNewPeriod = nullptr;
