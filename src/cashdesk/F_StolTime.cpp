/*
 * Shows drop and result figures of tables over a date range. TStolTimeData does the reading; this
 * widget holds the toolbar toggles, the date range and the table and slot pickers. It also shows a
 * list grid bound to whichever dataset the data object picked, a pivot built into RxMD1 and a bar
 * chart of the per-slot sums. A show, Refresh or a settled date change pushes the range into the
 * data. Then FilterRecords copies the toggles over, reads the list, rebinds the grid and fills the
 * chart, and showReport(true) builds the pivot from that same read. Handlers run inside guarded,
 * so a failure is logged and shown instead of leaving the slot.
 */
#include "F_StolTime.h"
#include "ui_F_StolTime.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "F_FormFilter.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "PrintPreview.h"
#include "Session.h"
#include "Sql.h"
#include "WallTime.h"

#include <QActionGroup>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {
// Lower bound of the pivot's first column; it widens for longer table names.
constexpr int FirstColumnWidth = 56;
// Fixed width of every slot column of the pivot.
constexpr int SlotColumnWidth = 64;
// Every pivot item carries its row's recType under this role.
constexpr int RecTypeRole = Qt::UserRole + 1;
// A date typed digit by digit changes the picker several times: the range follows once.
constexpr int DatePauseMs = 400;
}

