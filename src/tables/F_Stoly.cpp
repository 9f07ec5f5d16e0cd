/*
 * Builds and drives the floor window. It shows a grid over the active tables of ZQ_Stol, one
 * TFrmTable frame per table at its stored place, and one tab per pit that decides which frames are
 * visible. The grid row, the global CurFrame and the session's curStolCode are kept on one table
 * through locateGrid, DS_StolDataChange and frameClicked. The actions add, change and delete
 * tables through StolFloor and open the monitor, history and hourly entry; refreshing reads frames
 * and grid together. Closing stores the places of moved frames and only hides the window.
 */
#include "F_Stoly.h"
#include "ui_F_Stoly.h"

#include "DataModule.h"
#include "Data_Stol.h"
#include "DatasetModel.h"
#include "F_StolCard.h"
#include "F_StolNew.h"
#include "Frame_Table.h"
#include "Logging.h"
#include "Messages.h"
#include "Openers.h"
#include "Session.h"
#include "Sql.h"
#include "StolFloor.h"
#include "U_Hash.h"
#include "StolLook.h"

#include <QCloseEvent>
#include <QHash>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolBar>

namespace {
const QString kStolCode = QStringLiteral("STOLCODE");
using StolLook::kMoney;

// "Состояние" in green for an open table and red for a closed one.
class StateDelegate : public QStyledItemDelegate
{
public:
    StateDelegate(Dataset *ds, QObject *parent) : QStyledItemDelegate(parent), m_ds(ds) {}
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A selected cell keeps the selection colours.
        if (option->state & QStyle::State_Selected)
            return;
        // The colour comes from the dataset row's STOLSTCODE, not from the shown text: code 1 is
        // open and any other code is closed.
        const bool open = m_ds->valueAt(index.row(), QStringLiteral("STOLSTCODE")).toInt() == 1;
        option->palette.setColor(QPalette::Text, open ? QColor(Qt::darkGreen) : QColor(Qt::red));
    }

private:
    Dataset *m_ds;
};

// The titles of the grid's drop and result columns in their colours.
class FloorGridModel : public DatasetModel
{
public:
    using DatasetModel::DatasetModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal header text is coloured; every other role and orientation goes to the
        // base model.
        if (role == Qt::ForegroundRole && orientation == Qt::Horizontal) {
            static const QHash<QString, QColor> titles = {{QStringLiteral("SDROP"), QColor(0, 0, 0x80)},
                                                          {QStringLiteral("SRESULT"), QColor(0xFF, 0, 0)},
                                                          {QStringLiteral("GAMEDROP"), QColor(0, 0, 0x80)},
                                                          {QStringLiteral("GAMERESULT"), QColor(0x80, 0, 0)}};
            // A field missing from the table gives an invalid colour, so its title falls back to
            // the base model's header.
            const QColor c = titles.value(fieldAt(section));
            if (c.isValid())
                return c;
        }
        return DatasetModel::headerData(section, orientation, role);
    }
};
} // namespace

