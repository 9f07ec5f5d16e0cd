/*
 * Builds and drives the table monitor. It has four panels of toolbar actions, read-only fields and
 * grids over the DM_Stol datasets, and registers itself as the global StolCard. A reopen or row
 * change of the watched datasets refills the fields through showFields, and a row change of the
 * table dataset also reruns ActControl, which enables actions by the table's state and whether a
 * game is running. Each action checks its own enabled flag, makes one StolCardOperations or
 * StolGameOperations call on the current connection, shows its message, then rereads the table
 * through showTable and refreshes the floor view. When DM_Stol is null, most paths do nothing.
 */
#include "F_StolCard.h"
#include "ui_F_StolCard.h"

#include "ContentWidth.h"
#include "DataModule.h"
#include "Data_Stol.h"
#include "DatasetModel.h"
#include "F_FormFilter.h"
#include "F_GameResult.h"
#include "F_ResultGame.h"
#include "F_StolGames.h"
#include "F_Stoly.h"
#include "Logging.h"
#include "Messages.h"
#include "Session.h"
#include "Sql.h"
#include "StolGameOperations.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_StolChip.h"
#include "u_GlobalFunction.h"
#include "StolLook.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>


namespace {
using StolLook::kMoney;
using StolLook::kOpen;
using StolLook::kClosed;


QString moneyText(Dataset *ds, const QString &field)
{
    // The result is empty for a missing, closed or exhausted dataset, an absent field or a null
    // value; otherwise the value is formatted with kMoney.
    if (!ds || !ds->isOpen() || ds->eof() || !ds->hasField(field))
        return {};
    const QVariant v = ds->value(field);
    return v.isNull() ? QString() : DatasetModel::formatValue(v, kMoney);
}

QString text(Dataset *ds, const QString &field)
{
    if (!ds || !ds->isOpen() || ds->eof() || !ds->hasField(field))
        return {};
    return ds->text(field);
}

// Credit rows of the fills and credits are drawn red.
class CashDelegate : public QStyledItemDelegate
{
public:
    CashDelegate(Dataset *ds, QObject *parent) : QStyledItemDelegate(parent), m_ds(ds) {}
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Rows whose OPERCODE is 1 are drawn red, but selected rows keep the selection colours so
        // they stay readable. The dataset is read at the view's row number.
        if (!(option->state & QStyle::State_Selected) && m_ds->valueAt(index.row(), QStringLiteral("OPERCODE")).toInt() == 1)
            option->palette.setColor(QPalette::Text, Qt::red);
    }

private:
    Dataset *m_ds;
};

// The chip dialog of the operation; the count comes back unsaved.
std::optional<ChipOperResult> chipDialog(const ChipOperRequest &r)
{
    // The chip dialog is parented to the monitor and lives only for this call. A count comes back
    // only when the dialog is accepted; cancelling gives nullopt.
    Tf_StolChip dialog(*DM, StolCard);
    dialog.preset(r);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result();
}
} // namespace

TStolCard::TStolCard(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TStolCard>())
{
    ui->setupUi(this);
    // The global is set before the panels are built, so code reached from here can already find
    // the monitor.
    StolCard = this;
    setObjectName(QStringLiteral("StolCard"));
    ui->pnlStolTitle->hide();
    buildPanels();
    // A failure to open the data is only logged, so the monitor still appears, with empty fields.
    try {
        if (DM_Stol)
            DM_Stol->openAll();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "table monitor data", e);
    }
    if (DM_Stol) {
        for (Dataset *ds : {DM_Stol->ZQ_T, DM_Stol->ZQ_Stol, DM_Stol->ZQ_StolHist, DM_Stol->ZQ_GameResult,
                            DM_Stol->ZQ_KassaMinus, DM_Stol->ZQ_KassaPlus}) {
            // Any of these datasets reopening or moving its row refills all fields, because the
            // fields draw on several datasets at once.
            connect(ds, &Dataset::opened, this, &TStolCard::showFields);
            connect(ds, &Dataset::currentRowChanged, this, &TStolCard::showFields);
        }
        // DS_StolDataChange: the buttons follow the table's row.
        connect(DM_Stol->ZQ_Stol, &Dataset::currentRowChanged, this, [this] {
            ActControl();
            // The session's current table follows the row only while there is one; code 0 leaves
            // it unchanged.
            if (stolCode() != 0)
                Session::current().curStolCode = stolCode();
        });
    }
    showFields();
    ActControl();
}

