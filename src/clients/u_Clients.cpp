/*
 * Runs the client register window over the dataset returned by currentClients(): it builds the
 * toolbar actions, four status panels, eleven search boxes, a grid and a photo view that share the
 * dataset's current row. Every search, sort or filter change goes through reopenWith, which closes
 * the list, changes the DM_Qel query, and reads the list again through RegisterList on the same
 * client code, undoing the change if that read fails. The dataset's opened, closed and row-change
 * signals drive syncViews and RowChange, which keep both views and the action enabling in step.
 * The same window serves as the modal client picker (m_picking, p_Modal) and opens the card,
 * monitor and history dialogs through ClientsModalRunner. The grid layout is loaded from
 * settingsFile at construction and stored on each hide.
 */
#include "u_Clients.h"
#include "ui_u_Clients.h"

#include "ClientPhotoView.h"
#include "ClientRegisterWriter.h"
#include "ClientsGridModel.h"
#include "ClientsModal.h"
#include "DataModule.h"
#include "F_ClientHist.h"
#include "GridLayoutStore.h"
#include "GridPrinter.h"
#include "IniFile.h"
#include "Logging.h"
#include "Messages.h"
#include "PrintPreview.h"
#include "RegisterList.h"
#include "RegisterWindow.h"
#include "Session.h"
#include "Sql.h"
#include "U_Hash.h"
#include "u_ClientFiltr.h"
#include "u_ClientsEdit.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"
#include "u_SetGrid.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>

namespace {
// INI section that holds the grid's column layout, used both when loading and when storing.
const QString kSection = QStringLiteral("CLIENTS");
// Key column of the list, handed to RegisterList so that a reopen can land on a client by its
// code.
const QString kCode = QStringLiteral("CLIENTCODE");
using Search = ClientRegisterQuery::Search;


} // namespace

