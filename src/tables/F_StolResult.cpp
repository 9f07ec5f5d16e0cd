/*
 * Runs the hourly drop and result entry. setup stores the day and the table codes. Each showing
 * reads the slot length from the "TableResultPeriod" system parameter, picks the slot holding the
 * current time, and GetDropResult fills a three-column model with that slot's stored values. The
 * spin buttons step the slot and reload. Button1Click checks every total and asks before stored
 * rows are replaced, then accepts; DropResultEntry and DropResultEntryForPit run the one kept
 * dialog and write entries() once it is accepted.
 */
#include "F_StolResult.h"
#include "ui_F_StolResult.h"

#include "AmountRule.h"
#include "DataModule.h"
#include "DayGuard.h"
#include "Logging.h"
#include "Messages.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "U_Hash.h"
#include "u_GlobalFunction.h"

#include <QHeaderView>
#include <QLocale>
#include <QStandardItemModel>

namespace {
const QString WriteFailed = QStringLiteral("Ошибка записи в базу данных!");
enum ResultColumn { ResultName, ResultDrop, ResultResult };
}

TStolResult::TStolResult(QWidget *parent) : QDialog(parent), ui(new Ui::TStolResult), RxMD1(new QStandardItemModel(this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("StolResult"));
    RxMD1->setHorizontalHeaderLabels({QStringLiteral("Стол"), QStringLiteral("Drop"), QStringLiteral("Result")});
    ui->RxDBGrid1->setModel(RxMD1);
    // Amounts show and are typed with a "." before the decimals, whatever the program's locale.
    ui->RxDBGrid1->setLocale(QLocale::c());
    ui->RxDBGrid1->horizontalHeader()->setStretchLastSection(true);
    ui->RxDBGrid1->verticalHeader()->hide();
    connect(ui->SpinUp, &QToolButton::clicked, this, &TStolResult::RxSpinButton1TopClick);
    connect(ui->SpinDown, &QToolButton::clicked, this, &TStolResult::RxSpinButton1BottomClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TStolResult::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Registers itself in the global StolResult, which DropResultEntry reuses instead of making
    // another dialog.
    StolResult = this;
}

TStolResult::~TStolResult()
{
    // Cleared only if the global still points here, so a newer instance stays registered.
    if (StolResult == this)
        StolResult = nullptr;
}

QSqlDatabase TStolResult::db() const { return currentConnection(); }

void TStolResult::setup(const QDateTime &dayBegin, const QList<int> &stolCodes)
{
    m_dayBegin = dayBegin;
    m_codes = stolCodes;
    ui->DateEdit1->setDate(dayBegin.date());
}

void TStolResult::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TStolResult::FormShow()
{
    try {
        DM->ZQ_Params->refresh();
        m_period = OperDayServices::tableResultPeriod(GetSysPar(*DM->ZQ_Params, QStringLiteral("TableResultPeriod")));
        m_slot = StolSnapshots::dialogSlot(GetCurTime().time(), m_period);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("hourly entry: the slot is not read"), e);
        // When the parameter or the time cannot be read, the slot falls back to midnight; m_period
        // keeps what it held, one hour on a first showing.
        m_slot = QTime(0, 0);
    }
    GetDropResult();
}

void TStolResult::GetDropResult()
{
    ui->Edit1->setText(StolSnapshots::slotText(m_slot));
    // Old rows go first, so a failed read leaves an empty grid rather than another slot's values.
    RxMD1->removeRows(0, RxMD1->rowCount());
    try {
        for (const StolSnapshots::Entry &e :
             StolSnapshots::readEntries(db(), m_dayBegin, StolSnapshots::slotOf(m_slot), m_codes)) {
            auto *name = new QStandardItem(e.name);
            // The table code rides on the name cell under Qt::UserRole, where entries() reads it
            // back; the name cell is read-only, so only Drop and Result can be typed.
            name->setData(e.stolCode, Qt::UserRole);
            name->setEditable(false);
            auto *drop = new QStandardItem;
            drop->setData(e.drop, Qt::EditRole);
            auto *result = new QStandardItem;
            result->setData(e.result, Qt::EditRole);
            RxMD1->appendRow({name, drop, result});
        }
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("hourly entry: values not read"), e);
    }
}

