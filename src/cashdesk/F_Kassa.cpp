/*
 * Builds and drives the cash-desk monitor: named actions for the desk's operations and reports,
 * six tab pages of figures, lists and a balance table, all read from the shared cash-desk data
 * module. Each operation goes through runOperation, which runs the work and then re-reads the
 * module and the figures. On the current day, Refrash also moves the monitor onto the day the
 * module reports. Every label or balance cell that shows a number is listed in m_figures with its
 * dataset and field, and showFigures fills them from each dataset's first row. The report actions
 * stay hidden and are mirrored into outside menus by bindReportItems.
 */
#include "F_Kassa.h"
#include "ui_F_Kassa.h"

#include "Data_Kassa.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "F_CashFlow.h"
#include "F_ChipChange.h"
#include "F_NewCreditCard.h"
#include "F_PeriodChois.h"
#include "GridPrinter.h"
#include "PrintPreview.h"
#include "ReportTemplate.h"
#include "Session.h"
#include "u_GlobalFunction.h"
#include "KassaDialogs.h"
#include "Logging.h"
#include "Messages.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_DM_Qel.h"

#include <QAction>
#include <QBrush>
#include <QGroupBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QMenu>
#include <QPointer>
#include <QToolBar>

using namespace ClientCash;

namespace {
// The notice shown instead of any operation on a day the rules report as closed.
const QString kClosedDay = QStringLiteral("Нельзя изменять данные в закрытом операционном дне!");

// A list of operations: a row that took money or chips out of the desk (its direction
// code 0) in red, any other in black; a selected cell keeps the highlight colour.
class DirectionModel : public QIdentityProxyModel
{
public:
    // Only the text colour is changed; every other role passes through. The proxy maps rows one to
    // one, so a view row is also the dataset row read for its direction.
    DirectionModel(Dataset *ds, const QString &field, QObject *parent)
        : QIdentityProxyModel(parent), m_ds(ds), m_field(field)
    {
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::ForegroundRole || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QVariant dir = m_ds->valueAt(index.row(), m_field);
        // A null direction, or any value other than 0, is shown in black.
        return QBrush(!dir.isNull() && dir.toInt() == 0 ? Qt::red : Qt::black);
    }

private:
    Dataset *m_ds;
    QString m_field;
};

using Columns = QList<QPair<QString, QString>>; // field, caption
} // namespace

// The order of the steps matters: the report actions must exist before createPages, whose toolbars
// and balance page look actions up by name and read m_reportActions.
TKassa::TKassa(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TKassa>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Kassa"));
    m_reportData = new KassaReports(*DM_Kassa, DM->ZConnection, this);
    createActions();
    createReportActions();
    createPages();
    // FormCreate: the first page, the current day.
    ui->PageControl1->setCurrentIndex(0);
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TKassa::pageChanged);
    // If the day cannot be read, showDay shows "Не задан".
    try {
        takeCurrentDay();
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("cash desk: current day not read"), e);
    }
    showDay();
}

TKassa::~TKassa()
{
    if (Kassa == this)
        Kassa = nullptr;
}

ClientCashActions TKassa::clientOperations()
{
    // Each function triggers the named action, so it takes the same path as the toolbar, refresh
    // included. The QPointer makes a call after the desk is destroyed do nothing.
    const auto run = [desk = QPointer<TKassa>(this)](const char *name) {
        return [desk, name] {
            if (desk)
                desk->action(QString::fromLatin1(name))->trigger();
        };
    };
    return {run("ChipBuy"),  run("ChipSell"),   run("CreditPlus"), run("CreditMinus"),
            run("DebetPut"), run("DebetMinus"), run("CCardAdd")};
}

QAction *TKassa::makeAction(const QString &name, const QString &category, const QString &caption,
                            const QString &hint)
{
    // Parented to the dialog, so action() finds it among the dialog's direct children by its
    // object name.
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setProperty("category", category);
    a->setToolTip(hint.isEmpty() ? caption : hint);
    addAction(a);
    return a;
}