Tf_Clients::Tf_Clients(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tf_Clients>())
{
    ui->setupUi(this);
    // Global pointer used by the card dialogs to reach the register; the destructor clears it only
    // while it still points here.
    f_Clients = this;
    // A settings path already set before construction is kept; the program-folder default is used
    // only when none was given.
    if (settingsFile.isEmpty())
        settingsFile = GridLayoutStore::programFile(QStringLiteral("Tavrel.ini"));

    // Each action is owned by the dialog and added to it. The checkable ones (FotoShow,
    // act_Search, act_FiltrActive) keep an on/off state that their toggled handlers read.
    act_ClientAdd = makeAction(QStringLiteral("act_ClientAdd"), QStringLiteral("Добавить"));
    act_ClientEdit = makeAction(QStringLiteral("act_ClientEdit"), QStringLiteral("Редактировать"));
    act_ClientDel = makeAction(QStringLiteral("act_ClientDel"), QStringLiteral("Удалить"));
    ViewCard = makeAction(QStringLiteral("ViewCard"), QStringLiteral("Просмотр"));
    FotoShow = makeAction(QStringLiteral("FotoShow"), QStringLiteral("Фото"), true);
    Hrono = makeAction(QStringLiteral("Hrono"), QStringLiteral("Трекинг"));
    act_Search = makeAction(QStringLiteral("act_Search"), QStringLiteral("Поиск"), true);
    Action1 = makeAction(QStringLiteral("Action1"), QStringLiteral("Настройка"));
    act_Filtr = makeAction(QStringLiteral("act_Filtr"), QStringLiteral("Фильтры"));
    act_FiltrActive = makeAction(QStringLiteral("act_FiltrActive"), QStringLiteral("Фильтрация"), true);
    ReportClients = makeAction(QStringLiteral("ReportClients"), QStringLiteral("Печать"));
    Refrash = makeAction(QStringLiteral("Refrash"), QStringLiteral("Обновить"));

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->addActions({act_ClientAdd, act_ClientEdit, act_ClientDel, ViewCard, FotoShow, Hrono, act_Search,
                           Action1, act_Filtr, act_FiltrActive, ReportClients, Refrash});
    // Index 0 puts the toolbar above everything else in the form's main layout.
    ui->mainLayout->insertWidget(0, m_toolBar);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    // Panels 0 to 2 receive the counters written by RefrashExecute; panel 3 receives the filter
    // notice written by ApplyFiltr.
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(this);
        panel->setMinimumWidth(140);
        m_statusBar->addWidget(panel);
        m_panels << panel;
    }
    ui->mainLayout->addWidget(m_statusBar);
    // The search panel is shown by act_Search and the confirm panel by pickClient; both start
    // hidden.
    ui->p_Search->hide();
    ui->p_Modal->hide();

    connect(act_ClientAdd, &QAction::triggered, this, &Tf_Clients::act_ClientAddExecute);
    connect(act_ClientEdit, &QAction::triggered, this, &Tf_Clients::act_ClientEditExecute);
    connect(act_ClientDel, &QAction::triggered, this, &Tf_Clients::act_ClientDelExecute);
    connect(ViewCard, &QAction::triggered, this, &Tf_Clients::ViewCardExecute);
    connect(Hrono, &QAction::triggered, this, &Tf_Clients::HronoExecute);
    // Bound to toggled rather than triggered, so a setChecked from code also shows or hides the
    // panel.
    connect(act_Search, &QAction::toggled, this, &Tf_Clients::searchPanelToggled);
    // The column chooser lives on the stack and is gone when the lambda returns.
    connect(Action1, &QAction::triggered, this, [this] {
        Tf_SetGrid chooser(this);
        chooser.SetGrid(ui->gr_Clients);
    });
    connect(act_Filtr, &QAction::triggered, this, &Tf_Clients::act_FiltrExecute);
    // Ticking or unticking Фильтрация applies the filter at once. Code that changes the tick
    // without reapplying uses a QSignalBlocker.
    connect(act_FiltrActive, &QAction::toggled, this, &Tf_Clients::ApplyFiltr);
    connect(ReportClients, &QAction::triggered, this, [this] {
        try {
            // Print errors are only logged; the register stays as it was.
            GridPrinter *printer = DM_Qel->frPrintGrid1;
            PrintPreview::bindGrid(printer, ui->gr_Clients);
            printer->setTitle(QStringLiteral("Список клиентов"));
            printer->setOrientation(QPageLayout::Landscape);
            PrintPreview::preview(printer, this);
        } catch (const std::exception &e) {
            logFailure(lcUi(), "client list print", e);
        }
    });
    connect(Refrash, &QAction::triggered, this, &Tf_Clients::RefrashExecute);
    // These are the picker panel's buttons. They end the modal run as accepted or rejected, and
    // pickClient reads that result.
    connect(ui->b_Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->b_Reject, &QPushButton::clicked, this, &QDialog::reject);

    // The box at index i serves the search field static_cast<Search>(i), so this order must match
    // the Search enumeration and the identical array in searchBox.
    const std::array<QLineEdit *, ClientRegisterQuery::SearchCount> boxes = {
        ui->s_Fio,      ui->s_Adres, ui->s_Workplace, ui->s_Phone, ui->s_Passport, ui->s_Nickname,
        ui->s_LoveGame, ui->s_Id,    ui->s_Haracter,  ui->s_Car,   ui->s_Card};
    for (int i = 0; i < ClientRegisterQuery::SearchCount; ++i) {
        // Each box refuses text longer than the query's width for its column.
        boxes[static_cast<size_t>(i)]->setMaxLength(ClientRegisterQuery::searchWidth(static_cast<Search>(i)));
        connect(boxes[static_cast<size_t>(i)], &QLineEdit::textChanged, this,
                [this, i](const QString &text) { searchChanged(static_cast<Search>(i), text); });
    }

    // The grid must exist before the filter dialog and the first ApplyFiltr, because both depend
    // on the list and its views.
    createGrid();
    m_filter = new Tf_ClientFiltr(this);

    // The layout as stored; then every query of the data module, and the list unfiltered
    // read once, in chunks.
    IniFile ini;
    // The stored layout is applied after createGrid has hidden the default columns, so a stored
    // layout overrides those defaults. No stored layout is applied when the file cannot be loaded.
    if (ini.load(settingsFile))
        GridLayoutStore::load(ui->gr_Clients, ini, kSection);
    try {
        // A failure to open the data module is logged and construction goes on; the list is still
        // read by the ApplyFiltr below.
        DM_Qel->openAll(false);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client data module open", e);
    }
    // act_FiltrActive is still unticked here, so the first read goes through reopenWith with the
    // filter marked inactive.
    ApplyFiltr();
}

