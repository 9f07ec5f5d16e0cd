/*
 * Runs the window that plans which table each staff member works at in each time slot of one shift
 * and day. A TableRoster holds the plan and reads, saves, generates and clears it in the database.
 * TableRosterModel shows the plan in DBGrid1, and RosterWindowKit handles the status panels, the
 * unsaved state, rights, quick input, picking and printing. Two Dataset lists feed the window:
 * shifts in ZQ_Smena and active tables in ZQ_Stoly. Each edit first checks that the day is open,
 * then changes the roster, redraws the row and marks the plan unsaved; changing the date or shift,
 * or closing, asks about saving first.
 */
#include "F_PersTabDay.h"
#include "ui_F_PersTabDay.h"

#include "ColumnCaptions.h"
#include "DayGuard.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "F_FormFilter.h"
#include "F_NewPeriod.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "OperDayServices.h"
#include "RosterWindowKit.h"
#include "Session.h"
#include "Sql.h"
#include "StaffUi.h"
#include "TableRoster.h"
#include "TableRosterModel.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_GlobalFunction.h"
#include "StaffUi.h"

#include <QCloseEvent>
#include <QShowEvent>

using namespace StaffUi;

TPersTabDay::TPersTabDay(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::TPersTabDay>())
{
    ui->setupUi(this);
    // The size from the form file is kept for the kit's first show.
    m_designSize = size();
    // The window deletes itself on close; the destructor clears the global PersTabDay only while
    // it still points here.
    setAttribute(Qt::WA_DeleteOnClose);
    PersTabDay = this;
    FormCreate();
}

TPersTabDay::~TPersTabDay()
{
    // The grid is hidden after the roster is gone: it must not ask the model then.
    ui->DBGrid1->setModel(nullptr);
    // A pick list still shown over this window is hidden together with it.
    if (FormFilter && FormFilter->isVisible())
        FormFilter->hide();
    if (PersTabDay == this)
        PersTabDay = nullptr;
}

QTableView *TPersTabDay::DBGrid1() const { return ui->DBGrid1; }
QAction *TPersTabDay::action(const QString &name) const { return findChild<QAction *>(name); }
QString TPersTabDay::panelText(int panel) const { return m_kit->panelText(panel); }
QString TPersTabDay::shiftText() const { return ui->DBEdit1->text(); }
bool TPersTabDay::unsaved() const { return m_kit->unsaved(); }

void TPersTabDay::FormCreate()
{
    // The model keeps a pointer to the roster, so the roster is created first.
    m_roster = std::make_unique<TableRoster>(connection());
    m_model = new TableRosterModel(m_roster.get(), this);
    ui->DBGrid1->setModel(m_model);
    // The kit is handed the window, the grid, the status bar, the line edit and the actions it
    // works with.
    m_kit = new RosterWindowKit({this, ui->DBGrid1, ui->StatusBar1, ui->Save, ui->Cancel, ui->QuickInput, ui->Order,
                                 ui->ClearCell, ui->ClearLine, ui->ClearColumn, ui->DBEdit2},
                                {100, 220});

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
    // The kit's quick input and pick list take tables from ZQ_Stoly, shown by STOLNAME.
    m_kit->setQuickList(ZQ_Stoly, m_stolyModel, QStringLiteral("STOLNAME"));
    // cellKey turns a grid column into a slot index. writeCell writes the current table of
    // ZQ_Stoly into a cell, so quick input also goes through editCell and its closed-day check.
    m_kit->cellKey = [this](int column) { return m_model->slotOf(column); };
    m_kit->writeCell = [this](int row, int slot) {
        editCell(row, slot, ZQ_Stoly->value(QStringLiteral("STOLCODE")), ZQ_Stoly->text(QStringLiteral("STOLNAME")));
    };
    // Double clicks on the shift box are caught in eventFilter and open the shift list.
    ui->DBEdit1->installEventFilter(this);

    connect(ui->Save, &QAction::triggered, this, &TPersTabDay::SaveExecute);
    // Cancel reloads exactly as Refresh does, dropping changes once the kit allows it.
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
    // Column 2 is shown only while the box is ticked; rebuilt applies the same rule after every
    // reload.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this](bool on) { ui->DBGrid1->setColumnHidden(2, !on); });
    connect(ui->DateTimePicker1, &QDateEdit::dateChanged, this, &TPersTabDay::dateChanged);

    // Defaults before the first load are 20-minute slots and RosterInDb 0. NewPeriodExecute asks
    // before deleting only when RosterInDb is 1 or the plan is unsaved.
    m_roster->PeriodMin = 20;
    m_roster->RosterInDb = 0;
    showPeriod();
    // A failure to open the lists is only logged, and the window still opens.
    try {
        ZQ_Smena->open();
        ZQ_Stoly->open();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table roster lists", e);
    }
    QDate today;
    try {
        // The date comes from GetCurTime; if that throws or gives an invalid date, the wall
        // clock's date is used.
        today = GetCurTime().date();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table roster date", e);
    }
    if (!today.isValid())
        today = WallTime::now().date();
    // m_inDateChange makes dateChanged ignore this set made by the program; the roster receives
    // the date directly instead.
    m_inDateChange = true;
    ui->DateTimePicker1->setDate(today);
    m_inDateChange = false;
    m_roster->setDate(today);
    // The first shift in the list becomes current, so LoadTab loads that shift.
    if (!ZQ_Smena->isEmpty())
        ZQ_Smena->setCurrentRow(0);
    setUnsaved(false);
    LoadTab();
}