void TKassa::createActions()
{
    struct Def
    {
        const char *name;
        const char *category;
        const char *caption;
        const char *hint;
        const char *kind;
    };
    // The kind is the right that FormShow checks for the action (I, D or U); an empty kind means
    // no check.
    static const Def defs[] = {
        {"Refrash", "Общие", "Обновить", "", ""},
        {"AddChips", "Фишки", "Добавить фишки", "", "I"},
        {"DelChips", "Фишки", "Списать фишки", "", "D"},
        {"AddCash", "Деньги", "Приход денег", "", "I"},
        {"DelCash", "Деньги", "Расход денег", "", "D"},
        {"ChipSell", "Обмен", "Продать фишки", "Продать фишки клиенту", "U"},
        {"ChipBuy", "Обмен", "Купить фишки", "Купить фишки у клиента", "U"},
        {"DebetPut", "Дебет", "Начислить компенсацию", "", "U"},
        {"DebetMinus", "Дебет", "Выплатить компенсацию", "", "U"},
        {"CreditPlus", "Кредит", "Выдать кредит", "", "U"},
        {"CreditMinus", "Кредит", "Вернуть кредит", "", "U"},
        {"CCardAdd", "Обмен", "Новая карточка", "", "U"},
    };
    for (const Def &d : defs) {
        QAction *a = makeAction(QString::fromUtf8(d.name), QString::fromUtf8(d.category), QString::fromUtf8(d.caption),
                                QString::fromUtf8(d.hint));
        // Actions with an empty kind stay out of m_rightActions and are never hidden by the rights
        // check.
        if (*d.kind) {
            a->setProperty("rightKind", QString::fromLatin1(d.kind));
            m_rightActions << a;
        }
    }
    // "Обновить" is runOperation with no work, so it only re-reads and redraws.
    connect(action(QStringLiteral("Refrash")), &QAction::triggered, this, [this] { runOperation({}); });
    connect(action(QStringLiteral("AddChips")), &QAction::triggered, this, [this] { stockOper(7); });
    connect(action(QStringLiteral("DelChips")), &QAction::triggered, this, [this] { stockOper(8); });
    connect(action(QStringLiteral("AddCash")), &QAction::triggered, this, [this] { runOperation([this] { CashOper(1); }); });
    connect(action(QStringLiteral("DelCash")), &QAction::triggered, this, [this] { runOperation([this] { CashOper(0); }); });
    // Each entry is the action, the operation and its kind; for example, CreditPlus opens the
    // client dialog with oper 0 and kind 1.
    const QList<std::tuple<const char *, int, int>> client = {{"ChipSell", 1, 0},   {"ChipBuy", 0, 0},
                                                             {"DebetPut", 1, 2},   {"DebetMinus", 0, 2},
                                                             {"CreditPlus", 0, 1}, {"CreditMinus", 1, 1}};
    for (const auto &[name, oper, kind] : client)
        connect(action(QString::fromLatin1(name)), &QAction::triggered, this,
                [this, oper, kind] { runOperation([this, oper, kind] { ChipSellBuy(oper, kind); }); });
    // A new card does not go through runOperation, so no re-read follows it.
    connect(action(QStringLiteral("CCardAdd")), &QAction::triggered, this, [this] {
        try {
            CCardAddExecute();
        } catch (const std::exception &e) {
            logFailure(lcUi(), QStringLiteral("new payment card"), e);
        }
    });
}

// Null for a name that makeAction did not make.
QAction *TKassa::action(const QString &name) const { return findChild<QAction *>(name, Qt::FindDirectChildrenOnly); }

// Searches the pages recursively by object name, such as "DBGrid2".
QTableView *TKassa::grid(const QString &name) const { return findChild<QTableView *>(name); }

QLabel *TKassa::addFigure(QWidget *box, const QString &name, const QString &caption, Dataset *ds,
                          const QString &field)
{
    // The first figure in a box gives it a form layout; later figures reuse it.
    auto *form = qobject_cast<QFormLayout *>(box->layout());
    if (!form)
        form = new QFormLayout(box);
    auto *value = new QLabel(box);
    value->setObjectName(name);
    value->setFrameShape(QFrame::StyledPanel);
    value->setMinimumWidth(110);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(caption, value);
    // Recorded so that showFigures can fill the label from the dataset's first row.
    m_figures.append({value, ds, field});
    return value;
}

QTableView *TKassa::addGrid(QWidget *page, const QString &name, Dataset *ds, const QStringList &columns,
                            const QString &directionField)
{
    auto *view = new QTableView(page);
    view->setObjectName(name);
    auto *model = new DatasetModel(ds, view);
    QList<DatasetModel::Column> cols;
    for (const QString &c : columns)
        cols.append({c.section(QLatin1Char('|'), 0, 0), c.section(QLatin1Char('|'), 1), {}, {}});
    model->setColumns(cols);
    // Without a direction field the view shows the plain model with no colouring.
    if (directionField.isEmpty()) {
        view->setModel(model);
    } else {
        auto *proxy = new DirectionModel(ds, directionField, view);
        proxy->setSourceModel(model);
        view->setModel(proxy);
    }
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    page->layout()->addWidget(view);
    return view;
}

