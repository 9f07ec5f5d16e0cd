/*
 * A dialog that shows one staff card (PersonCard) for adding, editing or viewing. The constructor
 * sets field limits and validators and fills the position and state lists. In View mode it also
 * makes the fields read-only and swaps the date pickers for date texts. setCard copies a card into
 * the widgets, card reads it back, and accept checks the name and passes the card to onConfirm
 * before closing. The photo is kept as bytes in m_photo, replaced from the clipboard and redrawn
 * by showPhoto.
 */
#include "u_PersEdit.h"
#include "ui_u_PersEdit.h"

#include "Dataset.h"
#include "Messages.h"
#include "StaffUi.h"
#include "u_DM_Qel.h"

#include <QClipboard>
#include <QDoubleValidator>
#include <QGuiApplication>
#include <QImage>
#include <QIntValidator>
#include <QLocale>
#include <QPixmap>

namespace {
// The format of the date texts shown in View mode.
const QString DateText = QStringLiteral("dd.MM.yyyy");

void choose(QComboBox *box, const QVariant &code)
{
    // A null code clears the selection. A code missing from the list also gives -1 through
    // findData, so the box ends up empty.
    box->setCurrentIndex(code.isNull() ? -1 : box->findData(code.toInt()));
}

QVariant chosen(const QComboBox *box)
{
    // No selection reads back as null, so choose and chosen carry a null code both ways.
    return box->currentIndex() < 0 ? QVariant() : box->currentData();
}

QString dateText(const QDate &d) { return d.isValid() ? d.toString(DateText) : QString(); }
} // namespace

Tf_PersEdit::Tf_PersEdit(Mode mode, QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tf_PersEdit>()), m_mode(mode)
{
    ui->setupUi(this);
    ui->e_FIO->setMaxLength(PersonCard::FioLength);
    ui->e_Adres->setMaxLength(PersonCard::AdresLength);
    ui->e_Phone->setMaxLength(PersonCard::PhoneLength);
    ui->e_BestGame->setMaxLength(PersonCard::BestGameLength);
    ui->e_FormerJob->setMaxLength(PersonCard::FormerJobLength);
    ui->e_Category->setValidator(new QIntValidator(0, 32767, this));
    auto *bonus = new QDoubleValidator(this);
    bonus->setLocale(QLocale::c());
    ui->e_Bonus->setValidator(bonus);
    // Without DM_Qel the lists receive nullptr.
    StaffUi::fillBookList(ui->cb_Position, DM_Qel ? DM_Qel->ZQ_Dolzh : nullptr, QStringLiteral("POSCODE"), QStringLiteral("POSNAME"));
    StaffUi::fillBookList(ui->cb_State, DM_Qel ? DM_Qel->ZQ_PersState : nullptr, QStringLiteral("PERSTCODE"), QStringLiteral("STATENAME"));
    connect(ui->ch_Fired, &QCheckBox::toggled, this, &Tf_PersEdit::firedToggled);
    connect(ui->b_Paste, &QToolButton::clicked, this, &Tf_PersEdit::pastePhoto);
    connect(ui->m_Haracter, &QPlainTextEdit::textChanged, this, [this] {
        // The column holds 80 characters.
        const QString text = ui->m_Haracter->toPlainText();
        // Cutting the text sets it again, which re-emits textChanged. The second pass is within
        // the limit and stops.
        if (text.size() > PersonCard::HaracterLength)
            ui->m_Haracter->setPlainText(text.left(PersonCard::HaracterLength));
    });

    const bool view = mode == Mode::View;
    setWindowTitle(mode == Mode::Add    ? QStringLiteral("Новый сотрудник")
                   : mode == Mode::Edit ? QStringLiteral("Редактировать данные сотрудника")
                                        : QStringLiteral("Карточка сотрудника"));
    for (QLineEdit *e : {ui->e_FIO, ui->e_Adres, ui->e_Phone, ui->e_Category, ui->e_BestGame, ui->e_FormerJob, ui->e_Bonus})
        e->setReadOnly(view);
    ui->m_Haracter->setReadOnly(view);
    ui->cb_Position->setEnabled(!view);
    ui->cb_State->setEnabled(!view);
    // Viewing shows the dates as texts in place of their pickers.
    for (QWidget *w : {static_cast<QWidget *>(ui->dt_Birth), static_cast<QWidget *>(ui->dt_Employ),
                       static_cast<QWidget *>(ui->dt_Fire)})
        w->setVisible(!view);
    for (QWidget *w : {ui->t_Birth, ui->t_Employ, ui->t_Fire})
        w->setVisible(view);
    ui->b_Paste->setVisible(!view);
    // View mode hides the buttons, and accept also returns at once in View mode.
    ui->p_Buttons->setVisible(!view);
    ui->ch_Fired->setEnabled(!view);
}