TStolCard::~TStolCard()
{
    if (StolCard == this)
        StolCard = nullptr;
}

QList<QAction *> TStolCard::actions11() const
{
    // The eleven toolbar actions of all panels, in panel order.
    return {OpenStol, CloseStol, GameStart, GameStop, WriteGame, DelGame, Fill, Credit, CurFloat, BasicFloat, Games};
}

QAction *TStolCard::makeAction(const QString &name, const QString &caption, const QString &hint, QToolBar *bar)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (!hint.isEmpty())
        a->setToolTip(hint);
    // The action is parented to the monitor and shown on the given panel's toolbar.
    bar->addAction(a);
    return a;
}

QLineEdit *TStolCard::addField(QWidget *panel, const QString &caption, int row, int column)
{
    // The grid is the "fields" layout that buildPanels' bar helper adds to each panel.
    auto *grid = panel->findChild<QGridLayout *>(QStringLiteral("fields"));
    auto *edit = new QLineEdit(panel);
    edit->setReadOnly(true);
    // A field takes two grid columns, the caption at column*2 and the edit at column*2+1. Field
    // column 1 therefore lands in grid columns 2 and 3.
    grid->addWidget(new QLabel(caption, panel), row, column * 2);
    grid->addWidget(edit, row, column * 2 + 1);
    return edit;
}

QTableView *TStolCard::addGrid(QWidget *panel, const QString &name, Dataset *ds, const QList<QStringList> &columns)
{
    auto *view = new QTableView(panel);
    view->setObjectName(name);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    if (ds) {
        auto *model = new DatasetModel(ds, view);
        QList<DatasetModel::Column> cols;
        for (const QStringList &c : columns)
            cols.append({c.value(0), c.value(1), c.value(2), {}});
        model->setColumns(cols);
        view->setModel(model);
        // Only the bets grid pushes its current row back into the dataset. DelGameExecute relies
        // on that, since it deletes the dataset's current bet.
        if (ds == DM_Stol->ZQ_GameHist)
            connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    [ds](const QModelIndex &i) { ds->setCurrentRow(i.row()); });
    }
    ContentWidth::keepColumnsFitted(view);
    panel->layout()->addWidget(view);
    // Grids are kept by name beside the fields kept by key.
    m_grids.insert(name, view);
    return view;
}

