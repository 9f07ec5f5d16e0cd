/*
 * Shows one client in a card dialog with three modes: Add (blank boxes), Edit (filled from the
 * current row of currentClients(), with the loaded values kept in m_original), and Monitor (read
 * only, with visit, table, payment-card and cash actions). The fieldEdits table drives the box
 * set-up, loading, read-only state and value collection. profileValues turns the boxes into a
 * column-to-value map, and changedValues keeps only the entries that differ from m_original.
 * Photos are held in m_photos, with a loaded flag per slot so that only new photos enter the map.
 * Each monitor operation refreshes the register through f_Clients->RefrashExecute and then calls
 * syncMonitor, which reloads the row and recomputes which actions are allowed.
 */
#include "u_ClientsEdit.h"
#include "ui_u_ClientsEdit.h"

#include "AmountInput.h"
#include "CCardWriter.h"
#include "ClientCardPrint.h"
#include "ClientPhotos.h"
#include "ClientRules.h"
#include "ClientVisits.h"
#include "ClientsModal.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "Logging.h"
#include "Messages.h"
#include "Openers.h"
#include "Session.h"
#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_Clients.h"
#include "u_DM_Qel.h"
#include "u_GlobalFunction.h"
#include "u_StolChois.h"

#include <QAction>
#include <QClipboard>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIntValidator>
#include <QLocale>
#include <QMenu>
#include <QMimeData>