void TKassa::createPages()
{
    TDM_Kassa *k = DM_Kassa;
    // Each toolbar holds its page's actions, the chip-flow report on the chips page, then a
    // separator and "Обновить".
    const auto toolBar = [this](QWidget *page, const QStringList &names) {
        auto *bar = new QToolBar(page);
        bar->setObjectName(page->objectName() + QStringLiteral("_ToolBar"));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (const QString &n : names)
            bar->addAction(action(n));
        // The report items, hidden with their actions.
        if (names.contains(QStringLiteral("AddChips")))
            bar->addAction(action(QStringLiteral("act_ReportChipFlow")));
        bar->addSeparator();
        bar->addAction(action(QStringLiteral("Refrash")));
        page->layout()->addWidget(bar);
    };
    const auto box = [](QWidget *page, const QString &title) {
        auto *group = new QGroupBox(title, page);
        group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        page->layout()->addWidget(group);
        return group;
    };
    const QStringList clientColumns = {"EVENTTIME|Дата",    "CLOPNAME|Операция", "CASHSUM|Сумма",
                                       "NICKNAME|Клиент",   "STOLNAME|Стол",     "FIO|Персонал",
                                       "CASHNAME|Оплата",   "CARDNAME|№ карточки"};
    // CLOPCODE is the direction field that colours the client operation lists.
    const QString dir = QStringLiteral("CLOPCODE");

    // "Обмен"
    QWidget *p = ui->TabSheet1;
    toolBar(p, {"ChipSell", "ChipBuy"});
    QGroupBox *g = box(p, QStringLiteral("Drop"));
    addFigure(g, "lb_ChipDrop", "Drop", k->ZR_ChipClientPlus, "CHIPSUMALL");
    addFigure(g, "lb_ChipBought", "Куплено фишек", k->ZR_ChipClientMinus, "CHIPSUMALL");
    addFigure(g, "lb_ChipResult", "Result", k->ZR_Balance, "Result");
    // The exchange, debit and credit pages all show ZQ_ChipClient; pageChanged re-reads it with
    // the kind that belongs to the page being shown.
    addGrid(p, "DBGrid8", k->ZQ_ChipClient, clientColumns, dir);

    // "Деньги"
    p = ui->TabSheet2;
    toolBar(p, {"AddCash", "DelCash"});
    g = box(p, QStringLiteral("Наличка"));
    addFigure(g, "lb_CashStart", "На начало", k->ZR_Balance, "STARTCASH");
    addFigure(g, "lb_CashFlow", "Обороты", k->ZR_CashMinus, "CashAll");
    addFigure(g, "lb_CashEnd", "Текущая", k->ZR_Balance, "NalCashEnd");
    addGrid(p, "DBGrid4", k->ZQ_CashFlow,
            {"EVENTTIME|Дата", "OperName|Операция", "CLOPLNAME|Статья", "CASHVALUE|Сумма", "USERNAME|Пользователь",
             "TEXT|Примечания"},
            "CSHFLCODE");

    // "Фишки"
    p = ui->TabSheet3;
    toolBar(p, {"AddChips", "DelChips"});
    g = box(p, QString());
    addFigure(g, "lb_ChipStock", "Фишек на балансе сейчас", k->ZR_ChipSum, "CHIPSUMALL");
    addFigure(g, "lb_ChipTables", "Фишек на столах сейчас", k->ZR_ChipTableSum, "CHIPSUMALL");
    addFigure(g, "lb_ChipStart", "На начало", k->ZR_Balance, "STARTCHIP");
    addFigure(g, "lb_ChipFlow", "Обороты", k->ZR_Balance, "ChipFlow");
    addFigure(g, "lb_ChipEnd", "Текущая", k->ZR_Balance, "ChipEnd");
    // The chip denominations and the chips on tables sit side by side above the chip movements.
    auto *lists = new QWidget(p);
    lists->setLayout(new QHBoxLayout);
    lists->layout()->setContentsMargins(0, 0, 0, 0);
    p->layout()->addWidget(lists);
    addGrid(lists, "DBGrid1", k->ZQ_Chips, {"CHIPNAME|Фишки", "CHIPPRICE|Номинал", "CHIPCOUNT|Кол-во", "CHIPSUM|Сумма"});
    addGrid(lists, "DBGrid3", k->ZR_ChipTable, {"STOLNAME|Стол", "CHIPSUM|Сумма"});
    addGrid(p, "DBGrid2", k->ZQ_ChipFlow,
            {"EVENTTIME|Дата", "OPERNAME|Операция", "CHIPSUM|Сумма", "USERNAME|Пользователь", "CHFLOWNAME|Событие",
             "CHIPNAME|Фишки", "CHIPPRICE|Номинал", "CHIPCOUNT|Кол-во"},
            "CHFLOWCODE");

    // "Дебет"
    p = ui->TabSheet4;
    toolBar(p, {"DebetPut", "DebetMinus"});
    g = box(p, QString());
    addFigure(g, "lb_DebStart", "На начало", k->ZR_Balance, "STARTDEB");
    addFigure(g, "lb_DebFlow", "Обороты", k->ZR_DebetPlus, "DebAll");
    addFigure(g, "lb_DebEnd", "Текущий", k->ZR_Balance, "DebEnd");
    // The debit list takes the first seven columns, leaving out the card number.
    addGrid(p, "DBGrid5", k->ZQ_ChipClient, clientColumns.mid(0, 7), dir);

    // "Кредит"
    p = ui->TabSheet5;
    toolBar(p, {"CreditPlus", "CreditMinus"});
    g = box(p, QString());
    addFigure(g, "lb_CredStart", "На начало", k->ZR_Balance, "STARTCRED");
    addFigure(g, "lb_CredFlow", "Обороты", k->ZR_CreditPlus, "CredAll");
    addFigure(g, "lb_CredEnd", "Текущий", k->ZR_Balance, "CredEnd");
    addGrid(p, "DBGrid6", k->ZQ_ChipClient, clientColumns, dir);

    // "Баланс"
    createBalance(ui->TabSheet6);
}

