/*
 * Shows one table's history over a chosen period: openings with totals, chip counts, cash
 * operations, games with results and bets, and the staff on duty. Each grid is read-only, bound to
 * a TDM_StolHistory dataset, and its row follows that dataset both ways. The first show sets the
 * period from the DayBegin and DayEnd parameters; the pickers then snap to those times and reload.
 * Grid context menus open editors made once, and each accepted edit is written through
 * StolHistWriter inside correct(), which turns failures into messages and refreshes.
 */
#include "F_StolHistory.h"
#include "ui_F_StolHistory.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "DayGuard.h"
#include "F_EditGameHist.h"
#include "F_FloatHist.h"
#include "F_FormFilter.h"
#include "F_NewClientBet.h"
#include "F_NewGameHist.h"
#include "F_NewStolHist.h"
#include "Logging.h"
#include "Messages.h"
#include "Openers.h"
#include "OperDayServices.h"
#include "PrintPreview.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "StolHistIntervals.h"
#include "StolHistWriter.h"
#include "StolyReport.h"
#include "U_Hash.h"
#include "u_GlobalFunction.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>
#include <QToolBar>

namespace {
const QString WriteFailed = QStringLiteral("Ошибка записи в БД!");
const QString DayClosedText = QStringLiteral("Нельзя изменять данные в закрытом операционном дне!");
const QString NoDayText = QStringLiteral("Нельзя изменять данные в закрытом или отсутствующем дне!");
const QString OverlapText = QStringLiteral("Промежуток уже занят!");
const QString TimeShort = QStringLiteral("hh:MM d.mm");

// Reads a time-of-day parameter of the operating day. Any failure is logged and 08:00 is used
// instead, so a period can still be built.
QTime paramTime(const char *name)
{
    try {
        return OperDayServices::dayTimeParam(GetSysPar(*DM->ZQ_Params, QString::fromLatin1(name)));
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("day time parameter ") + QLatin1String(name), e);
        return QTime(8, 0);
    }
}

// Fill rows in black, credits in red; the selected row of the focused grid as selected.
class CashColors : public DatasetModel
{
public:
    using DatasetModel::DatasetModel;
    // Only the text colour is overridden: a row whose OPERCODE is 0 is drawn black and any other
    // code red. Rows past the dataset's end fall through to the base model.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::ForegroundRole && dataset() && index.row() < dataset()->rowCount())
            return QColor(dataset()->valueAt(index.row(), QStringLiteral("OPERCODE")).toInt() == 0 ? Qt::black
                                                                                                   : Qt::red);
        return DatasetModel::data(index, role);
    }
};
} // namespace

