/*
 * Builds and runs the reference-book window. At creation, every book definition that has data gets
 * a page. Each page has a Dataset query, a DatasetModel over it, a tool bar of add, edit and
 * delete actions and a read-only grid, all kept in maps keyed by the book id. The tree then lists
 * each group's books, storing the id on every book node. Choosing a node shows its page, points DS
 * at its query and re-reads the query. The actions open the book's editor dialog, write through
 * RefBookStore and then re-read the query, so the grid shows the stored rows.
 */
#include "u_SPR.h"
#include "ui_u_SPR.h"
#include "ColumnCaptions.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "Logging.h"
#include "Session.h"
#include "U_Hash.h"
#include "Messages.h"
#include "Sql.h"
#include "WallTime.h"
#include "u_CardOpersEdit.h"
#include "u_CardTypeEdit.h"
#include "u_CashOpersEdit.h"
#include "u_ChipNom.h"
#include "u_Dolzh.h"
#include "u_EditAll.h"
#include "u_GameTypes.h"
#include "u_GlobalConstant.h"
#include "u_SmenEdit.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>

namespace {
// The data dialogs, registered by class name when the program starts.
using EditorFactory = std::function<TRefBookEditor *(QWidget *)>;
// Maps class names to constructors of the six data dialogs. The static table is built on the first
// call and shared afterwards. The EditAll and SmenEdit editors are not in it, because createEditor
// builds them itself.
const QHash<QString, EditorFactory> &editorClasses()
{
    static const QHash<QString, EditorFactory> classes = {
        {QStringLiteral("Tf_CardTypeEdit"), [](QWidget *p) { return new Tf_CardTypeEdit(p); }},
        {QStringLiteral("Tf_CardOpersEdit"), [](QWidget *p) { return new Tf_CardOpersEdit(p); }},
        {QStringLiteral("Tf_GameTypes"), [](QWidget *p) { return new Tf_GameTypes(p); }},
        {QStringLiteral("Tf_ChipNom"), [](QWidget *p) { return new Tf_ChipNom(p); }},
        {QStringLiteral("Tf_Dolzh"), [](QWidget *p) { return new Tf_Dolzh(p); }},
        {QStringLiteral("Tf_CashOpersEdit"), [](QWidget *p) { return new Tf_CashOpersEdit(p); }},
    };
    return classes;
}

// Turns an editor kind into its registered class name. Any other kind gives a name the table does
// not hold, so createEditor finds no factory and returns null.
QString editorClassName(RefEditor editor)
{
    switch (editor) {
    case RefEditor::GameTypes: return QStringLiteral("Tf_GameTypes");
    case RefEditor::ChipNom: return QStringLiteral("Tf_ChipNom");
    case RefEditor::CardTypeEdit: return QStringLiteral("Tf_CardTypeEdit");
    case RefEditor::CardOpersEdit: return QStringLiteral("Tf_CardOpersEdit");
    case RefEditor::CashOpersEdit: return QStringLiteral("Tf_CashOpersEdit");
    case RefEditor::Dolzh: return QStringLiteral("Tf_Dolzh");
    default: return {};
    }
}

// The item data role under which each book node stores its RefBookId; group and root nodes leave
// it unset.
const int BookRole = Qt::UserRole + 1;

} // namespace

Tf_SPR::Tf_SPR(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tf_SPR>())
{
    ui->setupUi(this);
    // FormCreate runs after setupUi because it adds pages to PageControl1 and items to TreeView1,
    // both created there.
    FormCreate();
    // Registers the window in the global f_SPR; the destructor clears it only while it still
    // points here.
    f_SPR = this;
}

Tf_SPR::~Tf_SPR()
{
    if (f_SPR == this)
        f_SPR = nullptr;
}

void Tf_SPR::FormCreate()
{
    // Lets the second pane of the splitter take the extra width.
    ui->Splitter1->setStretchFactor(1, 1);
    // Only books with data get a page. The others still appear in the tree, and choosing one shows
    // the empty page.
    for (const RefBookDef &def : RefBooks::all())
        if (def.hasData())
            buildPage(def);
    buildTree();
    // Only the newly current item is passed on; the previous one is ignored.
    connect(ui->TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node, QTreeWidgetItem *) { TreeView1Change(node); });
}

