/*
 * Lets the user pick the reason for a card operation and returns its sub-code. chooseReason loads
 * the reasons for the flow code, skips the dialog when there are none, runs it through the
 * caller's show function or exec(), and reads the current row however the dialog ended. The list
 * rows follow m_reasons in order, so a row index maps straight to a reason.
 */
#include "F_CardFlow.h"
#include "CardReadRule.h"

#include "ui_F_CardFlow.h"

TCardFlow::TCardFlow(const QList<ClubCards::Reason> &reasons, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TCardFlow>()), m_reasons(reasons)
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    // No close box: the dialog ends with its one button (Escape takes the row too).
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    for (const ClubCards::Reason &r : reasons)
        ui->DBGrid1->addItem(r.name);
    // The first row is preselected, so confirming at once returns the first reason's sub-code.
    ui->DBGrid1->setCurrentRow(0);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->DBGrid1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

TCardFlow::~TCardFlow() = default;

QVariant TCardFlow::chosenSubCode() const
{
    const int row = ui->DBGrid1->currentRow();
    // With no current row (-1), the result is null.
    if (row < 0 || row >= m_reasons.size())
        return QVariant();
    return m_reasons.at(row).subCode;
}

QVariant TCardFlow::chooseReason(const QSqlDatabase &db, int flowCode, QWidget *parent,
                                 const std::function<void(QDialog *)> &show)
{
    const QList<ClubCards::Reason> reasons = ClubCards::reasons(db, flowCode);
    if (reasons.isEmpty())
        return QVariant();
    TCardFlow dialog(reasons, parent);
    if (show)
        show(&dialog);
    else
        dialog.exec();
    return dialog.chosenSubCode();
}
