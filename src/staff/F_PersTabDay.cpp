#include "F_PersTabDay.h"
#include "ui_F_PersTabDay.h"

#include "DayGuard.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "F_FormFilter.h"
#include "F_NewPeriod.h"
#include "GridPrinter.h"
#include "Messages.h"
#include "OperDayServices.h"
#include "PrintPreview.h"
#include "Sql.h"
#include "StaffUi.h"
#include "TableRoster.h"
#include "TableRosterModel.h"
#include "U_Hash.h"
#include "u_GlobalFunction.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QShowEvent>

using namespace StaffUi;

namespace {
const QString WriteError = QStringLiteral("Ошибка записи в базу данных!");
const QString NotSaved = QStringLiteral("Расписание не сохранено! Сохранить?");
} // namespace

TPersTabDay::TPersTabDay(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TPersTabDay>())
{
    ui->setupUi(this);
    m_designSize = size();
    setAttribute(Qt::WA_DeleteOnClose);
    PersTabDay = this;
    FormCreate();
}

TPersTabDay::~TPersTabDay()
{
    // The grid is hidden after the roster is gone: it must not ask the model then.
    ui->DBGrid1->setModel(nullptr);
    if (FormFilter && FormFilter->isVisible())
        FormFilter->hide();
    if (PersTabDay == this)
        PersTabDay = nullptr;
}

QTableView *TPersTabDay::DBGrid1() const { return ui->DBGrid1; }
QAction *TPersTabDay::action(const QString &name) const { return findChild<QAction *>(name); }
QString TPersTabDay::panelText(int panel) const { return m_panels.value(panel) ? m_panels.at(panel)->text() : QString(); }
QString TPersTabDay::shiftText() const { return ui->DBEdit1->text(); }
bool TPersTabDay::unsaved() const { return ui->Save->isEnabled(); }