// ---- Showing, closing ---------------------------------------------------------------------

void TPersTabDay::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events from the window system, such as restoring a minimised window, skip this. Only
    // shows the program asks for re-read the lists and apply the rights again.
    if (event->spontaneous())
        return;
    m_kit->firstShow(m_designSize);
    reopenLists();
    m_kit->applyRights({ui->Save, ui->NewPeriod, ui->act_Generate, ui->Order, ui->ClearCell, ui->ClearLine,
                        ui->ClearColumn, ui->QuickInput});
}

void TPersTabDay::reopenLists()
{
    // The lists follow what other workstations changed; the current shift stays current.
    const QVariant shift = ZQ_Smena->eof() ? QVariant() : ZQ_Smena->value(QStringLiteral("SMCODE"));
    try {
        ZQ_Smena->refresh();
        // locate runs only when a shift was current before the refresh.
        if (!shift.isNull())
            ZQ_Smena->locate(QStringLiteral("SMCODE"), shift);
        ZQ_Stoly->refresh();
        m_roster->readTables();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table roster lists", e);
    }
}

void TPersTabDay::closeEvent(QCloseEvent *event)
{
    // A save that did not happen keeps the window and its grid.
    if (!m_kit->mayDrop([this] { return SaveExecute(); })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TPersTabDay::setUnsaved(bool on) { m_kit->setUnsaved(on); }

void TPersTabDay::showPeriod()
{
    // With PeriodMin 20, panel 1 reads " Период планирования - 20 минут".
    m_kit->setPanelText(1, QStringLiteral(" Период планирования - %1 минут").arg(m_roster->PeriodMin));
}

void TPersTabDay::showShift()
{
    // With no shift chosen, all three boxes are cleared.
    const TableRoster::Shift *s = m_roster->shift();
    ui->DBEdit1->setText(s ? s->name : QString());
    ui->SmBegin->setText(s ? s->smBegin.time().toString(QStringLiteral("HH:mm")) : QString());
    ui->SmEnd->setText(s ? s->smEnd.time().toString(QStringLiteral("HH:mm")) : QString());
}

// ---- Loading --------------------------------------------------------------------------------

bool TPersTabDay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->DBEdit1 && event->type() == QEvent::MouseButtonDblClick)
        shiftBoxDoubleClick();
    // The event is passed on unchanged, so the box still receives it.
    return QMainWindow::eventFilter(watched, event);
}

void TPersTabDay::setPickerDate(const QDate &date) { ui->DateTimePicker1->setDate(date); }

void TPersTabDay::dateChanged()
{
    if (m_inDateChange)
        return;
    const QDate date = ui->DateTimePicker1->date();
    // Setting the date that is already loaded reloads nothing.
    if (date == m_roster->date())
        return;
    if (!m_kit->mayDrop([this] { return SaveExecute(); })) {
        // Not saved: the date stays, and so do the changes.
        m_inDateChange = true;
        // The picker is set back under m_inDateChange, so this set does not re-enter dateChanged.
        ui->DateTimePicker1->setDate(m_roster->date());
        m_inDateChange = false;
        return;
    }
    m_roster->setDate(date);
    LoadTab();
}

