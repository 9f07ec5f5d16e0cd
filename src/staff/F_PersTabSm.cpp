/*
 * Runs the day-roster window: a grid of staff by day over a period, where each cell holds a shift.
 * The date pickers feed periodChanged, which asks the kit whether unsaved edits may be dropped,
 * moves the roster to the new period and rebuilds the grid through LoadTab. Every cell write,
 * whether by hand, from the pick list, by the clear actions or by quick input, goes through
 * editCell, which asks the roster's IsTab guard, writes the cell, repaints the row and marks the
 * window unsaved. SaveExecute hands the roster's save to the kit and then updates the staff's
 * on-shift state.
 */
#include "F_PersTabSm.h"
#include "ui_F_PersTabSm.h"

#include "ColumnCaptions.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "DayRoster.h"
#include "DayRosterModel.h"
#include "F_FormFilter.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "OperDayServices.h"
#include "RosterWindowKit.h"
#include "Sql.h"
#include "StaffShift.h"
#include "StaffUi.h"
#include "U_Hash.h"
#include "u_GlobalFunction.h"

#include <QCloseEvent>
#include <QShowEvent>

using namespace StaffUi;

TPersTabSm::TPersTabSm(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TPersTabSm>())
{
    ui->setupUi(this);
    // Taken before anything else resizes the window; firstShow gets it at the next non-spontaneous
    // show.
    m_designSize = size();
    // Closing deletes the window, so the destructor also clears PersTabSm.
    setAttribute(Qt::WA_DeleteOnClose);
    PersTabSm = this;
    FormCreate();
}

TPersTabSm::~TPersTabSm()
{
    // The grid is hidden after the roster is gone: it must not ask the model then.
    ui->DBGrid1->setModel(nullptr);
    if (FormFilter && FormFilter->isVisible())
        FormFilter->hide();
    // Only when the global still points here, so a newer window is not unset.
    if (PersTabSm == this)
        PersTabSm = nullptr;
}

QTableView *TPersTabSm::DBGrid1() const { return ui->DBGrid1; }
QAction *TPersTabSm::action(const QString &name) const { return findChild<QAction *>(name); }
QString TPersTabSm::panelText(int panel) const { return m_kit->panelText(panel); }
bool TPersTabSm::unsaved() const { return m_kit->unsaved(); }

void TPersTabSm::FormCreate()
{
    m_roster = std::make_unique<DayRoster>(connection());
    m_model = new DayRosterModel(m_roster.get(), this);
    ui->DBGrid1->setModel(m_model);
    m_kit = new RosterWindowKit({this, ui->DBGrid1, ui->StatusBar1, ui->Save, ui->Cancel, ui->QuickInput, ui->Order,
                                 ui->ClearCell, ui->ClearLine, ui->ClearColumn, ui->DBEdit2},
                                {160, 160});

    ZQ_Smena = new Dataset(QStringLiteral("ZQ_Smena"), QStringLiteral("select SMCODE, SMNAME from smena order by SMBEGIN"), this);
    ZQ_Smena->setDatabase(connection());
    ZQ_Smena->setKeyFields({QStringLiteral("SMCODE")});
    m_smenaModel = new DatasetModel(ZQ_Smena, this);
    m_smenaModel->setColumns({{QStringLiteral("SMNAME"), QStringLiteral("Смена"), {}, {}}});
    frPrintGrid1 = new GridPrinter(this);
    m_kit->setQuickList(ZQ_Smena, m_smenaModel, QStringLiteral("SMNAME"));
    // Turns a grid column into a day index through the model, so the kit's cells are addressed by
    // day.
    m_kit->cellKey = [this](int column) { return m_model->dayOf(column); };
    // Quick input writes the shift selected in ZQ_Smena, under the same guard as manual edits.
    m_kit->writeCell = [this](int row, int day) { editCell(row, day, ZQ_Smena->value(QStringLiteral("SMCODE"))); };

    connect(ui->Save, &QAction::triggered, this, &TPersTabSm::SaveExecute);
    connect(ui->Cancel, &QAction::triggered, this, &TPersTabSm::RefreshExecute);
    connect(ui->Refresh, &QAction::triggered, this, &TPersTabSm::RefreshExecute);
    connect(ui->Order, &QAction::triggered, this, &TPersTabSm::OrderExecute);
    connect(ui->ClearCell, &QAction::triggered, this, &TPersTabSm::ClearCellExecute);
    connect(ui->ClearLine, &QAction::triggered, this, &TPersTabSm::ClearLineExecute);
    connect(ui->ClearColumn, &QAction::triggered, this, &TPersTabSm::ClearColumnExecute);
    connect(ui->QuickInput, &QAction::toggled, this, &TPersTabSm::QuickInputExecute);
    connect(ui->ReportDayGraf, &QAction::triggered, this, &TPersTabSm::ReportDayGrafExecute);
    // Column 2 is the position column of the roster grid.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this](bool on) { ui->DBGrid1->setColumnHidden(2, !on); });
    connect(ui->DateTimePicker1, &QDateEdit::dateChanged, this, &TPersTabSm::periodChanged);
    connect(ui->DateTimePicker2, &QDateEdit::dateChanged, this, &TPersTabSm::periodChanged);

    // A failed open is only logged; the window still opens, with an empty shift list.
    try {
        ZQ_Smena->open();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "shift list", e);
    }
    const QDate today = GetCurTime().date();
    {
        // Without the guard, each setDate would fire periodChanged on a half-set period and reload
        // the grid before setPeriod.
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
    // firstShow and applyRights run only for shows the application sends, not for those from the
    // window system.
    if (event->spontaneous())
        return;
    m_kit->firstShow(m_designSize);
    m_kit->applyRights({ui->Save, ui->Order, ui->ClearCell, ui->ClearLine, ui->ClearColumn, ui->QuickInput});
}

