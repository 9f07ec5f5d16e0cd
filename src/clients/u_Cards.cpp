/*
 * Implements the club-card register window: a grid over a Dataset that RegisterList reloads from
 * the CardListQuery statement whenever the filter, search or sort changes. Each card operation
 * checks the session's rights again, calls a ClubCards built for the current connection and user,
 * reports the Outcome through tell, then reloads the list and stands on the card when there is
 * one. RowChange recomputes which actions are enabled from the current row after every move, value
 * change or close of the dataset. Errors are caught per operation, logged and shown, so the window
 * stays usable.
 */
#include "u_Cards.h"
#include "ui_u_Cards.h"

#include "CardsGridModel.h"
#include "ClientsModal.h"
#include "DataModule.h"
#include "Dataset.h"
#include "F_CardFlow.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "Openers.h"
#include "PrintPreview.h"
#include "RegisterList.h"
#include "RegisterWindow.h"
#include "Session.h"
#include "Sql.h"
#include "U_Hash.h"
#include "u_CardsFiltr.h"
#include "u_Clients.h"
#include "u_Comm.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"
#include "u_SetGrid.h"

#include <QHeaderView>
#include <QLabel>

namespace {
const QString Code = QStringLiteral("CARDCODE");
const QString WriteError = QStringLiteral("Ошибка записи в базу данных");
using Search = CardListQuery::Search;



// The adapter TCardFlow::chooseReason uses to show its dialog through ClientsModalRunner.
void runModal(QDialog *dialog) { ClientsModalRunner(dialog); }
} // namespace

Tf_Cards::Tf_Cards(QWidget *parent) : RegisterMainWindow(parent), ui(std::make_unique<Ui::Tf_Cards>())
{
    ui->setupUi(this);
    // The window deletes itself when closed. A failure in FormCreate is logged and shown, but the
    // window is still constructed and published in f_Cards.
    setAttribute(Qt::WA_DeleteOnClose);
    f_Cards = this;
    try {
        FormCreate();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card register create", e);
        Messages::error(QStringLiteral("Ошибка при создании формы!"), this);
    }
}

Tf_Cards::~Tf_Cards() = default;