void TPersTabDay::LoadTab()
{
    // The shift code comes from the list's current row, or is -1 when the list is closed or past
    // its end.
    const int shift = ZQ_Smena->isOpen() && !ZQ_Smena->eof() ? ZQ_Smena->value(QStringLiteral("SMCODE")).toInt() : -1;
    // Repaints are off while the roster and grid are rebuilt, and are turned back on at the end
    // even after a failed read.
    ui->DBGrid1->setUpdatesEnabled(false);
    try {
        // Shifts are read first, then setShift picks one by code and LoadTab reads its plan.
        m_roster->readShifts();
        m_roster->setShift(shift);
        m_roster->LoadTab();
    } catch (const std::exception &e) {
        // A reload that fails shows its own text.
        logFailure(lcUi(), "table roster load", e);
        Messages::error(errorMessage(e), this);
    }
    // The grid is rebuilt and the plan marked saved whether or not the read succeeded.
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
    // The whole name where the window has room for it.
    ui->DBGrid1->resizeColumnToContents(1);
    // The name column fits its text but stays between 128 and 220 pixels, so a 300-pixel name is
    // cut to 220.
    ui->DBGrid1->setColumnWidth(1, qBound(64 * 2, ui->DBGrid1->columnWidth(1), 220));
    ui->DBGrid1->setColumnWidth(2, 64 * 2);
    // Every slot column and the days column are 40 pixels wide.
    for (int s = 0; s < m_roster->slotCount(); ++s)
        ui->DBGrid1->setColumnWidth(m_model->columnOfSlot(s), 40);
    ui->DBGrid1->setColumnWidth(m_model->daysColumn(), 40);
    ColumnCaptions::fit(ui->DBGrid1);
    // When there are rows, the cursor starts on the first row's first slot.
    if (m_model->rowCount() > 0)
        ui->DBGrid1->setCurrentIndex(m_model->index(0, TableRosterModel::FirstSlot));
}

void TPersTabDay::RefreshExecute()
{
    if (!m_kit->mayReplaceScreen())
        return;
    LoadTab();
}

void TPersTabDay::runList()
{
    // A set runPickList hook runs instead of FormFilter's modal loop.
    if (runPickList)
        runPickList();
    else
        FormFilter->exec();
}

void TPersTabDay::shiftBoxDoubleClick()
{
    // The current shift code is kept so the list can go back to it and NewSmena can restore it.
    const int previous = m_roster->smCode();
    try {
        // The list is re-read and placed on the current shift before it opens; a failure is only
        // logged.
        ZQ_Smena->refresh();
        ZQ_Smena->locate(QStringLiteral("SMCODE"), previous);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "shift list", e);
    }
    TFormFilter *list = ensureFormFilter(this);
    list->setSource(m_smenaModel);
    list->placeUnder(ui->DBEdit1, 0, 24, 150);
    runList();
    // Only a choice made in the list loads a new shift.
    if (Session::current().filterSelected)
        NewSmena(previous);
}

void TPersTabDay::NewSmena(int previousSmCode)
{
    if (ZQ_Smena->eof())
        return;
    // Unsaved changes need a yes; a no moves the list back to the old shift and keeps the plan.
    if (unsaved() && !Messages::ask(QStringLiteral("Расписание не сохранено! Перейти к новому?"), this)) {
        ZQ_Smena->locate(QStringLiteral("SMCODE"), previousSmCode);
        return;
    }
    LoadTab();
}

// ---- Saving ---------------------------------------------------------------------------------

bool TPersTabDay::SaveExecute()
{
    // The lambda returns an empty text when the roster saved, or the refusal text when the plan
    // changed elsewhere or the day is closed. Other exceptions pass on to the kit's save.
    return m_kit->save(
        [this]() -> QString {
            try {
                m_roster->save();
            } catch (const TableRoster::ChangedElsewhere &) {
                return TableRoster::ChangedText;
            } catch (const DayGuard::DayClosed &e) {
                return e.refusal(TableRoster::ClosedText);
            }
            return {};
        },
        "table roster save");
}

// ---- Editing --------------------------------------------------------------------------------

bool TPersTabDay::dayClosed()
{
    bool closed = false;
    try {
        closed = m_roster->isClosed();
    } catch (const std::exception &e) {
        // Unknown: the change is refused rather than made into a closed day.
        logFailure(lcUi(), "table roster closed-day check", e);
        closed = true;
    }
    // A closed day and a failed check both show the closed-day warning.
    if (closed)
        Messages::warning(TableRoster::ClosedText, this);
    return closed;
}

bool TPersTabDay::editCell(int row, int slot, const QVariant &stolCode, const QString &name)
{
    // A row outside the roster or a negative slot gives false without checking the day; a closed
    // day also gives false and changes nothing.
    if (row < 0 || row >= m_roster->rowCount() || slot < 0 || dayClosed())
        return false;
    m_roster->setCell(row, slot, stolCode, name);
    m_model->rowChanged(row);
    setUnsaved(true);
    return true;
}