Tf_Clients::~Tf_Clients()
{
    // hideEvent stores the layout on every hide. The destructor stores it again only when the last
    // store failed or none has been made.
    if (!m_layoutStored)
        storeLayout();
    if (f_Clients == this)
        f_Clients = nullptr;
}

QAction *Tf_Clients::makeAction(const QString &name, const QString &caption, bool checkable)
{
    // Parented to the dialog, so the action is deleted with the register.
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setCheckable(checkable);
    addAction(a);
    return a;
}

QTableView *Tf_Clients::gr_Clients() const { return ui->gr_Clients; }
QWidget *Tf_Clients::p_Search() const { return ui->p_Search; }
QWidget *Tf_Clients::p_Modal() const { return ui->p_Modal; }
// QList::value gives nullptr for an index outside 0..3, so an unknown panel reads as an empty
// string.
QString Tf_Clients::panelText(int panel) const { return m_panels.value(panel) ? m_panels.at(panel)->text() : QString(); }

// Same order as the constructor's array, so a Search value always maps to its own box.
QLineEdit *Tf_Clients::searchBox(Search box) const
{
    const std::array<QLineEdit *, ClientRegisterQuery::SearchCount> boxes = {
        ui->s_Fio,      ui->s_Adres, ui->s_Workplace, ui->s_Phone, ui->s_Passport, ui->s_Nickname,
        ui->s_LoveGame, ui->s_Id,    ui->s_Haracter,  ui->s_Car,   ui->s_Card};
    return boxes[static_cast<size_t>(box)];
}

void Tf_Clients::createGrid()
{
    QTableView *grid = ui->gr_Clients;
    // The grid model and the tile model below both read the same dataset; neither holds rows of
    // its own.
    m_model = new ClientsGridModel(currentClients(), this);
    m_model->setColumns(ClientsGridModel::defaultColumns());
    grid->setModel(m_model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    RegisterWindow::setUpGrid(grid, {}, true);
    // Columns named by hiddenByDefault start hidden; a stored layout loaded later can show them
    // again.
    for (const QString &f : ClientsGridModel::hiddenByDefault())
        grid->setColumnHidden(m_model->columnOf(f), true);
    // A click on a header passes the logical column to sortByColumn, which maps it back to a field
    // name.
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tf_Clients::sortByColumn);
    // A double click runs Просмотр. ViewCardExecute returns at once when that action is disabled.
    connect(grid, &QTableView::doubleClicked, ViewCard, &QAction::trigger);

    m_photoView = new ClientPhotoView(this);
    m_tileModel = new ClientTileModel(currentClients(), currentClients()->database(), this);
    m_photoView->setModel(m_tileModel);
    ui->p_View->addWidget(m_photoView);
    connect(m_photoView, &QListView::doubleClicked, ViewCard, &QAction::trigger);

    // The pop-up menu of the grid and of the photo view.
    for (QWidget *w : {static_cast<QWidget *>(grid), static_cast<QWidget *>(m_photoView)}) {
        // With ActionsContextMenu the added actions form the pop-up menu. They are the same
        // objects as on the toolbar, so RowChange's enabling applies to the menu too.
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
        w->addActions({act_ClientAdd, act_ClientEdit, act_ClientDel, act_Search, act_Filtr, ViewCard, FotoShow, Hrono});
    }
    connect(FotoShow, &QAction::toggled, this, [this](bool on) {
        // p_View switches between the photo view and the grid. syncViews then puts the current row
        // on the view that was just shown.
        ui->p_View->setCurrentWidget(on ? static_cast<QWidget *>(m_photoView) : ui->gr_Clients);
        syncViews();
    });

    // The views' row is the list's current row.
    Dataset *ds = currentClients();
    // A view moves the dataset. The equality check stops the loop in which the dataset's
    // currentRowChanged calls syncViews, which selects the row in the views again.
    const auto pick = [ds](const QModelIndex &current) {
        if (current.isValid() && ds->currentRow() != current.row())
            ds->setCurrentRow(current.row());
    };
    // The grid reports row changes; the photo view is a list, so it reports index changes.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, pick);
    connect(m_photoView->selectionModel(), &QItemSelectionModel::currentChanged, this, pick);
    // When the list opens, the views take its current row and the actions are enabled again. When
    // it closes, RowChange disables them because the list is no longer open.
    connect(ds, &Dataset::opened, this, [this] {
        syncViews();
        RowChange();
    });
    connect(ds, &Dataset::closed, this, &Tf_Clients::RowChange);
    // Reopened in chunks; a later chunk that fails closes the list and says why (Обновить
    // reads it again).
    m_list = new RegisterList(ds, kCode, {}, this, "client register");
    connect(ds, &Dataset::currentRowChanged, this, [this] {
        syncViews();
        RowChange();
    });
}