void TStolCard::buildPanels()
{
    // Each panel gets a toolbar first and then a "fields" grid, so its fields sit between the
    // toolbar and the grid added later by addGrid.
    auto bar = [](QFrame *panel) {
        auto *tb = new QToolBar(panel);
        tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
        panel->layout()->addWidget(tb);
        auto *fields = new QGridLayout;
        fields->setObjectName(QStringLiteral("fields"));
        static_cast<QVBoxLayout *>(panel->layout())->addLayout(fields);
        return tb;
    };
    Dataset *none = nullptr;
    // With no DM_Stol the helper gives null, and addGrid then builds an empty view without a
    // model.
    auto ds = [&](Dataset *TDM_Stol::*member) { return DM_Stol ? DM_Stol->*member : none; };

    QToolBar *stol = bar(ui->pnlStol);
    OpenStol = makeAction(QStringLiteral("OpenStol"), QStringLiteral("Открыть"), QStringLiteral("Открыть"), stol);
    CloseStol = makeAction(QStringLiteral("CloseStol"), QStringLiteral("Закрыть"), QStringLiteral("Закрыть"), stol);
    GameStart = makeAction(QStringLiteral("GameStart"), QStringLiteral("Начать игру"), QStringLiteral("Начать игру"), stol);
    GameStop = makeAction(QStringLiteral("GameStop"), QStringLiteral("Закрыть игру"), QStringLiteral("Закрыть игру"), stol);
    int row = 0;
    for (const QString &f : {QStringLiteral("Стол"), QStringLiteral("Состояние"), QStringLiteral("Крупье"),
                             QStringLiteral("Игра"), QStringLiteral("Open Float")})
        m_fields.insert(f, addField(ui->pnlStol, f, row++, 0));
    row = 0;
    for (const QString &f : {QStringLiteral("Result"), QStringLiteral("Drop"), QStringLiteral("Credit"),
                             QStringLiteral("Fill"), QStringLiteral("Chips")})
        m_fields.insert(f, addField(ui->pnlStol, f, row++, 1));
    m_fields.value(QStringLiteral("Стол"))->setToolTip(QStringLiteral("Выбор стола - двойной клик"));
    m_fields.value(QStringLiteral("Стол"))->installEventFilter(this);
    m_fields.value(QStringLiteral("Result"))->setStyleSheet(QStringLiteral("color: red;"));
    addGrid(ui->pnlStol, QStringLiteral("Clients"), ds(&TDM_Stol::ZQ_Clients),
            {{"NICKNAME", "Игроки"}, {"CREDIT", "Кредит", "#0.00"}, {"DEBET", "Дебет", "#0.00"}, {"Saldo", "Сальдо", "#0.00"}});

    QToolBar *game = bar(ui->pnlGame);
    WriteGame = makeAction(QStringLiteral("WriteGame"), QStringLiteral("Добавить"), QStringLiteral("Добавить запись"), game);
    DelGame = makeAction(QStringLiteral("DelGame"), QStringLiteral("Удалить"), QStringLiteral("Удалить запись"), game);
    // The game panel's keys differ from its captions, which keeps them apart from the table
    // panel's "Result" and "Drop".
    m_fields.insert(QStringLiteral("GResult"), addField(ui->pnlGame, QStringLiteral("Result"), 0, 0));
    m_fields.insert(QStringLiteral("GDrop"), addField(ui->pnlGame, QStringLiteral("Drop"), 0, 1));
    m_fields.value(QStringLiteral("GResult"))->setStyleSheet(QStringLiteral("color: red;"));
    addGrid(ui->pnlGame, QStringLiteral("Bets"), ds(&TDM_Stol::ZQ_GameHist),
            {{"EVENTTIME", "Время", "HH:mm"}, {"NICKNAME", "Клиент"}, {"BET", "Ставка", "#0.00"}, {"WIN", "Выигрыш", "#0.00"}});

    QToolBar *chips = bar(ui->pnlChips);
    Fill = makeAction(QStringLiteral("Fill"), QStringLiteral("Fill"), QStringLiteral("Получить"), chips);
    Credit = makeAction(QStringLiteral("Credit"), QStringLiteral("Credit"), QStringLiteral("Сдать"), chips);
    CurFloat = makeAction(QStringLiteral("CurFloat"), QStringLiteral("Текущие"), QString(), chips);
    m_fields.insert(QStringLiteral("OpenTotal"), addField(ui->pnlChips, QStringLiteral(" Open Float"), 0, 0));
    m_fields.insert(QStringLiteral("CurTotal"), addField(ui->pnlChips, QStringLiteral("Текущие"), 0, 1));
    addGrid(ui->pnlChips, QStringLiteral("Chips"), ds(&TDM_Stol::ZR_Chips),
            {{"CHIPNAME", "Фишки"}, {"CHIPPRICE", "Номинал", "#0.00"}, {"CHIPCOUNT1", "Open Float"},
             {"SUM1", "Сумма", "#0.00"}, {"CHIPCOUNT2", "Текущие"}, {"SUM2", "Сумма", "#0.00"}});
    // This second grid layout holds the Fill and Credit totals between the chips grid and the cash
    // grid.
    auto *totals = new QGridLayout;
    totals->setObjectName(QStringLiteral("fields"));
    static_cast<QVBoxLayout *>(ui->pnlChips->layout())->addLayout(totals);
    auto *fill = new QLineEdit(ui->pnlChips);
    auto *credit = new QLineEdit(ui->pnlChips);
    fill->setReadOnly(true);
    credit->setReadOnly(true);
    totals->addWidget(new QLabel(QStringLiteral("Fill"), ui->pnlChips), 0, 0);
    totals->addWidget(fill, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Credit"), ui->pnlChips), 0, 2);
    totals->addWidget(credit, 0, 3);
    m_fields.insert(QStringLiteral("FillTotal"), fill);
    m_fields.insert(QStringLiteral("CreditTotal"), credit);
    QTableView *cash = addGrid(ui->pnlChips, QStringLiteral("TableCash"), ds(&TDM_Stol::ZQ_TableCash),
                               {{"CHIPNAME", "Фишки"}, {"CHIPPRICE", "Номинал", "#0.00"}, {"CHIPCOUNT", "Кол-во"},
                                {"CHIPSUM", "Сумма", "#0.00"}, {"OperName", "Операция"}, {"EVENTTIME", "Время", "HH:mm"}});
    // The delegate needs ZQ_TableCash, so it is set only when the data module exists.
    if (DM_Stol)
        cash->setItemDelegate(new CashDelegate(DM_Stol->ZQ_TableCash, cash));

    QToolBar *params = bar(ui->pnlParams);
    BasicFloat = makeAction(QStringLiteral("BasicFloat"), QStringLiteral("BasicFloat"),
                            QStringLiteral("Изменить BasicFloat"), params);
    Games = makeAction(QStringLiteral("Games"), QStringLiteral("Допустимые игры"),
                       QStringLiteral("Изменить допустимые Игры"), params);
    m_fields.insert(QStringLiteral("BasicTotal"), addField(ui->pnlParams, QStringLiteral("Basic Float"), 0, 0));
    addGrid(ui->pnlParams, QStringLiteral("BasicFloat"), ds(&TDM_Stol::ZQ_BasicFloat),
            {{"CHIPNAME", "Фишки"}, {"CHIPPRICE", "Номинал", "#0.00"}, {"CHIPCOUNT", "Кол-во"}, {"CHIPSUM", "Сумма", "#0.00"}});
    addGrid(ui->pnlParams, QStringLiteral("TG"), ds(&TDM_Stol::ZQ_TG), {{"GAMENAME", "Допустимые игры"}});

    connect(OpenStol, &QAction::triggered, this, &TStolCard::OpenStolExecute);
    connect(CloseStol, &QAction::triggered, this, &TStolCard::CloseStolExecute);
    connect(Fill, &QAction::triggered, this, &TStolCard::FillExecute);
    connect(Credit, &QAction::triggered, this, &TStolCard::CreditExecute);
    connect(CurFloat, &QAction::triggered, this, &TStolCard::CurFloatExecute);
    connect(BasicFloat, &QAction::triggered, this, &TStolCard::BasicFloatExecute);
    connect(GameStart, &QAction::triggered, this, &TStolCard::GameStartExecute);
    connect(GameStop, &QAction::triggered, this, &TStolCard::GameStopExecute);
    connect(WriteGame, &QAction::triggered, this, &TStolCard::WriteGameExecute);
    connect(DelGame, &QAction::triggered, this, &TStolCard::DelGameExecute);
    connect(Games, &QAction::triggered, this, &TStolCard::GamesExecute);
}

int TStolCard::stolCode() const
{
    // 0 means "no table": no module, a closed table dataset or no current row. Every action treats
    // 0 as nothing to do.
    if (!DM_Stol || !DM_Stol->ZQ_Stol->isOpen() || DM_Stol->ZQ_Stol->eof())
        return 0;
    return DM_Stol->ZQ_Stol->value(QStringLiteral("STOLCODE")).toInt();
}

QString TStolCard::fieldText(const QString &caption) const
{
    const QLineEdit *e = m_fields.value(caption);
    // An unknown key gives an empty string.
    return e ? e->text() : QString();
}

void TStolCard::showFields()
{
    if (!DM_Stol)
        return;
    TDM_Stol &d = *DM_Stol;
    const auto set = [this](const QString &key, const QString &value) {
        // Keys with no field are skipped, so a missing panel field is harmless.
        if (QLineEdit *e = m_fields.value(key)) {
            e->setText(value);
            ContentWidth::fitField(e);
            // A name longer than the field shows its beginning, not its end.
            e->setCursorPosition(0);
        }
    };
    set(QStringLiteral("Стол"), text(d.ZQ_T, QStringLiteral("STOLNAME")));
    set(QStringLiteral("Состояние"), text(d.ZQ_Stol, QStringLiteral("StateName")));
    set(QStringLiteral("Крупье"), text(d.ZQ_Stol, QStringLiteral("FIO")));
    set(QStringLiteral("Игра"), text(d.ZQ_Stol, QStringLiteral("GAMENAME")));
    set(QStringLiteral("Open Float"), moneyText(d.ZQ_StolHist, QStringLiteral("OPENCHIPS")));
    set(QStringLiteral("Result"), moneyText(d.ZQ_Stol, QStringLiteral("SRESULT")));
    set(QStringLiteral("Drop"), moneyText(d.ZQ_Stol, QStringLiteral("SDROP")));
    set(QStringLiteral("Credit"), moneyText(d.ZQ_Stol, QStringLiteral("SCREDIT")));
    set(QStringLiteral("Fill"), moneyText(d.ZQ_Stol, QStringLiteral("SFILL")));
    set(QStringLiteral("Chips"), moneyText(d.ZQ_Stol, QStringLiteral("CHIPSUM")));
    set(QStringLiteral("GResult"), moneyText(d.ZQ_GameResult, QStringLiteral("RESULT")));
    set(QStringLiteral("GDrop"), moneyText(d.ZQ_GameResult, QStringLiteral("GDROP")));
    set(QStringLiteral("OpenTotal"), moneyText(d.ZQ_StolHist, QStringLiteral("OPENCHIPS")));
    set(QStringLiteral("CurTotal"), moneyText(d.ZQ_Stol, QStringLiteral("CHIPSUM")));
    set(QStringLiteral("FillTotal"), moneyText(d.ZQ_KassaMinus, QStringLiteral("CHIPSUM")));
    set(QStringLiteral("CreditTotal"), moneyText(d.ZQ_KassaPlus, QStringLiteral("CHIPSUM")));
    set(QStringLiteral("BasicTotal"), moneyText(d.ZQ_Stol, QStringLiteral("BASICFLOAT")));
}

// Example: with state 1 and a game code set, CloseStol and GameStart are off, while GameStop,
// WriteGame, DelGame, Fill and Credit are on. With state 0 only OpenStol is on. With no table the
// state is -1 and all eight are off. CurFloat, BasicFloat and Games are not touched here;
// showEvent decides their visibility.
void TStolCard::ActControl()
{
    try {
        const bool onTable = stolCode() != 0;
        const int state = onTable ? DM_Stol->ZQ_Stol->value(QStringLiteral("STOLSTCODE")).toInt() : -1;
        const bool game = onTable && !DM_Stol->ZQ_Stol->isNull(QStringLiteral("GAMECODE"));
        OpenStol->setEnabled(onTable && state == 0);
        CloseStol->setEnabled(state == 1 && !game);
        GameStart->setEnabled(state == 1 && !game);
        GameStop->setEnabled(game);
        WriteGame->setEnabled(game);
        DelGame->setEnabled(game);
        Fill->setEnabled(state == 1);
        Credit->setEnabled(state == 1);
        QLineEdit *name = DBEdit1();
        QPalette pal = name->palette();
        // The table name's background shows open or closed, and the state text is green only for
        // state 1.
        pal.setColor(QPalette::Base, state == 1 ? kOpen : kClosed);
        name->setPalette(pal);
        m_fields.value(QStringLiteral("Состояние"))
            ->setStyleSheet(state == 1 ? QStringLiteral("color: #008000;") : QStringLiteral("color: #FF0000;"));
    } catch (const std::exception &e) {
        // A failure is logged and leaves the actions as they were.
        logFailure(lcUi(), "monitor buttons", e);
    }
}

void TStolCard::showTable(int stolCode)
{
    if (!DM_Stol)
        return;
    // The day is refreshed first because the day's end bounds the sums that the table reread
    // shows.
    if (DM)
        DM->ZQ_CurDay->refresh(); // the day's end bounds the opening's sums
    // The data is opened on demand when the constructor could not open it.
    if (!DM_Stol->ZQ_T->isOpen())
        DM_Stol->openAll();
    DM_Stol->showTable(stolCode);
    // The session, the action states and the fields are updated only after the module has moved to
    // the table.
    Session::current().curStolCode = stolCode;
    ActControl();
    showFields();
}

void TStolCard::DBEdit1Change()
{
    try {
        // The action states are updated even when no table is selected and the reread is skipped.
        ActControl();
        const int code = stolCode();
        if (code == 0)
            return;
        Session::current().curStolCode = code;
        showTable(code);
    } catch (const std::exception &e) {
        logFailure(lcDb(), "monitor re-read", e);
    }
}

void TStolCard::DBEdit1DblClick()
{
    if (!DM_Stol)
        return;
    TFormFilter *list = ensureFormFilter(this);
    auto *model = new DatasetModel(DM_Stol->ZQ_T, list);
    model->setColumns({{QStringLiteral("STOLNAME"), QStringLiteral("Стол"), {}, {}}});
    list->setSource(model, TFormFilter::Release::WhenClosed);
    list->placeUnder(DBEdit1(), 0, 14, 150);
    // The table is reread only when the list was accepted and the session records that a row was
    // picked; a dismissed list changes nothing.
    connect(list, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted && Session::current().filterSelected)
            DBEdit1Change();
    }, Qt::SingleShotConnection);
    list->show();
}

