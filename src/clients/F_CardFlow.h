#pragma once
#include "ClubCards.h"

#include <QDialog>
#include <QVariant>
#include <functional>

namespace Ui {
class TCardFlow;
}

// The reason of a card operation. It offers no cancel: however it is closed, the row
// under its cursor is taken (the first unless the user chose another).
class TCardFlow : public QDialog
{
    Q_OBJECT
public:
    explicit TCardFlow(const QList<ClubCards::Reason> &reasons, QWidget *parent = nullptr);
    ~TCardFlow() override;

    QVariant chosenSubCode() const;

    // The sub-code chosen among the direction's reasons; with none, no dialog and null.
    // `show` runs the dialog modally (the main window's way of showing forms).
    static QVariant chooseReason(const QSqlDatabase &db, int flowCode, QWidget *parent,
                                 const std::function<void(QDialog *)> &show);

private:
    std::unique_ptr<Ui::TCardFlow> ui;
    QList<ClubCards::Reason> m_reasons;
};