// Moves the dataset's current row onto both views. It returns on a closed list or at eof, and each
// view is changed only when it differs, so pick is not triggered for nothing.
void Tf_Clients::syncViews()
{
    Dataset *ds = currentClients();
    if (!ds->isOpen() || ds->eof())
        return;
    const int row = ds->currentRow();
    if (ui->gr_Clients->currentIndex().row() != row)
        ui->gr_Clients->selectRow(row);
    const QModelIndex tile = m_tileModel->index(row, 0);
    if (m_photoView->currentIndex() != tile)
        m_photoView->setCurrentIndex(tile);
}

// ---- Reopening the list ---------------------------------------------------------------

void Tf_Clients::relistOn(const QVariant &clientCode, bool away)
{
    // A long register shows its first rows at once and reads the rest between events.
    m_list->relist({}, clientCode, away ? RegisterList::Read::Away : RegisterList::Read::InChunks);
}

void Tf_Clients::reopenWith(const std::function<void()> &change, const std::function<void()> &undo, bool away)
{
    // The client code is read before closing, so the reopen can land on the same client.
    const QVariant code = DM_Qel->currentClientCode();
    // change runs with the list closed.
    currentClients()->close();
    change();
    try {
        relistOn(code, away);
    } catch (...) {
        // Back to the list as it was, on the same client.
        undo();
        // The second read uses the default chunked mode, not the away read that may have failed.
        try {
            relistOn(code);
        } catch (const std::exception &e) {
            logFailure(lcUi(), "client list reopen after a failed change", e);
        }
        // The caller still sees the original failure even though the previous list is back.
        throw;
    }
}

void Tf_Clients::searchChanged(Search box, const QString &text)
{
    ClientRegisterQuery &q = DM_Qel->clientsQuery();
    const QString before = q.searchText(box);
    // Text that the query already holds causes no reopen. This also covers a clear on a box whose
    // search is already empty.
    if (before == text)
        return;
    try {
        // Text inside a column is found by a pass over every client, which the engine makes
        // before it hands over a first row: the window answers meanwhile, and the next
        // keystroke's search supersedes this one.
        reopenWith(
            [&] {
                // Both lambdas capture q and before by reference, and they run inside reopenWith
                // while this frame is alive.
                q.setSearch(box, text);
                DM_Qel->applyClientsQuery();
            },
            [&] {
                q.setSearch(box, before);
                DM_Qel->applyClientsQuery();
            },
            true);
    } catch (const DbError &e) {
        // Database errors show the database's own message; any other error shows what().
        logFailure(lcDb(), QStringLiteral("client search"), e);
        Messages::error(e.message(), this);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client search", e);
        Messages::error(QString::fromLocal8Bit(e.what()), this);
    }
}

void Tf_Clients::searchPanelToggled(bool on)
{
    ui->p_Search->setVisible(on);
    if (on)
        return;
    // Each non-empty box's clear fires textChanged and with it a reopen, so hiding the panel
    // reopens the list once for each box that held text.
    for (int i = 0; i < ClientRegisterQuery::SearchCount; ++i)
        searchBox(static_cast<Search>(i))->clear();
}

void Tf_Clients::sortByColumn(int logicalColumn)
{
    const QString field = m_model->fieldAt(logicalColumn);
    // A column the statement cannot order by (a lookup) changes nothing.
    if (!ClientRegisterQuery::canSortBy(field))
        return;
    // The old state is kept for the undo. m_sort changes only after the reopen succeeds.
    const ClientRules::SortState before = m_sort;
    const ClientRules::SortState next = ClientRules::clickSort(m_sort, field);
    ClientRegisterQuery &q = DM_Qel->clientsQuery();
    try {
        reopenWith(
            [&] {
                q.setSort(next.field, next.descending);
                DM_Qel->applyClientsQuery();
            },
            [&] {
                // An empty field means that no sort was set, so the undo clears the sort instead
                // of setting an empty one.
                if (before.field.isEmpty())
                    q.clearSort();
                else
                    q.setSort(before.field, before.descending);
                DM_Qel->applyClientsQuery();
            });
        m_sort = next;
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client sort", e);
    }
    // This runs on failure too, so the header shows whichever sort is actually in force.
    showSortIndicator();
}