void Tf_SPR::buildTree()
{
    auto *root = new QTreeWidgetItem(ui->TreeView1, {QStringLiteral("Справочники")});
    for (const QString &group : RefBooks::groups()) {
        auto *groupNode = new QTreeWidgetItem(root, {group});
        for (const RefBookDef &def : RefBooks::all()) {
            // A book whose group is not among groups() gets no node.
            if (def.group != group)
                continue;
            auto *node = new QTreeWidgetItem(groupNode, {def.title});
            // Stores the id so TreeView1Change can find the page; nodes without it fall back to
            // RefBookId::Markers.
            node->setData(0, BookRole, static_cast<int>(def.id));
        }
    }
}

void Tf_SPR::buildPage(const RefBookDef &def)
{
    // The query is owned by the window but not opened here; FormShow opens it.
    auto *ds = new Dataset(QStringLiteral("ZQ_") + def.stem, def.selectSql, this);
    // Without the data module the query gets no connection yet; FormShow and reopen set it again
    // before each read.
    if (DM)
        ds->setDatabase(DM->ZConnection);
    ds->setParam(QStringLiteral("Reserved"), ReservedChipCode);
    ds->setKeyFields(def.keyFields);

    auto *model = new DatasetModel(ds, this);
    QList<DatasetModel::Column> columns;
    for (const RefColumn &c : def.columns) {
        // Each definition column becomes a model column with its field, caption and format; plain
        // columns keep an empty render hook.
        DatasetModel::Column col{c.field, c.caption, c.format, {}};
        if (c.render != RefRender::Plain) {
            const RefRender render = c.render;
            // The render kind is captured by value, so the hook does not depend on the loop
            // variable.
            col.render = [render](const QVariant &v) { return RefBooks::render(render, v); };
        }
        columns.append(col);
    }
    model->setColumns(columns);

    auto *page = new QWidget(ui->PageControl1);
    // Names built from the stem let findChild locate the page, bar and grid, as action() does for
    // actions.
    page->setObjectName(QStringLiteral("TabSheet_") + def.stem);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QToolBar(page);
    bar->setObjectName(QStringLiteral("ToolBar_") + def.stem);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The id is copied so each action's lambda keeps its own book after buildPage returns.
    const RefBookId id = def.id;
    // The helper captures by reference but runs only inside this call. The action name
    // act_<stem>_<op> is what action() looks up later.
    auto addAction = [&](const QString &op, const QString &caption, std::function<void()> run) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QStringLiteral("act_%1_%2").arg(def.stem, op));
        connect(a, &QAction::triggered, this, run);
        bar->addAction(a);
    };
    if (def.canAdd)
        addAction(QStringLiteral("Add"), QStringLiteral("Добавить"), [this, id] { addRow(id); });
    if (def.canEdit)
        addAction(QStringLiteral("Edit"), QStringLiteral("Редактировать"), [this, id] { editRow(id); });
    if (def.canDelete)
        addAction(QStringLiteral("Del"), QStringLiteral("Удалить"), [this, id] { deleteRow(id); });
    // A book that allows none of the three operations gets its bar hidden here, and FormShow keeps
    // it hidden.
    if (bar->actions().isEmpty())
        bar->hide();
    layout->addWidget(bar);

    auto *grid = new QTableView(page);
    grid->setObjectName(QStringLiteral("DBGrid_") + def.stem);
    grid->setModel(model);
    // One whole row is selected at a time and cells are never edited in place; changes go only
    // through the editor dialogs.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    ColumnCaptions::keepReadable(grid);
    // Moving the grid's row moves the query's current row, which editRow and deleteRow read.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [ds](const QModelIndex &current, const QModelIndex &) {
                if (current.isValid())
                    ds->setCurrentRow(current.row());
            });
    // A reopened query resets the model; the grid follows the query's kept row.
    connect(ds, &Dataset::opened, this, [this, id] { showCurrentRow(id); });
    // Either signal moves the grid back to the query's row. showCurrentRow stops when the two
    // already agree, so the grid and query connections do not loop.
    connect(ds, &Dataset::currentRowChanged, this, [this, id] { showCurrentRow(id); });
    layout->addWidget(grid);

    ui->PageControl1->addWidget(page);
    // Everything for the book is kept under its id. The maps hold plain pointers, because Qt
    // parents own the objects.
    m_queries.insert(id, ds);
    m_models.insert(id, model);
    m_grids.insert(id, grid);
    m_toolBars.insert(id, bar);
    m_pages.insert(id, page);
}

