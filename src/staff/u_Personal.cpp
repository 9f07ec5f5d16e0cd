/*
 * Runs the staff register window: a Dataset keyed on PERSCODE, shown through PersonalGridModel,
 * and a RegisterList that re-runs the PersonalQuery's SQL. Every change of search text, sort or
 * filter goes through m_list->relist with a lambda that edits m_query before the list reloads. A
 * refresh passes an empty change. Add, edit and show open a Tf_PersEdit card, run by runCard when
 * it is set and modally otherwise; its onConfirm writes through PersonWriter and tells the card
 * whether to close. RowChange enables edit, delete and show only while the list has rows, and
 * applyRights hides the write actions the session's rights refuse.
 */
#include "u_Personal.h"
#include "ui_u_Personal.h"

#include "DataModule.h"
#include "Dataset.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "PersonWriter.h"
#include "PersonalGridModel.h"
#include "PrintPreview.h"
#include "RegisterList.h"
#include "RegisterWindow.h"
#include "Session.h"
#include "Sql.h"
#include "StaffUi.h"
#include "U_Hash.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"
#include "u_PersEdit.h"
#include "u_PersFilter.h"
#include "u_SetGrid.h"
#include "StaffUi.h"

#include <QHeaderView>
#include <QLabel>

using namespace StaffUi;

namespace {
// The list's key field. The RegisterList locates rows and reports the current key by it.
const QString Code = QStringLiteral("PERSCODE");
using Search = PersonalQuery::Search;
} // namespace

Tf_Personal::Tf_Personal(QWidget *parent) : RegisterMainWindow(parent), ui(std::make_unique<Ui::Tf_Personal>())
{
    ui->setupUi(this);
    // The window deletes itself on close, which runs the destructor that clears f_Personal.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window registers as the open register before FormCreate, so PersCardView finds it.
    f_Personal = this;
    FormCreate();
}

Tf_Personal::~Tf_Personal()
{
    if (f_Personal == this)
        f_Personal = nullptr;
}

void Tf_Personal::FormCreate()
{
    ZQ_Personal = new Dataset(QStringLiteral("ZQ_Personal"), this);
    ZQ_Personal->setDatabase(connection());
    ZQ_Personal->setKeyFields({Code});
    // The statement lambda reads m_query each time it is called, so the list runs the query as it
    // stands after relist's change.
    m_list = new RegisterList(
        ZQ_Personal, Code, [this] { return RegisterList::Statement{m_query.sql(), m_query.params()}; }, this,
        "staff register");
    for (const char *f : {"BIRTH", "EMPLOYDATE", "FIREDATE"})
        ZQ_Personal->setDisplayFormat(QString::fromLatin1(f), QStringLiteral("dd.mm.yyyy"));

    QTableView *grid = ui->gr_Personal;
    m_model = new PersonalGridModel(ZQ_Personal, this);
    grid->setModel(m_model);
    // One width per grid column, thirteen in all.
    RegisterWindow::setUpGrid(grid, {210, 110, 150, 130, 95, 130, 95, 110, 75, 100, 160, 60, 100});
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    // The separator splits the write actions from the read-only view in the grid's context menu.
    grid->addActions({ui->act_PersAdd, ui->act_PersEdit, ui->act_PersDel, separator, ui->PersShow});

    // Three status panels. Panel 0 shows whether the filter is active.
    m_panels = RegisterWindow::addPanels(ui->StatusBar1, 3, 160);
    ui->p_Search->hide();

    connect(ui->act_PersAdd, &QAction::triggered, this, &Tf_Personal::act_PersAddExecute);
    connect(ui->act_PersEdit, &QAction::triggered, this, &Tf_Personal::act_PersEditExecute);
    connect(ui->act_PersDel, &QAction::triggered, this, &Tf_Personal::act_PersDelExecute);
    connect(ui->PersShow, &QAction::triggered, this, &Tf_Personal::PersShowExecute);
    connect(ui->act_searchShow, &QAction::toggled, this, &Tf_Personal::searchShown);
    connect(ui->act_SetGrid, &QAction::triggered, this, [this] {
        Tf_SetGrid chooser(this);
        chooser.SetGrid(ui->gr_Personal);
    });
    connect(ui->act_Filtrshow, &QAction::triggered, this, &Tf_Personal::act_FiltrshowExecute);
    connect(ui->act_FiltrActive, &QAction::toggled, this, &Tf_Personal::ApplyFiltr);
    connect(ui->ReportPersons, &QAction::triggered, this, &Tf_Personal::ReportPersonsExecute);
    connect(ui->act_Refresh, &QAction::triggered, this, &Tf_Personal::act_RefreshExecute);
    // A double click shows the card only when PersShow is enabled, that is, while the list has
    // rows.
    connect(grid, &QTableView::doubleClicked, this, [this] {
        if (ui->PersShow->isEnabled())
            ui->PersShow->trigger();
    });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tf_Personal::sortByColumn);
    // Each search box is capped at its field's width. Its text changes reach searchChanged with
    // the loop index cast back to Search.
    for (int i = 0; i < PersonalQuery::SearchCount; ++i) {
        searchBox(static_cast<Search>(i))->setMaxLength(PersonalQuery::searchWidth(static_cast<Search>(i)));
        connect(searchBox(static_cast<Search>(i)), &QLineEdit::textChanged, this,
                [this, i](const QString &text) { searchChanged(static_cast<Search>(i), text); });
    }

    // Row moves update the action states. A close of the dataset does too, so the actions go
    // disabled while nothing is open.
    RegisterWindow::followList(grid, ZQ_Personal, this, [this] { RowChange(); });
    connect(ZQ_Personal, &Dataset::closed, this, &Tf_Personal::RowChange);

    // The filter dialog is parented to the register and kept, so its settings last between
    // showings.
    m_filter = new Tf_PersFilter(this);
    keepLayout(QStringLiteral("PERSON"), ui->gr_Personal);
    // The action states are set before any data is loaded, so with the dataset not yet open they
    // start disabled.
    RowChange();
}