TStolHistory::TStolHistory(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TStolHistory>()), m_data(new TDM_StolHistory(DM->ZConnection, this))
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("История стола"));
    Refrash = makeAction(QStringLiteral("Refrash"), QStringLiteral("Обновить"), QStringLiteral("Обновить"));
    ReportStoly = makeAction(QStringLiteral("ReportStoly"), QStringLiteral("Справка"), QStringLiteral("Справка"));
    StolHistAdd = makeAction(QStringLiteral("StolHistAdd"), QStringLiteral("Добавить сеанс"),
                             QStringLiteral("Добавить открытие-закрытие"));
    FloatHistEdit = makeAction(QStringLiteral("FloatHistEdit"), QStringLiteral("Изменить итоги"),
                               QStringLiteral("Редактировать итоги стола"));
    GameHistAdd = makeAction(QStringLiteral("GameHistAdd"), QStringLiteral("Добавить игру"), QStringLiteral("Добавить игру"));
    GameHistEdit = makeAction(QStringLiteral("GameHistEdit"), QStringLiteral("Изменить итоги"),
                              QStringLiteral("Изменить итоги"));
    BetHistAdd = makeAction(QStringLiteral("BetHistAdd"), QStringLiteral("Добавить ставку"), QStringLiteral("Добавить ставку"));
    BetHistDel = makeAction(QStringLiteral("BetHistDel"), QStringLiteral("Удалить ставку"), QStringLiteral("Удалить ставку"));
    // Only "Справка" and "Обновить" go on the toolbar; the editing actions are reached through the
    // grids' context menus.
    auto *bar = new QToolBar(ui->ToolBarHost);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(ReportStoly);
    bar->addAction(Refrash);
    auto *barLayout = new QHBoxLayout(ui->ToolBarHost);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(bar);

    connect(Refrash, &QAction::triggered, this, &TStolHistory::RefrashExecute);
    connect(ReportStoly, &QAction::triggered, this, &TStolHistory::ReportStolyExecute);
    connect(StolHistAdd, &QAction::triggered, this, &TStolHistory::StolHistAddExecute);
    connect(FloatHistEdit, &QAction::triggered, this, &TStolHistory::FloatHistEditExecute);
    connect(GameHistAdd, &QAction::triggered, this, &TStolHistory::GameHistAddExecute);
    connect(GameHistEdit, &QAction::triggered, this, &TStolHistory::GameHistEditExecute);
    connect(BetHistAdd, &QAction::triggered, this, &TStolHistory::BetHistAddExecute);
    connect(BetHistDel, &QAction::triggered, this, &TStolHistory::BetHistDelExecute);

    const QString amount;
    bindGrid(ui->DBGrid2, m_data->ZQ_StolHist,
             {{"STOLOPEN", "Открыт", TimeShort}, {"STOLCLOSE", "Закрыт", TimeShort}, {"SDROP", "Drop"},
              {"SRESULT", "Result"}, {"OPENCHIPS", "Open Float"}, {"CLOSECHIPS", "Close Float"}, {"SFILL", "Fill"},
              {"SCREDIT", "Credit"}, {"INPUTTIME", "Введено", TimeShort}});
    bindGrid(ui->DBGrid3, m_data->ZQ_Chips,
             {{"CHIPNAME", "Фишки"}, {"CHIPPRICE", "Номинал"}, {"CHIPCOUNT1", "Open Float"}, {"SUM1", "Сумма"},
              {"CHIPCOUNT2", "Close Float"}, {"SUM2", "Сумма"}});
    // The colouring model is set first. bindGrid keeps a DatasetModel already on the view, so it
    // only adds the columns and row links to this one.
    ui->DBGrid4->setModel(new CashColors(m_data->ZQ_TableCash, ui->DBGrid4));
    bindGrid(ui->DBGrid4, m_data->ZQ_TableCash,
             {{"EVENTTIME", "Время", "HH:mm"}, {"OperName", "Операция"}, {"CHIPSUM", "Сумма"}, {"CHIPNAME", "Фишки"},
              {"CHIPPRICE", "Номинал"}, {"CHIPCOUNT", "Кол-во"}});
    bindGrid(ui->DBGrid5, m_data->ZQ_Games,
             {{"GAMENAME", "Игра"}, {"GAMESTART", "Начало", TimeShort}, {"GAMEEND", "Конец", TimeShort},
              {"GAMEDROP", "Drop"}, {"GAMERESULT", "Result"}, {"INPUTTIME", "Введено", TimeShort}});
    bindGrid(ui->DBGrid6, m_data->ZQ_GameResult, {{"NICKNAME", "Клиент"}, {"BET", "Bet"}, {"WIN", "Win"}, {"RESULT", "Result"}});
    bindGrid(ui->DBGrid7, m_data->ZQ_GameHist,
             {{"EVENTTIME", "Время", "hh:MM:ss"}, {"NICKNAME", "Клиент"}, {"BET", "Bet"}, {"WIN", "Win"},
              {"PERNAME", "Крупье"}, {"INPUTTIME", "Введено", TimeShort}});
    bindGrid(ui->DBGrid1, m_data->ZQ_Tab,
             {{"TBEGIN", "Начало", TimeShort}, {"TEND", "Конец", TimeShort}, {"PERSNAME", "ФИО"}});
    // Menus may hold disabled actions; the enable handlers below decide which ones can be used.
    addMenu(ui->DBGrid2, {StolHistAdd, FloatHistEdit});
    addMenu(ui->DBGrid3, {FloatHistEdit});
    addMenu(ui->DBGrid5, {GameHistAdd, GameHistEdit});
    addMenu(ui->DBGrid7, {BetHistAdd, BetHistDel});

    // DBGrid2CellClick, DBGrid5CellClick, DBGrid7CellClick: the staff at the row's time.
    connect(ui->DBGrid2, &QTableView::clicked, this, [this](const QModelIndex &i) {
        // The time of the clicked row picks the matching staff row in DBGrid1 through
        // LocatePerson.
        LocatePerson(m_data->ZQ_StolHist->valueAt(i.row(), QStringLiteral("STOLOPEN")).toDateTime());
    });
    connect(ui->DBGrid5, &QTableView::clicked, this, [this](const QModelIndex &i) {
        LocatePerson(m_data->ZQ_Games->valueAt(i.row(), QStringLiteral("GAMESTART")).toDateTime());
    });
    connect(ui->DBGrid7, &QTableView::clicked, this, [this](const QModelIndex &i) {
        LocatePerson(m_data->ZQ_GameHist->valueAt(i.row(), QStringLiteral("EVENTTIME")).toDateTime());
    });
    // Whenever the data module follows a new opening or game row, the enabled actions are
    // recomputed.
    connect(m_data, &TDM_StolHistory::openingFollowed, this, &TStolHistory::DS_StolHistDataChange);
    connect(m_data, &TDM_StolHistory::gameFollowed, this, &TStolHistory::DS_GamesDataChange);
    connect(m_data->ZQ_Stol, &Dataset::currentRowChanged, this, &TStolHistory::showTableName);
    // Picker changes go to the period handlers, which ignore the changes caused by their own
    // setDateTime calls.
    connect(ui->DateTimePicker1, &QDateTimeEdit::dateTimeChanged, this, [this] { DateTimePicker1Change(); });
    connect(ui->DateTimePicker2, &QDateTimeEdit::dateTimeChanged, this, [this] { DateTimePicker2Change(); });
    // The filter catches a double click on the table name and opens the table pick list.
    ui->DBEdit1->installEventFilter(this);
    // Both handlers are called once here so the actions start out matching the data as it is at
    // construction.
    DS_StolHistDataChange();
    DS_GamesDataChange();
}

