/*
 * The operating-day window: a grid and a chart over DM->ZQ_OperDay, a period strip of one check
 * box, three radio buttons and two pickers that feeds OperDayRules, and actions that call
 * OperDayRules or DayCloseRules and pass the returned messages to showDayMessages. Every triggered
 * handler runs inside guarded, so a thrown error becomes a failure message rather than escaping
 * the slot. The grid's current row and the dataset's are kept in step both ways. Any change of the
 * current row, of its values or a closing of the dataset recomputes which actions are enabled. In
 * unattended mode FormShow leaves the period alone and messages are shown with the unattended
 * flag.
 */
#include "F_OperDay.h"
#include "ui_F_OperDay.h"

#include "DataModule.h"
#include "Data_Stat.h"
#include "DayCloseRules.h"
#include "DayMessageView.h"
#include "DatasetModel.h"
#include "DayChart.h"
#include "F_NewDay.h"
#include "FormStorage.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "Openers.h"
#include "OperDayRules.h"
#include "OperDayServices.h"
#include "PrintPreview.h"
#include "Session.h"
#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_DM_Qel.h"
#include "u_SetGrid.h"
#include "DayFields.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {
using DayFields::kDayBeginColumn;
const QColor Navy(0, 0, 128);
const QColor Green(0, 128, 0);
const QColor LightGrey(243, 243, 243); // 15987699

// A column's field name, its text colour (an invalid colour keeps the default) and whether it gets
// the light grey background.
struct ColumnDef
{
    const char *field;
    QColor text;
    bool grey;
};
// The grid's columns in their design order.
const ColumnDef Columns[] = {
    {"DAYBEGIN", {}, false},  {"DAYEND", {}, false},   {"STATENAME", {}, false},  {"DAYDROP", Navy, false},
    {"CHANGEOUT", {}, false}, {"DAYRESULT", Qt::red, false}, {"STARTCASH", {}, true}, {"CASHIN", {}, true},
    {"CASHOUT", {}, true},    {"ENDCASH", Navy, true},  {"STARTCHIP", {}, false}, {"CHIPIN", {}, false},
    {"CHIPOUT", {}, false},   {"ENDCHIP", Navy, false}, {"STARTDEB", {}, true},   {"DEBIN", {}, true},
    {"DEBOUT", {}, true},     {"ENDDEB", Navy, true},   {"STARTCRED", {}, false}, {"CREDIN", {}, false},
    {"CREDOUT", {}, false},   {"ENDCRED", Navy, false}, {"CLIENTCOUNT", {}, true},
};

// The colours of the day list: the state red for a closed day and green for an open one,
// the end values navy, the money and debit groups on light grey. A selected cell of the
// focused grid keeps the highlight text colour.
class DayGridDelegate : public QStyledItemDelegate
{
public:
    // The model gives the delegate the dataset for reading DAYSTATE of a row; the view tells it
    // whether the grid has focus.
    DayGridDelegate(QTableView *view, DatasetModel *model) : QStyledItemDelegate(view), m_view(view), m_model(model) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int c = index.column();
        // The column index is the position in Columns, which setupGrid passes to the model in that
        // same order; columns outside the table keep default styling.
        if (c < 0 || c >= int(std::size(Columns)))
            return;
        const ColumnDef &def = Columns[c];
        QColor text = def.text;
        // Example: a row whose DAYSTATE is 1 shows its state name green; any other value,
        // including an empty one, shows it red.
        if (QLatin1String(def.field) == QLatin1String("STATENAME"))
            text = m_model->dataset()->valueAt(index.row(), QStringLiteral("DAYSTATE")).toInt() == 1 ? Green
                                                                                                    : QColor(Qt::red);
        // Without focus the highlighted text takes the column colour too, so a selected navy end
        // value stays navy; with focus the palette's highlight text is kept.
        if (text.isValid()) {
            option->palette.setColor(QPalette::Text, text);
            if (!m_view->hasFocus())
                option->palette.setColor(QPalette::HighlightedText, text);
        }
        if (def.grey)
            option->backgroundBrush = LightGrey;
    }

private:
    QTableView *m_view;
    DatasetModel *m_model;
};
} // namespace