void TPersTabSm::closeEvent(QCloseEvent *event)
{
    // A save that did not happen keeps the window and its grid.
    if (!m_kit->mayDrop([this] { return SaveExecute(); })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TPersTabSm::setUnsaved(bool on) { m_kit->setUnsaved(on); }

// ---- Loading --------------------------------------------------------------------------------

void TPersTabSm::setPickers(const QDate &begin, const QDate &end)
{
    // Both pickers change under the guard and periodChanged runs once, so going from 1–5 to 10–12
    // never passes through the inverted period 10–5.
    m_inPeriodChange = true;
    ui->DateTimePicker1->setDate(begin);
    ui->DateTimePicker2->setDate(end);
    m_inPeriodChange = false;
    periodChanged();
}

void TPersTabSm::periodChanged()
{
    if (m_inPeriodChange)
        return;
    const QDate begin = ui->DateTimePicker1->date();
    const QDate end = ui->DateTimePicker2->date();
    // An unchanged period does nothing, so setting the same dates again neither reloads nor drops
    // edits.
    if (begin == m_roster->begin() && end == m_roster->end())
        return;
    if (!m_kit->mayDrop([this] { return SaveExecute(); })) {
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
    // The current person's code is remembered across the rebuild; the row check skips a stale
    // index past the roster's rows, and -1 means none.
    const QModelIndex current = ui->DBGrid1->currentIndex();
    const int persCode = current.isValid() && current.row() < m_roster->rowCount() ? m_roster->person(current.row()).persCode : -1;
    // Painting stays off until the end, even when the load throws, because the exception is caught
    // here.
    ui->DBGrid1->setUpdatesEnabled(false);
    try {
        m_roster->LoadTab();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "day roster load", e);
        // Only database errors reach the user; other failures are only logged, and the grid shows
        // whatever the roster holds.
        if (const auto *db = dynamic_cast<const DbError *>(&e))
            Messages::error(db->message(), this);
    }
    m_model->reset();
    // setChecked emits nothing if the box was already checked, so the column is also shown
    // explicitly.
    ui->CheckBox1->setChecked(true);
    ui->DBGrid1->setColumnHidden(2, false);
    ui->DBGrid1->setColumnWidth(0, 30);
    // The whole name where the window has room for it.
    ui->DBGrid1->resizeColumnToContents(1);
    // Content width is clamped: 150 becomes 200, 300 becomes 260.
    ui->DBGrid1->setColumnWidth(1, qBound(200, ui->DBGrid1->columnWidth(1), 260));
    ui->DBGrid1->setColumnWidth(2, 110);
    for (int d = 0; d < m_roster->dayCount(); ++d)
        ui->DBGrid1->setColumnWidth(m_model->columnOfDay(d), 64);
    ui->DBGrid1->setColumnWidth(m_model->daysColumn(), 45);
    ColumnCaptions::fit(ui->DBGrid1);
    keepRow(persCode);
    ui->DBGrid1->setUpdatesEnabled(true);
}

void TPersTabSm::keepRow(int persCode)
{
    // Any row below 0 falls back to the first row.
    const int row = persCode >= 0 ? m_roster->rowOf(persCode) : -1;
    if (m_model->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_model->index(qMax(row, 0), DayRosterModel::FirstDay));
}

void TPersTabSm::RefreshExecute()
{
    // Cancel and Refresh both end here; the kit decides whether the unsaved edits may be replaced.
    if (!m_kit->mayReplaceScreen())
        return;
    LoadTab();
    setUnsaved(false);
}

// ---- Saving ---------------------------------------------------------------------------------

bool TPersTabSm::SaveExecute()
{
    // With nothing to save, the answer is true, so closing and period changes go on.
    if (!m_kit->unsaved())
        return true;
    const bool saved = m_kit->save(
        [this]() -> QString {
            try {
                m_roster->save();
            } catch (const DayRoster::ChangedElsewhere &) {
                return DayRoster::ChangedText;
            }
            return {};
        },
        "day roster save");
    if (!saved)
        return false;
    try {
        // Reached only after a successful save.
        StaffShift::SetPersonSmenaNow(connection());
    } catch (const std::exception &e) {
        // The roster is saved; the states follow at the next shift change.
        logFailure(lcUi(), "on-shift state after the roster save", e);
    }
    return true;
}

// ---- Editing --------------------------------------------------------------------------------

bool TPersTabSm::IsTab(int row, int day, const QString &newText)
{
    // An empty refusal means the edit is allowed.
    const QString refusal = m_roster->IsTab(row, day, newText);
    if (refusal.isEmpty())
        return false;
    Messages::information(refusal, this);
    return true;
}

bool TPersTabSm::editCell(int row, int day, const QVariant &smCode)
{
    // When no shift matches the code, the guard sees an empty name and the cell is emptied.
    const DayRoster::Shift *shift = m_roster->shiftByCode(smCode);
    if (IsTab(row, day, shift ? shift->name : QString()))
        return false;
    m_roster->setCell(row, day, shift ? QVariant(shift->code) : QVariant());
    // The whole row is repainted, so its total column follows the change.
    m_model->rowChanged(row);
    setUnsaved(true);
    return true;
}

void TPersTabSm::OrderExecute()
{
    const RosterWindowKit::Cell cell = m_kit->currentCell();
    if (!cell.valid())
        return;
    try {
        // The list is reread so the pick shows current shifts; on failure the last loaded list is
        // offered.
        ZQ_Smena->refresh();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "shift list", e);
    }
    // A confirmed pick leaves ZQ_Smena on the chosen shift, whose code is read next.
    if (m_kit->pick(ZQ_Smena, m_smenaModel, runPickList))
        editCell(cell.row, cell.key, ZQ_Smena->value(QStringLiteral("SMCODE")));
}

void TPersTabSm::ClearCellExecute()
{
    const RosterWindowKit::Cell cell = m_kit->currentCell();
    if (cell.valid())
        editCell(cell.row, cell.key, {});
}

void TPersTabSm::ClearLineExecute()
{
    const int row = m_kit->currentCell().row;
    if (row < 0)
        return;
    // Each day passes the guard on its own; a refused day shows its message and keeps its value.
    for (int d = 0; d < m_roster->dayCount(); ++d)
        editCell(row, d, {});
}

void TPersTabSm::ClearColumnExecute()
{
    const int day = m_kit->currentCell().key;
    if (day < 0)
        return;
    // Each row passes the guard on its own, so refused cells stay as they were.
    for (int r = 0; r < m_roster->rowCount(); ++r)
        editCell(r, day, {});
    setUnsaved(true);
}

// ---- Quick input ----------------------------------------------------------------------------

void TPersTabSm::QuickInputExecute(bool on) { m_kit->setQuickInput(on); }

// ---- Printing -------------------------------------------------------------------------------

void TPersTabSm::ReportDayGrafExecute()
{
    // The print title carries the period's first and last day.
    m_kit->print(frPrintGrid1,
                 QStringLiteral("Расписание персонала с ") + OperDayServices::shortDate(m_roster->begin())
                     + QStringLiteral(" по ") + OperDayServices::shortDate(m_roster->end()),
                 "day roster print");
}