TStoly::TStoly(QWidget *parent, MadeBy madeBy) : QMainWindow(parent), ui(std::make_unique<Ui::TStoly>())
{
    ui->setupUi(this);
    // The destructor clears this global only if it still points here.
    Stoly = this;
    setObjectName(QStringLiteral("Stoly"));

    StolCardShow = makeAction(QStringLiteral("StolCardShow"), QStringLiteral("Монитор стола"));
    DropResult = makeAction(QStringLiteral("DropResult"), QStringLiteral("Почасовка"), QStringLiteral("Ввод Result/Drop"));
    StolHist = makeAction(QStringLiteral("StolHist"), QStringLiteral("История стола"));
    StolRefresh = makeAction(QStringLiteral("StolRefresh"), QStringLiteral("Обновить"));
    NewStol = makeAction(QStringLiteral("NewStol"), QStringLiteral("Добавить стол"));
    StolEdit = makeAction(QStringLiteral("StolEdit"), QStringLiteral("Изменить стол"));
    DelStol = makeAction(QStringLiteral("DelStol"), QStringLiteral("Удалить стол"));
    // Only these four actions are on the tool bar; adding, changing and deleting are reached from
    // the menus.
    for (QAction *a : {StolCardShow, DropResult, StolHist, StolRefresh})
        ui->ToolBar1->addAction(a);
    auto separator = [this] {
        auto *s = new QAction(this);
        s->setSeparator(true);
        return s;
    };
    // The context menu of the floor and of the grid.
    m_menu = {DropResult, separator(), StolCardShow, StolHist, separator(), NewStol,
              StolEdit,   DelStol,     separator(),  StolRefresh};
    // Right-clicking the floor's background shows m_menu; frames show the same actions through
    // their own menu, set up in NewStolShow.
    ui->centralwidget->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->centralwidget->addActions(m_menu);
    ui->DBGrid1->addActions(m_menu);

    connect(StolRefresh, &QAction::triggered, this, &TStoly::StolRefreshExecute);
    connect(NewStol, &QAction::triggered, this, &TStoly::NewStolExecute);
    connect(StolEdit, &QAction::triggered, this, &TStoly::StolEditExecute);
    connect(DelStol, &QAction::triggered, this, &TStoly::DelStolExecute);
    connect(StolCardShow, &QAction::triggered, this, &TStoly::StolCardShowExecute);
    connect(StolHist, &QAction::triggered, this, &TStoly::StolHistExecute);
    connect(DropResult, &QAction::triggered, this, &TStoly::DropResultExecute);

    // Only active tables, in name order; the joined names feed the text columns and STOLSTCODE
    // feeds the state colour.
    ZQ_Stol = new Dataset(QStringLiteral("ZQ_Stol"),
                          QStringLiteral("select s.*, p.PITNAME, st.STATENAME, g.GAMENAME, pe.FIO from Stoly s "
                                         "left join Pits p on p.PITCODE = s.PITCODE "
                                         "left join StolState st on st.STOLSTCODE = s.STOLSTCODE "
                                         "left join TGame g on g.GAMECODE = s.GAMECODE "
                                         "left join Person pe on pe.PERSCODE = s.PERSCODE "
                                         "where s.ISACTIVE = 1 order by s.STOLNAME"),
                          this);
    ZQ_Stol->setDatabase(currentConnection());
    // STOLCODE is the key that locate() and locateGrid search by.
    ZQ_Stol->setKeyFields({kStolCode});
    m_model = new FloorGridModel(ZQ_Stol, this);
    m_model->setColumns({{QStringLiteral("STOLNAME"), QStringLiteral("Стол"), {}, {}},
                         {QStringLiteral("PITNAME"), QStringLiteral("Пит"), {}, {}},
                         {QStringLiteral("STATENAME"), QStringLiteral("Состояние"), {}, {}},
                         {QStringLiteral("CHIPSUM"), QStringLiteral("Фишки"), kMoney, {}},
                         {QStringLiteral("SDROP"), QStringLiteral("Drop"), kMoney, {}},
                         {QStringLiteral("SRESULT"), QStringLiteral("Result"), kMoney, {}},
                         {QStringLiteral("SFILL"), QStringLiteral("Fill"), kMoney, {}},
                         {QStringLiteral("SCREDIT"), QStringLiteral("Credit"), kMoney, {}},
                         {QStringLiteral("GAMENAME"), QStringLiteral("Игра"), {}, {}},
                         {QStringLiteral("GAMEDROP"), QStringLiteral("drop Игры"), kMoney, {}},
                         {QStringLiteral("GAMERESULT"), QStringLiteral("result Игры"), kMoney, {}},
                         {QStringLiteral("FIO"), QStringLiteral("Крупье"), {}, {}}});
    ui->DBGrid1->setModel(m_model);
    // Column 2 is "Состояние" in the column list above, the one the delegate colours.
    ui->DBGrid1->setItemDelegateForColumn(2, new StateDelegate(ZQ_Stol, this));
    ui->DBGrid1->verticalHeader()->hide();
    QPalette info = ui->DBGrid1->palette();
    info.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1)); // clInfoBk
    ui->DBGrid1->setPalette(info);
    connect(ui->DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &index) {
                // m_syncing breaks the loop between grid and dataset: a selection made because the
                // dataset moved does not move the dataset back.
                if (!m_syncing && index.isValid())
                    ZQ_Stol->setCurrentRow(index.row());
            });
    // Each move of the dataset selects the matching grid row and then makes the session table and
    // CurFrame follow through DS_StolDataChange.
    connect(ZQ_Stol, &Dataset::currentRowChanged, this, [this](int row) {
        m_syncing = true;
        if (row >= 0 && row < m_model->rowCount())
            ui->DBGrid1->selectRow(row);
        m_syncing = false;
        DS_StolDataChange();
    });
    // A double-click goes through the action, so its enabled check in StolCardShowExecute applies.
    connect(ui->DBGrid1, &QTableView::doubleClicked, this, [this] { StolCardShow->trigger(); });
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, [this] {
        try {
            // A failure to read the floor is only logged; the frames keep what they showed before.
            FilterStolByPit(selectedPit());
        } catch (const std::exception &e) {
            logFailure(lcUi(), "floor tab", e);
        }
    });
    FormCreate(madeBy);
}