void Tf_Cards::FormCreate()
{
    ZQ_Cards = new Dataset(QStringLiteral("ZQ_Cards"), this);
    ZQ_Cards->setDatabase(currentConnection());
    ZQ_Cards->setKeyFields({Code});
    // The list asks m_query for its statement at every reload, so any change made to the query
    // inside a relist takes effect in that reload.
    m_list = new RegisterList(ZQ_Cards, Code, [this] { return RegisterList::Statement{m_query.sql(), m_query.params()}; },
                              this, "card register");

    QTableView *grid = ui->gr_Cards;
    m_model = new CardsGridModel(ZQ_Cards, this);
    m_model->setColumns(CardsGridModel::defaultColumns());
    grid->setModel(m_model);
    RegisterWindow::setUpGrid(grid, {130, 220, 120, 110, 120, 120, 120});

    // The grid's pop-up menu.
    const auto separator = [this] {
        auto *s = new QAction(this);
        s->setSeparator(true);
        return s;
    };
    // With ActionsContextMenu, the actions added below make up the grid's pop-up menu, in the
    // order given.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid->addActions({ui->act_AddCard, ui->act_CardEdit, ui->act_CardDel, separator(), ui->BlockCard, ui->UnBlock,
                      separator(), ui->ClientGive, ui->ClientBack});

    m_panel = RegisterWindow::addPanels(ui->StatusBar1, 1, 160).constFirst();
    ui->p_Search->hide();

    // Wraps a member that takes a card code into a slot that does nothing while no card is current
    // (code 0).
    const auto onCurrent = [this](void (Tf_Cards::*op)(int)) {
        return [this, op] {
            if (const int code = currentCode())
                (this->*op)(code);
        };
    };
    connect(ui->act_AddCard, &QAction::triggered, this, &Tf_Cards::act_AddCardExecute);
    connect(ui->act_CardEdit, &QAction::triggered, this, &Tf_Cards::act_CardEditExecute);
    connect(ui->act_CardDel, &QAction::triggered, this, &Tf_Cards::act_CardDelExecute);
    connect(ui->act_show, &QAction::triggered, this, &Tf_Cards::act_showExecute);
    connect(ui->ReportCards, &QAction::triggered, this, &Tf_Cards::ReportCardsExecute);
    // These pass the current code as it is; runOperation ignores 0.
    connect(ui->BlockCard, &QAction::triggered, this, [this] { runOperation(CardOp::Block, currentCode()); });
    connect(ui->UnBlock, &QAction::triggered, this, [this] { runOperation(CardOp::Unblock, currentCode()); });
    connect(ui->ClientGive, &QAction::triggered, this, [this] { runOperation(CardOp::Give, currentCode()); });
    connect(ui->ClientBack, &QAction::triggered, this, [this] { runOperation(CardOp::GiveBack, currentCode()); });
    connect(ui->ClientShow, &QAction::triggered, this, onCurrent(&Tf_Cards::showOwner));
    connect(ui->act_Search, &QAction::toggled, this, &Tf_Cards::searchShown);
    connect(ui->Action1, &QAction::triggered, this, [this] {
        m_filter->fillLists();
        if (ClientsModalRunner(m_filter) != QDialog::Accepted)
            return;
        // toggled fires only on a change, so a filter that is already active must be applied
        // directly; otherwise checking the action applies it once through its own connection.
        if (ui->act_FiltrActive->isChecked())
            ApplyFiltr();
        else
            ui->act_FiltrActive->setChecked(true); // applies the filter
    });
    connect(ui->act_FiltrActive, &QAction::toggled, this, &Tf_Cards::ApplyFiltr);
    connect(ui->act_SetGrid, &QAction::triggered, this, [this] {
        Tf_SetGrid chooser(this);
        chooser.SetGrid(ui->gr_Cards);
    });
    connect(ui->act_Refresh, &QAction::triggered, this, &Tf_Cards::act_RefreshExecute);
    connect(grid, &QTableView::doubleClicked, ui->act_show, &QAction::trigger);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tf_Cards::sortByColumn);
    ui->e_Card->setMaxLength(CardListQuery::searchWidth(Search::CardName));
    ui->e_Fio->setMaxLength(CardListQuery::searchWidth(Search::Fio));
    connect(ui->e_Card, &QLineEdit::textChanged, this, [this](const QString &t) { searchChanged(Search::CardName, t); });
    connect(ui->e_Fio, &QLineEdit::textChanged, this, [this](const QString &t) { searchChanged(Search::Fio, t); });

    // RowChange follows every move of the current row, every value change and every close, so the
    // action states always match the row shown.
    RegisterWindow::followList(grid, ZQ_Cards, this, [this] { RowChange(); });
    connect(ZQ_Cards, &Dataset::valuesChanged, this, &Tf_Cards::RowChange);
    connect(ZQ_Cards, &Dataset::closed, this, &Tf_Cards::RowChange);

    m_filter = new Tf_CardsFiltr(this);
    keepLayout(QStringLiteral("CARDS"), ui->gr_Cards);
    // RowChange runs first and disables the row actions while nothing is listed; ApplyFiltr then
    // loads the first list, using the filter only if its action starts out checked.
    RowChange();
    ApplyFiltr();
}

QAction *Tf_Cards::action(const QString &name) const { return findChild<QAction *>(name); }
QTableView *Tf_Cards::gr_Cards() const { return ui->gr_Cards; }
QWidget *Tf_Cards::p_Search() const { return ui->p_Search; }
QString Tf_Cards::panelText() const { return m_panel ? m_panel->text() : QString(); }
QLineEdit *Tf_Cards::searchBox(Search box) const { return box == Search::CardName ? ui->e_Card : ui->e_Fio; }
// Builds a new ClubCards on each call from the connection, login and user code current at that
// moment.
ClubCards Tf_Cards::cards() const { return ClubCards(currentConnection(), Session::current().login, Session::current().userCode); }

// ---- Showing, closing -------------------------------------------------------------------

void Tf_Cards::shown()
{
    ApplyFiltr();
    applyRights();
}