namespace {
// Money is held to AmountRule; the bonus is a number typed the same way.
enum class Kind { Text, Int, Money, Number };
// One row of the box table: the column, how its box is limited and typed, and whether its value is
// collected for writing.
struct FieldEdit
{
    const char *field;
    // A box with a positive length gets that maximum length. A box with 0 gets a validator chosen
    // by its kind instead.
    int maxLength; // the column's length; 0 for numbers
    Kind kind;
    // Boxes with this flag off are always read-only and never enter profileValues.
    bool profile;  // written by the card (else shown only)
};
// The card's boxes by column; each box is named "e_" + the column.
const std::array<FieldEdit, 21> fieldEdits = {{
    {"FIO", 50, Kind::Text, true},        {"NICKNAME", 20, Kind::Text, true}, {"ADRES", 40, Kind::Text, true},
    {"PASSPORT", 80, Kind::Text, true},   {"WORKPLACE", 40, Kind::Text, true}, {"ID", 0, Kind::Int, true},
    {"EMAIL", 20, Kind::Text, true},      {"SEX", 1, Kind::Text, true},       {"CAR", 40, Kind::Text, true},
    {"PHONE", 30, Kind::Text, true},      {"BETMIN", 0, Kind::Money, true},   {"BETMAX", 0, Kind::Money, true},
    {"LOOSEMAX", 0, Kind::Money, true},   {"WINMAX", 0, Kind::Money, true},   {"LOVEGAME", 40, Kind::Text, true},
    {"PLAYSYSTEM", 40, Kind::Text, true}, {"BONUS", 0, Kind::Number, true},   {"DEBET", 0, Kind::Money, false},
    {"CREDIT", 0, Kind::Money, false},    {"CDROP", 0, Kind::Money, false},   {"CRESULT", 0, Kind::Money, false},
}};
// The limit for the HARACTER text box, enforced by truncation in its textChanged handler because
// QPlainTextEdit has no maximum length.
constexpr int HaracterLength = 80;
// The money display format passed to DatasetModel::formatValue.
const QString kMoney = QStringLiteral("#0.#0");
// Slot i maps to photo column i, to the img_Photo label i+1 and to tab i of tc_Photo.
const std::array<const char *, 3> photoColumns = {"PHOTO", "PHOTO2", "PHOTO3"};

QVariant editValue(const QString &text, Kind kind)
{
    const QString t = text.trimmed();
    // Text is kept untrimmed, and only an empty box gives null, so a box holding only spaces is
    // stored as typed.
    if (kind == Kind::Text)
        return text.isEmpty() ? QVariant() : QVariant(text);
    // Number boxes are trimmed, so "" and "  " both give null.
    if (t.isEmpty())
        return {};
    bool ok = false;
    // Numbers are read with the C locale. For example, "12.50" gives 12.5 and, in an Int box, "7"
    // gives 7. Text that does not parse gives null rather than 0.
    const QVariant v = kind == Kind::Int ? QVariant(t.toInt(&ok)) : QVariant(QLocale::c().toDouble(t, &ok));
    return ok ? v : QVariant();
}

// Amounts are typed and shown with a "." before the decimals, whatever the program's
// locale, to the cent and without an exponent.
QDoubleValidator *moneyValidator(QObject *parent)
{
    // The validator is owned by the box it is set on.
    auto *v = new QDoubleValidator(parent);
    v->setLocale(QLocale::c());
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setDecimals(2);
    return v;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Null equals null. Null equals a value only when both convert to empty strings, so null and
    // "" match but null and 0 do not.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() || (a.toString().isEmpty() && b.toString().isEmpty());
    // Dates are compared as date-times once either side holds one.
    if (a.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    // Numbers are compared as numbers only when neither side is a string, so int 5 equals double
    // 5.0. A string "5" against int 5 falls through and is compared as text.
    if (okA && okB && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
        return da == db;
    return a.toString() == b.toString();
}
} // namespace

Tf_ClientsEdit::Tf_ClientsEdit(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tf_ClientsEdit>())
{
    ui->setupUi(this);
    // Creating a card resets the session's edit mode; the register sets it to 1 only after the
    // card exists.
    Session::current().clientEditMode = 0;
    for (const FieldEdit &f : fieldEdits) {
        QLineEdit *e = edit(QString::fromLatin1(f.field));
        if (f.maxLength > 0)
            e->setMaxLength(f.maxLength);
        else if (f.kind == Kind::Int)
            e->setValidator(new QIntValidator(e));
        else
            e->setValidator(moneyValidator(e));
        // Display-only amounts can never be typed into.
        if (!f.profile)
            e->setReadOnly(true);
    }
    connect(ui->m_HARACTER, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = ui->m_HARACTER->toPlainText();
        // setPlainText fires textChanged again, but the text is then within the limit, so the
        // handler stops.
        if (text.size() > HaracterLength)
            ui->m_HARACTER->setPlainText(text.left(HaracterLength));
    });
    if (DM_Qel) {
        // Item 0 is an empty entry with null data. It stands for no type, and prepareAdd and
        // loadRow fall back to it.
        ui->cb_Type->addItem(QString(), QVariant());
        for (int r = 0; r < DM_Qel->ZQ_ClientType->rowCount(); ++r)
            ui->cb_Type->addItem(DM_Qel->ZQ_ClientType->textAt(r, QStringLiteral("CLIENTTNAME")),
                                 DM_Qel->ZQ_ClientType->valueAt(r, QStringLiteral("CLIENTTCODE")));
    }
    // The sex box itself is read-only; these buttons are the only way its text is set.
    connect(ui->rb_M, &QRadioButton::clicked, this, [this] { ui->e_SEX->setText(QStringLiteral("М")); });
    connect(ui->rb_F, &QRadioButton::clicked, this, [this] { ui->e_SEX->setText(QStringLiteral("Ж")); });
    connect(ui->b_OK, &QPushButton::clicked, this, &Tf_ClientsEdit::accept);
    connect(ui->b_Cancel, &QPushButton::clicked, this, &Tf_ClientsEdit::reject);
    connect(ui->b_LoadPhoto, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Загрузка фото"), QString(),
                                                          ClientPhotos::fileFilter());
        // An empty path means the file dialog was cancelled.
        if (!path.isEmpty())
            loadPhotoFromFile(path);
    });
    connect(ui->b_PastePhoto, &QPushButton::clicked, this, &Tf_ClientsEdit::pastePhoto);

    ClientIn = makeAction(QStringLiteral("ClientIn"), QStringLiteral("Приход"));
    ClientOut = makeAction(QStringLiteral("ClientOut"), QStringLiteral("Уход"));
    Stolin = makeAction(QStringLiteral("Stolin"), QStringLiteral("Сел за стол"));
    StolOut = makeAction(QStringLiteral("StolOut"), QStringLiteral("Встал из-за стола"));
    // CCardAdd has no tool button; it is reached through the payment-card grid's pop-up menu.
    CCardAdd = makeAction(QStringLiteral("CCardAdd"), QStringLiteral("Новая карточка"));
    CCardDel = makeAction(QStringLiteral("CCardDel"), QStringLiteral("Удалить карточку"));
    ReportClientCard = makeAction(QStringLiteral("ReportClientCard"), QStringLiteral("Печать карточки"));
    ChipBuy = makeAction(QStringLiteral("ChipBuy"), QStringLiteral("Купить фишки"));
    ChipSell = makeAction(QStringLiteral("ChipSell"), QStringLiteral("Продать фишки"));
    CreditPlus = makeAction(QStringLiteral("CreditPlus"), QStringLiteral("Выдать кредит"));
    CreditMinus = makeAction(QStringLiteral("CreditMinus"), QStringLiteral("Вернуть кредит"));
    DebetPut = makeAction(QStringLiteral("DebetPut"), QStringLiteral("Начислить компенсацию"));
    DebetMinus = makeAction(QStringLiteral("DebetMinus"), QStringLiteral("Выплатить компенсацию"));
    ui->tb_ClientIn->setDefaultAction(ClientIn);
    ui->tb_ClientOut->setDefaultAction(ClientOut);
    ui->tb_Stolin->setDefaultAction(Stolin);
    ui->tb_StolOut->setDefaultAction(StolOut);
    ui->tb_ChipBuy->setDefaultAction(ChipBuy);
    ui->tb_ChipSell->setDefaultAction(ChipSell);
    ui->tb_CreditPlus->setDefaultAction(CreditPlus);
    ui->tb_CreditMinus->setDefaultAction(CreditMinus);
    ui->tb_DebetPut->setDefaultAction(DebetPut);
    ui->tb_DebetMinus->setDefaultAction(DebetMinus);
    ui->tb_ReportClientCard->setDefaultAction(ReportClientCard);
    connect(ClientIn, &QAction::triggered, this, &Tf_ClientsEdit::ClientInExecute);
    connect(ClientOut, &QAction::triggered, this, &Tf_ClientsEdit::ClientOutExecute);
    connect(Stolin, &QAction::triggered, this, &Tf_ClientsEdit::StolinExecute);
    connect(StolOut, &QAction::triggered, this, &Tf_ClientsEdit::StolOutExecute);
    connect(CCardDel, &QAction::triggered, this, &Tf_ClientsEdit::CCardDelExecute);
    connect(ReportClientCard, &QAction::triggered, this, [this] { printClientCard(this); });
    // Each action is paired with a member of ClientCashActions. The member is read from
    // openers().clientCash each time the action fires, so a function set after construction is the
    // one that runs.
    const std::array<std::pair<QAction *, std::function<void()> ClientCashActions::*>, 7> cash = {{
        {ChipBuy, &ClientCashActions::chipBuy},       {ChipSell, &ClientCashActions::chipSell},
        {CreditPlus, &ClientCashActions::creditPlus}, {CreditMinus, &ClientCashActions::creditMinus},
        {DebetPut, &ClientCashActions::debetPut},     {DebetMinus, &ClientCashActions::debetMinus},
        {CCardAdd, &ClientCashActions::ccardAdd},
    }};
    for (const auto &[action, member] : cash)
        connect(action, &QAction::triggered, this, [this, action, member] { runCash(action, openers().clientCash.*member); });
    // syncMonitor does nothing unless the card is in Monitor mode.
    createGrids();
    syncMonitor();
}