void TKassa::createBalance(QWidget *page)
{
    TDM_Kassa *k = DM_Kassa;
    auto *bar = new QToolBar(page);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(action(QStringLiteral("Refrash")));
    bar->addSeparator();
    // The balance toolbar carries every report except chip flow, which is on the chips page.
    for (QAction *a : m_reportActions)
        if (a->objectName() != QLatin1String("act_ReportChipFlow"))
            bar->addAction(a);
    page->layout()->addWidget(bar);
    const QStringList rows = {"Деньги",      "Наличные", "Обмен фишек",           "Кредит",
                              "Дебет",       "Фишки",    "Баланс = Деньги + Фишки", "Сальдо = Кредит - Дебет"};
    // Eight rows by five columns: start of day, in, out, flow and current.
    m_balance = new QTableWidget(rows.size(), 5, page);
    m_balance->setObjectName(QStringLiteral("BalanceGrid"));
    m_balance->setHorizontalHeaderLabels({"На начало дня", "Приход", "Расход", "Обороты", "Текущий"});
    m_balance->setVerticalHeaderLabels(rows);
    m_balance->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_balance->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    page->layout()->addWidget(m_balance);
    Dataset *b = k->ZR_Balance;
    // Each row: the dataset and field of its five cells (none: an empty cell).
    using Cell = QPair<Dataset *, const char *>;
    const Cell none{nullptr, ""};
    // One entry per cell, in the same order as the row and column headers.
    const QList<QList<Cell>> cells = {
        {{b, "STARTCASH"}, {b, "CashIn"}, {b, "CashOut"}, {b, "CashFlow"}, {b, "CashEnd"}},
        {{b, "STARTCASH"}, {k->ZR_CashPlus, "CASHSUM"}, {k->ZR_CashMinus, "CASHSUM"}, {k->ZR_CashMinus, "CashAll"}, none},
        {none, {k->ZR_ChipClientPlus, "CHIPSUMALL"}, {k->ZR_ChipClientMinus, "CHIPSUMALL"}, {b, "Result"}, none},
        {none, {k->ZR_CreditMinus, "CREDSUM"}, {k->ZR_CreditPlus, "CREDSUM"}, {k->ZR_CreditPlus, "CredAll"}, none},
        {none, none, {k->ZR_DebetPlus, "DEBSUM"}, {b, "DebFlow"}, none},
        {{b, "STARTCHIP"}, {k->ZR_ChipFlowPlus, "CHIPSUM"}, {k->ZR_ChipFlowMinus, "CHIPSUM"}, {b, "ChipFlow"}, {b, "ChipEnd"}},
        {{b, "STARTBALANCE"}, {b, "BalanceIn"}, {b, "BalanceOut"}, {b, "BalanceFlow"}, {b, "BalanceEnd"}},
        {{b, "STARTSALDO"}, {b, "SaldoIn"}, {b, "SaldoOut"}, {b, "SaldoFlow"}, {b, "SaldoEnd"}},
    };
    for (int r = 0; r < cells.size(); ++r)
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_balance->setItem(r, c, item);
            // A cell with a dataset gets an m_figures entry with no label and stores that entry's
            // index; an empty cell stores -1. For example, the first cell's index is one past the
            // figures the earlier pages added.
            if (cells[r][c].first)
                m_figures.append({nullptr, cells[r][c].first, QString::fromLatin1(cells[r][c].second)});
            item->setData(Qt::UserRole, cells[r][c].first ? m_figures.size() - 1 : -1);
        }
    auto *totals = new QWidget(page);
    auto *lay = new QHBoxLayout(totals);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *desk = new QGroupBox(QStringLiteral("Итоги по кассе"), totals);
    // These labels are appended after the cell entries, so the indexes already stored in the cells
    // stay valid.
    addFigure(desk, "lb_KassaDrop", "Drop", k->ZR_ChipClientPlus, "CHIPSUMALL");
    addFigure(desk, "lb_KassaResult", "Result", b, "Result");
    auto *tables = new QGroupBox(QStringLiteral("Итоги по столам"), totals);
    addFigure(tables, "lb_StolDrop", "Drop", k->ZQ_SDropDay, "SDROP");
    addFigure(tables, "lb_StolResult", "Result", k->ZQ_SResOpen, "SResultAll");
    lay->addWidget(desk);
    lay->addWidget(tables);
    page->layout()->addWidget(totals);
}