QList<StolSnapshots::Entry> TStolResult::entries() const
{
    QList<StolSnapshots::Entry> list;
    for (int r = 0; r < RxMD1->rowCount(); ++r) {
        StolSnapshots::Entry e;
        e.stolCode = RxMD1->item(r, ResultName)->data(Qt::UserRole).toInt();
        e.name = RxMD1->item(r, ResultName)->text();
        e.drop = RxMD1->item(r, ResultDrop)->data(Qt::EditRole).toDouble();
        e.result = RxMD1->item(r, ResultResult)->data(Qt::EditRole).toDouble();
        list << e;
    }
    return list;
}

void TStolResult::step(bool up)
{
    // The new slot is shown at once, with the values stored for it replacing anything typed for
    // the old one.
    m_slot = StolSnapshots::stepSlot(m_slot, m_period, up);
    GetDropResult();
}

void TStolResult::RxSpinButton1TopClick() { step(true); }

void TStolResult::RxSpinButton1BottomClick() { step(false); }

void TStolResult::Button1Click()
{
    // A drop and a result are the table's totals, not amounts of one operation.
    for (const StolSnapshots::Entry &e : entries())
        for (const double total : {e.drop, e.result})
            if (!AmountRule::fitsTotal(total)) {
                // The first total out of AmountRule's range stops here with its warning; nothing
                // is asked and the dialog stays open.
                Messages::warning(AmountRule::refusal(total, AmountRule::kMaxTotal), this);
                return;
            }
    try {
        // Rows already stored for this day, slot and tables are replaced only after the user
        // agrees; declining returns with the dialog and its typed values still open.
        if (StolSnapshots::hasStored(db(), m_dayBegin, StolSnapshots::slotOf(m_slot), m_codes)
            && !Messages::ask(QStringLiteral("В базе данных уже есть записи за этот период!\n"
                                             "Эти записи будут заменены новыми.\nПродолжить?"),
                              this))
            return;
    } catch (const std::exception &e) {
        // The typed values stay: the user may try again.
        logFailure(lcUi(), QStringLiteral("hourly entry: stored rows not read"), e);
        Messages::error(WriteFailed, this);
        return;
    }
    // Accepting writes nothing: DropResultEntry writes entries() after exec returns Accepted.
    accept();
}

void TStolResult::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TStolResult::FormResize()
{
    // Rows 30 pixels high: as many as the grid's height holds.
    ui->RxDBGrid1->verticalHeader()->setDefaultSectionSize(30);
}

bool DropResultEntry(const QList<int> &stolCodes, QWidget *parent)
{
    // Without the data module there is no connection, so nothing is shown and nothing is written.
    if (!DM)
        return false;
    const QSqlDatabase db = DM->ZConnection;
    QVariant day;
    try {
        // The current day is read from the database on every call; a null answer means no day is
        // set.
        day = StolSnapshots::currentDayBegin(db);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("hourly entry: current day not read"), e);
        Messages::error(WriteFailed, parent);
        return false;
    }
    if (day.isNull()) {
        Messages::information(QStringLiteral("Не установлен текущий операционный день!"), parent);
        return false;
    }
    if (!StolResult)
        new TStolResult(parent);
    StolResult->setup(day.toDateTime(), stolCodes);
    // runStolResult lets tests type and answer instead of the modal exec().
    const int answer = runStolResult ? runStolResult(*StolResult) : StolResult->exec();
    if (answer != QDialog::Accepted)
        return false;
    try {
        // The day and the slot come back from the dialog, as the user may have stepped the slot
        // before confirming.
        StolSnapshots::writeManual(db, StolResult->dayBegin(), StolSnapshots::slotOf(StolResult->slot()),
                                   StolResult->entries());
        return true;
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("hourly entry not written"), e);
        Messages::error(WriteFailed, parent);
        return false;
    }
}

bool DropResultEntryForPit(int pitCode, QWidget *parent)
{
    if (!DM)
        return false;
    QList<int> codes;
    try {
        // A failure to read the tables ends the call without a message, only logged.
        codes = StolSnapshots::activeTablesOfPit(DM->ZConnection, pitCode);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("hourly entry: tables not read"), e);
        return false;
    }
    return DropResultEntry(codes, parent);
}