TStolHistory::~TStolHistory()
{
    // The global is cleared only if it still points to this window.
    if (StolHistory == this)
        StolHistory = nullptr;
}

QAction *TStolHistory::makeAction(const QString &name, const QString &caption, const QString &hint)
{
    // The hint serves as both the tooltip and the status-bar text.
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    return a;
}

QTableView *TStolHistory::grid(int number) const
{
    // Finds the grid by object name, so grid(3) is DBGrid3. Returns null when there is no such
    // child.
    return findChild<QTableView *>(QStringLiteral("DBGrid%1").arg(number));
}
QDateTimeEdit *TStolHistory::DateTimePicker1() const { return ui->DateTimePicker1; }
QDateTimeEdit *TStolHistory::DateTimePicker2() const { return ui->DateTimePicker2; }
QLineEdit *TStolHistory::DBEdit1() const { return ui->DBEdit1; }

QTableView *TStolHistory::bindGrid(QTableView *view, Dataset *ds, const QList<QStringList> &columns)
{
    // A DatasetModel already on the view, such as DBGrid4's colouring model, is kept; otherwise a
    // plain model owned by the view is made.
    auto *model = qobject_cast<DatasetModel *>(view->model());
    if (!model) {
        model = new DatasetModel(ds, view);
        view->setModel(model);
    }
    QList<DatasetModel::Column> cols;
    for (const QStringList &c : columns)
        cols.append({c.value(0), c.value(1), c.value(2), {}});
    model->setColumns(cols);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    // Selecting in the grid moves the dataset row, and a dataset row change selects the grid row.
    // The check on the view's current row stops the two from triggering each other, and a negative
    // row selects nothing.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, ds,
            [ds](const QModelIndex &i) { ds->setCurrentRow(i.row()); });
    connect(ds, &Dataset::currentRowChanged, view, [view](int row) {
        if (row >= 0 && view->currentIndex().row() != row)
            view->selectRow(row);
    });
    return view;
}