QAction *Tf_SPR::action(RefBookId id, const QString &operation) const
{
    // Rebuilds the object name used in buildPage. It returns null when the book has no such
    // action, for example Del on a book without the delete right.
    return findChild<QAction *>(QStringLiteral("act_%1_%2").arg(RefBooks::book(id).stem, operation));
}

void Tf_SPR::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every show re-reads all books and resets the tree to no selection.
    FormShow();
}

void Tf_SPR::FormShow()
{
    // A book that cannot be read shows an empty list; why goes to the log.
    for (Dataset *ds : std::as_const(m_queries)) {
        try {
            if (DM)
                ds->setDatabase(DM->ZConnection);
            // Closing first makes open run the query again even if it was already open.
            ds->close();
            ds->open();
        } catch (const std::exception &e) {
            logFailure(lcDb(), QStringLiteral("reference book %1 not read").arg(ds->name()), e);
        }
    }
    ui->TreeView1->expandAll();
    {
        // The blocker keeps the cleared selection from reaching TreeView1Change; the state is
        // reset by hand below instead.
        const QSignalBlocker block(ui->TreeView1);
        ui->TreeView1->setCurrentItem(nullptr);
    }
    ui->Panel1->clear();
    ui->PageControl1->setCurrentWidget(ui->TabSheetEmpty);
    DS = nullptr;
    m_hasBook = false;
    // Without the U right on VX_Params every tool bar is hidden; with it, only bars that have
    // actions are shown.
    const bool canChange = Session::current().rights.allows(QStringLiteral("VX_Params"), QStringLiteral("U"));
    for (auto it = m_toolBars.cbegin(); it != m_toolBars.cend(); ++it)
        it.value()->setVisible(canChange && !it.value()->actions().isEmpty());
}

void Tf_SPR::TreeView1Change(QTreeWidgetItem *node)
{
    if (!node)
        return;
    ui->Panel1->setText(node->text(0));
    const QVariant book = node->data(0, BookRole);
    // Group and root nodes carry no book role and are taken as Markers.
    const RefBookId id = book.isValid() ? static_cast<RefBookId>(book.toInt()) : RefBookId::Markers;
    // A book with no page shows the empty page, clears DS and the chosen flag, and leaves
    // m_current unchanged.
    if (!m_pages.contains(id)) {
        ui->PageControl1->setCurrentWidget(ui->TabSheetEmpty);
        DS = nullptr;
        m_hasBook = false;
        return;
    }
    m_current = id;
    m_hasBook = true;
    ui->PageControl1->setCurrentWidget(m_pages.value(id));
    DS = m_queries.value(id);
    // A failed read is only logged; no message is shown.
    try {
        reopen(id);
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("reference book %1 not read").arg(DS->name()), e);
    }
}

void Tf_SPR::selectBook(RefBookId id)
{
    // Finds the node by its exact title at any depth. If two books share a title the first match
    // wins; if none matches, the current node stays.
    const QString title = RefBooks::book(id).title;
    const auto found = ui->TreeView1->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty())
        ui->TreeView1->setCurrentItem(found.first());
}

void Tf_SPR::reopen(RefBookId id)
{
    Dataset *ds = m_queries.value(id);
    if (DM)
        ds->setDatabase(DM->ZConnection);
    // An open query is refreshed and a closed one opened; the connection is set again first, in
    // case the data module appeared after buildPage.
    if (ds->isOpen())
        ds->refresh();
    else
        ds->open();
}

