#include "F_PersTabSm.h"
#include "ui_F_PersTabSm.h"

#include "DataModule.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "DayRoster.h"
#include "DayRosterModel.h"
#include "F_FormFilter.h"
#include "GridPrinter.h"
#include "Messages.h"
#include "OperDayServices.h"
#include "PrintPreview.h"
#include "Sql.h"
#include "StaffShift.h"
#include "StaffUi.h"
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

TPersTabSm::TPersTabSm(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TPersTabSm>())
{
    ui->setupUi(this);
    m_designSize = size();
    setAttribute(Qt::WA_DeleteOnClose);
    PersTabSm = this;
    FormCreate();
}

TPersTabSm::~TPersTabSm()
{
    if (FormFilter && FormFilter->isVisible())
        FormFilter->hide();
    if (PersTabSm == this)
        PersTabSm = nullptr;
}

QTableView *TPersTabSm::DBGrid1() const { return ui->DBGrid1; }
QAction *TPersTabSm::action(const QString &name) const { return findChild<QAction *>(name); }
QString TPersTabSm::panelText(int panel) const { return m_panels.value(panel) ? m_panels.at(panel)->text() : QString(); }
bool TPersTabSm::unsaved() const { return ui->Save->isEnabled(); }

void TPersTabSm::FormCreate()
{
    m_roster = std::make_unique<DayRoster>(connection());
    m_model = new DayRosterModel(m_roster.get(), this);
    ui->DBGrid1->setModel(m_model);
    ui->DBGrid1->verticalHeader()->hide();
    ui->DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    ui->DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->DBGrid1->addActions({ui->Order, ui->ClearCell, ui->ClearLine, ui->ClearColumn});

    ZQ_Smena = new Dataset(QStringLiteral("ZQ_Smena"), QStringLiteral("select SMCODE, SMNAME from smena order by SMBEGIN"), this);
    ZQ_Smena->setDatabase(connection());
    ZQ_Smena->setKeyFields({QStringLiteral("SMCODE")});
    m_smenaModel = new DatasetModel(ZQ_Smena, this);
    m_smenaModel->setColumns({{QStringLiteral("SMNAME"), QStringLiteral("Смена"), {}, {}}});
    frPrintGrid1 = new GridPrinter(this);

    for (int i = 0; i < 2; ++i) {
        auto *panel = new QLabel(this);
        panel->setMinimumWidth(160);
        ui->StatusBar1->addWidget(panel);
        m_panels << panel;
    }
    ui->DBEdit2->hide();
    ui->DBEdit2->installEventFilter(this);

    connect(ui->Save, &QAction::triggered, this, &TPersTabSm::SaveExecute);
    connect(ui->Cancel, &QAction::triggered, this, &TPersTabSm::RefreshExecute);
    connect(ui->Refresh, &QAction::triggered, this, &TPersTabSm::RefreshExecute);
    connect(ui->Order, &QAction::triggered, this, &TPersTabSm::OrderExecute);
    connect(ui->ClearCell, &QAction::triggered, this, &TPersTabSm::ClearCellExecute);
    connect(ui->ClearLine, &QAction::triggered, this, &TPersTabSm::ClearLineExecute);
    connect(ui->ClearColumn, &QAction::triggered, this, &TPersTabSm::ClearColumnExecute);
    connect(ui->QuickInput, &QAction::toggled, this, &TPersTabSm::QuickInputExecute);
    connect(ui->ReportDayGraf, &QAction::triggered, this, &TPersTabSm::ReportDayGrafExecute);
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this](bool on) { ui->DBGrid1->setColumnHidden(2, !on); });
    connect(ui->DateTimePicker1, &QDateEdit::dateChanged, this, &TPersTabSm::periodChanged);
    connect(ui->DateTimePicker2, &QDateEdit::dateChanged, this, &TPersTabSm::periodChanged);
    connect(ui->DBGrid1, &QTableView::clicked, this, &TPersTabSm::gridClicked);
    connect(ui->DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_menuAt = ui->DBGrid1->viewport()->mapToGlobal(pos);
        QMenu menu(this);
        menu.addActions({ui->Order, ui->ClearCell});
        menu.addSeparator();
        menu.addActions({ui->ClearLine, ui->ClearColumn});
        menu.exec(m_menuAt);
        m_menuAt = QPoint();
    });
    connect(ZQ_Smena, &Dataset::currentRowChanged, this, &TPersTabSm::showQuickShift);
    connect(ZQ_Smena, &Dataset::opened, this, &TPersTabSm::showQuickShift);

    try {
        ZQ_Smena->open();
    } catch (const std::exception &e) {
        logError("shift list:", e);
    }
    const QDate today = GetCurTime().date();
    {
        m_inPeriodChange = true;
        ui->DateTimePicker1->setDate(today);
        ui->DateTimePicker2->setDate(today);
        m_inPeriodChange = false;
    }
    m_roster->setPeriod(today, today);
    setUnsaved(false);
    LoadTab();
}