// The chart has no parent here; the QChartView made below takes it over.
TStolTime::TStolTime(QWidget *parent)
    : QWidget(parent), ui(new Ui::TStolTime),
      m_data(new TStolTimeData(currentConnection(), this)),
      RxMD1(new QStandardItemModel(this)), m_chart(new QChart), m_dateTimer(new QTimer(this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("StolTime"));
    StolTime = this;

    // The list model starts on the data's current list dataset; FilterRecords swaps the model when
    // that dataset changes.
    m_listModel = new DatasetModel(m_data->listDataset(), this);
    ui->DBGrid1->setModel(m_listModel);
    m_stolModel = new DatasetModel(m_data->ZQ_T, this);
    m_stolModel->setColumns({{QStringLiteral("STOLNAME"), QStringLiteral("Стол"), {}, {}}});
    m_periodModel = new DatasetModel(m_data->ZQ_Periods, this);
    m_periodModel->setColumns({{QStringLiteral("EVENTTIME"), QStringLiteral("Время"), QStringLiteral("hh:MM"), {}}});

    ui->RxDBGrid1->setModel(RxMD1);
    ui->RxDBGrid1->verticalHeader()->hide();
    QFont bold = ui->RxDBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    ui->RxDBGrid1->horizontalHeader()->setFont(bold);
    // "result / drop" is wider than a slot column: its title takes two lines.
    ui->RxDBGrid1->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    // Room for two lines of bold header text plus 8 pixels of padding.
    ui->RxDBGrid1->horizontalHeader()->setMinimumHeight(2 * QFontMetrics(bold).lineSpacing() + 8);
    for (QTableView *grid : {ui->DBGrid1, ui->RxDBGrid1}) {
        QPalette p = grid->palette();
        p.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
        grid->setPalette(p);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

    m_chart->setTitle(QStringLiteral("Динамика результатов"));
    m_chartView = new QChartView(m_chart, ui->ChartHost);
    auto *chartLayout = new QVBoxLayout(ui->ChartHost);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(m_chartView);
    // A right click on the chart offers its actions, here only the copy action.
    m_chartView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *copy = new QAction(QStringLiteral("Копировать"), m_chartView);
    connect(copy, &QAction::triggered, this, &TStolTime::copyChart);
    m_chartView->addAction(copy);

    // Must run before showPivotOrChart and updatePickers, which read the actions and pickers built
    // there.
    buildToolBar();
    // A single-shot timer, restarted on each date change, so only the last change of a burst is
    // applied.
    m_dateTimer->setSingleShot(true);
    m_dateTimer->setInterval(DatePauseMs);
    connect(m_dateTimer, &QTimer::timeout, this, &TStolTime::applyDates);
    ui->Splitter1->setSizes({360, 740});
    setMinimumSize(760, 480);
    showPivotOrChart();
    updatePickers();
}

TStolTime::~TStolTime()
{
    if (StolTime == this)
        StolTime = nullptr;
}

void TStolTime::closeEvent(QCloseEvent *event)
{
    // Kept for the run: a child window's frame would delete it on close, so only hide.
    event->ignore();
    // Inside a child window the frame is hidden, so the whole window disappears but this widget
    // survives.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->hide();
    else
        hide();
}

bool TStolTime::stolPickerShown() const { return m_stolPickerAction->isVisible(); }

bool TStolTime::timePickerShown() const { return m_timePickerAction->isVisible(); }

QTableView *TStolTime::listGrid() const { return ui->DBGrid1; }

QTableView *TStolTime::pivotGrid() const { return ui->RxDBGrid1; }

void TStolTime::buildToolBar()
{
    QToolBar *bar = ui->ToolBar1;
    PrintList = bar->addAction(QStringLiteral("Печать таблицы"), this, &TStolTime::printList);
    ByTables = bar->addAction(QStringLiteral("По столам"));
    ByTables->setCheckable(true);
    ByTables->setChecked(true);
    // The group makes Таблица and График exclusive, so only one of them is checked at a time.
    auto *group = new QActionGroup(this);
    ShowTable = bar->addAction(QStringLiteral("Таблица"));
    ShowChart = bar->addAction(QStringLiteral("График"));
    for (QAction *a : {ShowTable, ShowChart}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    ShowTable->setChecked(true);
    Refresh = bar->addAction(QStringLiteral("Обновить"), this, &TStolTime::RefreshExecute);
    PrintReport = bar->addAction(QStringLiteral("Итоговый отчет"), this, &TStolTime::printReport);
    StolPicker = new QLineEdit(bar);
    StolPicker->setObjectName(QStringLiteral("StolPicker"));
    StolPicker->setReadOnly(true);
    StolPicker->setFixedWidth(90);
    // The pickers are read-only; double clicks reach pickStol or pickTime through eventFilter.
    StolPicker->installEventFilter(this);
    m_stolPickerAction = bar->addWidget(StolPicker);
    AllStol = new QCheckBox(QStringLiteral("Все столы"), bar);
    AllStol->setChecked(true);
    bar->addWidget(AllStol);
    DateFrom = new QDateEdit(bar);
    DateFrom->setToolTip(QStringLiteral("Начало периода"));
    DateTo = new QDateEdit(bar);
    DateTo->setToolTip(QStringLiteral("Конец периода"));
    for (QDateEdit *e : {DateFrom, DateTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // Set before the connection is made, so the first dates start no timer.
        e->setDate(m_data->from());
        bar->addWidget(e);
        connect(e, &QDateEdit::dateChanged, this, &TStolTime::datesChanged);
    }
    AllTime = new QCheckBox(QStringLiteral("Все время"), bar);
    AllTime->setChecked(true);
    bar->addWidget(AllTime);
    TimePicker = new QLineEdit(bar);
    TimePicker->setObjectName(QStringLiteral("TimePicker"));
    TimePicker->setReadOnly(true);
    TimePicker->setFixedWidth(60);
    TimePicker->installEventFilter(this);
    m_timePickerAction = bar->addWidget(TimePicker);

    // A toggle refilters at once; only ShowTable's toggle is connected, since the group unchecks
    // it whenever График is checked.
    connect(ByTables, &QAction::toggled, this, &TStolTime::FilterRecords);
    connect(AllStol, &QCheckBox::toggled, this, &TStolTime::FilterRecords);
    connect(AllTime, &QCheckBox::toggled, this, &TStolTime::FilterRecords);
    connect(ShowTable, &QAction::toggled, this, &TStolTime::showPivotOrChart);
}

void TStolTime::setDates(const QDate &date)
{
    // Signals are blocked so the pickers start no timer; a pending one is stopped below, so no
    // stale apply follows.
    for (QDateEdit *e : {DateFrom, DateTo}) {
        const QSignalBlocker block(e);
        e->setDate(date);
    }
    m_dateTimer->stop();
    m_data->setRange(date, date);
    // Shown already: the opener's dates take effect now (no show event follows).
    if (isVisible())
        FormShow();
}

// DbError is caught first so its own message is shown; any other std::exception shows what().
void TStolTime::guarded(const char *what, const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &e) {
        logFailure(lcUi(), QString::fromUtf8(what), e);
        Messages::error(e.message(), this);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QString::fromUtf8(what), e);
        Messages::error(QString::fromUtf8(e.what()), this);
    }
}

void TStolTime::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TStolTime::FormShow()
{
    // Unlike RefreshExecute, this first reads the range back from the pickers.
    m_data->setRange(DateFrom->date(), DateTo->date());
    m_data->invalidatePickers();
    FilterRecords();
    showReport(true);
}

void TStolTime::RefreshExecute()
{
    m_data->invalidatePickers();
    FilterRecords();
    showReport(true);
}

// Each change restarts the 400 ms wait: three digits typed 100 ms apart lead to one apply, 400 ms
// after the last digit.
void TStolTime::datesChanged() { m_dateTimer->start(); }

void TStolTime::applyDates()
{
    // Stopped as well in case this runs while a wait is pending.
    m_dateTimer->stop();
    m_data->setRange(DateFrom->date(), DateTo->date());
    FilterRecords();
    showReport(true);
}

void TStolTime::FilterRecords()
{
    guarded("drop/result list:", [this] {
        m_data->byTables = ByTables->isChecked();
        m_data->allTables = AllStol->isChecked();
        m_data->allTime = AllTime->isChecked();
        m_data->FilterRecords();
        Dataset *list = m_data->listDataset();
        // The new model is set on the grid before the old one is deleted, so the view never holds
        // a deleted model.
        if (m_listModel->dataset() != list) {
            auto *old = m_listModel;
            m_listModel = new DatasetModel(list, this);
            ui->DBGrid1->setModel(m_listModel);
            delete old;
        }
        QList<DatasetModel::Column> columns;
        // The per-slot sums have no table column, so STOLNAME is left out for them.
        if (list != m_data->ZQ_TimeSum)
            columns << DatasetModel::Column{QStringLiteral("STOLNAME"), {}, {}, {}};
        columns << DatasetModel::Column{QStringLiteral("EVENTTIME"), {}, {}, {}}
                << DatasetModel::Column{QStringLiteral("SRESULT"), {}, {}, {}}
                << DatasetModel::Column{QStringLiteral("SDROP"), {}, {}, {}};
        m_listModel->setColumns(columns);
        fillChart();
    });
    // Runs even when the read failed, so the pickers match the toggles.
    updatePickers();
}

void TStolTime::updatePickers()
{
    // Pickers show the held choice; set by code, they run no handler.
    // A widget on a tool bar shows and hides through its action.
    m_stolPickerAction->setVisible(!AllStol->isChecked());
    m_timePickerAction->setVisible(!AllTime->isChecked());
    Dataset *t = m_data->ZQ_T;
    // Shows the current table row, or nothing when there is none.
    StolPicker->setText(t->isOpen() && !t->eof() ? t->text(QStringLiteral("STOLNAME")) : QString());
    const QDateTime slot = m_data->chosenSlot();
    TimePicker->setText(slot.isValid() ? slot.time().toString(QStringLiteral("HH:mm")) : QString());
}

// Re-queries through the data's MakeReport instead of reusing the list's read.
void TStolTime::MakeReport() { showReport(false); }

void TStolTime::showReport(bool ofLastRead)
{
    // Counts every rebuild, including one that fails.
    ++m_rebuilds;
    ui->RxDBGrid1->setUpdatesEnabled(false);
    // Reset to the single "Столы" column first, so a failure leaves only that header.
    RxMD1->clear();
    RxMD1->setColumnCount(1);
    RxMD1->setHorizontalHeaderLabels({QStringLiteral("Столы")});
    try {
        // After the list's FilterRecords the pivot is built from what that read.
        const QList<StolTimePivot::Row> rows = ofLastRead ? m_data->reportOfLastRead() : m_data->MakeReport();
        // One header per slot column of a block; with a perBlock of 5 the model has 6 columns.
        const StolTimePivot::Layout l = StolTimePivot::layout(static_cast<int>(m_data->pivotSlots().size()));
        QStringList headers{QStringLiteral("Столы")};
        for (int i = 1; i <= l.perBlock; ++i)
            headers << QStringLiteral("result / drop");
        RxMD1->setColumnCount(static_cast<int>(headers.size()));
        RxMD1->setHorizontalHeaderLabels(headers);
        for (const StolTimePivot::Row &r : rows) {
            QList<QStandardItem *> items;
            items << new QStandardItem(r.stolName);
            for (const QString &p : r.periods)
                items << new QStandardItem(p);
            for (QStandardItem *item : items) {
                item->setTextAlignment(Qt::AlignCenter);
                item->setData(r.recType, RecTypeRole);
                // Non-table rows are bold: header rows in navy, the rest in red.
                if (r.recType != StolTimePivot::TableRow) {
                    QFont f = item->font();
                    f.setBold(true);
                    item->setFont(f);
                    item->setForeground(r.recType == StolTimePivot::HeaderRow ? QColor(0, 0, 128) : QColor(255, 0, 0));
                }
            }
            // The name cell is bold in every row.
            QFont f = items.first()->font();
            f.setBold(true);
            items.first()->setFont(f);
            RxMD1->appendRow(items);
        }
    } catch (const std::exception &e) {
        // The pivot shows what was built.
        logFailure(lcUi(), QStringLiteral("drop/result pivot"), e);
    }
    // The blocks are laid out for a first column of 56 pixels; a longer name widens it.
    ui->RxDBGrid1->resizeColumnToContents(0);
    // A content width of 40 gives 56 pixels; a width of 90 stays at 90.
    ui->RxDBGrid1->setColumnWidth(0, qMax(FirstColumnWidth, ui->RxDBGrid1->columnWidth(0)));
    for (int c = 1; c < RxMD1->columnCount(); ++c)
        ui->RxDBGrid1->setColumnWidth(c, SlotColumnWidth);
    ui->RxDBGrid1->setUpdatesEnabled(true);
}

void TStolTime::fillChart()
{
    // Series and axes are cleared on every refill, so they do not pile up across rebuilds.
    m_chart->removeAllSeries();
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis; // the chart hands a removed axis back to its caller
    }
    auto *result = new QBarSet(QStringLiteral("Result"));
    result->setColor(Qt::red);
    auto *drop = new QBarSet(QStringLiteral("Drop"));
    drop->setColor(Qt::blue);
    QStringList categories;
    // One category per slot, labelled HH:mm, with a red result bar and a blue drop bar.
    for (const TStolTimeData::SlotSum &s : m_data->chartSums()) {
        categories << s.slot.time().toString(QStringLiteral("HH:mm"));
        *result << s.result;
        *drop << s.drop;
    }
    auto *series = new QBarSeries;
    series->append(result);
    series->append(drop);
    m_chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    // Each axis is added to the chart before the series is attached to it.
    m_chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto *y = new QValueAxis;
    m_chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

void TStolTime::showPivotOrChart()
{
    ui->RxDBGrid1->setVisible(ShowTable->isChecked());
    ui->ChartHost->setVisible(!ShowTable->isChecked());
}

bool TStolTime::eventFilter(QObject *watched, QEvent *event)
{
    // Only double clicks on the two pickers are taken; every other event goes on to the base
    // class.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == StolPicker) {
            pickStol();
            return true;
        }
        if (watched == TimePicker) {
            pickTime();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TStolTime::pickStol()
{
    guarded("table picker:", [this] {
        TFormFilter *list = ensureFormFilter(this);
        list->setSource(m_stolModel);
        list->placeUnder(StolPicker, 0, 24, 170);
        // Reset before the list runs, so a choice left from an earlier pick is not counted.
        Session::current().filterSelected = false;
        if (runPickList)
            runPickList();
        else
            list->exec();
        // The choice is the row the list left current in ZQ_T.
        if (!Session::current().filterSelected || m_data->ZQ_T->eof())
            return;
        m_data->chooseStol(m_data->ZQ_T->value(QStringLiteral("STOLCODE")).toInt());
        FilterRecords();
    });
}

void TStolTime::pickTime()
{
    guarded("slot picker:", [this] {
        TFormFilter *list = ensureFormFilter(this);
        list->setSource(m_periodModel);
        list->placeUnder(TimePicker, 0, 24, 170);
        Session::current().filterSelected = false;
        if (runPickList)
            runPickList();
        else
            list->exec();
        if (!Session::current().filterSelected || m_data->ZQ_Periods->eof())
            return;
        // The slot time goes through WallTime::wall before it is stored as the choice.
        m_data->chooseSlot(WallTime::wall(m_data->ZQ_Periods->value(QStringLiteral("EVENTTIME")).toDateTime()));
        FilterRecords();
    });
}

void TStolTime::print(QTableView *view, QAbstractItemModel *model, double margin)
{
    // The reference capture holds, since the preview runs before print returns.
    guarded("drop/result print:", [&] {
        GridPrinter printer;
        printer.setModel(model);
        PrintPreview::bindGrid(&printer, view);
        printer.setTitle(m_data->title());
        printer.setOrientation(QPageLayout::Portrait);
        printer.setLeftMargin(margin);
        if (runPreview)
            runPreview(printer);
        else
            PrintPreview::preview(&printer, this);
    });
}

// The list prints with a left margin of 30, the pivot with 10.
void TStolTime::printList() { print(ui->DBGrid1, m_listModel, 30); }

void TStolTime::printReport() { print(ui->RxDBGrid1, RxMD1, 10); }

// Copies the chart view, as drawn, to the clipboard as an image.
void TStolTime::copyChart() { QApplication::clipboard()->setPixmap(m_chartView->grab()); }