Tf_ClientsEdit::~Tf_ClientsEdit()
{
    // Clears the global only if it still points to this card, so the register's "delete
    // f_ClientsEdit" leaves no stale pointer.
    if (f_ClientsEdit == this)
        f_ClientsEdit = nullptr;
}

QAction *Tf_ClientsEdit::makeAction(const QString &name, const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    addAction(a);
    return a;
}

QLineEdit *Tf_ClientsEdit::edit(const QString &field) const
{
    // Callers use the result without checking it, so every column in fieldEdits needs a box named
    // "e_" plus the column in the form.
    return findChild<QLineEdit *>(QStringLiteral("e_") + field);
}

void Tf_ClientsEdit::createGrids()
{
    // Without the data module no grid gets a model.
    if (!DM_Qel)
        return;
    const auto grid = [this](QTableView *view, Dataset *ds, const QList<DatasetModel::Column> &columns) {
        // Each grid gets its own model over a data-module dataset; the model is owned by the card.
        auto *model = new DatasetModel(ds, this);
        model->setColumns(columns);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
    };
    grid(ui->gr_CCard, DM_Qel->ZQ_CCard,
         {{QStringLiteral("CARDNAME"), QStringLiteral("Карточка"), {}, {}},
          {QStringLiteral("CARDTNAME"), QStringLiteral("Тип"), {}, {}},
          {QStringLiteral("CARDDATE"), QStringLiteral("Срок действия"), {}, {}}});
    grid(ui->gr_Visits, DM_Qel->ZQ_ClientInOutAll,
         {{QStringLiteral("CLIENTIN"), QStringLiteral("Пришел"), QStringLiteral("dd.MM.yyyy hh:mm"), {}},
          {QStringLiteral("CLIENTOUT"), QStringLiteral("Ушел"), QStringLiteral("dd.MM.yyyy hh:mm"), {}},
          {QStringLiteral("Delta"), QStringLiteral("Пробыл"), {}, {}}});
    grid(ui->gr_Cards, DM_Qel->ZQ_Card,
         {{QStringLiteral("CARDNAME"), QStringLiteral("Карточка"), {}, {}},
          {QStringLiteral("CARDTNAME"), QStringLiteral("Тип"), {}, {}},
          {QStringLiteral("STATENAME"), QStringLiteral("Состояние"), {}, {}}});
    grid(ui->gr_Events, DM_Qel->ZQ_ClientHist,
         {{QStringLiteral("STATENAME"), QStringLiteral("Событие"), {}, {}},
          {QStringLiteral("EVENTTIME"), QStringLiteral("Время"), {}, {}},
          {QStringLiteral("CRESULT"), QStringLiteral("Сумма"), {}, {}},
          {QStringLiteral("TEXT"), QStringLiteral("Примечания"), {}, {}}});
    // The payment cards' pop-up menu; the grid's row is ZQ_CCard's current row.
    ui->gr_CCard->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->gr_CCard->addAction(CCardAdd);
    ui->gr_CCard->addAction(CCardDel);
    // The grid's selection moves ZQ_CCard's current row, so the card deleted by CCardDelExecute is
    // the one selected here.
    Dataset *ccard = DM_Qel->ZQ_CCard;
    connect(ui->gr_CCard->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [ccard](const QModelIndex &current) {
                if (current.isValid())
                    ccard->setCurrentRow(current.row());
            });
}