void TKassa::showFigures()
{
    // A closed or empty dataset shows blank; otherwise the first row's value is shown in the
    // dataset's display format for the field.
    const auto text = [](const Figure &f) {
        if (!f.dataset->isOpen() || f.dataset->isEmpty())
            return QString();
        return DatasetModel::formatValue(f.dataset->valueAt(0, f.field), f.dataset->displayFormat(f.field));
    };
    // Entries without a label belong to balance cells, which are filled below by their stored
    // index.
    for (const Figure &f : m_figures)
        if (f.label)
            f.label->setText(text(f));
    for (int r = 0; r < m_balance->rowCount(); ++r)
        for (int c = 0; c < m_balance->columnCount(); ++c) {
            QTableWidgetItem *item = m_balance->item(r, c);
            const int figure = item->data(Qt::UserRole).toInt();
            // -1 marks an empty cell, which stays blank.
            item->setText(figure >= 0 ? text(m_figures[figure]) : QString());
        }
}

QString TKassa::figureText(const QString &name) const
{
    // Looks a figure up by the label's object name, such as "lb_CashEnd"; an unknown name gives an
    // empty string.
    const auto *label = findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

QString TKassa::dayPanelText() const { return ui->lb_Day->text(); }

void TKassa::showDay()
{
    // Only the date of the day's beginning is shown; no day shows "Не задан".
    ui->lb_Day->setText(DayBegin.isValid() ? DayBegin.date().toString(QStringLiteral("dd.MM.yyyy"))
                                           : QStringLiteral("Не задан"));
}

void TKassa::takeCurrentDay()
{
    Dataset *cur = DM->ZQ_CurDay;
    // Closed before opening so that the current day is read again.
    cur->close();
    cur->open();
    // Mode 0 is the current day; taking the current day always returns the monitor to it.
    Mode = 0;
    if (cur->isEmpty()) {
        DayBegin = DayEnd = QDateTime();
        return;
    }
    // Relabelled as wall-clock values, so day arithmetic and comparisons are not shifted by summer
    // time.
    DayBegin = WallTime::wall(cur->valueAt(0, QStringLiteral("DAYBEGIN")).toDateTime());
    DayEnd = WallTime::wall(cur->valueAt(0, QStringLiteral("DAYEND")).toDateTime());
}

void TKassa::FormShow()
{
    // Mode 1 is editing an earlier day; any other mode is captioned as the monitor.
    setWindowTitle(Mode == 1 ? QStringLiteral("Редактирование кассы задним числом") : QStringLiteral("Монитор кассы"));
    // A failed check hides the action that failed and every action after it; the actions checked
    // before it keep their visibility.
    for (int i = 0; i < m_rightActions.size(); ++i) {
        QAction *a = m_rightActions[i];
        try {
            a->setVisible(Session::current().rights.allowsOrThrow(QStringLiteral("VX_Kassa"), a->property("rightKind").toString()));
        } catch (const std::exception &e) {
            logFailure(lcDb(), QStringLiteral("cash desk rights not checked, the operations are hidden"), e);
            for (int j = i; j < m_rightActions.size(); ++j)
                m_rightActions[j]->setVisible(false);
            Messages::error(QStringLiteral("Ошибка проверки прав!"), this);
            break;
        }
    }
}

void TKassa::FormActivate()
{
    // Closing the monitor's own error box activates it again: no second read, no loop.
    if (m_afterOwnError) {
        m_afterOwnError = false;
        showDay();
        return;
    }
    try {
        Refrash();
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("cash desk not re-read"), e);
        m_afterOwnError = true;
        // Set before the box opens, because the box's closing is what reactivates the window.
        Messages::error(errorMessage(e), this);
    }
    showDay();
}

void TKassa::Refrash()
{
    DM_Kassa->refresh();
    // The current day's monitor is on the day its figures are of: after the automatic
    // close the day that followed, or none.
    if (Mode == 0) {
        DayBegin = DM_Kassa->readDayBegin();
        DayEnd = DM_Kassa->readDayEnd();
    }
    showFigures();
}

void TKassa::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base handler, so the rights are checked again on every showing.
    FormShow();
}

void TKassa::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Only the window's gaining activation re-reads; losing it does nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TKassa::pageChanged(int index)
{
    // Page index to kind: the exchange page (0) reads kind 0, debit (3) reads kind 2 and credit
    // (4) reads kind 1; the other pages do not show ZQ_ChipClient.
    static const QHash<int, int> kinds = {{0, 0}, {3, 2}, {4, 1}};
    if (!kinds.contains(index))
        return;
    try {
        DM_Kassa->setChipClientKind(kinds.value(index));
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("client operations not re-read"), e);
        // On the exchange page a failure is only logged; on the debit or credit page it is also
        // shown.
        if (index != 0)
            Messages::error(errorMessage(e), this);
    }
}

