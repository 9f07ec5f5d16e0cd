/*
 * Builds the table chooser as a one-column read-only grid over DM_Qel's ZQ_Stoly showing STOLNAME.
 * The grid's current row and the dataset's current row are kept in step both ways. A double click
 * or OK accepts and Cancel rejects; the choice is then read from the dataset's current row through
 * chosenStolCode.
 */
#include "u_StolChois.h"
#include "ui_u_StolChois.h"

#include "DatasetModel.h"
#include "u_DM_Qel.h"

#include <QHeaderView>

TStolChois::TStolChois(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), ui(std::make_unique<Ui::TStolChois>())
{
    ui->setupUi(this);
    m_model = new DatasetModel(DM_Qel->ZQ_Stoly, this);
    m_model->setColumns({{QStringLiteral("STOLNAME"), QStringLiteral("Стол"), {}, {}}});
    ui->DBGrid1->setModel(m_model);
    ui->DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    ui->DBGrid1->verticalHeader()->hide();
    Dataset *stoly = DM_Qel->ZQ_Stoly;
    // The grid's row and ZQ_Stoly's current row move together.
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [stoly](const QModelIndex &current) {
                // The row check breaks the echo: moving the dataset fires its currentRowChanged,
                // which calls follow, which selects this same row again.
                if (current.isValid() && stoly->currentRow() != current.row())
                    stoly->setCurrentRow(current.row());
            });
    const auto follow = [this, stoly] {
        // At eof there is no row to select, so the grid's selection is left as it is.
        if (!stoly->eof())
            ui->DBGrid1->selectRow(stoly->currentRow());
    };
    connect(stoly, &Dataset::opened, this, follow);
    connect(stoly, &Dataset::currentRowChanged, this, follow);
    connect(ui->DBGrid1, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(ui->b_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Selects the dataset's row at once, since ZQ_Stoly may already be open and will not emit
    // opened again.
    follow();
}

TStolChois::~TStolChois()
{
    // The global is cleared only when it still points at this dialog.
    if (StolChois == this)
        StolChois = nullptr;
}

QVariant TStolChois::chosenStolCode() const
{
    Dataset *stoly = DM_Qel ? DM_Qel->ZQ_Stoly : nullptr;
    // Gives an empty QVariant when DM_Qel is null, ZQ_Stoly is closed, or it is at eof.
    return stoly && stoly->isOpen() && !stoly->eof() ? stoly->value(QStringLiteral("STOLCODE")) : QVariant();
}