void Tf_Clients::showSortIndicator()
{
    // The first column whose field matches the sort gets the sign. It stays -1 when no sort is set
    // or the sorted field has no column.
    int column = -1;
    for (int c = 0; c < m_model->columnCount() && column < 0; ++c)
        if (ClientRules::sameSortColumn(m_sort.field, m_model->fieldAt(c)))
            column = c;
    RegisterWindow::showSortSign(ui->gr_Clients->horizontalHeader(), column, m_sort.descending);
}

void Tf_Clients::ApplyFiltr()
{
    ClientFilterSettings next;
    try {
        // settings throws std::invalid_argument for a bad number box before anything has changed.
        // The active flag comes from the Фильтрация tick, not from the dialog.
        next = m_filter->settings();
        next.active = act_FiltrActive->isChecked();
        reopenWith([&] { next.applyTo(*DM_Qel); }, [&] { m_applied.applyTo(*DM_Qel); });
        // Kept as the state to return to when a later filter fails.
        m_applied = next;
        m_panels[3]->setText(next.active ? QStringLiteral("  Фильтр активен") : QString());
        return;
    } catch (const std::invalid_argument &) {
        // A number box without a whole number: nothing was changed.
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client filter", e);
    }
    // Reached only after a failure: a bad number or a failed reopen.
    Messages::error(QStringLiteral("Ошибка филтрации клиентов!"), this);
    // The last applied filter, in the dialog and on the tick as well.
    m_filter->setSettings(m_applied);
    // Blocked so that restoring the tick does not call ApplyFiltr again.
    const QSignalBlocker block(act_FiltrActive);
    act_FiltrActive->setChecked(m_applied.active);
}

void Tf_Clients::RefrashExecute()
{
    try {
        const QVariant code = DM_Qel->currentClientCode();
        // Painting is turned off while the list refreshes and turned back on in both the normal
        // and the error path.
        ui->gr_Clients->setUpdatesEnabled(false);
        Dataset *ds = currentClients();
        // An open list is refreshed in place; a closed one, for example after a failed chunk, is
        // read again on the current client.
        if (ds->isOpen())
            ds->refreshInChunks();
        else
            relistOn(code);
        ui->gr_Clients->setUpdatesEnabled(true);
        // Each counter query is closed and reopened so that it counts again; the three panels then
        // show the first value of each.
        for (Dataset *counter : {DM_Qel->ZQ_ClientCount, DM_Qel->ZQ_ClientCountToday, DM_Qel->ZQ_ClientCountNow}) {
            counter->close();
            counter->open();
        }
        m_panels[0]->setText(QStringLiteral(" Всего: ") + DM_Qel->ZQ_ClientCount->text(QStringLiteral("CLIENTS")));
        m_panels[1]->setText(QStringLiteral(" Сегодня: ")
                             + DM_Qel->ZQ_ClientCountToday->text(QStringLiteral("CLIENTSTODAY")));
        m_panels[2]->setText(QStringLiteral(" Сейчас: ") + DM_Qel->ZQ_ClientCountNow->text(QStringLiteral("CLIENTSNOW")));
        // The table lists are opened only when closed; open ones are left as they are.
        for (Dataset *tables : {DM_Qel->ZQ_Stol, DM_Qel->ZQ_Stoly})
            if (!tables->isOpen())
                tables->open();
    } catch (const std::exception &e) {
        ui->gr_Clients->setUpdatesEnabled(true);
        logFailure(lcUi(), "client register refresh", e);
    }
}