TOperDay::TOperDay(QWidget *parent) : RegisterMainWindow(parent), ui(std::make_unique<Ui::TOperDay>())
{
    ui->setupUi(this);
    // The size from the form design, taken before anything resizes the window, is what keepLayout
    // gets in FormCreate.
    m_designSize = size();
    // Deleted on close; the destructor then clears the OperDay global if it points here.
    setAttribute(Qt::WA_DeleteOnClose);
    m_rules = new OperDayRules(DM, this);
    m_close = new DayCloseRules(DM, DM_Stat, this);
    // A negative value hides the bar; 0 and above show it at that value.
    m_close->progress = [this](int value) {
        ui->ProgressBar1->setVisible(value >= 0);
        if (value >= 0)
            ui->ProgressBar1->setValue(value);
        // Only the bar is painted: no event loop runs while the day's transaction is held,
        // so no timer's work (the cash desk's list read on in chunks, the automatic close's
        // tick) acts in the middle of it.
        ui->ProgressBar1->repaint();
    };
    // OpenDayExecute goes through this member, so the dialog run can be replaced; by default it is
    // a modal exec that counts only Accept.
    runNewDayDialog = [](TNewDay &dialog) { return dialog.exec() == QDialog::Accepted; };
    setupGrid();
    setupActions();
    // FormCreate comes last: it uses m_rules and sets the enabled state of actions that
    // setupActions has given icons and handlers.
    FormCreate();
}

TOperDay::~TOperDay()
{
    if (OperDay == this)
        OperDay = nullptr;
}

// Actions are found by object name, for example "CloseDay"; a name with no such child gives
// nullptr.
QAction *TOperDay::action(const QString &name) const { return findChild<QAction *>(name); }
QTableView *TOperDay::grid() const { return ui->RxDBGrid1; }
DayChart *TOperDay::chart() const { return ui->DBChart1; }
QCheckBox *TOperDay::CheckBox1() const { return ui->CheckBox1; }
QDateTimeEdit *TOperDay::DateTimePicker1() const { return ui->DateTimePicker1; }
QDateTimeEdit *TOperDay::DateTimePicker2() const { return ui->DateTimePicker2; }
QProgressBar *TOperDay::ProgressBar1() const { return ui->ProgressBar1; }
QString TOperDay::curDayText() const { return ui->CurDayText->text(); }
// isHidden reflects the label's own flag, so the result holds even while the window has never been
// shown.
bool TOperDay::noCurDayShown() const { return !ui->NoCurDay->isHidden(); }
QString TOperDay::openedDaysText() const { return ui->OpenedDaysText->text(); }

void TOperDay::setupGrid()
{
    Dataset *days = DM->ZQ_OperDay;
    m_model = new DatasetModel(days, this);
    QList<DatasetModel::Column> columns;
    for (const ColumnDef &c : Columns)
        columns << DatasetModel::Column{QString::fromLatin1(c.field), {}, {}, {}};
    m_model->setColumns(columns);
    QTableView *grid = ui->RxDBGrid1;
    grid->setModel(m_model);
    grid->setItemDelegate(new DayGridDelegate(grid, m_model));
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setSectionsMovable(true);
    QPalette p = grid->palette();
    // The grid's base colour is taken from the tooltip base colour.
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    grid->setPalette(p);

    // The grid and the list keep one current row.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [days](const QModelIndex &current, const QModelIndex &) {
                // The row check stops the loop with showCurrentRow, which moves the selection
                // whenever the dataset's row changes.
                if (current.isValid() && current.row() != days->currentRow())
                    days->setCurrentRow(current.row());
            });
    connect(days, &Dataset::opened, this, &TOperDay::showCurrentRow);
    connect(days, &Dataset::currentRowChanged, this, &TOperDay::showCurrentRow);
    connect(days, &Dataset::currentRowChanged, this, &TOperDay::DS_OperDayDataChange);
    connect(days, &Dataset::valuesChanged, this, &TOperDay::DS_OperDayDataChange);
    connect(days, &Dataset::closed, this, &TOperDay::DS_OperDayDataChange);

    ui->DBChart1->setDataset(days);
    connect(DM->ZQ_CurDay, &Dataset::opened, this, &TOperDay::showCurDay);
    connect(DM->ZQ_CurDay, &Dataset::closed, this, &TOperDay::showCurDay);
    connect(DM->ZQ_OpenedDays, &Dataset::opened, this, &TOperDay::showOpenedDays);
    // Run once here so both labels are right even if the datasets were opened before this window
    // connected to them.
    showCurDay();
    showOpenedDays();
}