bool TStolCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBEdit1() && event->type() == QEvent::MouseButtonDblClick) {
        DBEdit1DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TStolCard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        // Rights are checked on every show, so a change of user or rights takes effect the next
        // time the monitor opens. Hidden actions keep their enabled state.
        const bool stol = Session::current().rights.allows(QStringLiteral("VX_Stol"), QStringLiteral("U"));
        for (QAction *a : {CloseStol, OpenStol, GameStart, GameStop, WriteGame, DelGame, CurFloat, Fill, Credit})
            a->setVisible(stol);
        const bool params = Session::current().rights.allows(QStringLiteral("VX_Params"), QStringLiteral("U"));
        BasicFloat->setVisible(params);
        Games->setVisible(params);
        // Showing the monitor also refreshes the floor view when it exists.
        if (Stoly)
            Stoly->StolRefreshExecute();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "monitor show", e);
    }
}

StolCardOperations::Counter TStolCard::counter()
{
    // A counter set in countChips replaces the chip dialog; without one, every count goes through
    // chipDialog.
    return countChips ? countChips : StolCardOperations::Counter(chipDialog);
}

void TStolCard::run(const std::function<StolCardOperations::Result(StolCardOperations &, int)> &operation)
{
    // Without a table the operation is not run at all.
    const int code = stolCode();
    if (code == 0)
        return;
    try {
        StolCardOperations ops(currentConnection(), Session::current().userCode);
        const StolCardOperations::Result r = operation(ops, code);
        // A message from the operation is a warning, not a failure; the table is still reread.
        if (!r.message.isEmpty())
            Messages::warning(r.message, this);
    } catch (const std::exception &e) {
        logFailure(lcDb(), "table operation", e);
        // On an exception the user sees the general write-error text while the details go to the
        // log. The reread below still runs.
        Messages::error(StolCardOperations::writeErrorText(), this);
    }
    try {
        // The reread has its own try, so a failing reread is only logged and does not report the
        // operation as failed.
        showTable(code);
    } catch (const std::exception &e) {
        logFailure(lcDb(), "monitor re-read", e);
    }
    // The floor's refresh never turns a done operation into an error.
    if (Stoly)
        Stoly->StolRefreshExecute();
}