void TPersTabDay::OrderExecute()
{
    // Ordering needs a valid current cell.
    const RosterWindowKit::Cell cell = m_kit->currentCell();
    if (!cell.valid())
        return;
    try {
        // The table list is refreshed so tables changed elsewhere can be picked; on failure only a
        // log entry is made and the old list is offered.
        ZQ_Stoly->refresh();
        m_roster->readTables();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table list", e);
    }
    // Only a confirmed pick writes the chosen table, into the cell that was current before the
    // list opened.
    if (m_kit->pick(ZQ_Stoly, m_stolyModel, runPickList))
        editCell(cell.row, cell.key, ZQ_Stoly->value(QStringLiteral("STOLCODE")),
                 ZQ_Stoly->text(QStringLiteral("STOLNAME")));
}

void TPersTabDay::ClearCellExecute()
{
    const RosterWindowKit::Cell cell = m_kit->currentCell();
    // A null table code is written into the current cell.
    if (cell.valid())
        editCell(cell.row, cell.key, {});
}

void TPersTabDay::ClearLineExecute()
{
    const int row = m_kit->currentCell().row;
    // Nothing is cleared for a row outside the roster or on a closed day.
    if (row < 0 || row >= m_roster->rowCount() || dayClosed())
        return;
    // Every slot of the row gets a null table, then the row is redrawn once.
    for (int s = 0; s < m_roster->slotCount(); ++s)
        m_roster->setCell(row, s, {});
    m_model->rowChanged(row);
    setUnsaved(true);
}

void TPersTabDay::ClearColumnExecute()
{
    const int slot = m_kit->currentCell().key;
    if (slot < 0 || dayClosed())
        return;
    // The slot is cleared in every row, and each row is redrawn.
    for (int r = 0; r < m_roster->rowCount(); ++r) {
        m_roster->setCell(r, slot, {});
        m_model->rowChanged(r);
    }
    setUnsaved(true);
}

void TPersTabDay::NewPeriodExecute()
{
    // A closed day cannot get a new grid.
    if (dayClosed())
        return;
    // The dialog is made once, parented to this window, and found again through FNewPeriod, which
    // its constructor sets.
    if (!FNewPeriod)
        new TFNewPeriod(this);
    FNewPeriod->setPeriod(m_roster->PeriodMin);
    // When the plan is unsaved or RosterInDb is 1, the user must agree and pick a length, and then
    // the stored plan is deleted. Otherwise only the length is asked.
    if (unsaved() || m_roster->RosterInDb == 1) {
        if (!Messages::ask(QStringLiteral("Сетка расписания будет изменена, текущее расписание будет удалено! Продолжить?"),
                           this))
            return;
        if (!FNewPeriod->run())
            return;
        try {
            // A closed day found at delete time shows its refusal and other failures show the
            // write error; either way the old length stays.
            m_roster->DelTab();
        } catch (const DayGuard::DayClosed &e) {
            Messages::warning(e.refusal(TableRoster::ClosedText), this);
            return;
        } catch (const std::exception &e) {
            logFailure(lcUi(), "table roster delete", e);
            Messages::error(WriteError, this);
            return;
        }
    } else if (!FNewPeriod->run()) {
        return;
    }
    // The chosen length, for example 30 minutes, takes effect and NewTab builds an empty grid for
    // it. A failure there is only logged, and the grid is rebuilt anyway.
    m_roster->PeriodMin = FNewPeriod->period();
    showPeriod();
    try {
        m_roster->NewTab();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table roster grid", e);
    }
    rebuilt();
}

void TPersTabDay::act_GenerateExecute()
{
    // With no staff rows, or on a closed day, nothing is generated.
    if (m_roster->rowCount() == 0 || dayClosed())
        return;
    if (!Messages::ask(
            QStringLiteral("Текущее расписание будет заменено автоматически сгенерированным! Продолжить?"), this))
        return;
    QStringList refused;
    ui->DBGrid1->setUpdatesEnabled(false);
    try {
        // Generate returns the staff kinds it refused; each kind gets its own message once the
        // grid is rebuilt.
        refused = m_roster->Generate();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table roster rotation", e);
    }
    // The grid is rebuilt and marked unsaved even if Generate threw.
    rebuilt();
    ui->DBGrid1->setUpdatesEnabled(true);
    setUnsaved(true);
    for (const QString &kind : refused)
        Messages::information(QStringLiteral("Персонал ") + kind + QStringLiteral(" не может работать без отдыха!"), this);
}

// ---- Quick input ----------------------------------------------------------------------------

void TPersTabDay::QuickInputExecute(bool on) { m_kit->setQuickInput(on); }

// ---- Printing -------------------------------------------------------------------------------

void TPersTabDay::ReportHGrafExecute()
{
    // The print title joins a fixed text with the roster date in OperDayServices::shortDate form.
    m_kit->print(frPrintGrid1, QStringLiteral("Расписание персонала на ") + OperDayServices::shortDate(m_roster->date()),
                 "table roster print");
}