QTableView *Tf_Personal::gr_Personal() const { return ui->gr_Personal; }
QWidget *Tf_Personal::p_Search() const { return ui->p_Search; }
// A panel number out of range gives empty text, because value() returns null for a missing index.
QString Tf_Personal::panelText(int panel) const { return m_panels.value(panel) ? m_panels.at(panel)->text() : QString(); }
QAction *Tf_Personal::action(const QString &name) const { return findChild<QAction *>(name); }
GridPrinter *Tf_Personal::printer() const { return DM_Qel ? DM_Qel->frPrintGrid1 : nullptr; }

QLineEdit *Tf_Personal::searchBox(Search box) const
{
    switch (box) {
    case Search::Fio: return ui->e_Fio;
    case Search::Phone: return ui->e_Phone;
    case Search::Adres: return ui->e_Adres;
    case Search::BestGame: return ui->e_BestGame;
    case Search::FormerJob: return ui->e_FormerJob;
    }
    // This is reached only for a value outside the enum, and callers then get null.
    return nullptr;
}

// ---- Showing, closing -------------------------------------------------------------------

void Tf_Personal::shown()
{
    // Showing loads the list, filtered or not as act_FiltrActive stands, and then applies the
    // rights.
    ApplyFiltr();
    applyRights();
}

void Tf_Personal::applyRights()
{
    const QString object = QStringLiteral("VX_Person");
    ui->act_PersAdd->setVisible(Session::current().rights.allows(object, QStringLiteral("I")));
    ui->act_PersEdit->setVisible(Session::current().rights.allows(object, QStringLiteral("U")));
    ui->act_PersDel->setVisible(Session::current().rights.allows(object, QStringLiteral("D")));
}

void Tf_Personal::RowChange()
{
    // Edit, delete and show need a current row, so an unopened or empty list disables all three.
    const bool any = ZQ_Personal->isOpen() && !ZQ_Personal->isEmpty();
    for (QAction *a : {ui->act_PersEdit, ui->act_PersDel, ui->PersShow})
        a->setEnabled(any);
}

QVariant Tf_Personal::currentCode() const { return m_list->currentKey(); }

// ---- The list -----------------------------------------------------------------------------