// ---- Modes ----------------------------------------------------------------------------

void Tf_ClientsEdit::prepareAdd(const QDateTime &now)
{
    m_mode = Mode::Add;
    setWindowTitle(QStringLiteral("Новый клиент"));
    setReadOnly(false);
    // With no originals, changedValues would report every value as changed.
    m_original.clear();
    // Every line edit whose name starts with "e_" is cleared, including display-only boxes outside
    // fieldEdits.
    for (QLineEdit *e : findChildren<QLineEdit *>(QRegularExpression(QStringLiteral("^e_"))))
        e->clear();
    ui->m_HARACTER->clear();
    ui->cb_Type->setCurrentIndex(0);
    ui->cb_Member->setChecked(false);
    setPicker(ui->dtp_Reg, m_regTime, now);
    // The birth date starts 17 years before now, keeping the time of day of now.
    setPicker(ui->dtp_Birth, m_birthTime, now.addYears(-17));
    ui->e_SEX->setText(QStringLiteral("М"));
    ui->rb_M->setChecked(true);
    m_photos = {};
    // New photos start empty and unflagged, so profileValues includes a photo only after one is
    // loaded or pasted.
    m_photoLoaded = {};
    showPhotos();
}

void Tf_ClientsEdit::prepareEdit()
{
    m_mode = Mode::Edit;
    setWindowTitle(QStringLiteral("Редактирование данных клиента"));
    setReadOnly(false);
    // Fills the boxes and records the originals that changedValues compares against.
    loadRow();
    // Stored photos are shown but not flagged, so they are not written back unless replaced.
    m_photoLoaded = {};
    // An empty sex becomes "М". Since it differs from the null original, it counts as a change on
    // confirm.
    if (ui->e_SEX->text().isEmpty())
        ui->e_SEX->setText(QStringLiteral("М"));
    (ui->e_SEX->text() == QStringLiteral("Ж") ? ui->rb_F : ui->rb_M)->setChecked(true);
}

void Tf_ClientsEdit::prepareMonitor()
{
    m_mode = Mode::Monitor;
    setWindowTitle(QStringLiteral("Монитор клиента"));
    setReadOnly(true);
    // The read-only state is set first, then syncMonitor reloads the row and sets the actions.
    syncMonitor();
}

void Tf_ClientsEdit::setReadOnly(bool readOnly)
{
    const bool monitor = readOnly;
    for (const FieldEdit &f : fieldEdits)
        edit(QString::fromLatin1(f.field))->setReadOnly(readOnly || !f.profile);
    ui->m_HARACTER->setReadOnly(readOnly);
    ui->cb_Type->setEnabled(!readOnly);
    // The sex is set by the two buttons while adding or editing.
    ui->e_SEX->setReadOnly(true);
    ui->e_SEX->setEnabled(monitor);
    ui->rb_M->setVisible(!monitor);
    ui->rb_F->setVisible(!monitor);
    ui->cb_Member->setEnabled(!monitor);
    // The monitor shows the operations panel; adding and editing show the confirm panel and the
    // photo buttons instead.
    ui->p_Oper->setVisible(monitor);
    ui->p_Confirm->setVisible(!monitor);
    ui->b_LoadPhoto->setVisible(!monitor);
    ui->b_PastePhoto->setVisible(!monitor);
    // Date pickers are used for editing, and plain text labels for the monitor.
    ui->dtp_Birth->setVisible(!monitor);
    ui->dtp_Reg->setVisible(!monitor);
    ui->l_BirthText->setVisible(monitor);
    ui->l_RegText->setVisible(monitor);
}