// Operations check their right again here, because applyRights only hides actions; a check that
// throws counts as a refusal.
bool Tf_Cards::allowed(const char *kind) const
{
    try {
        return Session::current().rights.allows(QStringLiteral("VX_Card"), QString::fromLatin1(kind));
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card rights", e);
        return false;
    }
}

// The insert right shows the add action, the delete right the write-off, and the update right
// edit, block, unblock, issue and return; view and owner are not touched. If the check throws,
// whatever visibility was already set stays, and an error is shown.
void Tf_Cards::applyRights()
{
    try {
        const QString object = QStringLiteral("VX_Card");
        const bool update = Session::current().rights.allows(object, QStringLiteral("U"));
        ui->act_AddCard->setVisible(Session::current().rights.allows(object, QStringLiteral("I")));
        ui->act_CardDel->setVisible(Session::current().rights.allows(object, QStringLiteral("D")));
        for (QAction *a : {ui->act_CardEdit, ui->BlockCard, ui->UnBlock, ui->ClientGive, ui->ClientBack})
            a->setVisible(update);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card rights", e);
        Messages::error(QStringLiteral("Ошибка проверки прав пользователя!"), this);
    }
}

void Tf_Cards::RowChange()
{
    // A dataset that is closed, or open but past its last row, counts as having no row, which
    // disables every row action.
    const bool any = ZQ_Cards->isOpen() && !ZQ_Cards->eof();
    const CardActionState s = CardActionState::of(any, any ? ZQ_Cards->value(QStringLiteral("STATECODE")) : QVariant(),
                                                  any ? ZQ_Cards->value(QStringLiteral("CLIENTCODE")) : QVariant());
    for (QAction *a : {ui->act_CardEdit, ui->act_CardDel, ui->act_show})
        a->setEnabled(any);
    ui->BlockCard->setEnabled(s.block);
    ui->UnBlock->setEnabled(s.unblock);
    ui->ClientGive->setEnabled(s.give);
    ui->ClientBack->setEnabled(s.giveBack);
    ui->ClientShow->setEnabled(s.owner);
}

// With no current key, toInt of a null value gives 0, which every operation treats as no card.
int Tf_Cards::currentCode() const { return m_list->currentKey().toInt(); }

// ---- The list -----------------------------------------------------------------------------

void Tf_Cards::relist(const std::function<void()> &change, int cardCode)
{
    // A card code of 0 becomes a null key, so the list reloads without standing on any card.
    m_list->relist(change, cardCode != 0 ? QVariant(cardCode) : QVariant());
}

void Tf_Cards::relistAfterWrite(int cardCode)
{
    // Failures here are only logged, because the write before them has already been reported to
    // the user.
    try {
        relist({}, cardCode);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card list after a write", e);
    }
}

// Succeeds unless the list reports that the card can never be stood on.
bool Tf_Cards::locateCard(int cardCode) { return m_list->standOn(cardCode) != RegisterList::Stand::Never; }

void Tf_Cards::ApplyFiltr()
{
    try {
        const bool on = ui->act_FiltrActive->isChecked();
        relist([&] {
            if (on)
                m_query.setFilter(m_filter->filter());
            else
                m_query.clearFilter();
        });
        // The status panel shows whether the filter is active, and it is updated only after the
        // list reloaded without error.
        m_panel->setText(on ? QStringLiteral("  Фильтр активен") : QString());
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card filter", e);
        Messages::error(errorMessage(e), this);
    }
}

void Tf_Cards::searchChanged(Search box, const QString &text)
{
    try {
        relist([&] { m_query.setSearch(box, text); });
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card search", e);
        Messages::error(errorMessage(e), this);
    }
}

void Tf_Cards::searchShown(bool on)
{
    ui->p_Search->setVisible(on);
    if (on)
        return;
    ui->e_Card->clear();
    ui->e_Fio->clear();
}

