/*
 * Builds and runs the client history dialog over ClientHistData, which queries the events of the
 * current client of DM_Qel->ZQ_Clients. The constructor sets up a read-only grid of five columns,
 * takes the default period from the DayBegin and DayEnd system parameters, fills the event-type
 * checklist from ZQ_ClientState and opens the data. After that, a change to either date or to a
 * tick sets the new period or codes in ClientHistData and reopens it. Database failures are only
 * logged and leave the grid as it was; a print failure is also shown to the user.
 */
#include "F_ClientHist.h"
#include "ui_F_ClientHist.h"

#include "ClientHistData.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "PrintPreview.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_DM_Qel.h"

#include <QHeaderView>
#include <QLocale>

namespace {
// The item role that holds each checklist entry's STCODE.
const int CodeRole = Qt::UserRole + 1;
const QString kTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");
}

TClientHist::TClientHist(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TClientHist>())
{
    ui->setupUi(this);
    // Without DM_Qel the data gets a null clients dataset.
    m_data = new ClientHistData(DM_Qel ? DM_Qel->ZQ_Clients : nullptr, this);
    m_model = new DatasetModel(m_data->ZQ_ClientHist, this);
    m_model->setColumns({{QStringLiteral("StateName"), QStringLiteral("Событие"), {}, {}},
                         {QStringLiteral("EVENTTIME"), QStringLiteral("Время"), {}, {}},
                         {QStringLiteral("CRESULT"), QStringLiteral("Сумма"), {}, {}},
                         {QStringLiteral("TEXT"), QStringLiteral("Примечания"), {}, {}},
                         {QStringLiteral("INPUTTIME"), QStringLiteral("Введено"), {}, {}}});
    ui->DBGrid1->setModel(m_model);
    ui->DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->DBGrid1->horizontalHeader()->setStretchLastSection(true);
    ui->DateBegin->setDisplayFormat(kTimeFormat);
    ui->DateEnd->setDisplayFormat(kTimeFormat);

    // The default period from the day's parameters.
    const QDate today = WallTime::now().date();
    // Without DM, empty strings go to defaultStart and defaultEnd.
    QString dayBegin, dayEnd;
    if (DM) {
        dayBegin = GetSysPar(*DM->ZQ_Params, QStringLiteral("DayBegin"));
        dayEnd = GetSysPar(*DM->ZQ_Params, QStringLiteral("DayEnd"));
    }
    ui->DateBegin->setDateTime(ClientHistData::defaultStart(today, dayBegin));
    ui->DateEnd->setDateTime(ClientHistData::defaultEnd(today, dayEnd));
    fillTypes();
    m_data->setPeriod(WallTime::wall(ui->DateBegin->dateTime()), WallTime::wall(ui->DateEnd->dateTime()));
    // A failed open is only logged, and the dialog still shows with an empty grid.
    try {
        m_data->open();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "client history", e);
    }
    // These connections come after fillTypes and the first period, so setting up the widgets
    // triggers no reopen.
    connect(ui->DateBegin, &QDateTimeEdit::dateTimeChanged, this, &TClientHist::periodChanged);
    connect(ui->DateEnd, &QDateTimeEdit::dateTimeChanged, this, &TClientHist::periodChanged);
    connect(ui->CheckListBox1, &QListWidget::itemChanged, this, &TClientHist::typeChanged);
    connect(ui->b_Print, &QToolButton::clicked, this, &TClientHist::print);
}

TClientHist::~TClientHist()
{
    // The global is cleared only when it points to this instance.
    if (ClientHist == this)
        ClientHist = nullptr;
}

void TClientHist::fillTypes()
{
    ui->CheckListBox1->clear();
    Dataset *states = DM_Qel ? DM_Qel->ZQ_ClientState : nullptr;
    if (!states || !states->isOpen())
        return;
    QList<int> codes;
    // At most ClientHistData::MaxEventTypes states are listed; the rest are left out.
    for (int r = 0; r < states->rowCount() && r < ClientHistData::MaxEventTypes; ++r) {
        auto *item = new QListWidgetItem(states->textAt(r, QStringLiteral("STATENAME")), ui->CheckListBox1);
        item->setData(CodeRole, states->valueAt(r, QStringLiteral("STCODE")));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every type starts ticked, and ticking here fires nothing because itemChanged is not
        // connected yet.
        item->setCheckState(Qt::Checked);
    }
    // Columns of event types, each as wide as the longest name with its box.
    ui->CheckListBox1->setGridSize(QSize(qMax(120, ui->CheckListBox1->sizeHintForColumn(0) + 12), 20));
}

void TClientHist::typeChanged(QListWidgetItem *)
{
    // The ticked set is rebuilt from all items on every change; unticking all of them sends an
    // empty list.
    QList<int> codes;
    for (int i = 0; i < ui->CheckListBox1->count(); ++i)
        if (ui->CheckListBox1->item(i)->checkState() == Qt::Checked)
            codes << ui->CheckListBox1->item(i)->data(CodeRole).toInt();
    try {
        m_data->setCodes(codes);
        m_data->reopen();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "client history by event types", e);
    }
}

void TClientHist::periodChanged()
{
    // Both ends are read from the editors again, whichever of them changed.
    m_data->setPeriod(WallTime::wall(ui->DateBegin->dateTime()), WallTime::wall(ui->DateEnd->dateTime()));
    try {
        m_data->reopen();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "client history for the period", e);
    }
}

void TClientHist::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The name is read at every showing because the register's current client may change while the
    // dialog is kept; at eof the field is left empty.
    ui->DBEdit1->setText(DM_Qel && !DM_Qel->ZQ_Clients->eof() ? DM_Qel->ZQ_Clients->text(QStringLiteral("FIO"))
                                                              : QString());
}

QString TClientHist::printTitle() const
{
    const QLocale locale;
    // The title uses the locale's short format, not the editors' display format.
    const QString fmt = locale.dateTimeFormat(QLocale::ShortFormat);
    const QString fio = DM_Qel && !DM_Qel->ZQ_Clients->eof() ? DM_Qel->ZQ_Clients->text(QStringLiteral("FIO")) : QString();
    return ClientHistData::printTitle(fio, locale.toString(ui->DateBegin->dateTime(), fmt),
                                      locale.toString(ui->DateEnd->dateTime(), fmt));
}

void TClientHist::print()
{
    try {
        GridPrinter *printer = DM_Qel->frPrintGrid1;
        // The shared grid printer is bound to this dialog's grid each time before its title and
        // orientation are set.
        PrintPreview::bindGrid(printer, ui->DBGrid1);
        printer->setTitle(printTitle());
        printer->setOrientation(QPageLayout::Portrait);
        PrintPreview::preview(printer, this);
    } catch (const std::exception &e) {
        logFailure(lcPrint(), "client history print", e);
        Messages::error(QStringLiteral("Ошибка формирования отчета!"), this);
    }
}