void Tf_ClientsEdit::loadRow()
{
    Dataset *ds = currentClients();
    m_original.clear();
    // With no list, a closed list or eof, every box is blank and every original is null.
    const bool has = ds && ds->isOpen() && !ds->eof();
    const auto value = [&](const QString &f) { return has ? ds->value(f) : QVariant(); };
    for (const FieldEdit &f : fieldEdits) {
        const QString field = QString::fromLatin1(f.field);
        const QVariant v = value(field);
        if (f.profile)
            m_original.insert(field, v);
        // Display-only amounts use the money format; everything else uses the dataset's own
        // rendering.
        edit(field)->setText(f.kind == Kind::Money && !f.profile ? DatasetModel::formatValue(v, kMoney)
                                                                : Dataset::renderText(v));
    }
    ui->e_game->setText(has ? ds->text(QStringLiteral("GAMENAME")) : QString());
    ui->e_STOLNAME->setText(has ? ds->text(QStringLiteral("STOLNAME")) : QString());
    ui->e_Saldo->setText(DatasetModel::formatValue(value(QStringLiteral("Saldo")), kMoney));
    const QVariant haracter = value(QStringLiteral("HARACTER"));
    m_original.insert(QStringLiteral("HARACTER"), haracter);
    ui->m_HARACTER->setPlainText(haracter.toString());
    const QVariant type = value(QStringLiteral("CLIENTTCODE"));
    m_original.insert(QStringLiteral("CLIENTTCODE"), type);
    // findData gives -1 for a code that is not in the list, and qMax turns that into item 0, the
    // empty type.
    ui->cb_Type->setCurrentIndex(qMax(0, type.isNull() ? 0 : ui->cb_Type->findData(type)));
    const QVariant member = value(QStringLiteral("CLUBMEMBER"));
    m_original.insert(QStringLiteral("CLUBMEMBER"), member);
    ui->cb_Member->setChecked(member.toInt() == 1);
    const QVariant birth = value(QStringLiteral("BITHDAY"));
    const QVariant reg = value(QStringLiteral("REGDATE"));
    m_original.insert(QStringLiteral("BITHDAY"), birth);
    m_original.insert(QStringLiteral("REGDATE"), reg);
    // A null date shows 2000-01-01 in the picker while the original stays null. birthValue then
    // differs from the original, so confirming writes that date.
    setPicker(ui->dtp_Birth, m_birthTime, birth.isNull() ? WallTime::make(QDate(2000, 1, 1)) : WallTime::wall(birth.toDateTime()));
    setPicker(ui->dtp_Reg, m_regTime, reg.isNull() ? WallTime::make(QDate(2000, 1, 1)) : WallTime::wall(reg.toDateTime()));
    ui->l_BirthText->setText(birth.isNull() ? QString() : birth.toDateTime().toString(QStringLiteral("dd.MM.yyyy")));
    ui->l_RegText->setText(reg.isNull() ? QString() : reg.toDateTime().toString(QStringLiteral("dd.MM.yyyy")));
    // The birthday in red on the day, by the workstation's clock.
    ui->l_BirthText->setStyleSheet(ClientRules::birthdayToday(birth, WallTime::now().date())
                                       ? QStringLiteral("color: red")
                                       : QStringLiteral("color: black"));
    // Photographs as stored (read for the shown client only).
    for (int i = 0; i < 3; ++i)
        m_photos[static_cast<size_t>(i)] =
            DM_Qel && DM_Qel->ZQ_ClientPhoto->isOpen() && has
                ? DM_Qel->ZQ_ClientPhoto->value(QString::fromLatin1(photoColumns[static_cast<size_t>(i)])).toByteArray()
                : QByteArray();
    showPhotos();
    // Today's figures and the latest visit.
    if (DM_Qel) {
        // Each figure is the first row's value in money format, or empty when its dataset is
        // closed or empty.
        const auto today = [](Dataset *d, const char *f) {
            return d->isOpen() && !d->isEmpty() ? DatasetModel::formatValue(d->valueAt(0, QString::fromLatin1(f)), kMoney)
                                                : QString();
        };
        ui->t_Drop->setText(today(DM_Qel->ZQ_CDropToday, "CDROP"));
        ui->t_Result->setText(today(DM_Qel->ZQ_CResultToday, "CResult"));
        ui->t_Debet->setText(today(DM_Qel->ZQ_DebetMinus, "CDebetAll"));
        ui->t_Credit->setText(today(DM_Qel->ZQ_CreditMinus, "CCreditAll"));
        ui->t_BetMin->setText(today(DM_Qel->ZQ_BetWinToday, "BETMIN"));
        ui->t_BetMax->setText(today(DM_Qel->ZQ_BetWinToday, "BETMAX"));
        ui->t_LooseMax->setText(today(DM_Qel->ZQ_BetWinToday, "LOOSEMAX"));
        Dataset *bw = DM_Qel->ZQ_BetWinToday;
        // WINMAX is formatted by TDM_Qel::winMaxText instead of the money format.
        ui->t_WinMax->setText(bw->isOpen() && !bw->isEmpty()
                                  ? TDM_Qel::winMaxText(bw->valueAt(0, QStringLiteral("WINMAX")))
                                  : QString());
        Dataset *last = DM_Qel->ZQ_ClientLastIn;
        const bool visit = last->isOpen() && !last->isEmpty();
        // The last visit's times and duration come from the first row of ZQ_ClientLastIn.
        ui->t_In->setText(visit ? last->textAt(0, QStringLiteral("CLIENTIN")) : QString());
        ui->t_Out->setText(visit ? last->textAt(0, QStringLiteral("CLIENTOUT")) : QString());
        ui->t_Delta->setText(visit ? last->textAt(0, QStringLiteral("Delta")) : QString());
    }
}