void TStolHistory::addMenu(QTableView *view, const QList<QAction *> &actions)
{
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    view->addActions(actions);
}

void TStolHistory::showTableName()
{
    // The text is empty when the data module has no table.
    ui->DBEdit1->setText(m_data->hasTable() ? m_data->ZQ_Stol->text(QStringLiteral("STOLNAME")) : QString());
}

bool TStolHistory::dayClosed(const QDateTime &t)
{
    // Returns false when there is no data module.
    return DM && OperDayServices::IsDayClosed(*DM, t);
}

void TStolHistory::DS_StolHistDataChange()
{
    StolHistRules::EnableInput in;
    // The opening counts as closed when its STOLCLOSE shows any text, and its day is judged by
    // STOLOPEN. Without an opening both stay at their defaults.
    in.hasOpening = m_data->hasOpening();
    if (in.hasOpening) {
        in.openingClosed = !m_data->ZQ_StolHist->text(QStringLiteral("STOLCLOSE")).isEmpty();
        in.openingDayClosed = dayClosed(m_data->ZQ_StolHist->value(QStringLiteral("STOLOPEN")).toDateTime());
    }
    in.hasGame = m_data->hasGame();
    const StolHistRules::Enables e = StolHistRules::enables(in);
    FloatHistEdit->setEnabled(e.floatHistEdit);
    GameHistAdd->setEnabled(e.gameHistAdd);
    GameHistEdit->setEnabled(e.gameHistEdit);
}

void TStolHistory::DS_GamesDataChange()
{
    StolHistRules::EnableInput in;
    in.hasGame = m_data->hasGame();
    if (in.hasGame) {
        // The current game is handled the same way: it has ended when GAMEEND has text, and its
        // day is judged by GAMESTART.
        in.gameEnded = !m_data->ZQ_Games->text(QStringLiteral("GAMEEND")).isEmpty();
        in.gameDayClosed = dayClosed(m_data->ZQ_Games->value(QStringLiteral("GAMESTART")).toDateTime());
    }
    in.hasBet = m_data->hasBet();
    const StolHistRules::Enables e = StolHistRules::enables(in);
    BetHistAdd->setEnabled(e.betHistAdd);
    BetHistDel->setEnabled(e.betHistDel);
    // The game's row changed: "Изменить итоги" of games follows the opening's state.
    GameHistEdit->setEnabled(GameHistAdd->isEnabled() && in.hasGame);
}

void TStolHistory::LocatePerson(const QDateTime &time)
{
    Dataset *tab = m_data->ZQ_Tab;
    // Nothing happens without an open staff list or with an invalid time.
    if (!tab->isOpen() || !time.isValid())
        return;
    QList<QDateTime> ends;
    // Only each staff row's TEND goes to personSlot, which picks the row for the time. A negative
    // result leaves the current staff row unchanged.
    for (int r = 0; r < tab->rowCount(); ++r)
        ends << tab->valueAt(r, QStringLiteral("TEND")).toDateTime();
    const int row = StolHistRules::personSlot(ends, time);
    if (row >= 0)
        tab->setCurrentRow(row);
}

void TStolHistory::FormShow()
{
    // m_prepared is set before the work, so a later show won't preset again even if this one
    // fails. m_preparing keeps the picker handlers from reloading while the pickers are set here.
    m_prepared = true;
    m_preparing = true;
    try {
        const QDateTime now = GetCurTime();
        const StolHistRules::Period p = StolHistRules::defaultPeriod(now, paramTime("DayBegin"), paramTime("DayEnd"));
        // The begin picker can't go past today and the end picker can't go past tomorrow.
        ui->DateTimePicker1->setMaximumDate(now.date());
        ui->DateTimePicker2->setMaximumDate(now.date().addDays(1));
        ui->DateTimePicker1->setDateTime(p.begin);
        ui->DateTimePicker2->setDateTime(p.end);
        m_data->setPeriod(p.begin, p.end);
        m_data->open(FirstStolCode);
    } catch (const std::exception &e) {
        // A failure to set the period or open the table is logged, and the table name is still
        // shown afterwards.
        logFailure(lcDb(), "table history could not be prepared", e);
    }
    m_preparing = false;
    showTableName();
}