void TKassa::runOperation(const std::function<void()> &work)
{
    // A failure of the work is only logged, and the re-read below still runs.
    try {
        if (work)
            work();
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("cash desk operation"), e);
    }
    try {
        Refrash();
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("cash desk not re-read"), e);
        Messages::error(errorMessage(e), this);
    }
}

bool TKassa::refuseClosedDay()
{
    // Judged by the beginning of the day the monitor holds.
    if (!Rules(DM->ZConnection).isDayClosed(DayBegin))
        return false;
    Messages::information(kClosedDay, this);
    return true;
}

void TKassa::stockOper(int kind)
{
    try {
        if (refuseClosedDay())
            return;
        const auto &chipsOper = openers().chipsOper;
        if (!chipsOper) {
            qCWarning(lcUi) << "cash desk: no chip operations on this workstation";
            return;
        }
        const Dataset *stock = DM_Kassa->ZR_ChipSum;
        // The current chip stock is passed to the operation; with no open stock or no rows it is
        // 0.
        const double value =
            stock->isOpen() && !stock->isEmpty() ? stock->valueAt(0, QStringLiteral("CHIPSUMALL")).toDouble() : 0.0;
        // A refused or cancelled chip operation returns without a re-read.
        if (!chipsOper(kind, DayBegin, DayEnd, value, Mode))
            return;
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("cash desk stock operation"), e);
        return;
    }
    // The chip operations change the stock but not this module: read it again.
    runOperation({});
}

void TKassa::dayForOperation()
{
    // The visible monitor keeps its own day, which may be an earlier one in mode 1; a hidden
    // monitor first takes the current day and re-reads it.
    if (isVisible())
        return;
    takeCurrentDay();
    Refrash();
    showDay();
}

void TKassa::ChipSellBuy(int oper, int kind)
{
    dayForOperation();
    if (refuseClosedDay())
        return;
    // Made once with the desk as its parent; the client picker and new-card hooks are attached
    // only then.
    if (!ChipChange) {
        ChipChange = new TChipChange(this);
        // True only when a picker is set and it reports a pick.
        ChipChange->pickClient = [] { return openers().clientPick && openers().clientPick(nullptr); };
        ChipChange->newCard = [this] { action(QStringLiteral("CCardAdd"))->trigger(); };
    }
    ChipChange->prepare(oper, kind, day());
    if (KassaDialogs::exec(ChipChange) != QDialog::Accepted)
        return;
    // The operation is saved on the desk's day; a failed save shows its own message.
    const Outcome out = Rules(DM->ZConnection).save(day(), ChipChange->operation());
    if (!out.ok)
        Messages::error(out.message, this);
}

void TKassa::CashOper(int cshFlCode)
{
    // Unlike ChipSellBuy, this works on the day the monitor holds, whether or not the monitor is
    // shown.
    if (refuseClosedDay())
        return;
    if (!CashFlow)
        CashFlow = new TCashFlow(this);
    CashFlow->prepare(cshFlCode, day());
    if (KassaDialogs::exec(CashFlow) != QDialog::Accepted)
        return;
    const Outcome out = Rules(DM->ZConnection).saveMoney(CashFlow->money());
    if (!out.ok)
        Messages::error(out.message, this);
}

void TKassa::CCardAddExecute()
{
    if (!NewCreditCard)
        NewCreditCard = new TNewCreditCard(this);
    NewCreditCard->prepare();
    if (KassaDialogs::exec(NewCreditCard) != QDialog::Accepted)
        return;
    // The client is checked only after the card dialog is accepted.
    const QVariant client = DM_Qel ? DM_Qel->currentClientCode() : QVariant();
    if (client.isNull()) {
        Messages::information(QStringLiteral("Введите клиента!"), this);
        return;
    }
    QString failure;
    // addCard returns the new card's code, or 0 with the reason written into failure.
    const int code = Rules(DM->ZConnection)
                         .addCard(client.toInt(), NewCreditCard->cardType(), NewCreditCard->number(),
                                  NewCreditCard->validThrough(), &failure);
    if (code == 0) {
        Messages::error(failure, this);
        return;
    }
    // The new card becomes the current card (the exchange dialog's card row shows it).
    DM_Qel->ZQ_CCard->refresh();
    DM_Qel->ZQ_CCard->locate(QStringLiteral("CCARDCODE"), code);
}

// ---- Reports ------------------------------------------------------------------------------