void Tf_ClientsEdit::showPhotos()
{
    QLabel *const labels[] = {ui->img_Photo1, ui->img_Photo2, ui->img_Photo3};
    for (int i = 0; i < 3; ++i) {
        QPixmap pm;
        // Empty or unreadable bytes give a null pixmap, which clears the label.
        pm.loadFromData(m_photos[static_cast<size_t>(i)]);
        // Each photo is scaled to fit its label's minimum size, keeping its proportions.
        labels[i]->setPixmap(pm.isNull() ? QPixmap()
                                         : pm.scaled(labels[i]->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void Tf_ClientsEdit::setPicker(QDateEdit *picker, QTime &time, const QDateTime &value)
{
    // The picker shows the date; the time of day it was given stays with the value.
    picker->setDate(value.date());
    // The time of day is kept, so writing the date does not replace the stored time with midnight.
    time = value.time();
}

// Combines the picker's date with the time kept by setPicker.
QDateTime Tf_ClientsEdit::birthValue() const { return WallTime::make(ui->dtp_Birth->date(), m_birthTime); }

// Clamped to 0..2, so for example a tab index of -1 picks slot 0.
int Tf_ClientsEdit::visiblePhoto() const { return qBound(0, ui->tc_Photo->currentIndex(), 2); }

bool Tf_ClientsEdit::loadPhotoFromFile(const QString &path)
{
    const QByteArray bytes = ClientPhotos::fileBytes(path);
    // A file that gives no bytes changes nothing and returns false.
    if (bytes.isEmpty())
        return false;
    m_photos[static_cast<size_t>(visiblePhoto())] = bytes;
    // The flag marks the slot as new, so profileValues includes it.
    m_photoLoaded[static_cast<size_t>(visiblePhoto())] = true;
    showPhotos();
    return true;
}

bool Tf_ClientsEdit::pastePhoto()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // The method returns false when the clipboard has no image.
    if (!mime || !mime->hasImage())
        return false;
    // The pasted image is stored as PNG bytes; empty bytes change nothing.
    const QByteArray bytes = ClientPhotos::pngBytes(qvariant_cast<QImage>(mime->imageData()));
    if (bytes.isEmpty())
        return false;
    m_photos[static_cast<size_t>(visiblePhoto())] = bytes;
    m_photoLoaded[static_cast<size_t>(visiblePhoto())] = true;
    showPhotos();
    return true;
}

// ---- Values ---------------------------------------------------------------------------

QString Tf_ClientsEdit::fio() const { return ui->e_FIO->text(); }
QString Tf_ClientsEdit::nickname() const { return ui->e_NICKNAME->text(); }

QVariantMap Tf_ClientsEdit::profileValues() const
{
    QVariantMap v;
    // Only profile boxes are collected, each converted by editValue for its kind.
    for (const FieldEdit &f : fieldEdits)
        if (f.profile)
            v.insert(QString::fromLatin1(f.field), editValue(edit(QString::fromLatin1(f.field))->text(), f.kind));
    const QString haracter = ui->m_HARACTER->toPlainText();
    v.insert(QStringLiteral("HARACTER"), haracter.isEmpty() ? QVariant() : QVariant(haracter));
    // Item 0 gives null, meaning no type.
    v.insert(QStringLiteral("CLIENTTCODE"), ui->cb_Type->currentData());
    v.insert(QStringLiteral("CLUBMEMBER"), ui->cb_Member->isChecked() ? 1 : 0);
    // Both dates are always present in the map, each built from the picker's date and the kept
    // time.
    v.insert(QStringLiteral("BITHDAY"), birthValue());
    v.insert(QStringLiteral("REGDATE"), WallTime::make(ui->dtp_Reg->date(), m_regTime));
    // Only photos flagged as loaded enter the map; the others are left out rather than written as
    // empty.
    for (int i = 0; i < 3; ++i)
        if (m_photoLoaded[static_cast<size_t>(i)])
            v.insert(QString::fromLatin1(photoColumns[static_cast<size_t>(i)]), m_photos[static_cast<size_t>(i)]);
    return v;
}

QVariantMap Tf_ClientsEdit::changedValues() const
{
    QVariantMap changed;
    const QVariantMap now = profileValues();
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        const bool photo = it.key().startsWith(QStringLiteral("PHOTO"));
        // Photos in the map are always counted as changes, as is any key without an original;
        // after prepareAdd that means every key.
        if (photo || !m_original.contains(it.key()) || !sameValue(m_original.value(it.key()), it.value()))
            changed.insert(it.key(), it.value());
    }
    return changed;
}

void Tf_ClientsEdit::accept()
{
    // The monitor has nothing to check, so confirming just closes it.
    if (m_mode == Mode::Monitor) {
        QDialog::accept();
        return;
    }
    const QString problem =
        ClientRules::cardCheck(fio(), GetCurTime(), birthValue());
    // A non-empty text from cardCheck is shown as a warning and the card stays open.
    if (!problem.isEmpty()) {
        Messages::warning(problem, this);
        return;
    }
    QList<QLineEdit *> amounts;
    for (const FieldEdit &f : fieldEdits)
        if (f.kind == Kind::Money && f.profile)
            amounts << edit(QString::fromLatin1(f.field));
    // The profile amount boxes are passed to AmountInput::confirm; when it returns false the card
    // stays open.
    if (!AmountInput::confirm(amounts, this))
        return;
    QDialog::accept();
}

// ---- Monitor --------------------------------------------------------------------------

void Tf_ClientsEdit::syncMonitor()
{
    // Only the monitor follows the register's current row; an add or edit card keeps its own
    // values.
    if (m_mode != Mode::Monitor)
        return;
    loadRow();
    Dataset *ds = currentClients();
    const bool has = ds && ds->isOpen() && !ds->eof();
    const bool cards = DM_Qel && DM_Qel->ZQ_CCard->isOpen() && !DM_Qel->ZQ_CCard->isEmpty();
    // monitorState takes the row's STCODE, STOLCODE and CLUBMEMBER, whether there are payment
    // cards, and whether the user has the U right on VX_Kassa, and it returns the allowed
    // operations.
    const ClientRules::MonitorState s = ClientRules::monitorState(
        has ? ds->value(QStringLiteral("STCODE")) : QVariant(), has ? ds->value(QStringLiteral("STOLCODE")) : QVariant(),
        has ? ds->value(QStringLiteral("CLUBMEMBER")) : QVariant(), cards, has && Session::current().rights.allows(QStringLiteral("VX_Kassa"), QStringLiteral("U")));
    // Visit and table actions also need a row, whatever the state allows.
    ClientIn->setEnabled(has && s.arrive);
    ClientOut->setEnabled(has && s.depart);
    Stolin->setEnabled(has && s.seat);
    StolOut->setEnabled(has && s.unseat);
    ui->cb_Member->setChecked(s.member);
    CCardDel->setEnabled(s.ccardDel);
    // The finance box is shown only for a row whose state allows it.
    ui->gb_Finance->setVisible(has && s.finance);
}

void Tf_ClientsEdit::applyRights()
{
    const bool change = Session::current().rights.allows(QStringLiteral("VX_Client"), QStringLiteral("U"));
    // Hidden actions also refuse to run from code, because runVisit checks visibility.
    for (QAction *a : {ClientIn, ClientOut, Stolin, StolOut, CCardAdd, CCardDel})
        a->setVisible(change);
}

void Tf_ClientsEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    try {
        // In the monitor the register is refreshed first, so the row and the figures are current
        // before syncMonitor reloads them.
        if (m_mode == Mode::Monitor && f_Clients)
            f_Clients->RefrashExecute();
        ui->PageControl1->setCurrentIndex(0);
        applyRights();
        syncMonitor();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "client card show", e);
    }
}