void TStolHistory::DateTimePicker1Change()
{
    // Re-entry from the setDateTime calls below is ignored.
    if (m_preparing)
        return;
    m_preparing = true;
    try {
        // The chosen date is kept and its time snapped to DayBegin; the end moves to the next day
        // with its own time. Choosing the 5th gives the 5th at DayBegin to the 6th at the end's
        // time. The end's maximum is raised first so that this date isn't clamped.
        QDateTime begin(ui->DateTimePicker1->date(), paramTime("DayBegin"));
        ui->DateTimePicker1->setDateTime(begin);
        ui->DateTimePicker2->setMaximumDate(std::max(ui->DateTimePicker2->maximumDate(), begin.date().addDays(1)));
        ui->DateTimePicker2->setDateTime(QDateTime(begin.date().addDays(1), ui->DateTimePicker2->time()));
        m_data->setPeriod(begin, ui->DateTimePicker2->dateTime());
        m_data->reloadOpenings();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "table history period", e);
    }
    m_preparing = false;
}

void TStolHistory::DateTimePicker2Change()
{
    if (m_preparing)
        return;
    m_preparing = true;
    try {
        // The end keeps its date and snaps to DayEnd; the begin is left as it is.
        ui->DateTimePicker2->setDateTime(QDateTime(ui->DateTimePicker2->date(), paramTime("DayEnd")));
        m_data->setPeriod(ui->DateTimePicker1->dateTime(), ui->DateTimePicker2->dateTime());
        m_data->reloadOpenings();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "table history period", e);
    }
    m_preparing = false;
}

void TStolHistory::RefrashExecute()
{
    try {
        // A failed refresh is only logged; the table name is still updated.
        m_data->refresh();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "table history refresh", e);
    }
    showTableName();
}

void TStolHistory::DBEdit1DblClick()
{
    TFormFilter *list = ensureFormFilter(this);
    // A model over ZQ_Stol is given to the shared pick list, which releases it when the list
    // closes.
    auto *model = new DatasetModel(m_data->ZQ_Stol, list);
    model->setColumns({{QStringLiteral("STOLNAME"), QStringLiteral("Стол"), {}, {}}});
    list->setSource(model, TFormFilter::Release::WhenClosed);
    list->placeUnder(ui->DBEdit1, 0, 14, 150);
    list->show();
}

bool TStolHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->DBEdit1 && event->type() == QEvent::MouseButtonDblClick) {
        DBEdit1DblClick();
        // Returning true consumes the double click, so the edit itself doesn't handle it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TStolHistory::showEvent(QShowEvent *event)
{
    // Only the first show presets the table and the period; the openers preset each
    // opening themselves. A child window's frame shows it again on every restore, which
    // keeps what the user chose.
    QWidget::showEvent(event);
    // Spontaneous shows from the window system are skipped.
    if (!event->spontaneous() && !m_prepared)
        FormShow();
}

void TStolHistory::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // A child window is released after its close; the floor's modal one is only hidden.
    if (event->isAccepted() && qobject_cast<QMdiSubWindow *>(parentWidget())) {
        if (StolHistory == this)
            StolHistory = nullptr;
        parentWidget()->deleteLater();
    }
}

int TStolHistory::run(QDialog *dialog)
{
    // When runDialog is set it replaces the modal loop; each caller compares the result with
    // QDialog::Accepted.
    return runDialog ? runDialog(dialog) : dialog->exec();
}