// ---- Showing, closing ---------------------------------------------------------------------

void TPersTabSm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_sized) {
        // A child window's frame takes the designed size.
        m_sized = true;
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->resize(frame->size().expandedTo(m_designSize));
    }
    applyRights();
}

void TPersTabSm::applyRights()
{
    const bool change = CheckRight(QStringLiteral("VX_PersTab"), QStringLiteral("U"));
    for (QAction *a : {ui->Save, ui->Order, ui->ClearCell, ui->ClearLine, ui->ClearColumn, ui->QuickInput})
        a->setVisible(change);
}

void TPersTabSm::closeEvent(QCloseEvent *event)
{
    // A save that did not happen keeps the window and its grid.
    if (unsaved() && Messages::ask(NotSaved, this) && !SaveExecute()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TPersTabSm::setUnsaved(bool on)
{
    ui->Save->setEnabled(on);
    ui->Cancel->setEnabled(on);
}

// ---- Loading --------------------------------------------------------------------------------

void TPersTabSm::setPickers(const QDate &begin, const QDate &end)
{
    m_inPeriodChange = true;
    ui->DateTimePicker1->setDate(begin);
    ui->DateTimePicker2->setDate(end);
    m_inPeriodChange = false;
    periodChanged();
}

bool TPersTabSm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->DBEdit2 && event->type() == QEvent::MouseButtonDblClick)
        quickPickShow();
    return QMainWindow::eventFilter(watched, event);
}

void TPersTabSm::periodChanged()
{
    if (m_inPeriodChange)
        return;
    const QDate begin = ui->DateTimePicker1->date();
    const QDate end = ui->DateTimePicker2->date();
    if (begin == m_roster->begin() && end == m_roster->end())
        return;
    if (unsaved() && Messages::ask(NotSaved, this) && !SaveExecute()) {
        // Not saved: the period stays, and so do the changes.
        m_inPeriodChange = true;
        ui->DateTimePicker1->setDate(m_roster->begin());
        ui->DateTimePicker2->setDate(m_roster->end());
        m_inPeriodChange = false;
        return;
    }
    m_roster->setPeriod(begin, end);
    LoadTab();
    setUnsaved(false);
}

void TPersTabSm::LoadTab()
{
    const QModelIndex current = ui->DBGrid1->currentIndex();
    const int persCode = current.isValid() && current.row() < m_roster->rowCount() ? m_roster->person(current.row()).persCode : -1;
    ui->DBGrid1->setUpdatesEnabled(false);
    try {
        m_roster->LoadTab();
    } catch (const std::exception &e) {
        logError("day roster load:", e);
        if (const auto *db = dynamic_cast<const DbError *>(&e))
            Messages::error(db->message(), this);
    }
    m_model->reset();
    ui->CheckBox1->setChecked(true);
    ui->DBGrid1->setColumnHidden(2, false);
    ui->DBGrid1->setColumnWidth(0, 30);
    ui->DBGrid1->setColumnWidth(1, 200);
    ui->DBGrid1->setColumnWidth(2, 110);
    for (int d = 0; d < m_roster->dayCount(); ++d)
        ui->DBGrid1->setColumnWidth(m_model->columnOfDay(d), 64);
    ui->DBGrid1->setColumnWidth(m_model->daysColumn(), 45);
    keepRow(persCode);
    ui->DBGrid1->setUpdatesEnabled(true);
}

void TPersTabSm::keepRow(int persCode)
{
    const int row = persCode >= 0 ? m_roster->rowOf(persCode) : -1;
    if (m_model->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_model->index(qMax(row, 0), DayRosterModel::FirstDay));
}

void TPersTabSm::RefreshExecute()
{
    if (unsaved() && !Messages::ask(QStringLiteral("Расписание на экране будет заменено! Продолжить?"), this))
        return;
    LoadTab();
    setUnsaved(false);
}

// ---- Saving ---------------------------------------------------------------------------------

bool TPersTabSm::SaveExecute()
{
    if (!ui->Save->isEnabled())
        return true;
    if (!Messages::ask(QStringLiteral("Расписание в БД будет заменено! Продолжить?"), this))
        return false;
    try {
        m_roster->save();
    } catch (const DayRoster::ChangedElsewhere &) {
        Messages::warning(DayRoster::ChangedText, this);
        return false;
    } catch (const std::exception &e) {
        logError("day roster save:", e);
        Messages::error(WriteError, this);
        return false;
    }
    setUnsaved(false);
    if (m_model->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_model->index(0, ui->DBGrid1->currentIndex().column()));
    try {
        StaffShift::SetPersonSmenaNow(connection());
    } catch (const std::exception &e) {
        // The roster is saved; the states follow at the next shift change.
        logError("on-shift state after the roster save:", e);
    }
    return true;
}