void Tf_Clients::RowChange()
{
    // Edit, delete, view, history and the picker's confirm need a client row, so they are off on a
    // closed or empty list.
    const bool any = currentClients()->isOpen() && !currentClients()->isEmpty();
    for (QAction *a : {act_ClientEdit, act_ClientDel, ViewCard, Hrono})
        a->setEnabled(any);
    ui->b_Confirm->setEnabled(any);
    try {
        // An open monitor follows the new row only when clientEditMode is 0, not while an add or
        // edit card has it set to 1.
        if (f_ClientsEdit && Session::current().clientEditMode == 0)
            f_ClientsEdit->syncMonitor();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client monitor follow", e);
    }
}

void Tf_Clients::applyRights()
{
    // Each of the three actions is shown only with its own right letter on VX_Client.
    act_ClientAdd->setVisible(Session::current().rights.allows(QStringLiteral("VX_Client"), QStringLiteral("I")));
    act_ClientEdit->setVisible(Session::current().rights.allows(QStringLiteral("VX_Client"), QStringLiteral("U")));
    act_ClientDel->setVisible(Session::current().rights.allows(QStringLiteral("VX_Client"), QStringLiteral("D")));
}

void Tf_Clients::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every show refreshes the list and the counters, then applies the user's rights.
    RefrashExecute();
    applyRights();
}

void Tf_Clients::hideEvent(QHideEvent *event)
{
    // The confirm panel stays while the picker moves the register out of its child-window
    // frame (which hides it); the picker takes it away when it returns.
    QDialog::hideEvent(event);
    // Runs on every hide, including when the picker takes the window out of its frame.
    storeLayout();
}

void Tf_Clients::reject()
{
    // Escape and the frame's close button close the register shown as a child window with
    // its frame (which only hides: the register is kept for the run); only the picker
    // answers Cancel. The register hides first: the frame closes only once its window is
    // hidden, and a close from the frame calls this.
    QDialog::reject();
    // While picking, the reject only ends the modal run. Otherwise, a register inside an MDI frame
    // also closes that frame.
    if (!m_picking)
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->close();
}

void Tf_Clients::storeLayout()
{
    IniFile ini;
    // The existing file is loaded first, so sections other than CLIENTS survive the save.
    ini.load(settingsFile);
    GridLayoutStore::store(ui->gr_Clients, ini, kSection);
    // Records whether the save worked, which decides if the destructor tries again.
    m_layoutStored = ini.save(settingsFile);
    if (!m_layoutStored)
        qCWarning(lcUi) << "window settings not written:" << settingsFile;
}

// ---- Picker and monitor ---------------------------------------------------------------

bool Tf_Clients::pickClient(const std::function<void(QDialog *)> &showModal)
{
    // A picker asked for from inside the picker (a card read's monitor) shows nothing.
    if (m_picking)
        return false;
    // Set for the length of the modal run so that reject leaves the MDI frame alone and a nested
    // pick is refused.
    m_picking = true;
    ui->p_Modal->show();
    // The result starts as rejected, so a run that ends without confirming counts as no choice.
    setResult(QDialog::Rejected);
    if (showModal)
        showModal(this);
    else
        ClientsModalRunner(this);
    m_picking = false;
    ui->p_Modal->hide();
    // A confirm counts only when there is a current client; a confirm on an empty list returns
    // false.
    return result() == QDialog::Accepted && !DM_Qel->currentClientCode().isNull();
}

bool Tf_Clients::showMonitor(int clientCode)
{
    // The callback runs once the awaited row arrives. It opens the monitor only if that client is
    // still current and no monitor is visible.
    const RegisterList::Stand stand = m_list->standOn(clientCode, [this, clientCode] {
        if (DM_Qel->currentClientCode().toInt() == clientCode && !(f_ClientsEdit && f_ClientsEdit->isVisible()))
            ViewCard->trigger();
    });
    // Now means the row is already there, so the monitor opens at once. Never means the client is
    // not in the list, so the method returns false.
    if (stand == RegisterList::Stand::Now)
        ViewCard->trigger();
    return stand != RegisterList::Stand::Never;
}

// ---- Add, edit, delete, view ----------------------------------------------------------