void Tf_Personal::ApplyFiltr()
{
    try {
        const bool on = ui->act_FiltrActive->isChecked();
        // The filter is set or cleared inside relist, so the list re-runs with it. If anything
        // throws, panel 0 keeps its old text and an error is shown.
        m_list->relist([&] {
            if (on)
                m_query.setFilter(m_filter->filter());
            else
                m_query.clearFilter();
        });
        m_panels[0]->setText(on ? QStringLiteral("  Фильтр активен") : QString());
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff filter", e);
        Messages::error(QStringLiteral("Ошибка фильтрации персонала!"), this);
    }
}

void Tf_Personal::act_FiltrshowExecute()
{
    // The lists are re-read so that positions or states added since the last showing can be
    // chosen.
    m_filter->refreshLists();
    if (m_filter->exec() != QDialog::Accepted)
        return;
    // When the filter is already on, setting the check would not fire toggled, so the new settings
    // are applied here. Otherwise checking the action fires ApplyFiltr.
    if (ui->act_FiltrActive->isChecked())
        ApplyFiltr();
    else
        ui->act_FiltrActive->setChecked(true); // runs ApplyFiltr
}

void Tf_Personal::searchChanged(Search box, const QString &text)
{
    // A relist is skipped when the text equals what the query already holds, as when an already
    // empty box is cleared.
    if (m_query.searchText(box) == text)
        return;
    try {
        m_list->relist([&] { m_query.setSearch(box, text); });
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff search", e);
    }
}

void Tf_Personal::searchShown(bool on)
{
    ui->p_Search->setVisible(on);
    if (on)
        return;
    // Hiding the panel clears every box, and each box that changes relists through searchChanged,
    // so hidden boxes never narrow the list.
    for (int i = 0; i < PersonalQuery::SearchCount; ++i)
        searchBox(static_cast<Search>(i))->clear();
}

void Tf_Personal::sortByColumn(int logicalColumn)
{
    const QString field = m_model->fieldAt(logicalColumn);
    // Clicks on columns the query cannot sort by are ignored.
    if (!PersonalQuery::canSortBy(field))
        return;
    try {
        // clickSort derives the new sort from the current one and the clicked field.
        m_list->relist([&] { m_query.setSort(PersonalQuery::clickSort(m_query.sort(), field)); });
    } catch (const std::exception &e) {
        // A failed sort is not reported.
        logFailure(lcUi(), "staff sort", e);
    }
    // The sort sign is redrawn even after a failure, from m_query's sort as it stands after the
    // attempt.
    showSortSign();
}

void Tf_Personal::showSortSign()
{
    RegisterWindow::showSortSign(ui->gr_Personal->horizontalHeader(), m_model->columnOf(m_query.sort().field),
                                 m_query.sort().descending);
}

void Tf_Personal::act_RefreshExecute()
{
    try {
        // An empty change simply re-runs the current statement.
        m_list->relist({});
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff refresh", e);
        Messages::error(errorMessage(e), this);
    }
}

void Tf_Personal::ReportPersonsExecute()
{
    GridPrinter *p = printer();
    // Without a data module there is no printer, and the command does nothing.
    if (!p)
        return;
    try {
        // The printer is bound to the grid as it is displayed, so the printout follows its columns
        // and rows.
        PrintPreview::bindGrid(p, ui->gr_Personal);
        p->setTitle(QStringLiteral("Список персонала"));
        p->setOrientation(QPageLayout::Landscape);
        PrintPreview::preview(p, this);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff list print", e);
    }
}

// ---- The card -------------------------------------------------------------------------------

void Tf_Personal::exec(Tf_PersEdit &card)
{
    // A test hook can drive the card in place of a modal exec. The card stays on the caller's
    // frame either way.
    if (runCard)
        runCard(card);
    else
        card.exec();
}

PersonCard Tf_Personal::readCard(int persCode, bool &found) const
{
    // found is reset first, so a read that throws reports the person as gone, with an empty card.
    found = false;
    try {
        return PersonCard::read(connection(), persCode, &found);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff card read", e);
        return {};
    }
}