namespace {
using Data = KassaReports::Data;
// How a report gets its title: Template keeps the template's own, Fixed sets a given text, Day
// adds the desk's date to the text, and Period adds the chosen range.
enum class Title { Template, Fixed, Day, Period };
struct ReportDef
{
    const char *name;
    const char *category;
    const char *caption;
    const char *hint;
    const char *file;
    Data data;
    Title titleKind;
    const char *title;
    QStringList hidden; // column objects left out ("Drop": H_Drop, D_Drop, S_Drop)
};
const char *const kDay = "Отчеты за день";
const char *const kPeriod = "Отчеты за период";

const QList<ReportDef> &reportDefs()
{
    // One template can serve several reports: "Saldo" is used four times, told apart by the data
    // read and the columns hidden.
    static const QList<ReportDef> defs = {
        {"ReportBalance", kDay, "Баланс", "Отчет по балансу", "Balance", Data::Balance, Title::Template, "", {}},
        {"ReportBalChange", kDay, "Баланс и обмен", "Отчет по балансу и обмену", "Balance_Change", Data::BalanceChange,
         Title::Template, "", {}},
        {"ReportClientBalance", kDay, "Баланс клиентов", "", "Saldo", Data::ClientBalance, Title::Template, "", {}},
        {"ReportSaldo", kDay, "Сальдо клиентов", "", "Saldo", Data::Saldo, Title::Fixed,
         "Сальдо клиентов по состоянию на [DATE]", {"Drop", "Result"}},
        {"ReportDebetList", kDay, "Дебиторы", "Список дебиторов", "Saldo", Data::Debtors, Title::Fixed,
         "Список дебиторов по состоянию на [DATE]", {"Drop", "Result", "Saldo", "Credit"}},
        {"ReportCreditList", kDay, "Кредиторы", "Список кредиторов", "Saldo", Data::Creditors, Title::Fixed,
         "Список кредиторов по состоянию на [DATE]", {"Drop", "Result", "Saldo", "Debet"}},
        {"ReportCashOut", kDay, "Ведомость расхода", "Расход денег", "CashOut", Data::CashOut, Title::Template, "", {}},
        {"ReportChips", kDay, "Фишки на балансе", "", "Chips", Data::Chips, Title::Template, "", {}},
        {"ReportChipChange", kDay, "Ведомость обмена", "", "ChipChange", Data::ChipChange, Title::Day,
         "Ведомость обмена фишек по кассе за ", {}},
        {"ReportDebetOper", kDay, "Дебет", "Операции дебета", "DebetOper", Data::DebetOper, Title::Day,
         "Ведомость операций по дебету за ", {}},
        {"ReportCreditOper", kDay, "Кредит", "Операции кредита", "CreditOper", Data::CreditOper, Title::Day,
         "Ведомость операций кредиту за ", {}},
        {"ReportBalanceM", kPeriod, "Баланс", "", "BalancePeriod", Data::BalancePeriod, Title::Period,
         "Оборотно-сальдовая ведомость", {}},
        {"ReportChipChangeM", kPeriod, "Ведомость обмена", "", "ChipChange", Data::ChipChange, Title::Period,
         "Ведомость обмена фишек по кассе", {}},
        {"ReportDebetOperM", kPeriod, "Дебет", "", "DebetOper", Data::DebetOper, Title::Period,
         "Ведомость операций по дебету", {}},
        {"ReportCreditOperM", kPeriod, "Кредит", "", "CreditOper", Data::CreditOper, Title::Period,
         "Ведомость операций по кредиту", {}},
        {"ReportCashOutM", kPeriod, "Ведомость расхода", "", "CashOutPeriod", Data::CashOutPeriod, Title::Period,
         "Ведомость расхода", {}},
    };
    return defs;
}

const QString kReportFailed = QStringLiteral("Ошибка формирования отчета!");
} // namespace

void TKassa::createReportActions()
{
    // Replaceable hooks: by default a report opens in the print preview and the period dialog runs
    // modal.
    showReport = [this](ReportTemplate &report) { PrintPreview::preview(&report, this); };
    runPeriodDialog = [](TPeriodChois &dialog) { return dialog.exec() == QDialog::Accepted; };
    for (const ReportDef &d : reportDefs()) {
        QAction *a = makeAction(QString::fromLatin1(d.name), QString::fromUtf8(d.category),
                                QString::fromUtf8(d.caption), QString::fromUtf8(d.hint));
        // Report actions start hidden; bindReportItems makes outside menu items follow their
        // visibility.
        a->setVisible(false);
        m_reportActions << a;
        // The definition is copied into the lambda, so the slot does not depend on the list's
        // storage.
        const ReportDef def = d;
        connect(a, &QAction::triggered, this, [this, def] {
            const QString file = QString::fromLatin1(def.file);
            const QString title = QString::fromUtf8(def.title);
            // Period reports take their dates from the period dialog, not from the desk's day.
            if (def.titleKind == Title::Period) {
                ReportMakePeriod(title, file, def.data);
                return;
            }
            try {
                // The desk's day as it stands: the current day while the monitor is hidden.
                if (!isVisible())
                    takeCurrentDay();
            } catch (const std::exception &e) {
                logFailure(lcDb(), QStringLiteral("report: the cash desk's day not read"), e);
                Messages::error(kReportFailed, this);
                return;
            }
            // For a Day title, "Ведомость обмена фишек по кассе за " is followed by the short date
            // of DayBegin; a Template report gets an empty title, which leaves the template's own.
            const QString dayTitle = def.titleKind == Title::Day ? title + OperDayServices::shortDate(DayBegin.date())
                : def.titleKind == Title::Fixed                  ? title
                                                                 : QString();
            ReportMake(dayTitle, file, DayBegin, DayEnd, def.data, def.hidden);
        });
    }
    QAction *flow = makeAction(QStringLiteral("act_ReportChipFlow"), QStringLiteral("Фишки"),
                               QStringLiteral("Ведомость операций"), QStringLiteral("Ведомость операций с фишками"));
    flow->setVisible(false);
    m_reportActions << flow;
    connect(flow, &QAction::triggered, this, &TKassa::reportChipFlow);
}

