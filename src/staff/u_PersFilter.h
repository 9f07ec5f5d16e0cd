#pragma once
#include "PersonalQuery.h"

#include <QDialog>
#include <memory>

namespace Ui { class Tf_PersFilter; }

// The register's filter dialog "Фильтры для реестра персонала": date bounds, position,
// state, least category and the employment choice. It lives as long as the register, so
// its settings do.
class Tf_PersFilter : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_PersFilter(QWidget *parent = nullptr);
    ~Tf_PersFilter() override;

    // The filter as the dialog holds it.
    PersonalQuery::Filter filter() const;
    // Re-reads the position and state lists.
    void refreshLists();

public slots:
    // "Подтвердить": an enabled blank category becomes "0".
    void accept() override;

private:
    std::unique_ptr<Ui::Tf_PersFilter> ui;
};