TStoly::~TStoly()
{
    if (Stoly == this)
        Stoly = nullptr;
    // CurFrame is global and may point to one of this window's frames, which go with the window,
    // so it is cleared.
    if (m_frames.contains(CurFrame))
        CurFrame = nullptr;
}

QAction *TStoly::makeAction(const QString &name, const QString &caption, const QString &hint)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    // The tooltip is the hint when one is given, otherwise the caption.
    a->setToolTip(hint.isEmpty() ? caption : hint);
    return a;
}

QTabWidget *TStoly::PageControl1() const { return ui->PageControl1; }
QTableView *TStoly::DBGrid1() const { return ui->DBGrid1; }
QToolBar *TStoly::ToolBar1() const { return ui->ToolBar1; }

TFrmTable *TStoly::frameOf(int stolCode) const
{
    // Answers the first frame with the code, or null when the table has no frame here.
    for (TFrmTable *f : m_frames)
        if (f->FStolCode == stolCode)
            return f;
    return nullptr;
}

int TStoly::gridStolCode() const
{
    // 0 means no table: the dataset is closed or past its last row.
    return ZQ_Stol->isOpen() && !ZQ_Stol->eof() ? ZQ_Stol->value(kStolCode).toInt() : 0;
}

int TStoly::currentStolCode() const
{
    // A frame chosen on the floor wins over the grid row; a CurFrame that is not one of this
    // window's frames falls back to the grid.
    return m_frames.contains(CurFrame) ? CurFrame->FStolCode : gridStolCode();
}

// The tab data is the pit code; the first tab holds 0, for which FilterStolByPit hides every
// frame.
int TStoly::selectedPit() const { return ui->PageControl1->tabBar()->tabData(ui->PageControl1->currentIndex()).toInt(); }

bool TStoly::IsStol(const QString &stolName, int stolCode) const
{
    return StolFloor(currentConnection(), Session::current().login).IsStol(stolName, stolCode);
}

void TStoly::FormCreate(MadeBy madeBy)
{
    const auto tell = [this, madeBy](void (*box)(const QString &, QWidget *), const QString &text) {
        // Built unattended, the messages go to Messages::notify instead of boxes over the window.
        if (madeBy == MadeBy::Unattended)
            Messages::notify(text);
        else
            box(text, this);
    };
    try {
        const QList<QVariantMap> pits =
            Sql::rows(currentConnection(), QStringLiteral("select PITCODE, PITNAME from Pits order by PITNAME"));
        if (pits.isEmpty())
            tell(Messages::information, QStringLiteral("В системе нет ни одного пита!"));
        // The form's first tab gets pit 0; each pit read is appended after it.
        ui->PageControl1->tabBar()->setTabData(0, 0);
        for (const QVariantMap &p : pits) {
            const int i = ui->PageControl1->addTab(new QWidget, p.value(QStringLiteral("PITNAME")).toString());
            ui->PageControl1->tabBar()->setTabData(i, p.value(QStringLiteral("PITCODE")));
        }
        ui->PageControl1->setCurrentIndex(0);
        ZQ_Stol->open();
        // One frame per active table at build time; a table added elsewhere later has no frame
        // here until the window is built again.
        for (int r = 0; r < ZQ_Stol->rowCount(); ++r)
            NewStolShow(ZQ_Stol->valueAt(r, kStolCode).toInt());
        // The refresh fills every frame and the grid; DM_Stol's datasets are opened afterwards,
        // when that module exists.
        StolRefreshExecute();
        if (DM_Stol)
            DM_Stol->openAll();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "floor not built", e);
        tell(Messages::error, QStringLiteral("Ошибка отрисовки столов!"));
    }
}

