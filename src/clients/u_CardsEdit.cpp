/*
 * Serves three modes with one dialog: adding a card, changing one, and the read-only card monitor.
 * The constructor lays out the controls for the mode and wires the operation buttons. showCard
 * stores the card code and reload reads that card's row into m_row; fill copies m_row into the
 * controls and reopens the history dataset. enableOperations shows buttons by the rights given to
 * setOperationRights and enables them by m_row, so it runs after every fill and every change of
 * rights. A button calls the owner's onOperation callback, then the monitor re-reads the card and
 * closes once the card is no longer live.
 */
#include "u_CardsEdit.h"
#include "ui_u_CardsEdit.h"

#include "BookList.h"
#include "CardReadRule.h"
#include "CardListQuery.h"
#include "CardsGridModel.h"
#include "ClientPhotos.h"
#include "ClubCards.h"
#include "DataModule.h"
#include "Dataset.h"
#include "Logging.h"
#include "Sql.h"
#include "u_DM_Qel.h"

#include <QHeaderView>
#include <QPixmap>

Tf_CardsEdit::Tf_CardsEdit(Mode mode, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tf_CardsEdit>()), m_mode(mode)
{
    ui->setupUi(this);
    // A QPointer, so it turns null by itself when this dialog is destroyed.
    f_CardsEdit = this;
    // With no DM_Qel the list gets a null dataset.
    BookList::fill(ui->cb_CardType, DM_Qel ? DM_Qel->ZQ_CardTypes : nullptr, QStringLiteral("CARDTCODE"),
                   QStringLiteral("CARDTNAME"));

    // The dialog parents the history dataset and its model, so they go with it; the dataset is
    // opened only in fill, once a card code is known.
    ZQ_CardHist = new Dataset(QStringLiteral("ZQ_CardHist"), CardListQuery::historySql(), this);
    ZQ_CardHist->setDatabase(currentConnection());
    m_histModel = new CardsGridModel(ZQ_CardHist, this);
    m_histModel->setColumns(CardsGridModel::historyColumns());
    ui->gr_CardHist->setModel(m_histModel);
    ui->gr_CardHist->verticalHeader()->hide();
    ui->gr_CardHist->verticalHeader()->setDefaultSectionSize(20);
    ui->gr_CardHist->horizontalHeader()->setStretchLastSection(true);

    const bool view = mode == Mode::View;
    // The view shows texts; add and change edit the number, the date and the type.
    ui->p_Buttons->setVisible(!view);
    ui->p_Operations->setVisible(view);
    ui->dt_CardDate->setVisible(!view);
    ui->e_CardName->setVisible(!view);
    ui->l_CardDate->setVisible(view);
    ui->l_CardName->setVisible(view);
    ui->cb_CardType->setEnabled(!view);
    if (mode == Mode::Add)
        CardReadRule::logOnly(this);
    // In add mode there is no card yet, so the owner box and the second tab are hidden.
    ui->gb_Owner->setVisible(mode != Mode::Add);
    ui->PageControl1->setTabVisible(1, mode != Mode::Add);
    setWindowTitle(mode == Mode::Add      ? QStringLiteral("Ввод клубной карточки")
                   : mode == Mode::Change ? QStringLiteral("Изменение клубной карточки")
                                          : QStringLiteral("Клубная карточка"));

    const QList<QPair<QPushButton *, CardOp>> ops = {
        {ui->BlockCard, CardOp::Block},      {ui->UnBlock, CardOp::Unblock},     {ui->ClientGive, CardOp::Give},
        {ui->ClientBack, CardOp::GiveBack}, {ui->ClientShow, CardOp::Owner},     {ui->act_CardDel, CardOp::WriteOff}};
    for (const auto &[button, op] : ops)
        connect(button, &QPushButton::clicked, this, [this, op = op] { runOperation(op); });
    // Both rights start false, so the operation buttons stay hidden until setOperationRights is
    // called.
    enableOperations();
}

Tf_CardsEdit::~Tf_CardsEdit() = default;

void Tf_CardsEdit::setNew(const QString &number, const QDateTime &cardDate)
{
    ui->e_CardName->setText(number);
    ui->dt_CardDate->setDate(cardDate.date());
    // The date also goes into m_row so that cardDate() keeps its time of day.
    m_row.insert(QStringLiteral("CARDDATE"), cardDate);
}

bool Tf_CardsEdit::showCard(int cardCode)
{
    m_code = cardCode;
    return reload();
}

bool Tf_CardsEdit::reload()
{
    // rows.value(0) yields an empty map when no row matches, so fill then clears the controls.
    const QList<QVariantMap> rows = Sql::rows(currentConnection(), CardListQuery::cardSql(), {{QStringLiteral("card"), m_code}});
    m_row = rows.value(0);
    fill();
    // False for a missing card and for one whose ISACTIVE is not 1.
    return !rows.isEmpty() && m_row.value(QStringLiteral("ISACTIVE")).toInt() == 1;
}

