/*
 * Dialog for picking the date of a new day: FormShow caps the picker at the date of GetCurTime(),
 * presets it to that date, and shows the day list's current DAYBEGIN in its display format. The
 * remaining methods read or set the picker and read that text.
 */
#include "F_NewDay.h"
#include "ui_F_NewDay.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "u_GlobalFunction.h"

TNewDay::TNewDay(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TNewDay>())
{
    ui->setupUi(this);
    ui->DateTimePicker->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
}

TNewDay::~TNewDay()
{
    if (NewDay == this)
        NewDay = nullptr;
}

void TNewDay::FormShow()
{
    const QDate today = GetCurTime().date();
    ui->DateTimePicker->setMaximumDate(today);
    ui->DateTimePicker->setDate(today);
    QString last;
    // With no data module, a closed list or a list at its end, the text is left empty.
    if (DM && DM->ZQ_OperDay->isOpen() && !DM->ZQ_OperDay->eof())
        last = DatasetModel::formatValue(DM->ZQ_OperDay->value(QStringLiteral("DAYBEGIN")),
                                         DM->ZQ_OperDay->displayFormat(QStringLiteral("DAYBEGIN")));
    ui->DBEdit1->setText(last);
}

QDate TNewDay::date() const { return ui->DateTimePicker->date(); }

void TNewDay::setDate(const QDate &date) { ui->DateTimePicker->setDate(date); }

QDate TNewDay::maximumDate() const { return ui->DateTimePicker->maximumDate(); }

QString TNewDay::lastDayText() const { return ui->DBEdit1->text(); }