TFrmTable *TStoly::NewStolShow(int stolCode)
{
    auto *frame = new TFrmTable(ui->Floor);
    // A frame stays hidden until a pit tab or an add shows it.
    frame->hide();
    // The floor begins under the tool bar: a frame is not dragged above or left of it.
    frame->FMinLeft = 0;
    frame->FMinTop = 0;
    frame->FStolCode = stolCode;
    // Each new frame also becomes the session's table, so after FormCreate the last table built is
    // the one StolRefreshExecute locates.
    Session::current().curStolCode = stolCode;
    const QList<QVariantMap> rows = Sql::rows(
        currentConnection(), QStringLiteral("select STOLX, STOLY, STOLSTCODE from Stoly where STOLCODE = :S"), {{"S", stolCode}});
    // A table without a row gives an empty map: its place is clamped to 0, 0 below and its state
    // reads 0.
    const QVariantMap row = rows.value(0);
    // A place kept under the tool bar or left of the window comes onto the floor, where
    // the frame can be dragged from.
    const QPoint place = QPoint(row.value(QStringLiteral("STOLX")).toInt(), row.value(QStringLiteral("STOLY")).toInt()) - floorOrigin();
    // For example STOLY 10 under a 30-pixel tool bar gives -20, which becomes 0.
    frame->move(qMax(0, place.x()), qMax(0, place.y()));
    frame->FStolState = row.value(QStringLiteral("STOLSTCODE")).toInt();
    StolStateShow(frame);
    frame->FDragging = false;
    connect(frame, &TFrmTable::clicked, this, &TStoly::frameClicked);
    // Unlike a single click, a double-click makes the table current without moving the grid row.
    connect(frame, &TFrmTable::doubleClicked, this, [](TFrmTable *f) {
        Session::current().curStolCode = f->FStolCode;
        CurFrame = f;
    });
    connect(frame, &TFrmTable::monitorRequested, this, [](TFrmTable *f) {
        Session::current().curStolCode = f->FStolCode;
        CurFrame = f;
        StolCardView(f->FStolCode);
    });
    connect(frame, &TFrmTable::dealerClicked, this, [](int persCode) {
        PersCardView(persCode);
    });
    connect(frame, &TFrmTable::clientClicked, this, [](int clientCode) { ClientCardView(clientCode); });
    // Moves and shows or hides of the frame reach eventFilter, which resizes the floor.
    frame->installEventFilter(this);
    // The floor's menu on a frame acts on that frame's table: the click makes it current.
    frame->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(frame, &QWidget::customContextMenuRequested, this, [this, frame](const QPoint &pos) {
        frameClicked(frame);
        // The menu opens after the frame is made current, so every action in it works on this
        // frame's table.
        QMenu::exec(m_menu, frame->mapToGlobal(pos), nullptr, frame);
    });
    m_frames << frame;
    return frame;
}

// Stored places are window coordinates; the floor starts under the tool bar, so its height is the
// offset between the two.
QPoint TStoly::floorOrigin() const { return {0, ui->ToolBar1->sizeHint().height()}; }

// The reverse of the conversion in NewStolShow: frame position plus tool bar height is what
// moveTable stores.
QPoint TStoly::placeOf(const TFrmTable *frame) const { return frame->pos() + floorOrigin(); }