void TStolCard::OpenStolExecute()
{
    // Each execute checks its action's enabled flag, so a trigger arriving while the action is
    // disabled does nothing.
    if (OpenStol->isEnabled())
        run([this](StolCardOperations &ops, int code) { return ops.open(code, counter()); });
}

void TStolCard::CloseStolExecute()
{
    if (CloseStol->isEnabled())
        run([this](StolCardOperations &ops, int code) { return ops.close(code, counter()); });
}

void TStolCard::FillExecute()
{
    if (Fill->isEnabled())
        run([this](StolCardOperations &ops, int code) { return ops.fill(code, counter()); });
}

void TStolCard::CreditExecute()
{
    if (Credit->isEnabled())
        run([this](StolCardOperations &ops, int code) { return ops.credit(code, counter()); });
}

void TStolCard::CurFloatExecute()
{
    if (CurFloat->isEnabled())
        run([this](StolCardOperations &ops, int code) { return ops.curFloat(code, counter()); });
}

void TStolCard::BasicFloatExecute()
{
    if (BasicFloat->isEnabled())
        run([this](StolCardOperations &ops, int code) { return ops.basicFloat(code, counter()); });
}

void TStolCard::AutoCloseStol(int stolCode)
{
    // No dialog is shown and no reread is made. Only a Refused outcome is reported, through a
    // notification.
    const StolCardOperations::Result r =
        StolCardOperations(currentConnection(), Session::current().userCode).autoCloseStol(*DM, stolCode, Session::current().startupClose);
    // Unattended: a failure is told without stopping the day close.
    if (r.outcome == StolCardOperations::Outcome::Refused)
        Messages::notify(r.message);
}

