/*
 * Shows and edits an opening's Fill, Credit and Drop and its float list. FormShow writes the three
 * amounts as money text and builds one table row per Row: name and price as plain items, and a
 * spin box each for the open and close counts. It keeps the rows in m_rows. counts() walks m_rows
 * in the same order, reads the spin boxes back and pairs each count with its chip code and price.
 * Button1Click needs all three amounts before confirming.
 */
#include "F_FloatHist.h"
#include "ui_F_FloatHist.h"

#include "AmountInput.h"
#include "CardReadRule.h"
#include "DatasetModel.h"
#include "Messages.h"
#include "StolHistIntervals.h"
#include "StolLook.h"

#include <QHeaderView>
#include <QSpinBox>

namespace {
// The table's column order. FormShow and counts() index cells by it.
enum FloatColumn { FloatName, FloatPrice, FloatOpen, FloatClose };
// Amounts as the table windows show money, so they edit as typed.
QString amountText(const QVariant &v) { return DatasetModel::formatValue(v, StolLook::kMoney); }
} // namespace

TFloatHistory::TFloatHistory(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFloatHistory>())
{
    ui->setupUi(this);
    CardReadRule::logOnly(this);
    for (QLineEdit *e : {ui->Edit1, ui->Edit2, ui->Edit3})
        AmountInput::attach(e);
    ui->RxFloat->setColumnCount(4);
    ui->RxFloat->setHorizontalHeaderLabels(
        {QStringLiteral("Фишки"), QStringLiteral("Номинал"), QStringLiteral("Open Float"), QStringLiteral("Close Float")});
    ui->RxFloat->verticalHeader()->hide();
    ui->RxFloat->horizontalHeader()->setStretchLastSection(true);
    // Items cannot be edited in place; only the spin boxes change counts.
    ui->RxFloat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(ui->Button1, &QPushButton::clicked, this, &TFloatHistory::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFloatHistory::~TFloatHistory()
{
    if (FloatHistory == this)
        FloatHistory = nullptr;
}

void TFloatHistory::FormShow(const QVariant &fill, const QVariant &credit, const QVariant &drop, const QList<Row> &rows)
{
    ui->Edit1->setText(amountText(fill));
    ui->Edit2->setText(amountText(credit));
    ui->Edit3->setText(amountText(drop));
    m_rows = rows;
    // Setting the row count to zero first drops the previous rows and their cell widgets before
    // new ones are made.
    ui->RxFloat->setRowCount(0);
    ui->RxFloat->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        ui->RxFloat->setItem(r, FloatName, new QTableWidgetItem(rows[r].chipName));
        ui->RxFloat->setItem(r, FloatPrice, new QTableWidgetItem(amountText(rows[r].price)));
        for (int col : {FloatOpen, FloatClose}) {
            auto *count = new QSpinBox(ui->RxFloat);
            // Counts run from 0 to 9999999, whole numbers only.
            count->setRange(0, 9999999);
            count->setValue(col == FloatOpen ? rows[r].openCount : rows[r].closeCount);
            ui->RxFloat->setCellWidget(r, col, count);
        }
    }
}

QList<StolHistWriter::FloatCount> TFloatHistory::counts() const
{
    QList<StolHistWriter::FloatCount> out;
    for (int r = 0; r < m_rows.size(); ++r) {
        // The cell at (r, col) is one of the spin boxes FormShow placed, since the table rows
        // match m_rows one for one.
        auto count = [&](int col) { return static_cast<QSpinBox *>(ui->RxFloat->cellWidget(r, col))->value(); };
        out << StolHistWriter::FloatCount{m_rows[r].chipCode, m_rows[r].price, count(FloatOpen), count(FloatClose)};
    }
    return out;
}

QVariant TFloatHistory::fill() const { return stolHistAmount(ui->Edit1); }
QVariant TFloatHistory::credit() const { return stolHistAmount(ui->Edit2); }
QVariant TFloatHistory::drop() const { return stolHistAmount(ui->Edit3); }
QLineEdit *TFloatHistory::fillEdit() const { return ui->Edit1; }
QLineEdit *TFloatHistory::creditEdit() const { return ui->Edit2; }
QLineEdit *TFloatHistory::dropEdit() const { return ui->Edit3; }
QTableWidget *TFloatHistory::floatList() const { return ui->RxFloat; }

void TFloatHistory::Button1Click()
{
    // A null amount means nothing was entered. 0 counts as entered, so it passes.
    if (fill().isNull() || credit().isNull() || drop().isNull()) {
        Messages::warning(QStringLiteral("Введите сумму!"), this);
        return;
    }
    // The amounts are confirmed only after all three are present, and the dialog closes only on
    // confirmation.
    if (AmountInput::confirm({ui->Edit1, ui->Edit2, ui->Edit3}, this))
        accept();
}