void Tf_ClientsEdit::runVisit(QAction *action, const std::function<int(ClientVisits &, int)> &operation)
{
    // Run from code, a disabled action does nothing either.
    if (!action->isEnabled() || !action->isVisible() || !DM_Qel || !DM)
        return;
    const QVariant code = DM_Qel->currentClientCode();
    // With no current client the operation is skipped, but the register is still refreshed and the
    // monitor still synced.
    if (!code.isNull()) {
        try {
            ClientVisits visits(DM->ZConnection);
            // The operation's int result is turned back into ClientVisits::Result. A result whose
            // message is empty shows no warning.
            const QString text = ClientVisits::message(static_cast<ClientVisits::Result>(operation(visits, code.toInt())));
            if (!text.isEmpty())
                Messages::warning(text, this);
        } catch (const DbError &e) {
            logFailure(lcDb(), QStringLiteral("visit operation"), e);
            Messages::error(QStringLiteral("Ошибка записи в базу данных!"), this);
        } catch (const std::exception &e) {
            logFailure(lcDb(), "visit operation", e);
            Messages::error(QStringLiteral("Ошибка записи в базу данных!"), this);
        }
    }
    if (f_Clients)
        f_Clients->RefrashExecute();
    // Reloads the row so that the enabled actions match the visit just recorded.
    syncMonitor();
}