void TStolCard::AutoCloseGame(int stolCode)
{
    StolCardOperations ops(currentConnection(), Session::current().userCode);
    const StolCardOperations::Now now = ops.operNow();
    // Without a valid day end the close happens at the operation's now. Otherwise autoTime derives
    // the time from now, the day's bounds and the startup-close flag.
    QDateTime at = now.now;
    if (now.dayEnd.isValid())
        at = StolCardOperations::autoTime(now.now, now.dayBegin, now.dayEnd, Session::current().startupClose);
    const StolCardOperations::Result r = ops.autoCloseGame(stolCode, at);
    if (r.outcome == StolCardOperations::Outcome::Refused)
        Messages::notify(r.message);
}

// ---- Games and bets ---------------------------------------------------------------------

void TStolCard::after(int code, const StolCardOperations::Result &result)
{
    // The same tail as run: warn on a message, reread with a logged failure, then refresh the
    // floor.
    if (!result.message.isEmpty())
        Messages::warning(result.message, this);
    try {
        showTable(code);
    } catch (const std::exception &e) {
        logFailure(lcDb(), "monitor re-read", e);
    }
    // The floor's refresh never turns a done operation into an error.
    if (Stoly)
        Stoly->StolRefreshExecute();
}

std::optional<int> TStolCard::pickGame()
{
    // The allowed games are refreshed before listing, so the pick reflects their current state.
    Dataset *games = DM_Stol->ZQ_TG;
    games->refresh();
    TFormFilter *list = ensureFormFilter(this);
    // The model lives on the stack only for this call, so the list is detached from it at the end,
    // before it is destroyed.
    DatasetModel model(games);
    model.setColumns({{QStringLiteral("GAMENAME"), QStringLiteral("Игра"), {}, {}}});
    list->setSource(&model);
    list->placeUnder(m_fields.value(QStringLiteral("Игра")), 0, 24, 150);
    // When a runPickList hook is set, the list is shown without a modal loop and the hook runs in
    // its place; otherwise the list runs modally.
    if (runPickList) {
        list->show();
        runPickList();
    } else {
        list->exec();
    }
    list->setSource(nullptr);
    // Only a clicked game starts: a list left without a click starts nothing.
    if (!Session::current().filterSelected || games->eof())
        return std::nullopt;
    // The game code comes from the dataset row the pick left current.
    return games->value(QStringLiteral("GAMECODE")).toInt();
}