void Tf_CardsEdit::fill()
{
    const QDateTime date = m_row.value(QStringLiteral("CARDDATE")).toDateTime();
    ui->dt_CardDate->setDate(date.date());
    ui->l_CardDate->setText(date.toString(QStringLiteral("dd.MM.yyyy")));
    ui->e_CardName->setText(m_row.value(QStringLiteral("CARDNAME")).toString());
    ui->l_CardName->setText(m_row.value(QStringLiteral("CARDNAME")).toString());
    // findData gives -1 for an unknown or null type code, which leaves the list with nothing
    // selected.
    ui->cb_CardType->setCurrentIndex(ui->cb_CardType->findData(m_row.value(QStringLiteral("CARDTCODE"))));
    ui->l_Fio->setText(m_row.value(QStringLiteral("FIO")).toString());
    ui->l_Nick->setText(m_row.value(QStringLiteral("NICKNAME")).toString());
    ui->l_State->setText(m_row.value(QStringLiteral("STATENAME")).toString());
    QPalette p = ui->l_State->palette();
    // State code 2 is drawn red; every other code, including a missing one, is drawn dark green.
    p.setColor(QPalette::WindowText, m_row.value(QStringLiteral("STATECODE")).toInt() == 2 ? QColor(Qt::red)
                                                                                          : QColor(Qt::darkGreen));
    ui->l_State->setPalette(p);

    // The owner's photograph: this card's only.
    QPixmap photo;
    const QVariant client = m_row.value(QStringLiteral("CLIENTCODE"));
    // A null or zero client code leaves the photo null, and the label is then cleared.
    if (!client.isNull() && client.toInt() != 0)
        photo.loadFromData(ClientPhotos(currentConnection()).photo(client.toInt()));
    ui->img_Photo->setPixmap(photo.isNull() ? QPixmap()
                                            : photo.scaled(ui->img_Photo->minimumSize(), Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation));
    // In add mode m_code stays 0, so no history is read. Closing before setParam makes the next
    // open use the new code.
    if (m_code != 0) {
        ZQ_CardHist->close();
        ZQ_CardHist->setParam(QStringLiteral("card"), m_code);
        ZQ_CardHist->open();
    }
    enableOperations();
}

QString Tf_CardsEdit::number() const { return ui->e_CardName->text(); }
QVariant Tf_CardsEdit::typeCode() const { return ui->cb_CardType->currentData(); }

QDateTime Tf_CardsEdit::cardDate() const
{
    // The picker sets the date; a time of day read from the card stays.
    const QDateTime before = m_row.value(QStringLiteral("CARDDATE")).toDateTime();
    // For example, a card read at 14:30 keeps 14:30 on whatever date the picker holds; without a
    // valid stored date the time is midnight.
    return QDateTime(ui->dt_CardDate->date(), before.isValid() ? before.time() : QTime(0, 0));
}

QString Tf_CardsEdit::stateText() const { return ui->l_State->text(); }
QColor Tf_CardsEdit::stateColor() const { return ui->l_State->palette().color(QPalette::WindowText); }
bool Tf_CardsEdit::hasPhoto() const { return !ui->img_Photo->pixmap().isNull(); }

void Tf_CardsEdit::setOperationRights(bool update, bool writeOff)
{
    m_mayUpdate = update;
    m_mayWriteOff = writeOff;
    enableOperations();
}

QPushButton *Tf_CardsEdit::operationButton(CardOp op) const
{
    switch (op) {
    case CardOp::Block: return ui->BlockCard;
    case CardOp::Unblock: return ui->UnBlock;
    case CardOp::Give: return ui->ClientGive;
    case CardOp::GiveBack: return ui->ClientBack;
    case CardOp::Owner: return ui->ClientShow;
    case CardOp::WriteOff: return ui->act_CardDel;
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

void Tf_CardsEdit::enableOperations()
{
    // Rights decide which buttons are visible, and the card's state decides which are enabled. The
    // owner button is always visible.
    const bool live = m_row.value(QStringLiteral("ISACTIVE")).toInt() == 1;
    const CardActionState s =
        CardActionState::of(live, m_row.value(QStringLiteral("STATECODE")), m_row.value(QStringLiteral("CLIENTCODE")));
    for (CardOp op : {CardOp::Block, CardOp::Unblock, CardOp::Give, CardOp::GiveBack})
        operationButton(op)->setVisible(m_mayUpdate);
    ui->act_CardDel->setVisible(m_mayWriteOff);
    ui->BlockCard->setEnabled(s.block);
    ui->UnBlock->setEnabled(s.unblock);
    ui->ClientGive->setEnabled(s.give);
    ui->ClientBack->setEnabled(s.giveBack);
    ui->ClientShow->setEnabled(s.owner);
    ui->act_CardDel->setEnabled(s.hasRow);
}

void Tf_CardsEdit::runOperation(CardOp op)
{
    // The enabled check keeps a click from running an operation that the current m_row does not
    // allow.
    if (!operationButton(op)->isEnabled() || !onOperation)
        return;
    onOperation(op, m_code);
    // Showing the owner changes nothing on the card, so the card is not re-read.
    if (op == CardOp::Owner)
        return;
    // The monitor follows the card; a card written off leaves it.
    try {
        // A card that is gone or written off closes the monitor. On a DbError the error is logged
        // and the dialog stays as it was.
        if (!reload())
            reject();
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("card monitor re-read"), e);
    }
}