void TStolHistory::writeRefused(const QString &text)
{
    Messages::error(text, this);
    // Every refusal is followed by a refresh, so the grids show what the database actually holds.
    RefrashExecute();
}

void TStolHistory::correct(const char *what, const QString &closedText, const std::function<bool()> &write,
                           OnFailure onFailure)
{
    try {
        // A write returning false shows the generic error. A closed day shows DayGuard's refusal
        // built on closedText, and an overlap shows the overlap text. A DbError shows the server's
        // message only with ServerText, and anything else shows the generic error after logging.
        // Every path refreshes.
        if (write())
            RefrashExecute();
        else
            writeRefused(WriteFailed);
    } catch (const DayGuard::DayClosed &e) {
        writeRefused(e.refusal(closedText));
    } catch (const StolHistWriter::Overlap &) {
        writeRefused(OverlapText);
    } catch (const DbError &e) {
        logFailure(lcDb(), QString::fromUtf8(what) + QStringLiteral(" not written"), e);
        writeRefused(onFailure == OnFailure::ServerText ? e.message() : WriteFailed);
    } catch (const std::exception &e) {
        logFailure(lcDb(), QString::fromUtf8(what) + QStringLiteral(" not written"), e);
        writeRefused(WriteFailed);
    }
}

QList<StolHistRules::Span> TStolHistory::spans(Dataset *ds, const QString &begin, const QString &end) const
{
    QList<StolHistRules::Span> out;
    // The list is empty when the dataset is closed. A null begin or end gives an invalid
    // date-time.
    for (int r = 0; ds->isOpen() && r < ds->rowCount(); ++r)
        out << StolHistRules::Span{ds->valueAt(r, begin).toDateTime(), ds->valueAt(r, end).toDateTime()};
    return out;
}

namespace {
// The editors live for the whole run: the main window owns them, not this window (which
// may be released).
QWidget *dialogParent(QWidget *w) { return openers().mainWindow ? openers().mainWindow : w->window(); }
} // namespace

void TStolHistory::StolHistAddExecute()
{
    // A current table is required, because the opening is written for it.
    if (!m_data->hasTable())
        return;
    try {
        if (!NewStolHist) {
            NewStolHist = new TNewStolHist(dialogParent(this));
            // The missing-or-closed-day check is installed on the dialog class once, when the
            // dialog is first made.
            TNewStolHist::noDayOrClosed = [](const QDateTime &t) { return !DM || OperDayServices::IsNoDayOrClosed(*DM, t); };
        }
        // The openings in the period and the one before it go to the dialog with the period and
        // the current time. If reading them fails, the failure is logged and the action ends.
        const auto before = m_data->openingBefore(m_data->periodBegin());
        NewStolHist->FormShow(spans(m_data->ZQ_StolHist, QStringLiteral("STOLOPEN"), QStringLiteral("STOLCLOSE")),
                              {before.begin, before.end}, m_data->periodBegin(), m_data->periodEnd(), GetCurTime());
    } catch (const std::exception &e) {
        logFailure(lcDb(), "free intervals", e);
        return;
    }
    if (run(NewStolHist) != QDialog::Accepted)
        return;
    // intervals() gives the accepted begin and end. A closed or missing day is refused with
    // NoDayText.
    correct("opening", NoDayText, [&] {
        StolHistWriter(m_data->database())
            .addOpening(m_data->stolCode(), NewStolHist->intervals()->first(), NewStolHist->intervals()->second());
        return true;
    });
}