void TOperDay::setupActions()
{
    struct Icon
    {
        const char *action;
        QStyle::StandardPixmap pixmap;
    };
    // AutoClose shows its caption on the bar.
    const Icon icons[] = {
        {"CloseDay", QStyle::SP_DialogCloseButton},   {"OpenDayBack", QStyle::SP_DialogOpenButton},
        {"OpenDay", QStyle::SP_FileDialogNewFolder},   {"SetCurDay", QStyle::SP_DialogApplyButton},
        {"KassaHistory", QStyle::SP_FileDialogBack},   {"DayAnalize", QStyle::SP_FileDialogContentsView},
        {"SetGrid", QStyle::SP_FileDialogDetailedView}, {"act_DayResult", QStyle::SP_FileDialogInfoView},
        {"ReportOperDay", QStyle::SP_DialogSaveButton}, {"Refrash", QStyle::SP_BrowserReload},
        {"act_Graphic", QStyle::SP_ComputerIcon},
    };
    // The result is used at once, so each name listed must be an action of the form.
    for (const Icon &i : icons)
        action(QString::fromLatin1(i.action))->setIcon(style()->standardIcon(i.pixmap));

    // No exception leaves a handler.
    auto on = [this](QAction *a, void (TOperDay::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    on(ui->Refrash, &TOperDay::RefrashExecute);
    on(ui->OpenDay, &TOperDay::OpenDayExecute);
    on(ui->OpenDayBack, &TOperDay::OpenDayBackExecute);
    on(ui->SetCurDay, &TOperDay::SetCurDayExecute);
    on(ui->KassaHistory, &TOperDay::KassaHistoryExecute);
    on(ui->SetGrid, &TOperDay::SetGridExecute);
    on(ui->ReportOperDay, &TOperDay::ReportOperDayExecute);
    on(ui->CloseDay, &TOperDay::CloseDayExecute);
    on(ui->AutoClose, &TOperDay::AutoCloseExecute);
    on(ui->DayAnalize, &TOperDay::DayAnalizeExecute);
    on(ui->act_DayResult, &TOperDay::act_DayResultExecute);
    // The graphic toggle is connected directly, outside guarded, and passes its checked state on.
    connect(ui->act_Graphic, &QAction::toggled, this, &TOperDay::act_GraphicExecute);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_popup->addActions({ui->CloseDay, ui->OpenDay});
    m_popup->addSeparator();
    m_popup->addActions({ui->OpenDayBack, ui->Refrash});
    m_popup->addSeparator();
    m_popup->addActions({ui->SetCurDay, ui->KassaHistory, ui->DayAnalize, ui->act_DayResult});
    connect(ui->RxDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(ui->RxDBGrid1->viewport()->mapToGlobal(pos)); });

    // The period strip.
    for (QDateTimeEdit *picker : {ui->DateTimePicker1, ui->DateTimePicker2}) {
        picker->setTimeSpec(Qt::UTC);
        // Only date changes refilter; the time part comes from the stored period in pickerChanged.
        connect(picker, &QDateTimeEdit::dateChanged, this, &TOperDay::pickerChanged);
    }
    connect(ui->CheckBox1, &QCheckBox::clicked, this, &TOperDay::CheckBox1Click);
    // The three radio buttons reuse CheckBox1Click, which reads which one is checked.
    for (QRadioButton *rb : {ui->RB1, ui->RB2, ui->RB3})
        connect(rb, &QRadioButton::clicked, this, &TOperDay::CheckBox1Click);
    connect(m_rules, &OperDayRules::periodChanged, this, &TOperDay::showPeriod);
    // After every refresh, automatic close, analysis and the report are enabled only when the list
    // has rows.
    connect(m_rules, &OperDayRules::refreshed, this, [this] {
        const bool rows = m_rules->hasRows();
        ui->AutoClose->setEnabled(rows);
        ui->DayAnalize->setEnabled(rows);
        ui->ReportOperDay->setEnabled(rows);
    });
    // An invalid day begin means there is no current day, and the panel shows the no-day text
    // instead of a date.
    connect(m_rules, &OperDayRules::currentDayShown, this, [](const QDateTime &dayBegin) {
        if (openers().showDayPanel)
            openers().showDayPanel(dayBegin.isValid() ? OperDayServices::dayPanelText(dayBegin)
                                                      : OperDayServices::noDayPanelText());
    });
}

void TOperDay::FormCreate()
{
    keepLayout(QStringLiteral("OPER_DAY"), ui->RxDBGrid1, m_designSize);
    // A window that is never shown (the automatic close) lists every day.
    guarded([this] { m_rules->SetFullPeriod(); });
    // Sets the action states once before any row change has arrived.
    DS_OperDayDataChange();
}

// DbError is caught first and shows its message(); any other std::exception shows what() decoded
// as local 8-bit text. Exceptions of any other type pass through.
void TOperDay::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("operating days"), e);
        showMessages({{DayMessage::Kind::Failure, e.message()}});
    } catch (const std::exception &e) {
        logFailure(lcUi(), "operating days", e);
        showMessages({{DayMessage::Kind::Failure, QString::fromLocal8Bit(e.what())}});
    }
}