void TStolCard::GameStartExecute()
{
    const int code = stolCode();
    if (!GameStart->isEnabled() || code == 0)
        return;
    try {
        // start calls the picker only when it needs a game; nullopt from it means no game was
        // chosen.
        const StolCardOperations::Result r = StolGameOperations(currentConnection()).start(code, [this] { return pickGame(); });
        // The no-games message is shown alone, without a reread or a floor refresh.
        if (r.message == StolGameOperations::noGamesText()) {
            Messages::warning(r.message, this);
            return;
        }
        after(code, r);
    } catch (const std::exception &e) {
        logFailure(lcDb(), "game start", e);
    }
}

void TStolCard::WriteGameExecute()
{
    const int code = stolCode();
    if (!WriteGame->isEnabled() || code == 0)
        return;
    try {
        StolGameOperations ops(currentConnection());
        const StolGameOperations::Entry entry = ops.beginEntry(code);
        // A refused entry shows its message and opens no dialog.
        if (!entry.refusal.done()) {
            Messages::warning(entry.refusal.message, this);
            return;
        }
        // The bet dialog is created once, parented to the monitor, and refilled for each entry.
        if (!GameResult)
            new TGameResult(this);
        GameResult->fill(entry);
        if (GameResult->exec() != QDialog::Accepted)
            return;
        // Nothing is written unless the dialog is accepted, and then the typed bets go with the
        // entry that was begun.
        after(code, ops.writeEntry(entry, GameResult->bets()));
    } catch (const std::exception &e) {
        logFailure(lcDb(), "bet entry", e);
        Messages::error(StolGameOperations::betWriteErrorText(), this);
    }
}