Tf_PersEdit::~Tf_PersEdit() = default;

void Tf_PersEdit::setCard(const PersonCard &c, const QDate &today)
{
    ui->e_FIO->setText(c.fio);
    ui->e_Adres->setText(c.adres);
    ui->e_Phone->setText(c.phone);
    ui->e_BestGame->setText(c.bestGame);
    ui->e_FormerJob->setText(c.formerJob);
    ui->e_Category->setText(c.category.isNull() ? QString() : QString::number(c.category.toInt()));
    // The 'g' format with 15 digits keeps the stored value without trailing zeros.
    ui->e_Bonus->setText(c.bonus.isNull() ? QString() : QString::number(c.bonus.toDouble(), 'g', 15));
    ui->m_Haracter->setPlainText(c.haracter);
    choose(ui->cb_Position, c.posCode);
    choose(ui->cb_State, c.perstCode);
    // The pickers need a date even when the card has none. Birth defaults to twenty years back and
    // the other two to today, while the View texts stay empty.
    ui->dt_Birth->setDate(c.birth.isValid() ? c.birth : today.addYears(-20));
    ui->dt_Employ->setDate(c.employDate.isValid() ? c.employDate : today);
    ui->dt_Fire->setDate(c.fireDate.isValid() ? c.fireDate : today);
    ui->t_Birth->setText(dateText(c.birth));
    ui->t_Employ->setText(dateText(c.employDate));
    ui->t_Fire->setText(dateText(c.fireDate));
    // A stored fire date checks the box, and firedToggled enables the picker only outside View
    // mode.
    ui->ch_Fired->setChecked(c.fireDate.isValid());
    firedToggled(c.fireDate.isValid());
    m_photo = c.photo;
    showPhoto();
}

PersonCard Tf_PersEdit::card() const
{
    PersonCard c;
    c.fio = ui->e_FIO->text();
    c.adres = ui->e_Adres->text();
    c.phone = ui->e_Phone->text();
    c.bestGame = ui->e_BestGame->text();
    c.formerJob = ui->e_FormerJob->text();
    c.haracter = ui->m_Haracter->toPlainText();
    // An empty category reads as null. Otherwise the validator has already limited the text to
    // whole numbers.
    c.category = ui->e_Category->text().trimmed().isEmpty() ? QVariant() : QVariant(ui->e_Category->text().toInt());
    c.bonus = ui->e_Bonus->text().trimmed().isEmpty() ? QVariant() : QVariant(QLocale::c().toDouble(ui->e_Bonus->text()));
    c.posCode = chosen(ui->cb_Position);
    c.perstCode = chosen(ui->cb_State);
    // Birth and employment dates are always read from the pickers, so a card without them comes
    // back with the defaults setCard chose.
    c.birth = ui->dt_Birth->date();
    c.employDate = ui->dt_Employ->date();
    // The fire date stays null unless the box is checked.
    c.fireDate = ui->ch_Fired->isChecked() ? ui->dt_Fire->date() : QDate();
    c.photo = m_photo;
    return c;
}

void Tf_PersEdit::firedToggled(bool on)
{
    ui->dt_Fire->setEnabled(on && m_mode != Mode::View);
}

void Tf_PersEdit::pastePhoto()
{
    const QImage image = QGuiApplication::clipboard()->image();
    // A clipboard without an image leaves the current photo unchanged.
    if (image.isNull())
        return;
    m_photo = PersonCard::bitmapBytes(image);
    showPhoto();
}

void Tf_PersEdit::showPhoto()
{
    QPixmap pixmap;
    // Bytes that are empty or fail to decode clear the label.
    if (!m_photo.isEmpty() && pixmap.loadFromData(m_photo))
        ui->DBImage1->setPixmap(pixmap.scaled(ui->DBImage1->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        ui->DBImage1->clear();
}

void Tf_PersEdit::accept()
{
    if (m_mode == Mode::View)
        return;
    if (ui->e_FIO->text().trimmed().isEmpty()) {
        Messages::information(QStringLiteral("Введите ФИО сотрудника!"), this);
        return;
    }
    // If onConfirm returns false the dialog stays open. Without a handler, accept closes after the
    // name check.
    if (onConfirm && !onConfirm(card()))
        return;
    QDialog::accept();
}