bool TKassa::ReportMake(const QString &title, const QString &fileName, const QDateTime &dayBegin,
                        const QDateTime &dayEnd, KassaReports::Data data, const QStringList &hidden)
{
    try {
        // The client balance, saldo, debtor, creditor and chip reports do not need a day; every
        // other report must have a valid day.
        const bool needsDay = data != Data::ClientBalance && data != Data::Saldo && data != Data::Debtors
            && data != Data::Creditors && data != Data::Chips;
        // The throw is caught below, so a missing day ends in the log and the general report
        // error.
        if (needsDay && (!dayBegin.isValid() || !dayEnd.isValid()))
            throw std::runtime_error("no cash-desk day");
        // One template object is shared by all reports and reloaded from its file every time.
        ReportTemplate *report = DM_Kassa->frReport1;
        report->load(ReportTemplate::reportPath(fileName));
        m_reportData->read(data, dayBegin, dayEnd);
        m_reportData->bind(*report);
        // The report date is today's date from GetCurTime, not the desk's day.
        report->setReportDate(GetCurTime().date());
        for (const QString &column : hidden)
            for (const char *part : {"H_", "D_", "S_"})
                report->setObjectVisible(QLatin1String(part) + column, false);
        // An empty title leaves the template's own Title text as it is.
        if (!title.isEmpty())
            report->setMemoText(QStringLiteral("Title"), title);
        if (showReport)
            showReport(*report);
        return true;
    } catch (const std::exception &e) {
        logFailure(lcPrint(), QStringLiteral("cash-desk report %1 failed").arg(fileName), e);
        Messages::error(kReportFailed, this);
        return false;
    }
}

bool TKassa::ReportMakePeriod(const QString &title, const QString &fileName, KassaReports::Data data)
{
    TPeriodChois *dialog = ensurePeriodChois(this);
    // With no hook, or the dialog cancelled, nothing is read and the result is false.
    if (!runPeriodDialog || !runPeriodDialog(*dialog))
        return false;
    const QDateTime first = dialog->periodBegin();
    const QDateTime last = dialog->periodEnd();
    // The end passed is one day past the chosen last day; for example, 01.03 to 31.03 reads up to
    // 01.04, so the last day is included.
    return ReportMake(title + QStringLiteral(" c ") + OperDayServices::shortDate(first.date()) + QStringLiteral(" по ")
                          + OperDayServices::shortDate(last.date()),
                      fileName, first, last.addDays(1), data);
}

void TKassa::reportChipFlow()
{
    try {
        GridPrinter *printer = DM_Kassa->frPrintGrid1;
        // Prints the chip movements list with its rows and columns as the grid shows them.
        PrintPreview::bindGrid(printer, grid(QStringLiteral("DBGrid2")));
        printer->setTitle(QStringLiteral("Ведомость движения фишек"));
        printer->setOrientation(QPageLayout::Portrait);
        printer->setLeftMargin(30);
        PrintPreview::preview(printer, this);
    } catch (const std::exception &e) {
        logFailure(lcPrint(), QStringLiteral("chip movements print failed"), e);
        Messages::error(kReportFailed, this);
    }
}

void TKassa::bindReportItems(const QList<QAction *> &items)
{
    for (QAction *item : items) {
        QString submenu;
        // The category is taken from the menu the item belongs to; if it belongs to several, the
        // last one found wins.
        for (QObject *o : item->associatedObjects())
            if (auto *menu = qobject_cast<QMenu *>(o))
                submenu = menu->title();
        QAction *target = nullptr;
        // Matched by text and by category equal to the submenu's title; if several match, the last
        // one wins.
        for (QAction *a : m_reportActions)
            if (a->text() == item->text() && a->property("category").toString() == submenu)
                target = a;
        if (!target) {
            qCWarning(lcUi) << "report item without a cash-desk action:" << submenu << item->text();
            continue;
        }
        item->setVisible(target->isVisible());
        connect(item, &QAction::triggered, target, &QAction::trigger);
        // The item's visibility is copied again on every change of the action, so hiding it by
        // rights hides the menu item as well.
        connect(target, &QAction::changed, item, [item, target] { item->setVisible(target->isVisible()); });
    }
}
