#pragma once
#include "ClientFilterSettings.h"

#include <QDialog>
#include <memory>

class Dataset;
class QCheckBox;
class QComboBox;
namespace Ui { class Tf_ClientFiltr; }

// The client register's filter dialog "Фильтры для реестра клиентов": a check box per
// condition that enables its control, the birthday window, and on "Подтвердить" every
// enabled blank number box set to "0". Made by the register and kept as long as it.
class Tf_ClientFiltr : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_ClientFiltr(QWidget *parent = nullptr);
    ~Tf_ClientFiltr() override;

    // Refills the five lists from the data module, keeping each chosen key.
    void fillLists();
    // The dialog's conditions (filtering on or off is the register's). Throws
    // std::invalid_argument when a ticked number box does not hold a whole number.
    ClientFilterSettings settings() const;
    // Puts the dialog back to a state it had.
    void setSettings(const ClientFilterSettings &s);

    QCheckBox *check(ClientFilterSettings::Condition c) const;
    QCheckBox *birthdayCheck() const;
    QWidget *control(ClientFilterSettings::Condition c) const;
    Ui::Tf_ClientFiltr *form() const { return ui.get(); }

public slots:
    void accept() override;

private:
    void updateEnabling();
    void fillList(QComboBox *box, Dataset *ds, const QString &key, const QString &shown);

    std::unique_ptr<Ui::Tf_ClientFiltr> ui;
};