void Tf_Cards::sortByColumn(int logicalColumn)
{
    const QString field = m_model->fieldAt(logicalColumn);
    // A column the statement cannot order by changes nothing.
    if (!CardListQuery::canSortBy(field))
        return;
    // The first click sorts ascending; a click on the sort column reverses, another keeps
    // the direction.
    const bool descending = field.compare(m_sortField, Qt::CaseInsensitive) == 0 ? !m_sortDescending : m_sortDescending;
    try {
        relist([&] { m_query.setSort(field, descending); });
        // The field and direction are stored only after a successful reload, so a failed reload
        // keeps the previous sort, and the sign below still shows it.
        m_sortField = field;
        m_sortDescending = descending;
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card sort", e);
    }
    showSortSign();
}

void Tf_Cards::showSortSign()
{
    const int column = m_sortField.isEmpty() ? -1 : m_model->columnOf(m_sortField);
    RegisterWindow::showSortSign(ui->gr_Cards->horizontalHeader(), column, m_sortDescending);
}

void Tf_Cards::act_RefreshExecute()
{
    try {
        relist({});
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card list refresh", e);
        Messages::error(errorMessage(e), this);
    }
}

void Tf_Cards::ReportCardsExecute()
{
    // Printing needs the data module's grid printer; without it, the action does nothing.
    GridPrinter *printer = DM_Qel ? DM_Qel->frPrintGrid1 : nullptr;
    if (!printer)
        return;
    try {
        PrintPreview::bindGrid(printer, ui->gr_Cards);
        printer->setTitle(QStringLiteral("Реестр клубных карточек"));
        printer->setOrientation(QPageLayout::Portrait);
        PrintPreview::preview(printer, this);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card list print", e);
    }
}

// ---- Operations -----------------------------------------------------------------------------

bool Tf_Cards::tell(const ClubCards::Outcome &outcome, const QString &changedText)
{
    // Done falls through to the history check. Each refusal shows its own message and returns
    // false; changedText is what is shown for Changed.
    switch (outcome.result) {
    case ClubCards::Result::Done:
        break;
    case ClubCards::Result::EmptyNumber:
        Messages::warning(ClubCards::emptyNumberMessage(), this);
        return false;
    case ClubCards::Result::Duplicate:
        Messages::warning(ClubCards::duplicateMessage(), this);
        return false;
    case ClubCards::Result::Changed:
        Messages::error(changedText, this);
        return false;
    }
    // The change stands even when its history row is lost, so after the error true is still
    // returned.
    if (outcome.historyFailed)
        Messages::error(QStringLiteral("Ошибка записи истории карточки!"), this);
    return true;
}

void Tf_Cards::act_AddCardExecute()
{
    if (!ui->act_AddCard->isEnabled() || !allowed("I"))
        return;
    int added = 0;
    try {
        Tf_CardsEdit dialog(Tf_CardsEdit::Mode::Add, this);
        // A card is announced as "?" and its number: the number is the rest of the line.
        dialog.setNew(f_Comm ? f_Comm->ReaderLine().mid(1) : QString(), GetCurTime());
        if (ClientsModalRunner(&dialog) != QDialog::Accepted)
            return;
        const ClubCards::Outcome o = cards().registerCard(dialog.number(), dialog.typeCode(), dialog.cardDate());
        if (tell(o, WriteError))
            added = o.cardCode;
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card add", e);
        Messages::error(WriteError, this);
    }
    // added stays 0 after a cancel, a refusal or an error, so the list reloads, standing on the
    // new card, only after a card was registered.
    if (added != 0)
        relistAfterWrite(added);
}

void Tf_Cards::act_CardEditExecute()
{
    const int code = currentCode();
    // Without a current card (code 0), or without the update right, nothing opens.
    if (!ui->act_CardEdit->isEnabled() || code == 0 || !allowed("U"))
        return;
    try {
        Tf_CardsEdit dialog(Tf_CardsEdit::Mode::Change, this);
        if (!dialog.showCard(code)) {
            // Written off meanwhile: the list shows what is there now.
            relistAfterWrite(0);
            return;
        }
        if (ClientsModalRunner(&dialog) != QDialog::Accepted)
            return;
        tell(cards().change(code, dialog.number(), dialog.typeCode(), dialog.cardDate()), WriteError);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card change", e);
        Messages::error(WriteError, this);
    }
    // The list reloads after a refusal or an error too, so the row shows the card as the database
    // holds it now; a cancelled dialog returns before this point.
    relistAfterWrite(code);
}