void TPersTabDay::FormCreate()
{
    m_roster = std::make_unique<TableRoster>(connection());
    m_model = new TableRosterModel(m_roster.get(), this);
    ui->DBGrid1->setModel(m_model);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    ui->DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->DBGrid1->addActions({ui->Order, ui->ClearCell, ui->ClearLine, ui->ClearColumn});

    ZQ_Smena = new Dataset(QStringLiteral("ZQ_Smena"), QStringLiteral("select SMCODE, SMNAME, SMBEGIN, SMEND from smena"), this);
    ZQ_Smena->setDatabase(connection());
    ZQ_Smena->setKeyFields({QStringLiteral("SMCODE")});
    m_smenaModel = new DatasetModel(ZQ_Smena, this);
    m_smenaModel->setColumns({{QStringLiteral("SMNAME"), QStringLiteral("Смена"), {}, {}}});
    ZQ_Stoly = new Dataset(QStringLiteral("ZQ_Stoly"),
                           QStringLiteral("select STOLCODE, STOLNAME from Stoly where ISACTIVE = 1 order by STOLNAME"), this);
    ZQ_Stoly->setDatabase(connection());
    ZQ_Stoly->setKeyFields({QStringLiteral("STOLCODE")});
    m_stolyModel = new DatasetModel(ZQ_Stoly, this);
    m_stolyModel->setColumns({{QStringLiteral("STOLNAME"), QStringLiteral("Стол"), {}, {}}});
    frPrintGrid1 = new GridPrinter(this);

    for (int i = 0; i < 2; ++i) {
        auto *panel = new QLabel(this);
        panel->setMinimumWidth(i == 0 ? 100 : 220);
        ui->StatusBar1->addWidget(panel);
        m_panels << panel;
    }
    ui->DBEdit2->hide();
    ui->DBEdit1->installEventFilter(this);
    ui->DBEdit2->installEventFilter(this);

    connect(ui->Save, &QAction::triggered, this, &TPersTabDay::SaveExecute);
    connect(ui->Cancel, &QAction::triggered, this, &TPersTabDay::RefreshExecute);
    connect(ui->Refresh, &QAction::triggered, this, &TPersTabDay::RefreshExecute);
    connect(ui->NewPeriod, &QAction::triggered, this, &TPersTabDay::NewPeriodExecute);
    connect(ui->act_Generate, &QAction::triggered, this, &TPersTabDay::act_GenerateExecute);
    connect(ui->Order, &QAction::triggered, this, &TPersTabDay::OrderExecute);
    connect(ui->ClearCell, &QAction::triggered, this, &TPersTabDay::ClearCellExecute);
    connect(ui->ClearLine, &QAction::triggered, this, &TPersTabDay::ClearLineExecute);
    connect(ui->ClearColumn, &QAction::triggered, this, &TPersTabDay::ClearColumnExecute);
    connect(ui->QuickInput, &QAction::toggled, this, &TPersTabDay::QuickInputExecute);
    connect(ui->ReportHGraf, &QAction::triggered, this, &TPersTabDay::ReportHGrafExecute);
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this](bool on) { ui->DBGrid1->setColumnHidden(2, !on); });
    connect(ui->DateTimePicker1, &QDateEdit::dateChanged, this, &TPersTabDay::dateChanged);
    connect(ui->DBGrid1, &QTableView::clicked, this, &TPersTabDay::gridClicked);
    connect(ui->DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_menuAt = ui->DBGrid1->viewport()->mapToGlobal(pos);
        QMenu menu(this);
        menu.addActions({ui->Order, ui->ClearCell});
        menu.addSeparator();
        menu.addActions({ui->ClearLine, ui->ClearColumn});
        menu.exec(m_menuAt);
        m_menuAt = QPoint();
    });
    connect(ZQ_Stoly, &Dataset::currentRowChanged, this, &TPersTabDay::showQuickTable);
    connect(ZQ_Stoly, &Dataset::opened, this, &TPersTabDay::showQuickTable);

    m_roster->PeriodMin = 20;
    m_roster->RosterInDb = 0;
    showPeriod();
    try {
        ZQ_Smena->open();
        ZQ_Stoly->open();
    } catch (const std::exception &e) {
        logError("table roster lists:", e);
    }
    QDate today;
    try {
        today = GetCurTime().date();
    } catch (const std::exception &e) {
        logError("table roster date:", e);
    }
    if (!today.isValid())
        today = QDate::currentDate();
    m_inDateChange = true;
    ui->DateTimePicker1->setDate(today);
    m_inDateChange = false;
    m_roster->setDate(today);
    if (!ZQ_Smena->isEmpty())
        ZQ_Smena->setCurrentRow(0);
    setUnsaved(false);
    LoadTab();
}

// ---- Showing, closing ---------------------------------------------------------------------

void TPersTabDay::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_sized) {
        m_sized = true;
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->resize(frame->size().expandedTo(m_designSize));
    }
    reopenLists();
    applyRights();
}

void TPersTabDay::reopenLists()
{
    // The lists follow what other workstations changed; the current shift stays current.
    const QVariant shift = ZQ_Smena->eof() ? QVariant() : ZQ_Smena->value(QStringLiteral("SMCODE"));
    try {
        ZQ_Smena->refresh();
        if (!shift.isNull())
            ZQ_Smena->locate(QStringLiteral("SMCODE"), shift);
        ZQ_Stoly->refresh();
        m_roster->readTables();
    } catch (const std::exception &e) {
        logError("table roster lists:", e);
    }
}

void TPersTabDay::applyRights()
{
    const bool change = CheckRight(QStringLiteral("VX_PersTab"), QStringLiteral("U"));
    for (QAction *a : {ui->Save, ui->NewPeriod, ui->act_Generate, ui->Order, ui->ClearCell, ui->ClearLine,
                       ui->ClearColumn, ui->QuickInput})
        a->setVisible(change);
}