void TStolHistory::FloatHistEditExecute()
{
    if (!FloatHistEdit->isEnabled())
        return;
    Dataset *h = m_data->ZQ_StolHist;
    // The opening's key and the table code are read before the dialog runs, so the write goes to
    // the opening that was current when the action started.
    const QDateTime open = h->value(QStringLiteral("STOLOPEN")).toDateTime();
    const QDateTime close = h->value(QStringLiteral("STOLCLOSE")).toDateTime();
    const int stol = m_data->stolCode();
    try {
        if (!FloatHistory)
            FloatHistory = new TFloatHistory(dialogParent(this));
        // Every denomination, also those without a count.
        m_data->ZQ_ChipNom->open();
        QList<TFloatHistory::Row> rows;
        for (int r = 0; r < m_data->ZQ_ChipNom->rowCount(); ++r) {
            TFloatHistory::Row row;
            row.chipCode = m_data->ZQ_ChipNom->valueAt(r, QStringLiteral("CHIPCODE")).toInt();
            row.chipName = m_data->ZQ_ChipNom->textAt(r, QStringLiteral("CHIPNAME"));
            row.price = m_data->ZQ_ChipNom->valueAt(r, QStringLiteral("CHIPPRICE")).toDouble();
            for (int c = 0; m_data->ZQ_Chips->isOpen() && c < m_data->ZQ_Chips->rowCount(); ++c) {
                if (m_data->ZQ_Chips->valueAt(c, QStringLiteral("CHIPCODE")).toInt() == row.chipCode) {
                    row.openCount = m_data->ZQ_Chips->valueAt(c, QStringLiteral("CHIPCOUNT1")).toInt();
                    row.closeCount = m_data->ZQ_Chips->valueAt(c, QStringLiteral("CHIPCOUNT2")).toInt();
                }
            }
            rows << row;
        }
        // Fill, credit and drop are passed as raw values, so empty ones reach the dialog
        // unchanged.
        FloatHistory->FormShow(h->value(QStringLiteral("SFILL")), h->value(QStringLiteral("SCREDIT")),
                               h->value(QStringLiteral("SDROP")), rows);
    } catch (const std::exception &e) {
        logFailure(lcDb(), "float list", e);
        return;
    }
    if (run(FloatHistory) != QDialog::Accepted)
        return;
    correct("opening totals", DayClosedText, [&] {
        // The boolean from rewriteTotals decides between a refresh and the generic write error.
        return StolHistWriter(m_data->database())
            .rewriteTotals(stol, open, close, FloatHistory->fill().toDouble(), FloatHistory->credit().toDouble(),
                           FloatHistory->drop().toDouble(), FloatHistory->counts());
    });
}

void TStolHistory::GameHistAddExecute()
{
    if (!GameHistAdd->isEnabled())
        return;
    const QDateTime open = m_data->ZQ_StolHist->value(QStringLiteral("STOLOPEN")).toDateTime();
    const QDateTime close = m_data->ZQ_StolHist->value(QStringLiteral("STOLCLOSE")).toDateTime();
    try {
        if (!NewGameHist) {
            NewGameHist = new TNewGameHist(dialogParent(this));
            // The check is installed only when no opening dialog has set it yet, so an existing
            // check stays in place.
            if (!TNewStolHist::noDayOrClosed)
                TNewStolHist::noDayOrClosed = [](const QDateTime &t) { return !DM || OperDayServices::IsNoDayOrClosed(*DM, t); };
        }
        // The existing games are passed as taken spans within the opening's open and close times,
        // and ZQ_TG is passed for choosing the game.
        NewGameHist->FormShow(spans(m_data->ZQ_Games, QStringLiteral("GAMESTART"), QStringLiteral("GAMEEND")), open,
                              close, GetCurTime(), m_data->ZQ_TG);
    } catch (const std::exception &e) {
        logFailure(lcDb(), "free game intervals", e);
        return;
    }
    if (run(NewGameHist) != QDialog::Accepted)
        return;
    correct(
        "game",
        NoDayText,
        [&] {
            // GAMECODE is read from ZQ_TG's current row after the dialog closes, so the game
            // written is the row left current there. With ServerText, a database failure shows the
            // server's own message.
            StolHistWriter(m_data->database())
                .addGame(m_data->stolCode(), m_data->ZQ_TG->value(QStringLiteral("GAMECODE")).toInt(),
                         NewGameHist->intervals()->first(), NewGameHist->intervals()->second(), NewGameHist->drop(),
                         NewGameHist->gameResult());
            return true;
        },
        OnFailure::ServerText);
}

