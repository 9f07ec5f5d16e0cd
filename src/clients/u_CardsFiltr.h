#pragma once
#include "CardListQuery.h"

#include <QDialog>
#include <memory>

namespace Ui { class Tf_CardsFiltr; }

// The card register's filter dialog "Фильтры для реестра карточек": state, type, the
// registering user, the registration dates and free or issued cards. A check box enables
// its control. It lives as long as the register, so its settings do.
class Tf_CardsFiltr : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_CardsFiltr(QWidget *parent = nullptr);
    ~Tf_CardsFiltr() override;

    // The filter as the dialog holds it: a condition for each ticked box.
    CardListQuery::Filter filter() const;
    // Re-reads the lists of states, types and users.
    void fillLists();

private:
    std::unique_ptr<Ui::Tf_CardsFiltr> ui;
};