// ---- Showing ------------------------------------------------------------------------------

void TOperDay::shown() { FormShow(); }

void TOperDay::FormShow()
{
    // Triggering the action runs the refresh through its guarded handler, so a failure there is
    // reported and does not stop the rest of FormShow.
    ui->Refrash->trigger();
    showMessages(m_rules->showCurrentDay().messages);
    struct Right
    {
        QAction *action;
        const char *object;
        const char *kind;
    };
    // An action is visible only when the session's rights allow its object and kind; for example
    // OpenDay needs "I" on VX_OperDay, DayAnalize needs "S" on VX_Kassa.
    const Right rights[] = {
        {ui->OpenDay, "VX_OperDay", "I"},     {ui->CloseDay, "VX_OperDay", "U"},  {ui->act_DayResult, "VX_OperDay", "U"},
        {ui->OpenDayBack, "VX_OperDay", "U"}, {ui->SetCurDay, "VX_OperDay", "U"}, {ui->AutoClose, "VX_OperDay", "U"},
        {ui->KassaHistory, "VX_Kassa", "U"},  {ui->DayAnalize, "VX_Kassa", "S"},
    };
    for (const Right &r : rights)
        r.action->setVisible(Session::current().rights.allows(QString::fromLatin1(r.object), QString::fromLatin1(r.kind)));
    // Unattended, the check box and period set before FormShow stay as they are; otherwise the
    // window always starts on the month period.
    if (!m_unattended) {
        {
            const QSignalBlocker block(ui->CheckBox1);
            ui->CheckBox1->setChecked(false);
        }
        ui->RB1->setChecked(true);
        CheckBox1Click();
    }
}

// ---- Period -------------------------------------------------------------------------------

void TOperDay::CheckBox1Click()
{
    // Checked means every day: the panel is hidden and both pickers disabled; unchecked, RB1 gives
    // the month, RB2 the quarter and anything else the year. FilterDays runs in every case.
    const bool all = ui->CheckBox1->isChecked();
    ui->Panel1->setVisible(!all);
    ui->DateTimePicker1->setEnabled(!all);
    ui->DateTimePicker2->setEnabled(!all);
    guarded([this, all] {
        if (all)
            m_rules->SetFullPeriod();
        else if (ui->RB1->isChecked())
            m_rules->SetMonthPeriod();
        else if (ui->RB2->isChecked())
            m_rules->SetQuartPeriod();
        else
            m_rules->SetYearPeriod();
        m_rules->FilterDays();
    });
}

void TOperDay::showPeriod()
{
    // Set by code: the pickers do not filter again.
    const QSignalBlocker block1(ui->DateTimePicker1);
    const QSignalBlocker block2(ui->DateTimePicker2);
    ui->DateTimePicker1->setDateTime(m_rules->period().from);
    ui->DateTimePicker2->setDateTime(m_rules->period().to);
}

void TOperDay::pickerChanged()
{
    // The user changes the dates; each picker keeps its time of day.
    const OperDayCalendar::Period old = m_rules->period();
    // Example: if the period started at 08:00, the new start is the picked date at 08:00; only the
    // dates come from the pickers.
    m_rules->setPeriod({WallTime::make(ui->DateTimePicker1->date(), old.from.time()),
                        WallTime::make(ui->DateTimePicker2->date(), old.to.time())});
    // The period is stored before filtering, so even when FilterDays fails the stored period
    // matches the pickers.
    guarded([this] { m_rules->FilterDays(); });
}