bool TStoly::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // qobject_cast gives null for anything other than a frame, and null is not in m_frames.
        if (m_frames.contains(qobject_cast<TFrmTable *>(watched)))
            fitFloor();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TStoly::fitFloor()
{
    // The floor reaches past the frame lying furthest right and down, so that the scroll
    // bars bring every table of the tab into view on any screen.
    QRect shown;
    for (const TFrmTable *f : std::as_const(m_frames))
        if (!f->isHidden())
            shown |= f->geometry();
    // For example shown frames ending at right 499 and bottom 299 give a reach of 500 by 300,
    // raised to the layout's minimum; with no shown frame the floor may shrink to nothing.
    const QSize reach = shown.isEmpty() ? QSize() : QSize(shown.right() + 1, shown.bottom() + 1);
    ui->Floor->setMinimumSize(reach.isValid() ? reach.expandedTo(ui->floorLayout->minimumSize()) : QSize(0, 0));
}

void TStoly::frameClicked(TFrmTable *frame)
{
    Session::current().curStolCode = frame->FStolCode;
    CurFrame = frame;
    // Moving the grid also re-runs DS_StolDataChange, which sets CurFrame again from the grid row.
    locateGrid(frame->FStolCode);
}

void TStoly::StolStateShow(TFrmTable *frame) { frame->StolStateShow(); }

void TStoly::FilterStolByPit(int pitCode)
{
    // All frames are filled from two reads; visibility is then decided per frame.
    StolFloor floor(currentConnection(), Session::current().login);
    const auto tables = floor.readFrames();
    const auto seated = floor.readSeated();
    for (TFrmTable *f : m_frames) {
        if (tables.contains(f->FStolCode))
            f->show(tables.value(f->FStolCode), seated.value(f->FStolCode));
        // A frame with a null pit is never shown, and pit 0 hides every frame.
        const bool here = pitCode != 0 && !f->row.pitCode.isNull() && f->row.pitCode.toInt() == pitCode;
        f->setVisible(here);
        if (here)
            f->raise();
    }
}

void TStoly::StolRefreshExecute()
{
    try {
        // Every frame from two statements; places and visibility stay as they are.
        StolFloor floor(currentConnection(), Session::current().login);
        const auto tables = floor.readFrames();
        const auto seated = floor.readSeated();
        for (TFrmTable *f : m_frames)
            if (tables.contains(f->FStolCode))
                f->show(tables.value(f->FStolCode), seated.value(f->FStolCode));
        // The current table is kept before refreshing, because the dataset's row change during
        // refresh rewrites curStolCode through DS_StolDataChange.
        const int keep = Session::current().curStolCode;
        // The grid is not repainted between the refresh and the locate that follows it.
        setUpdatesEnabled(false);
        ZQ_Stol->refresh();
        locateGrid(keep);
        setUpdatesEnabled(true);
        if (DM_Stol && DM_Stol->ZQ_T->isOpen())
            DM_Stol->ZQ_T->refresh();
    } catch (const std::exception &e) {
        // Updates are turned back on after a failure too, or the window would stop repainting.
        setUpdatesEnabled(true);
        logFailure(lcUi(), "floor refresh", e);
    }
    // Runs even after a failure, so the actions match what the dataset holds now.
    enableActions();
}

void TStoly::locateGrid(int stolCode)
{
    // With code 0 or a closed dataset the row stays where it is; DS_StolDataChange still runs.
    if (ZQ_Stol->isOpen() && stolCode != 0)
        ZQ_Stol->locate(kStolCode, stolCode);
    DS_StolDataChange();
}

void TStoly::DS_StolDataChange()
{
    const int code = gridStolCode();
    // With no row, the session table and CurFrame keep their previous values.
    if (code == 0)
        return;
    Session::current().curStolCode = code;
    // A table without a frame here leaves CurFrame null.
    CurFrame = frameOf(code);
}

void TStoly::enableActions()
{
    const bool rows = ZQ_Stol->isOpen() && !ZQ_Stol->isEmpty();
    for (QAction *a : {StolEdit, DelStol, StolCardShow, StolHist})
        a->setEnabled(rows);
    // The hourly entry needs tables and an open current operating day.
    const bool day = DM && DM->ZQ_CurDay->isOpen() && !DM->ZQ_CurDay->isEmpty();
    DropResult->setEnabled(rows && day);
    NewStol->setEnabled(true);
    StolRefresh->setEnabled(true);
}