void Tf_Clients::act_ClientAddExecute()
{
    // Also called from code, so a disabled action is checked here as well.
    if (!act_ClientAdd->isEnabled())
        return;
    // The card is owned here and deleted when the method ends on any path.
    auto card = std::make_unique<Tf_ClientsEdit>(this);
    try {
        card->prepareAdd(GetCurTime());
        // The card's constructor resets clientEditMode to 0, so it is set to 1 only after the card
        // exists.
        Session::current().clientEditMode = 1;
        if (ClientsModalRunner(card.get()) == QDialog::Accepted) {
            // add returns the new client's code, and the list is read again on it so that the new
            // client becomes current.
            const int code = ClientRegisterWriter(DM->ZConnection, Session::current().login, Session::current().userCode).add(card->profileValues());
            currentClients()->close();
            relistOn(code);
        }
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("client add"), e);
        Messages::error(e.message(), this);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client add", e);
        Messages::error(QString::fromLocal8Bit(e.what()), this);
    }
    // Reached on every path, because all exceptions are caught above.
    Session::current().clientEditMode = 0;
}

void Tf_Clients::act_ClientEditExecute()
{
    // Needs a current client as well as an enabled action.
    if (!act_ClientEdit->isEnabled() || DM_Qel->currentClientCode().isNull())
        return;
    // The kept monitor goes; the edit has a card of its own.
    delete f_ClientsEdit;
    // Deleting the kept monitor clears f_ClientsEdit through its destructor, so ViewCardExecute
    // builds a new one next time.
    auto card = std::make_unique<Tf_ClientsEdit>(this);
    try {
        Session::current().clientEditMode = 1;
        // The code is read before the card loads the row, and it is used both for the write and
        // for the reopen.
        const int code = DM_Qel->currentClientCode().toInt();
        card->prepareEdit();
        if (ClientsModalRunner(card.get()) == QDialog::Accepted) {
            const bool done = ClientRegisterWriter(DM->ZConnection, Session::current().login, Session::current().userCode)
                                  .edit(code, card->changedValues(), card->fio(), card->nickname());
            currentClients()->close();
            // The list is read again whether or not the write succeeded; only then is a failed
            // write reported.
            relistOn(code);
            if (!done)
                Messages::error(QStringLiteral("Ошибка записи в базу данных!"), this);
        }
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("client edit"), e);
        Messages::error(e.message(), this);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client edit", e);
        Messages::error(QString::fromLocal8Bit(e.what()), this);
    }
    Session::current().clientEditMode = 0;
}

void Tf_Clients::act_ClientDelExecute()
{
    if (!act_ClientDel->isEnabled() || DM_Qel->currentClientCode().isNull())
        return;
    if (!Messages::ask(QStringLiteral("Подтвердить удаление?"), this))
        return;
    try {
        // The row is removed by its code, and its FIO is passed along with it.
        ClientRegisterWriter(DM->ZConnection, Session::current().login, Session::current().userCode)
            .remove(DM_Qel->currentClientCode().toInt(), currentClients()->text(QStringLiteral("FIO")));
        currentClients()->refresh();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client delete", e);
        Messages::error(QStringLiteral("Не удалось удалить"), this);
    }
}

void Tf_Clients::ViewCardExecute()
{
    if (!ViewCard->isEnabled())
        return;
    // The monitor shows the current client: a row still awaited must not take its place.
    m_list->stay();
    try {
        // The monitor is created once, kept in f_ClientsEdit and parented to the register;
        // prepareMonitor reloads it on every opening.
        if (!f_ClientsEdit)
            f_ClientsEdit = new Tf_ClientsEdit(this);
        f_ClientsEdit->prepareMonitor();
        ClientsModalRunner(f_ClientsEdit);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client monitor", e);
    }
}

void Tf_Clients::HronoExecute()
{
    if (!Hrono->isEnabled())
        return;
    m_list->stay(); // the history is the current client's
    try {
        // The history dialog is created once and reused on later openings.
        if (!ClientHist)
            ClientHist = new TClientHist(this);
        ClientsModalRunner(ClientHist);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client history", e);
    }
}

void Tf_Clients::act_FiltrExecute()
{
    // The lists are refilled before showing, and fillLists keeps each chosen key.
    m_filter->fillLists();
    // Cancelling changes neither the tick nor the applied filter.
    if (ClientsModalRunner(m_filter) != QDialog::Accepted)
        return;
    {
        // The tick is set silently and ApplyFiltr is then called once, so a toggled signal does
        // not apply the filter a second time.
        const QSignalBlocker block(act_FiltrActive);
        act_FiltrActive->setChecked(true);
    }
    ApplyFiltr();
}