void TStolCard::DelGameExecute()
{
    const int code = stolCode();
    // Deleting needs a current bet row in the bets dataset, whose row follows the bets grid.
    if (!DelGame->isEnabled() || code == 0 || !DM_Stol->ZQ_GameHist->isOpen() || DM_Stol->ZQ_GameHist->eof())
        return;
    try {
        // Declining the question leaves everything unchanged and skips the reread.
        if (!Messages::ask(QStringLiteral("Удалить запись?"), this))
            return;
        after(code, StolGameOperations(currentConnection()).deleteBet(code, DM_Stol->currentBet()));
    } catch (const std::exception &e) {
        logFailure(lcDb(), "bet deletion", e);
        Messages::error(StolGameOperations::betWriteErrorText(), this);
    }
}

void TStolCard::GameStopExecute()
{
    const int code = stolCode();
    if (!GameStop->isEnabled() || code == 0)
        return;
    try {
        const StolCardOperations::Result r = StolGameOperations(currentConnection()).stop(code, [this] {
            // The end-of-game question is created once, parented to the monitor, and its amounts
            // are cleared before each use.
            if (!ResultGame)
                new TResultGame(this);
            ResultGame->prepare();
            ResultGame->exec();
            // However it was closed, the item chosen then is acted on.
            return ResultGame->choice();
        });
        // The result of stop, whatever it is, goes through the shared warning, reread and refresh
        // tail.
        after(code, r);
    } catch (const std::exception &e) {
        logFailure(lcDb(), "game end", e);
        Messages::error(StolCardOperations::writeErrorText(), this);
    }
}

void TStolCard::GamesExecute()
{
    const int code = stolCode();
    if (!Games->isEnabled() || code == 0)
        return;
    try {
        // The allowed-games dialog is created once and reused. The table is reread after it
        // closes, whether or not it was accepted.
        if (!StolGames)
            new TStolGames(this);
        StolGames->exec();
        showTable(code);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "allowed games", e);
    }
}