void TPersTabDay::closeEvent(QCloseEvent *event)
{
    // A save that did not happen keeps the window and its grid.
    if (unsaved() && Messages::ask(NotSaved, this) && !SaveExecute()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TPersTabDay::setUnsaved(bool on)
{
    ui->Save->setEnabled(on);
    ui->Cancel->setEnabled(on);
}

void TPersTabDay::showPeriod()
{
    m_panels[1]->setText(QStringLiteral(" Период планирования - %1 минут").arg(m_roster->PeriodMin));
}

void TPersTabDay::showShift()
{
    const TableRoster::Shift *s = m_roster->shift();
    ui->DBEdit1->setText(s ? s->name : QString());
    ui->SmBegin->setText(s ? s->smBegin.time().toString(QStringLiteral("HH:mm")) : QString());
    ui->SmEnd->setText(s ? s->smEnd.time().toString(QStringLiteral("HH:mm")) : QString());
}

// ---- Loading --------------------------------------------------------------------------------

bool TPersTabDay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == ui->DBEdit1)
            shiftBoxDoubleClick();
        else if (watched == ui->DBEdit2)
            quickPickShow();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TPersTabDay::setPickerDate(const QDate &date) { ui->DateTimePicker1->setDate(date); }

void TPersTabDay::dateChanged()
{
    if (m_inDateChange)
        return;
    const QDate date = ui->DateTimePicker1->date();
    if (date == m_roster->date())
        return;
    if (unsaved() && Messages::ask(NotSaved, this) && !SaveExecute()) {
        // Not saved: the date stays, and so do the changes.
        m_inDateChange = true;
        ui->DateTimePicker1->setDate(m_roster->date());
        m_inDateChange = false;
        return;
    }
    m_roster->setDate(date);
    LoadTab();
}

void TPersTabDay::LoadTab()
{
    const int shift = ZQ_Smena->isOpen() && !ZQ_Smena->eof() ? ZQ_Smena->value(QStringLiteral("SMCODE")).toInt() : -1;
    ui->DBGrid1->setUpdatesEnabled(false);
    try {
        m_roster->readShifts();
        m_roster->setShift(shift);
        m_roster->LoadTab();
    } catch (const std::exception &e) {
        // A reload that fails shows its own text.
        logError("table roster load:", e);
        Messages::error(ownText(e), this);
    }
    rebuilt();
    setUnsaved(false);
    showShift();
    showPeriod();
    ui->DBGrid1->setUpdatesEnabled(true);
}

void TPersTabDay::rebuilt()
{
    m_model->reset();
    ui->DBGrid1->setColumnHidden(2, !ui->CheckBox1->isChecked());
    ui->DBGrid1->setColumnWidth(0, 20);
    ui->DBGrid1->setColumnWidth(1, 64 * 2);
    ui->DBGrid1->setColumnWidth(2, 64 * 2);
    for (int s = 0; s < m_roster->slotCount(); ++s)
        ui->DBGrid1->setColumnWidth(m_model->columnOfSlot(s), 40);
    ui->DBGrid1->setColumnWidth(m_model->daysColumn(), 40);
    if (m_model->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_model->index(0, TableRosterModel::FirstSlot));
}

void TPersTabDay::RefreshExecute()
{
    if (unsaved() && !Messages::ask(QStringLiteral("Расписание на экране будет заменено! Продолжить?"), this))
        return;
    LoadTab();
}

void TPersTabDay::runList()
{
    if (runPickList)
        runPickList();
    else
        FormFilter->exec();
}

void TPersTabDay::shiftBoxDoubleClick()
{
    const int previous = m_roster->smCode();
    try {
        ZQ_Smena->refresh();
        ZQ_Smena->locate(QStringLiteral("SMCODE"), previous);
    } catch (const std::exception &e) {
        logError("shift list:", e);
    }
    TFormFilter *list = ensureFormFilter();
    list->setSource(m_smenaModel);
    list->placeUnder(ui->DBEdit1, 0, 24, 150);
    runList();
    if (FilterSelected)
        NewSmena(previous);
}

void TPersTabDay::NewSmena(int previousSmCode)
{
    if (ZQ_Smena->eof())
        return;
    if (unsaved() && !Messages::ask(QStringLiteral("Расписание не сохранено! Перейти к новому?"), this)) {
        ZQ_Smena->locate(QStringLiteral("SMCODE"), previousSmCode);
        return;
    }
    LoadTab();
}

// ---- Saving ---------------------------------------------------------------------------------

bool TPersTabDay::SaveExecute()
{
    if (!ui->Save->isEnabled())
        return true;
    if (!Messages::ask(QStringLiteral("Расписание в БД будет заменено! Продолжить?"), this))
        return false;
    try {
        m_roster->save();
    } catch (const TableRoster::ChangedElsewhere &) {
        Messages::warning(TableRoster::ChangedText, this);
        return false;
    } catch (const DayGuard::DayClosed &) {
        Messages::warning(TableRoster::ClosedText, this);
        return false;
    } catch (const std::exception &e) {
        logError("table roster save:", e);
        Messages::error(WriteError, this);
        return false;
    }
    setUnsaved(false);
    if (m_model->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_model->index(0, qMax(ui->DBGrid1->currentIndex().column(), 0)));
    return true;
}

// ---- Editing --------------------------------------------------------------------------------

bool TPersTabDay::dayClosed()
{
    bool closed = false;
    try {
        closed = m_roster->isClosed();
    } catch (const std::exception &e) {
        // Unknown: the change is refused rather than made into a closed day.
        logError("table roster closed-day check:", e);
        closed = true;
    }
    if (closed)
        Messages::warning(TableRoster::ClosedText, this);
    return closed;
}

int TPersTabDay::currentSlot() const
{
    const QModelIndex i = ui->DBGrid1->currentIndex();
    return i.isValid() ? m_model->slotOf(i.column()) : -1;
}

bool TPersTabDay::editCell(int row, int slot, const QVariant &stolCode, const QString &name)
{
    if (row < 0 || row >= m_roster->rowCount() || slot < 0 || dayClosed())
        return false;
    m_roster->setCell(row, slot, stolCode, name);
    m_model->rowChanged(row);
    setUnsaved(true);
    return true;
}

void TPersTabDay::OrderExecute()
{
    const int slot = currentSlot();
    const int row = ui->DBGrid1->currentIndex().row();
    if (slot < 0 || row < 0)
        return;
    try {
        ZQ_Stoly->refresh();
        m_roster->readTables();
    } catch (const std::exception &e) {
        logError("table list:", e);
    }
    TFormFilter *list = ensureFormFilter();
    list->setSource(m_stolyModel);
    const QPoint at = m_menuAt.isNull() ? QCursor::pos() : m_menuAt;
    list->setGeometry(at.x(), at.y(), 64, 150);
    runList();
    // A list left without a choice assigns nothing.
    if (!FilterSelected || ZQ_Stoly->eof())
        return;
    editCell(row, slot, ZQ_Stoly->value(QStringLiteral("STOLCODE")), ZQ_Stoly->text(QStringLiteral("STOLNAME")));
}

void TPersTabDay::ClearCellExecute()
{
    const int slot = currentSlot();
    const int row = ui->DBGrid1->currentIndex().row();
    if (slot >= 0 && row >= 0)
        editCell(row, slot, {});
}

void TPersTabDay::ClearLineExecute()
{
    const int row = ui->DBGrid1->currentIndex().row();
    if (row < 0 || row >= m_roster->rowCount() || dayClosed())
        return;
    for (int s = 0; s < m_roster->slotCount(); ++s)
        m_roster->setCell(row, s, {});
    m_model->rowChanged(row);
    setUnsaved(true);
}

void TPersTabDay::ClearColumnExecute()
{
    const int slot = currentSlot();
    if (slot < 0 || dayClosed())
        return;
    for (int r = 0; r < m_roster->rowCount(); ++r) {
        m_roster->setCell(r, slot, {});
        m_model->rowChanged(r);
    }
    setUnsaved(true);
}

void TPersTabDay::NewPeriodExecute()
{
    if (dayClosed())
        return;
    if (!FNewPeriod)
        new TFNewPeriod(this);
    FNewPeriod->setPeriod(m_roster->PeriodMin);
    if (unsaved() || m_roster->RosterInDb == 1) {
        if (!Messages::ask(QStringLiteral("Сетка расписания будет изменена, текущее расписание будет удалено! Продолжить?"),
                           this))
            return;
        if (!FNewPeriod->run())
            return;
        try {
            m_roster->DelTab();
        } catch (const DayGuard::DayClosed &) {
            Messages::warning(TableRoster::ClosedText, this);
            return;
        } catch (const std::exception &e) {
            logError("table roster delete:", e);
            Messages::error(WriteError, this);
            return;
        }
    } else if (!FNewPeriod->run()) {
        return;
    }
    m_roster->PeriodMin = FNewPeriod->period();
    showPeriod();
    try {
        m_roster->NewTab();
    } catch (const std::exception &e) {
        logError("table roster grid:", e);
    }
    rebuilt();
}

void TPersTabDay::act_GenerateExecute()
{
    if (m_roster->rowCount() == 0 || dayClosed())
        return;
    if (!Messages::ask(
            QStringLiteral("Текущее расписание будет заменено автоматически сгенерированным! Продолжить?"), this))
        return;
    QStringList refused;
    ui->DBGrid1->setUpdatesEnabled(false);
    try {
        refused = m_roster->Generate();
    } catch (const std::exception &e) {
        logError("table roster rotation:", e);
    }
    rebuilt();
    ui->DBGrid1->setUpdatesEnabled(true);
    setUnsaved(true);
    for (const QString &kind : refused)
        Messages::information(QStringLiteral("Персонал ") + kind + QStringLiteral(" не может работать без отдыха!"), this);
}

// ---- Quick input ----------------------------------------------------------------------------

void TPersTabDay::QuickInputExecute(bool on)
{
    ui->DBEdit2->setVisible(on);
    if (on)
        ui->DBGrid1->viewport()->setCursor(Qt::PointingHandCursor);
    else
        ui->DBGrid1->viewport()->unsetCursor();
    m_panels[0]->setText(on ? QStringLiteral(" Быстрый ввод") : QString());
    showQuickTable();
}

void TPersTabDay::showQuickTable()
{
    ui->DBEdit2->setText(ZQ_Stoly->isOpen() && !ZQ_Stoly->eof() ? ZQ_Stoly->text(QStringLiteral("STOLNAME")) : QString());
}

void TPersTabDay::quickPickShow()
{
    TFormFilter *list = ensureFormFilter();
    list->setSource(m_stolyModel);
    list->placeUnder(ui->DBEdit2, 0, 24, 150);
    list->show();
}

void TPersTabDay::gridClicked(const QModelIndex &index)
{
    if (!ui->QuickInput->isChecked() || m_model->rowCount() == 0 || m_model->slotOf(index.column()) < 0)
        return;
    if (!ZQ_Stoly->isOpen() || ZQ_Stoly->eof())
        return;
    editCell(index.row(), m_model->slotOf(index.column()), ZQ_Stoly->value(QStringLiteral("STOLCODE")),
             ZQ_Stoly->text(QStringLiteral("STOLNAME")));
}

// ---- Printing -------------------------------------------------------------------------------

void TPersTabDay::ReportHGrafExecute()
{
    try {
        PrintPreview::bindGrid(frPrintGrid1, ui->DBGrid1);
        frPrintGrid1->setTitle(QStringLiteral("Расписание персонала на ") + OperDayServices::shortDate(m_roster->date()));
        frPrintGrid1->setOrientation(QPageLayout::Landscape);
        PrintPreview::preview(frPrintGrid1, this);
    } catch (const std::exception &e) {
        logError("table roster print:", e);
    }
}