void TStoly::applyRights()
{
    NewStol->setVisible(Session::current().rights.allows(QStringLiteral("VX_Stol"), QStringLiteral("I")));
    const bool change = Session::current().rights.allows(QStringLiteral("VX_Stol"), QStringLiteral("U"));
    for (QAction *a : {StolEdit, StolCardShow, StolHist, DropResult})
        a->setVisible(change);
    DelStol->setVisible(Session::current().rights.allows(QStringLiteral("VX_Stol"), QStringLiteral("D")));
}

void TStoly::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Rights and data are applied again on every showing.
    applyRights();
    StolRefreshExecute();
}

void TStoly::closeEvent(QCloseEvent *event)
{
    FormClose();
    // Kept for the run: closing only hides it (and its child-window frame).
    event->ignore();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->hide();
    else
        hide();
}

void TStoly::FormClose()
{
    StolFloor floor(currentConnection(), Session::current().login);
    for (TFrmTable *f : m_frames) {
        // Only moved frames are written; moved is reset only after a successful write, so a failed
        // place is tried again at the next close.
        if (!f->moved)
            continue;
        try {
            const QPoint place = placeOf(f);
            floor.moveTable(f->FStolCode, place.x(), place.y());
            f->moved = false;
        } catch (const std::exception &e) {
            logFailure(lcUi(), "table place not stored", e);
        }
    }
}

int TStoly::execStolNew(TStolNew &dialog)
{
    QList<QPair<QVariant, QString>> pits;
    for (const QVariantMap &p : Sql::rows(currentConnection(), QStringLiteral("select PITCODE, PITNAME from Pits order by PITNAME")))
        pits << qMakePair(p.value(QStringLiteral("PITCODE")), p.value(QStringLiteral("PITNAME")).toString());
    // The "pit" property is empty for a new table, so setPits chooses the first pit.
    dialog.setPits(pits, dialog.property("pit"));
    // runStolNew lets tests answer in place of exec(); 1 is the answer of "Сохранить".
    return runStolNew ? runStolNew(dialog) : dialog.exec();
}

void TStoly::NewStolExecute()
{
    if (!NewStol->isEnabled())
        return;
    try {
        TStolNew dialog(this);
        dialog.setWindowTitle(QStringLiteral("Новый стол"));
        if (execStolNew(dialog) != 1)
            return;
        const StolFloor::Result r = StolFloor(currentConnection(), Session::current().login).addTable(dialog.stolName(), dialog.pitCode());
        if (!r.ok) {
            Messages::error(r.message, this);
            return;
        }
        // The new frame is made first, so the refresh that follows fills it as well.
        TFrmTable *frame = NewStolShow(r.stolCode);
        CurFrame = frame;
        StolRefreshExecute();
        // For example with the tab of pit 3 open, a table added to pit 5 stays hidden until that
        // pit's tab is chosen.
        const bool here = selectedPit() != 0 && dialog.pitCode().toInt() == selectedPit();
        frame->setVisible(here);
        if (here)
            frame->raise();
        locateGrid(r.stolCode);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table not added", e);
        Messages::error(StolFloor::writeErrorText(), this);
    }
}

void TStoly::StolEditExecute()
{
    if (!StolEdit->isEnabled())
        return;
    try {
        const int code = currentStolCode();
        // locate also puts ZQ_Stol on this table, so the values read below are its own.
        if (code == 0 || !ZQ_Stol->locate(kStolCode, code))
            return;
        TStolNew dialog(this);
        dialog.setWindowTitle(QStringLiteral("Изменение стола"));
        // The table's current pit reaches setPits through the dialog's "pit" property.
        dialog.setProperty("pit", ZQ_Stol->value(QStringLiteral("PITCODE")));
        dialog.setStolName(ZQ_Stol->value(QStringLiteral("STOLNAME")).toString());
        if (execStolNew(dialog) != 1)
            return;
        const StolFloor::Result r = StolFloor(currentConnection(), Session::current().login).editTable(code, dialog.stolName(), dialog.pitCode());
        if (!r.ok) {
            Messages::error(r.message, this);
            return;
        }
        // A table added elsewhere has no frame here: the frame steps are skipped.
        if (TFrmTable *frame = frameOf(code)) {
            const bool here = selectedPit() != 0 && dialog.pitCode().toInt() == selectedPit();
            frame->setVisible(here);
        }
        StolRefreshExecute();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table not changed", e);
        Messages::error(StolFloor::writeErrorText(), this);
    }
}