// ---- The list and the status strip -----------------------------------------------------------

void TOperDay::showCurrentRow()
{
    Dataset *days = DM->ZQ_OperDay;
    QItemSelectionModel *sel = ui->RxDBGrid1->selectionModel();
    // At the end of the list nothing is current, so the selection is cleared.
    if (days->eof()) {
        sel->clear();
        return;
    }
    const QModelIndex index = m_model->index(days->currentRow(), 0);
    // The index is set only when the current row or its selection differs, so a row already shown
    // causes no further currentRowChanged.
    if (sel->currentIndex().row() != index.row() || !sel->isRowSelected(index.row()))
        sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TOperDay::DS_OperDayDataChange()
{
    // Every enabled flag comes from one states() call, so the actions always reflect the same
    // moment of the list.
    const OperDayActionStates s = m_rules->states();
    ui->CloseDay->setEnabled(s.closeDay);
    ui->AutoClose->setEnabled(s.autoClose);
    ui->OpenDayBack->setEnabled(s.openDayBack);
    ui->SetCurDay->setEnabled(s.setCurDay);
    ui->KassaHistory->setEnabled(s.kassaHistory);
    ui->act_DayResult->setEnabled(s.dayResult);
}

void TOperDay::showCurDay()
{
    Dataset *cur = DM->ZQ_CurDay;
    // Needs the dataset open with at least one row; its first row is taken as the current day,
    // shown in "d mmmm yyyy" form.
    const bool one = cur->isOpen() && cur->rowCount() >= 1;
    ui->CurDayText->setText(one ? DatasetModel::formatValue(cur->valueAt(0, kDayBeginColumn), QStringLiteral("d mmmm yyyy"))
                                : QString());
    ui->CurDayText->setVisible(one);
    ui->NoCurDay->setVisible(!one);
}

void TOperDay::showOpenedDays()
{
    Dataset *opened = DM->ZQ_OpenedDays;
    // The count comes from the first row's DAYCOUNT; a closed or empty dataset gives empty text.
    ui->OpenedDaysText->setText(opened->isOpen() && !opened->isEmpty()
                                    ? opened->valueAt(0, QStringLiteral("DAYCOUNT")).toString()
                                    : QString());
}

// ---- Actions --------------------------------------------------------------------------------

void TOperDay::RefrashExecute() { m_rules->Refresh(); }

DayRun TOperDay::dayRun() const
{
    // The run carries the login, the unattended flag, a question callback through Messages::ask,
    // and the elected day.
    DayRun run{Session::current().login, m_unattended, [](const QString &question) { return Messages::ask(question); }};
    run.electedDay = m_electedDay;
    return run;
}

void TOperDay::showMessages(const QList<DayMessage> &messages) const { showDayMessages(messages, m_unattended); }

void TOperDay::OpenDayExecute()
{
    // The dialog is made on first use, parented to the main window when there is one, and kept;
    // cancelling or having no runner gives no date, which is passed to OpenDay as such.
    const auto chooseDate = [this]() -> std::optional<QDate> {
        if (!NewDay)
            NewDay = new TNewDay(openers().mainWindow ? openers().mainWindow : this);
        NewDay->FormShow();
        if (!runNewDayDialog || !runNewDayDialog(*NewDay))
            return std::nullopt;
        return NewDay->date();
    };
    showMessages(m_rules->OpenDay(dayRun(), chooseDate).messages);
}

void TOperDay::OpenDayBackExecute() { showMessages(m_rules->OpenDayBack(dayRun()).messages); }

void TOperDay::SetCurDayExecute() { showMessages(m_rules->SetCurDay(dayRun()).messages); }

bool TOperDay::CalcDay(const QDateTime &dayBegin)
{
    // The messages are shown whatever the outcome; the caller gets whether the day was written.
    const DayVerdict<bool> written = m_close->CalcDay(dayBegin);
    showMessages(written.messages);
    return written.result;
}

void TOperDay::KassaHistoryExecute()
{
    const auto showHistory = [](const QDateTime &begin, const QDateTime &end) {
        if (openers().kassaHistoryShow)
            openers().kassaHistoryShow(begin, end);
    };
    // KassaHistory is given a way to recalculate a day before the history opens; the result of
    // that CalcDay is dropped here.
    showMessages(
        m_rules->KassaHistory(dayRun(), showHistory, [this](const QDateTime &begin) { CalcDay(begin); }).messages);
}

void TOperDay::SetGridExecute()
{
    // The chooser lives only for this call and works directly on the grid.
    Tf_SetGrid chooser(this);
    chooser.SetGrid(ui->RxDBGrid1);
}

QString TOperDay::reportTitle() const
{
    // Both ends come from the stored period, so the title matches the rows that FilterDays
    // selected.
    return QStringLiteral("Данные по операционным дням c ") + OperDayServices::shortDate(m_rules->period().from.date())
        + QStringLiteral(" по ") + OperDayServices::shortDate(m_rules->period().to.date());
}

void TOperDay::ReportOperDayExecute()
{
    try {
        // A missing printer module is raised as an error so that it gets the same log entry and
        // message as a failing print.
        if (!DM_Qel)
            throw std::runtime_error("no grid printer");
        GridPrinter *printer = DM_Qel->frPrintGrid1;
        PrintPreview::bindGrid(printer, ui->RxDBGrid1);
        printer->setTitle(reportTitle());
        printer->setOrientation(QPageLayout::Landscape);
        PrintPreview::preview(printer, this);
        // After the preview the list is moved back to its first row.
        DM->ZQ_OperDay->first();
    } catch (const std::exception &e) {
        logFailure(lcPrint(), "day list print failed", e);
        Messages::error(QStringLiteral("Ошибка формирования отчета"));
    }
}

void TOperDay::act_GraphicExecute(bool checked)
{
    // The chart lies under the grid: hiding the grid shows it.
    ui->Pages->setCurrentWidget(checked ? static_cast<QWidget *>(ui->DBChart1) : ui->RxDBGrid1);
}

void TOperDay::runBusy(const std::function<void()> &work)
{
    // The list stays still while the run moves through the days.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Repaints of grid and chart are held back so each intermediate row of the run is not drawn.
    ui->RxDBGrid1->setUpdatesEnabled(false);
    ui->DBChart1->setUpdatesEnabled(false);
    try {
        work();
    } catch (...) {
        ui->RxDBGrid1->setUpdatesEnabled(true);
        ui->DBChart1->setUpdatesEnabled(true);
        ui->ProgressBar1->hide();
        QApplication::restoreOverrideCursor();
        throw;
    }
    ui->RxDBGrid1->setUpdatesEnabled(true);
    ui->DBChart1->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TOperDay::CloseDayExecute()
{
    runBusy([this] {
        const DayCloseRules::CloseRun run = m_close->closeDays(dayRun());
        showMessages(run.messages);
        if (run.curDayRemoved && openers().showDayPanel)
            openers().showDayPanel(OperDayServices::noDayPanelText());
        // Only a Closed or Failed result reloads the list and puts the current row back on the
        // chosen day; other results leave the list as it was.
        if (run.result == DayCloseRules::Close::Closed || run.result == DayCloseRules::Close::Failed) {
            m_rules->Refresh();
            DM->ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), run.chosen);
        }
    });
}

void TOperDay::act_DayResultExecute()
{
    runBusy([this] {
        // The current DAYBEGIN is saved before the calculation; at the end of the list it is an
        // invalid date.
        const QDateTime chosen = DM->ZQ_OperDay->eof() ? QDateTime() : DM->ZQ_OperDay->value(QStringLiteral("DAYBEGIN")).toDateTime();
        const DayVerdict<bool> done = m_close->calcResults();
        showMessages(done.messages);
        // Only a successful calculation reloads the list, then returns to the day saved above.
        if (done.result) {
            DM->ZQ_OperDay->refresh();
            DM->ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), chosen);
        }
    });
}

void TOperDay::AutoCloseExecute()
{
    // With no autoCloseDay opener installed, the action does nothing.
    if (openers().autoCloseDay)
        openers().autoCloseDay();
}

void TOperDay::DayAnalizeExecute()
{
    // The main window's analysis takes the list's current row, which is the grid's.
    if (openers().mainAction)
        if (QAction *analize = openers().mainAction(QStringLiteral("DayAnalize")))
            analize->trigger();
}