void Tf_Personal::act_PersAddExecute()
{
    // Guards against a trigger while the action is disabled.
    if (!ui->act_PersAdd->isEnabled())
        return;
    Tf_PersEdit card(Tf_PersEdit::Mode::Add, this);
    const QDate today = GetCurTime().date();
    PersonCard blank;
    // A new card starts with today as its employment date.
    blank.employDate = today;
    card.setCard(blank, today);
    int added = 0;
    // The lambda captures added and the card by reference, and both live on this frame for the
    // whole of exec. A failed write reports to the card and returns false, so the card stays open
    // with what was typed.
    card.onConfirm = [&](const PersonCard &typed) {
        try {
            added = PersonWriter(connection(), Session::current().login).add(typed);
            return true;
        } catch (const std::exception &e) {
            logFailure(lcUi(), "staff add", e);
            Messages::error(WriteError, &card);
            return false;
        }
    };
    exec(card);
    // added stays 0 when the card was cancelled or no write succeeded, and then the list is left
    // alone.
    if (added == 0)
        return;
    try {
        // The list reloads and moves to the new person's code.
        m_list->relist({}, added);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff list after add", e);
    }
}

void Tf_Personal::act_PersEditExecute()
{
    if (!ui->act_PersEdit->isEnabled())
        return;
    const QVariant code = currentCode();
    if (code.isNull())
        return;
    bool found = false;
    // The card is read fresh from the database, not from the grid row.
    const PersonCard opened = readCard(code.toInt(), found);
    if (!found) {
        // Gone meanwhile (deleted elsewhere): the list shows what is there now.
        act_RefreshExecute();
        return;
    }
    Tf_PersEdit card(Tf_PersEdit::Mode::Edit, this);
    card.setCard(opened, GetCurTime().date());
    bool saved = false;
    // The writer is told whether the state code and the photo changed, found by comparing the
    // typed card with the one opened.
    card.onConfirm = [&](const PersonCard &typed) {
        try {
            PersonWriter(connection(), Session::current().login)
                .edit(code.toInt(), typed, typed.perstCode != opened.perstCode, typed.photo != opened.photo);
            saved = true;
            return true;
        } catch (const std::exception &e) {
            logFailure(lcUi(), "staff edit", e);
            Messages::error(WriteError, &card);
            return false;
        }
    };
    exec(card);
    if (!saved)
        return;
    try {
        // The list reloads and keeps the edited person current.
        m_list->relist({}, code);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff list after edit", e);
    }
}

void Tf_Personal::act_PersDelExecute()
{
    if (!ui->act_PersDel->isEnabled())
        return;
    const QVariant code = currentCode();
    // Nothing happens without a current row or when the user declines.
    if (code.isNull() || !Messages::ask(QStringLiteral("Подтвердить удаление?"), this))
        return;
    try {
        // The name comes from the list's current row and goes to the writer with the code.
        PersonWriter(connection(), Session::current().login).remove(code.toInt(), ZQ_Personal->text(QStringLiteral("FIO")));
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff delete", e);
        Messages::error(QStringLiteral("Не удалось удалить"), this);
    }
    // The list is re-read even when deletion failed, so it shows the database as it now is.
    try {
        m_list->relist({});
    } catch (const std::exception &e) {
        logFailure(lcUi(), "staff list after delete", e);
    }
}

void Tf_Personal::PersShowExecute()
{
    if (!ui->PersShow->isEnabled())
        return;
    const QVariant code = currentCode();
    if (code.isNull())
        return;
    bool found = false;
    const PersonCard shown = readCard(code.toInt(), found);
    // A person gone since the list was loaded shows nothing.
    if (!found)
        return;
    Tf_PersEdit card(Tf_PersEdit::Mode::View, this);
    card.setCard(shown, GetCurTime().date());
    exec(card);
}

bool Tf_Personal::PersCardView(int persCode)
{
    // When no register is open, one is created but not shown. Its constructor sets f_Personal.
    if (!f_Personal)
        new Tf_Personal; // sets f_Personal; not shown
    // The register's own filter is applied, so a person it hides is not located and the call
    // returns false.
    f_Personal->ApplyFiltr();
    if (!f_Personal->m_list->locate(persCode))
        return false;
    f_Personal->PersShowExecute();
    return true;
}