void TStolHistory::GameHistEditExecute()
{
    if (!GameHistEdit->isEnabled())
        return;
    // The game key is taken before the dialog, so the totals go to the game that was current when
    // the action started.
    const StolWriter::GameKey game = m_data->currentGame();
    if (!EditGameHist)
        EditGameHist = new TEditGameHist(dialogParent(this));
    EditGameHist->FormShow(m_data->ZQ_Games->text(QStringLiteral("GAMENAME")),
                           m_data->ZQ_Games->value(QStringLiteral("GAMERESULT")),
                           m_data->ZQ_Games->value(QStringLiteral("GAMEDROP")));
    if (run(EditGameHist) != QDialog::Accepted)
        return;
    correct("game totals", DayClosedText, [&] {
        return StolHistWriter(m_data->database()).editGameTotals(game, EditGameHist->drop(), EditGameHist->gameResult());
    });
}

void TStolHistory::BetHistAddExecute()
{
    if (!BetHistAdd->isEnabled())
        return;
    // The game key and the names are captured first. The history text is game and table joined by
    // a colon, so game "A" at table "T1" gives "A:T1".
    const StolWriter::GameKey game = m_data->currentGame();
    const QString gameName = m_data->ZQ_Games->text(QStringLiteral("GAMENAME"));
    const QString stolName = m_data->ZQ_Stol->text(QStringLiteral("STOLNAME"));
    try {
        if (!NewClientBet)
            NewClientBet = new TNewClientBet(dialogParent(this));
        // Clients in the hall are re-read on each use. The dialog gets the game's start and end
        // times for the bet.
        m_data->readClientsInHall();
        NewClientBet->FormShow(stolName, gameName, m_data->ZQ_ClientInHall, game.gameStart,
                               m_data->ZQ_Games->value(QStringLiteral("GAMEEND")).toDateTime());
    } catch (const std::exception &e) {
        logFailure(lcDb(), "clients in the hall", e);
        return;
    }
    if (run(NewClientBet) != QDialog::Accepted)
        return;
    correct("bet", DayClosedText, [&] {
        StolHistWriter::NewBet bet;
        bet.game = game;
        bet.clientCode = NewClientBet->clientCode().toInt();
        bet.eventTime = NewClientBet->betTime();
        bet.bet = NewClientBet->bet();
        bet.win = NewClientBet->win();
        bet.historyText = gameName + QLatin1Char(':') + stolName;
        StolHistWriter(m_data->database()).addBet(bet);
        return true;
    });
}

void TStolHistory::BetHistDelExecute()
{
    if (!BetHistDel->isEnabled())
        return;
    // The bet and its game's start are taken before the question; if the question is declined,
    // nothing is deleted.
    const StolWriter::Bet bet = m_data->currentBet();
    const QDateTime gameStart = m_data->currentGame().gameStart;
    if (!Messages::ask(QStringLiteral("Подтвердить удаление?"), this))
        return;
    correct("bet delete", DayClosedText, [&] {
        StolHistWriter(m_data->database()).deleteBet(bet, gameStart);
        return true;
    });
}

void TStolHistory::ReportStolyExecute()
{
    // The report reads sets of its own: the grids and their rows stay as they are.
    StolyReport report(m_data->database());
    // The report uses the period's begin and end. When showReport is set, it receives the prepared
    // report instead of the preview. A DbError shows the server's message and any other failure
    // its what() text; both are logged.
    try {
        report.prepare(m_data->periodBegin(), m_data->periodEnd(), ReportTemplate::reportPath(QStringLiteral("Stoly")));
        if (showReport)
            showReport(report.frReport1);
        else
            PrintPreview::preview(report.frReport1, this);
    } catch (const DbError &e) {
        logFailure(lcPrint(), QStringLiteral("table report"), e);
        Messages::error(e.message(), this);
    } catch (const std::exception &e) {
        logFailure(lcPrint(), "table report", e);
        Messages::error(QString::fromUtf8(e.what()), this);
    }
}