void Tf_Cards::act_CardDelExecute()
{
    if (ui->act_CardDel->isEnabled())
        writeOff(currentCode());
}

void Tf_Cards::act_showExecute()
{
    if (ui->act_show->isEnabled() && currentCode() != 0)
        showCard(currentCode());
}

void Tf_Cards::runOperation(CardOp op, int cardCode)
{
    // Code 0 means no current card; every operation is skipped.
    if (cardCode == 0)
        return;
    switch (op) {
    case CardOp::Block:
    case CardOp::Unblock:
        blockCard(cardCode, op == CardOp::Block);
        break;
    case CardOp::Give:
        give(cardCode);
        break;
    case CardOp::GiveBack:
        giveBack(cardCode);
        break;
    case CardOp::Owner:
        showOwner(cardCode);
        break;
    case CardOp::WriteOff:
        writeOff(cardCode);
        break;
    }
}

void Tf_Cards::blockCard(int cardCode, bool block)
{
    if (!allowed("U"))
        return;
    try {
        tell(block ? cards().block(cardCode) : cards().unblock(cardCode), WriteError);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card block", e);
        Messages::error(WriteError, this);
    }
    relistAfterWrite(cardCode);
}

void Tf_Cards::give(int cardCode)
{
    if (!allowed("U") || !f_Clients)
        return;
    try {
        // Through the main window's opener where there is one: the register may be on
        // screen as a child window, which cannot be modal.
        const bool picked = openers().clientPick ? openers().clientPick(nullptr) : f_Clients->pickClient();
        if (!picked)
            return;
        // A successful pick leaves the chosen client as the data module's current client; a null
        // code means none, and nothing is issued or reloaded.
        const QVariant client = DM_Qel->currentClientCode();
        if (client.isNull())
            return;
        tell(cards().issue(cardCode, client.toInt()), WriteError);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card issue", e);
        Messages::error(WriteError, this);
    }
    relistAfterWrite(cardCode);
}

void Tf_Cards::giveBack(int cardCode)
{
    if (!allowed("U"))
        return;
    try {
        tell(cards().giveBack(cardCode), WriteError);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card return", e);
        Messages::error(WriteError, this);
    }
    relistAfterWrite(cardCode);
}

void Tf_Cards::writeOff(int cardCode)
{
    // The rights check comes before the confirmation, so a user without the delete right is never
    // asked.
    if (cardCode == 0 || !allowed("D") || !Messages::ask(QStringLiteral("Удалить карточку?"), this))
        return;
    try {
        // The reason first; the write-off, its history and audit rows then go together.
        const QVariant reason = TCardFlow::chooseReason(currentConnection(), 0, this, runModal);
        tell(cards().writeOff(cardCode, reason), QStringLiteral("Не удалось удалить"));
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card write-off", e);
        Messages::error(QStringLiteral("Не удалось удалить"), this);
    }
    // 0: the list reloads without trying to stand on the written-off card.
    relistAfterWrite(0);
}

void Tf_Cards::showOwner(int cardCode)
{
    // A client not in the client register's list (deleted, filtered out) shows nothing.
    try {
        // The card is read from the database rather than from the grid row, so an issue or return
        // made on another workstation is seen.
        const std::optional<ClubCards::Card> card = cards().find(cardCode);
        if (card && !card->clientCode.isNull() && f_Clients)
            f_Clients->showMonitor(card->clientCode.toInt());
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card owner", e);
    }
}

void Tf_Cards::showCard(int cardCode)
{
    try {
        Tf_CardsEdit monitor(Tf_CardsEdit::Mode::View, this);
        // If the card cannot be shown, no monitor opens.
        if (!monitor.showCard(cardCode))
            return;
        monitor.setOperationRights(allowed("U"), allowed("D"));
        // Operations started from the monitor come back through runOperation, so they get the same
        // rights checks, messages and reload as the register's own actions.
        monitor.onOperation = [this](CardOp op, int code) { runOperation(op, code); };
        ClientsModalRunner(&monitor);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "card monitor", e);
        Messages::error(QStringLiteral("Ошибка при создании формы!"), this);
    }
}