void Tf_SPR::showCurrentRow(RefBookId id)
{
    Dataset *ds = m_queries.value(id);
    QTableView *grid = m_grids.value(id);
    // Nothing is moved when the query is past its end, or when its row is beyond the model's row
    // count.
    if (!ds || !grid || ds->eof() || ds->currentRow() >= grid->model()->rowCount())
        return;
    const int row = ds->currentRow();
    // Stops when the grid already shows the row, which also ends the exchange between the grid's
    // and the query's row signals.
    if (grid->currentIndex().row() == row)
        return;
    // Selecting the whole row from column 0 fires currentRowChanged, which sets the same row on
    // the query again.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QVariantMap Tf_SPR::currentRowValues(const Dataset &ds) const
{
    QVariantMap row;
    // Field names are upper-cased as keys, so a field posname becomes POSNAME, matching the
    // upper-case names the editors bind.
    for (const QString &f : ds.fieldNames())
        row.insert(f.toUpper(), ds.value(f));
    return row;
}

TRefBookEditor *Tf_SPR::createEditor(const RefBookDef &def, QWidget *parent)
{
    // EditAll takes its label, column and length from the definition, so it is built and set up
    // here.
    if (def.editor == RefEditor::EditAll) {
        auto *dlg = new Tf_EditAll(parent);
        dlg->setup(def.editAllLabel, def.nameField, def.nameLength);
        return dlg;
    }
    if (def.editor == RefEditor::SmenEdit)
        return new Tf_SmenEdit(parent);
    // The other editors are looked up by class name. An unknown kind yields no factory and a null
    // editor, which the callers treat as nothing to do.
    const auto factory = editorClasses().value(editorClassName(def.editor));
    return factory ? factory(parent) : nullptr;
}

void Tf_SPR::addRow(RefBookId id)
{
    const RefBookDef &def = RefBooks::book(id);
    if (!def.canAdd || !DM)
        return;
    // The unique pointer deletes the dialog on every return, whether it was accepted or not.
    std::unique_ptr<TRefBookEditor> dlg(createEditor(def, this));
    if (!dlg)
        return;
    dlg->setWindowTitle(def.addCaption);
    // A new shift starts with both times at the wall clock's current hour and minute.
    if (auto *smen = qobject_cast<Tf_SmenEdit *>(dlg.get()))
        smen->setNewTimes(WallTime::now().time());
    // An empty record is passed, so no column starts with a value.
    dlg->setRecord({});
    if (dlg->exec() != QDialog::Accepted)
        return;
    try {
        // insert returns the new row's code. After the re-read, locate finds the row by the code
        // field and the grid moves to it.
        const int code = RefBookStore::insert(DM->ZConnection, def, dlg->record());
        reopen(id);
        m_queries.value(id)->locate(def.codeField, code);
        showCurrentRow(id);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("reference book row not added"), e);
        Messages::error(QStringLiteral("Ошибка при записи в базу данных"), this);
    }
}

void Tf_SPR::editRow(RefBookId id)
{
    const RefBookDef &def = RefBooks::book(id);
    Dataset *ds = m_queries.value(id);
    // Editing needs the right, the data module, an open query and a current row.
    if (!def.canEdit || !DM || !ds || !ds->isOpen() || ds->eof())
        return;
    // The row's values are taken before the dialog opens and go to update as the old row.
    const QVariantMap row = currentRowValues(*ds);
    // Protected rows are skipped without a message.
    if (RefBooks::isProtectedRow(def, row))
        return;
    std::unique_ptr<TRefBookEditor> dlg(createEditor(def, this));
    if (!dlg)
        return;
    dlg->setWindowTitle(def.editCaption);
    dlg->setRecord(row);
    if (dlg->exec() != QDialog::Accepted)
        return;
    try {
        // A row another workstation deleted meanwhile is not changed: say so.
        if (RefBookStore::update(DM->ZConnection, def, row, dlg->record()) != 1)
            throw DbError(QStringLiteral("row not found"));
        reopen(id);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("reference book row not changed"), e);
        Messages::error(QStringLiteral("Ошибка при редактировании данных"), this);
        // After a failed change the query is still re-read, so the grid matches the database; a
        // second failure is only logged.
        try {
            reopen(id);
        } catch (const std::exception &again) {
            logFailure(lcUi(), QStringLiteral("reference book not read again"), again);
        }
    }
}

void Tf_SPR::deleteRow(RefBookId id)
{
    const RefBookDef &def = RefBooks::book(id);
    Dataset *ds = m_queries.value(id);
    if (!def.canDelete || !DM || !ds || !ds->isOpen() || ds->eof())
        return;
    const QVariantMap row = currentRowValues(*ds);
    if (RefBooks::isProtectedRow(def, row))
        return;
    if (!Messages::ask(QStringLiteral("Подтвердить удаление?"), this))
        return;
    try {
        // remove gets the row's values as read from the grid; the query is re-read afterwards.
        RefBookStore::remove(DM->ZConnection, def, row);
        reopen(id);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("reference book row not deleted"), e);
        Messages::error(QStringLiteral("Не удалось удалить"), this);
    }
}