void TStoly::DelStolExecute()
{
    if (!DelStol->isEnabled())
        return;
    try {
        const int code = currentStolCode();
        if (code == 0 || !ZQ_Stol->locate(kStolCode, code))
            return;
        // An open table (state 1) is refused before anything is asked.
        if (ZQ_Stol->value(QStringLiteral("STOLSTCODE")).toInt() == 1) {
            Messages::warning(StolFloor::openTableText(), this);
            return;
        }
        const QString name = ZQ_Stol->value(QStringLiteral("STOLNAME")).toString();
        if (!Messages::ask(QStringLiteral("Стол будет удален безвозвратно.\nУдалить стол ") + name + QLatin1Char('?'), this))
            return;
        const StolFloor::Result r = StolFloor(currentConnection(), Session::current().login).deleteTable(code);
        if (!r.ok) {
            Messages::warning(r.message, this);
            // After a refusal the floor is read again, as the table's state may have changed.
            StolRefreshExecute();
            return;
        }
        if (TFrmTable *frame = frameOf(code)) {
            // The frame leaves m_frames before deleteLater, so no loop over the frames reaches it
            // again.
            m_frames.removeAll(frame);
            frame->hide();
            frame->deleteLater();
        }
        // CurFrame is cleared even when it pointed to another table, so the next action uses the
        // grid row.
        CurFrame = nullptr;
        StolRefreshExecute();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table not deleted", e);
        Messages::error(StolFloor::writeErrorText(), this);
    }
}

void TStoly::StolCardShowExecute()
{
    if (!StolCardShow->isEnabled())
        return;
    // The monitor opens for the grid's row, not for a frame clicked on the floor.
    StolCardView(gridStolCode());
}

void TStoly::StolHistExecute()
{
    if (!StolHist->isEnabled() || !openers().stolHistView)
        return;
    try {
        openers().stolHistView(gridStolCode());
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table history", e);
    }
}

void TStoly::DropResultExecute()
{
    if (!DropResult->isEnabled() || !openers().dropResultEntry)
        return;
    try {
        // The pit of the open tab; tab 0 passes 0, which DropResultEntryForPit reads as every
        // active table.
        openers().dropResultEntry(selectedPit());
    } catch (const std::exception &e) {
        logFailure(lcUi(), "hourly entry", e);
    }
}

void TStoly::StolCardView(int stolCode)
{
    try {
        // A monitor is created only while StolCard is null, then loaded with stolCode.
        if (!StolCard)
            new TStolCard(openers().mainWindow);
        StolCard->showTable(stolCode);
        // runMonitor is tried first, then showForm, and exec() only when neither is set.
        if (runMonitor)
            runMonitor(StolCard);
        else if (openers().showForm)
            openers().showForm(StolCard, true, nullptr, WindowStyle::Normal);
        else
            StolCard->exec();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "table monitor", e);
        Messages::error(QStringLiteral("Ошибка вызова карточки стола!"));
    }
}

void TStoly::ClientCardView(int clientCode)
{
    try {
        // Without an opener set nothing happens and nothing is reported.
        if (openers().clientMonitor)
            openers().clientMonitor(clientCode);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client card", e);
        Messages::error(QStringLiteral("Ошибка вызова карточки клиента!"));
    }
}

void TStoly::PersCardView(int persCode)
{
    try {
        if (openers().persCardView)
            openers().persCardView(persCode);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff card", e);
        Messages::error(QStringLiteral("Ошибка вызова карточки сотрудника!"));
    }
}