void Tf_ClientsEdit::ClientInExecute()
{
    runVisit(ClientIn, [](ClientVisits &v, int c) { return static_cast<int>(v.arrive(c)); });
}

void Tf_ClientsEdit::ClientOutExecute()
{
    runVisit(ClientOut, [](ClientVisits &v, int c) { return static_cast<int>(v.depart(c)); });
}

void Tf_ClientsEdit::StolinExecute()
{
    runVisit(Stolin, [this](ClientVisits &v, int c) {
        // The table list is re-read before the chooser is shown.
        DM_Qel->ZQ_Stoly->refresh();
        // The chooser is created once and reused.
        if (!StolChois)
            StolChois = new TStolChois(this);
        // A cancelled chooser or no chosen table ends as NoChange without a seat being written.
        if (ClientsModalRunner(StolChois) != QDialog::Accepted)
            return static_cast<int>(ClientVisits::Result::NoChange);
        const QVariant stol = StolChois->chosenStolCode();
        if (stol.isNull())
            return static_cast<int>(ClientVisits::Result::NoChange);
        return static_cast<int>(v.seat(c, stol.toInt()));
    });
}

void Tf_ClientsEdit::StolOutExecute()
{
    runVisit(StolOut, [](ClientVisits &v, int c) { return static_cast<int>(v.unseat(c)); });
}

void Tf_ClientsEdit::CCardDelExecute()
{
    if (!CCardDel->isEnabled() || !DM_Qel || !DM)
        return;
    Dataset *ccard = DM_Qel->ZQ_CCard;
    // Nothing happens when there is no current payment card.
    if (!ccard->isOpen() || ccard->eof())
        return;
    if (!Messages::ask(QStringLiteral("Подтвердить удаление?"), this))
        return;
    try {
        const int code = ccard->value(QStringLiteral("CCARDCODE")).toInt();
        // The delete of the current card, chosen through the grid's selection, runs inside
        // Sql::runWrite.
        Sql::runWrite(DM->ZConnection, [code] { CCardWriter(DM->ZConnection).remove(code); });
    } catch (const std::exception &e) {
        logFailure(lcDb(), "payment card delete", e);
        Messages::error(QStringLiteral("Не удалось удалить"), this);
    }
    // The cards are re-read even after a failed delete, so the grid shows what is stored.
    try {
        ccard->refresh();
    } catch (const std::exception &e) {
        logFailure(lcDb(), "payment cards re-read", e);
    }
    syncMonitor();
}

void Tf_ClientsEdit::runCash(QAction *action, const std::function<void()> &operation)
{
    // An action with no function set does nothing, so no refresh runs.
    if (!action->isEnabled() || !operation)
        return;
    try {
        operation();
    } catch (const std::exception &e) {
        // Cash errors are only logged here; the register refresh and syncMonitor still run.
        logFailure(lcUi(), "cash-desk client operation", e);
    }
    if (f_Clients)
        f_Clients->RefrashExecute();
    syncMonitor();
}