// ---- Editing --------------------------------------------------------------------------------

int TPersTabSm::currentDay() const
{
    const QModelIndex i = ui->DBGrid1->currentIndex();
    return i.isValid() ? m_model->dayOf(i.column()) : -1;
}

bool TPersTabSm::IsTab(int row, int day, const QString &newText)
{
    const QString refusal = m_roster->IsTab(row, day, newText);
    if (refusal.isEmpty())
        return false;
    Messages::information(refusal, this);
    return true;
}

bool TPersTabSm::editCell(int row, int day, const QVariant &smCode)
{
    const DayRoster::Shift *shift = m_roster->shiftByCode(smCode);
    if (IsTab(row, day, shift ? shift->name : QString()))
        return false;
    m_roster->setCell(row, day, shift ? QVariant(shift->code) : QVariant());
    m_model->rowChanged(row);
    setUnsaved(true);
    return true;
}

void TPersTabSm::OrderExecute()
{
    const int day = currentDay();
    const int row = ui->DBGrid1->currentIndex().row();
    if (day < 0 || row < 0)
        return;
    try {
        ZQ_Smena->refresh();
    } catch (const std::exception &e) {
        logError("shift list:", e);
    }
    TFormFilter *list = ensureFormFilter();
    list->setSource(m_smenaModel);
    const QPoint at = m_menuAt.isNull() ? QCursor::pos() : m_menuAt;
    list->setGeometry(at.x(), at.y(), 64, 150);
    if (runPickList)
        runPickList();
    else
        list->exec();
    // A list left without a choice assigns nothing.
    if (!FilterSelected || ZQ_Smena->eof())
        return;
    editCell(row, day, ZQ_Smena->value(QStringLiteral("SMCODE")));
}

void TPersTabSm::ClearCellExecute()
{
    const int day = currentDay();
    const int row = ui->DBGrid1->currentIndex().row();
    if (day >= 0 && row >= 0)
        editCell(row, day, {});
}

void TPersTabSm::ClearLineExecute()
{
    const int row = ui->DBGrid1->currentIndex().row();
    if (row < 0)
        return;
    for (int d = 0; d < m_roster->dayCount(); ++d)
        editCell(row, d, {});
}

void TPersTabSm::ClearColumnExecute()
{
    const int day = currentDay();
    if (day < 0)
        return;
    for (int r = 0; r < m_roster->rowCount(); ++r)
        editCell(r, day, {});
    setUnsaved(true);
}

// ---- Quick input ----------------------------------------------------------------------------

void TPersTabSm::QuickInputExecute(bool on)
{
    ui->DBEdit2->setVisible(on);
    if (on)
        ui->DBGrid1->viewport()->setCursor(Qt::PointingHandCursor);
    else
        ui->DBGrid1->viewport()->unsetCursor();
    m_panels[0]->setText(on ? QStringLiteral(" Быстрый ввод") : QString());
    showQuickShift();
}

void TPersTabSm::showQuickShift()
{
    ui->DBEdit2->setText(ZQ_Smena->isOpen() && !ZQ_Smena->eof() ? ZQ_Smena->text(QStringLiteral("SMNAME")) : QString());
}

void TPersTabSm::quickPickShow()
{
    TFormFilter *list = ensureFormFilter();
    list->setSource(m_smenaModel);
    list->placeUnder(ui->DBEdit2, 0, 24, 150);
    list->show();
}

void TPersTabSm::gridClicked(const QModelIndex &index)
{
    if (!ui->QuickInput->isChecked() || m_model->rowCount() == 0 || m_model->dayOf(index.column()) < 0)
        return;
    if (!ZQ_Smena->isOpen() || ZQ_Smena->eof())
        return;
    editCell(index.row(), m_model->dayOf(index.column()), ZQ_Smena->value(QStringLiteral("SMCODE")));
}

// ---- Printing -------------------------------------------------------------------------------

void TPersTabSm::ReportDayGrafExecute()
{
    try {
        PrintPreview::bindGrid(frPrintGrid1, ui->DBGrid1);
        frPrintGrid1->setTitle(QStringLiteral("Расписание персонала с ") + OperDayServices::shortDate(m_roster->begin())
                               + QStringLiteral(" по ") + OperDayServices::shortDate(m_roster->end()));
        frPrintGrid1->setOrientation(QPageLayout::Landscape);
        PrintPreview::preview(frPrintGrid1, this);
    } catch (const std::exception &e) {
        logError("day roster print:", e);
    }
}
