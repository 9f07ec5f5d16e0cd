/*
 * Configures the card reader's serial port and handles each card it reads. The constructor
 * registers the dialog as f_Comm and FormCreate fills the four setting lists, loads the saved
 * settings into m_config, copies them into ReaderDefaults, wires the controls and the port, and
 * tries to open the port. Every change in the dialog updates m_config and the port at once.
 * Settings are written when the program hides the dialog, or in the destructor if no write has
 * succeeded. Each card read reaches GetCard, which looks the card up and sends it to registration,
 * reactivation, the cards register or the client monitor.
 */
#include "u_Comm.h"
#include "ui_u_Comm.h"

#include "CardReadRule.h"
#include "ClientsModal.h"
#include "ClubCards.h"
#include "DataModule.h"
#include "F_CardFlow.h"
#include "FormStorage.h"
#include "IniFile.h"
#include "Logging.h"
#include "Messages.h"
#include "Openers.h"
#include "Session.h"
#include "Sql.h"
#include "u_Cards.h"
#include "u_CardsEdit.h"
#include "u_Clients.h"
#include "u_ClientsEdit.h"
#include "u_GlobalConstant.h"

#include <QApplication>
#include <QDir>
#include <QHideEvent>

using ReaderSettings::List;

namespace {
// The four lists in the order every loop here fills, shows and applies them; list and settingName
// each need a case for every one.
const List Lists[] = {List::BaudRate, List::DataBits, List::Parity, List::StopBits};
// The state texts passed through setState to the opener's readerState callback.
const QString On = QStringLiteral("Картридер вкл");
const QString Off = QStringLiteral("Картридер выкл");

// The protocol's name of each list's setting.
QString settingName(List which)
{
    // The prefix of a protocol line, followed by the entry's text; a value outside the four gets
    // an empty prefix.
    switch (which) {
    case List::BaudRate: return QStringLiteral("Baudrate: ");
    case List::DataBits: return QStringLiteral("Databits: ");
    case List::Parity: return QStringLiteral("Parity: ");
    case List::StopBits: return QStringLiteral("StopBits: ");
    }
    return {};
}
} // namespace

Tf_Comm::Tf_Comm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::Tf_Comm>())
{
    // setupUi must come before FormCreate, because list() and the connections reach the form's
    // widgets.
    ui->setupUi(this);
    f_Comm = this;
    FormCreate();
}

Tf_Comm::~Tf_Comm()
{
    // Settings not written during the run are written now; no box at the program's end.
    if (!m_saved) {
        // The file is loaded before m_config saves into it, so the write goes into its current
        // contents and not into an empty file.
        IniFile ini;
        ini.load(settingsFile());
        m_config.save(ini);
        if (!ini.save(settingsFile()))
            qCWarning(lcReader) << "card reader settings not written:" << settingsFile();
    }
}

// Both files sit in the form storage directory: the first holds the user's settings, the second
// the factory positions that Button2Click restores.
QString Tf_Comm::settingsFile() { return QDir(FormStorage::directory()).filePath(QStringLiteral("Tavrel.ini")); }
QString Tf_Comm::factoryFile() { return QDir(FormStorage::directory()).filePath(QStringLiteral("CardReader.ini")); }

// Returns nullptr for any value outside the four, which is why callers only loop over Lists.
QComboBox *Tf_Comm::list(List which) const
{
    switch (which) {
    case List::BaudRate: return ui->comboBaudRate;
    case List::DataBits: return ui->ComboDataBits;
    case List::Parity: return ui->ComboParity;
    case List::StopBits: return ui->ComboStopbits;
    }
    return nullptr;
}

// Finds the box by object name and returns nullptr when no child has that name.
QCheckBox *Tf_Comm::checkBox(const char *name) const { return findChild<QCheckBox *>(QString::fromLatin1(name)); }
// Empty lines are dropped, so "a\n\nb" gives two lines.
QStringList Tf_Comm::protocolLines() const { return ui->memo1->toPlainText().split('\n', Qt::SkipEmptyParts); }

void Tf_Comm::FormCreate()
{
    // The entries must be in place before showConfig, since setCurrentIndex works on positions
    // within them.
    for (List l : Lists)
        list(l)->addItems(ReaderSettings::entries(l));
    IniFile ini;
    // If the file does not load, m_config keeps its initial values, and those become the defaults.
    if (ini.load(settingsFile()))
        m_config.load(ini);
    // A snapshot of the settings as loaded; Button2Click takes its line states from it.
    ReaderDefaults = m_config;
    showConfig();

    // activated fires only on the user's choice, so the positions that showConfig sets never come
    // back through listChanged.
    for (List l : Lists)
        connect(list(l), &QComboBox::activated, this, [this, l](int position) { listChanged(l, position); });
    // clicked comes only from the user, not from setChecked, so showConfig does not trigger
    // lineClicked.
    for (QCheckBox *box : {ui->ChRTS, ui->ChDTR, ui->ChBREAK, ui->ChXON})
        connect(box, &QCheckBox::clicked, this, [this, box] { lineClicked(box); });
    // The name is stored on each edit, but the port only takes it at its next open.
    connect(ui->EditDevName, &QLineEdit::textEdited, this, [this](const QString &t) { m_config.deviceName = t; });
    connect(ui->ButtonOpen, &QPushButton::clicked, this, &Tf_Comm::ButtonOpenClick);
    connect(ui->ButtonClose, &QPushButton::clicked, this, &Tf_Comm::ButtonCloseClick);
    connect(ui->Button2, &QPushButton::clicked, this, &Tf_Comm::Button2Click);
    connect(ui->Buttonreset, &QPushButton::clicked, this, &Tf_Comm::ButtonresetClick);

    connect(&m_port, &CardReaderPort::lineRead, this, [this](const QString &line) {
        // Every read line is kept in m_read and shown in Memo2 until ButtonresetClick clears both.
        m_read << line;
        ui->Memo2->appendPlainText(line);
    });
    connect(&m_port, &CardReaderPort::protocol, this, &Tf_Comm::protocol);
    // A port error changes only the state text; m_config and the boxes stay as they were.
    connect(&m_port, &CardReaderPort::closedByError, this, [this] { setState(Off); });
    connect(&m_port, &CardReaderPort::cardRead, this, &Tf_Comm::GetCard);
    // A read reacts over the working windows; under the login, a question or an input
    // dialog it is only logged.
    m_port.mayReact = [] { return CardReadRule::mayReactOver(QApplication::activeModalWidget()); };

    applySettings();
    applyLines(m_config.rts, m_config.dtr, m_config.brk, m_config.xon);
    m_port.setDeviceName(m_config.deviceName);
    // Without a reader the program runs on; the user may open the port later.
    if (m_port.open()) {
        // RTS and DTR are set again once the port is open, because applyLines ran while it was
        // still closed.
        m_port.setRts(m_config.rts);
        m_port.setDtr(m_config.dtr);
        setState(On);
    } else {
        setState(Off);
    }
}

void Tf_Comm::showConfig()
{
    for (List l : Lists) {
        // Blocks the list's signals while its position is set from m_config.
        const QSignalBlocker block(list(l));
        list(l)->setCurrentIndex(m_config.position(l));
    }
    ui->EditDevName->setText(m_config.deviceName);
    ui->ChRTS->setChecked(m_config.rts);
    ui->ChDTR->setChecked(m_config.dtr);
    ui->ChBREAK->setChecked(m_config.brk);
    ui->ChXON->setChecked(m_config.xon);
}

void Tf_Comm::applySettings()
{
    for (List l : Lists)
        if (!m_port.setSetting(l, m_config.position(l)))
            qCWarning(lcReader) << "card reader setting not taken:" << list(l)->itemText(m_config.position(l));
}

void Tf_Comm::applyLines(bool rts, bool dtr, bool brk, bool xon)
{
    // Best effort: a closed port or a device without the line refuses quietly.
    m_port.setDtr(dtr);
    m_port.setRts(rts);
    m_port.setBreak(brk);
    m_port.setXon(xon);
}

void Tf_Comm::listChanged(List which, int position)
{
    // The position is kept even when the port cannot take the entry here.
    m_config.position(which) = position;
    // Only a position the port accepts appears in the protocol.
    if (m_port.setSetting(which, position))
        protocol(settingName(which) + list(which)->itemText(position));
}

void Tf_Comm::lineClicked(QCheckBox *box)
{
    const bool on = box->isChecked();
    if (box == ui->ChRTS) {
        m_config.rts = on;
        m_port.setRts(on);
    } else if (box == ui->ChDTR) {
        m_config.dtr = on;
        m_port.setDtr(on);
    } else if (box == ui->ChBREAK) {
        m_config.brk = on;
        m_port.setBreak(on);
    } else {
        m_config.xon = on;
        m_port.setXon(on);
    }
}

void Tf_Comm::protocol(const QString &line) { ui->memo1->appendPlainText(line); }

void Tf_Comm::setState(const QString &text)
{
    m_state = text;
    // The callback is optional and is called only when it is set; m_state keeps the text either
    // way.
    if (openers().readerState)
        openers().readerState(text);
}

void Tf_Comm::ButtonOpenClick()
{
    if (m_port.isOpen())
        return;
    // The edit's text is taken again, so a name typed but not yet stored is used.
    m_config.deviceName = ui->EditDevName->text();
    m_port.setDeviceName(m_config.deviceName);
    if (!m_port.open()) {
        Messages::error(QStringLiteral("Ошибка подключения устройства"), this);
        return;
    }
    // Both lines raised, whatever the boxes say; a device without them still reads.
    m_port.setRts(true);
    m_port.setDtr(true);
    protocol(QStringLiteral("Device ready: ") + m_config.deviceName);
    setState(On);
}

void Tf_Comm::ButtonCloseClick()
{
    if (!m_port.isOpen())
        return;
    // On a failed close the state text stays on.
    if (!m_port.close()) {
        Messages::error(QStringLiteral("Ошибка отключения устройства"), this);
        return;
    }
    protocol(QStringLiteral("Device closed: ") + m_port.deviceName());
    setState(Off);
}

void Tf_Comm::Button2Click()
{
    // The factory positions in the order of the file's keys; a bad one stops there, the
    // positions taken before it stay chosen.
    ReaderConfig factory = m_config;
    // restoreFactory works on a copy. Its positions are copied into both configurations even when
    // it reports an error, so a partly read file leaves its first positions chosen and shown.
    const QString error = factory.restoreFactory(factoryFile());
    for (List l : Lists) {
        ReaderDefaults.position(l) = factory.position(l);
        m_config.position(l) = factory.position(l);
    }
    showConfig();
    if (!error.isEmpty()) {
        qCWarning(lcReader) << "factory settings not read:" << error;
        Messages::error(error, this);
        return;
    }
    applySettings();
    // The line states return to those loaded at start, not to factory values.
    m_config.rts = ReaderDefaults.rts;
    m_config.dtr = ReaderDefaults.dtr;
    m_config.brk = ReaderDefaults.brk;
    m_config.xon = ReaderDefaults.xon;
    showConfig();
    applyLines(m_config.rts, m_config.dtr, m_config.brk, m_config.xon);
    // The port is closed and reopened under the edit's current name, so the port takes the new
    // settings from the open.
    m_port.close();
    m_config.deviceName = ui->EditDevName->text();
    m_port.setDeviceName(m_config.deviceName);
    if (!m_port.open()) {
        Messages::error(QStringLiteral("Ошибка подключения устройства"), this);
        setState(Off);
        return;
    }
    m_port.setRts(ReaderDefaults.rts);
    m_port.setDtr(ReaderDefaults.dtr);
    protocol(QStringLiteral("Set default parameters"));
}

void Tf_Comm::ButtonresetClick()
{
    ui->memo1->clear();
    ui->Memo2->clear();
    m_read.clear();
}

void Tf_Comm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Only hides made by the program write the file; a spontaneous hide from the window system
    // writes nothing.
    if (!event->spontaneous())
        saveSettings();
}

void Tf_Comm::saveSettings()
{
    IniFile ini;
    ini.load(settingsFile());
    m_config.save(ini);
    if (ini.save(settingsFile())) {
        // m_saved is set only after a successful write; a failure logs and shows a box instead.
        m_saved = true;
        return;
    }
    qCWarning(lcReader) << "card reader settings not written:" << settingsFile();
    Messages::error(QStringLiteral("Не удалось записать файл ") + settingsFile(), this);
}

// ---- A card read --------------------------------------------------------------------------

bool Tf_Comm::cardMonitorShown(int cardCode)
{
    // Looks for a visible card monitor in View mode for this card code among the top-level
    // windows.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const auto *monitor = qobject_cast<Tf_CardsEdit *>(w);
        if (monitor && monitor->isVisible() && monitor->mode() == Tf_CardsEdit::Mode::View
            && monitor->cardCode() == cardCode)
            return true;
    }
    return false;
}

void Tf_Comm::GetCard(const QString &cardName)
{
    const QString n = cardName;
    try {
        // Creates the cards register if it is absent, because every branch below uses f_Cards.
        if (!f_Cards)
            new Tf_Cards(parentWidget()); // not shown; released when the user closes it
        ClubCards cards(DM->ZConnection, Session::current().login, Session::current().userCode);
        // Read now, by number: a live card wins over a written-off one.
        const std::optional<ClubCards::Card> card = cards.findByNumber(n);
        // An unknown number only offers to register a card and does nothing more.
        if (!card) {
            if (Messages::ask(QStringLiteral("Карточка ") + n + QStringLiteral(" не зарегестрирована! Зарегестрировать?"),
                              this))
                f_Cards->act_AddCardExecute();
            return;
        }
        // A written-off card is reactivated only after the user agrees and a reason of kind 1 is
        // chosen. A duplicate or a failure stops with a message, while a failed history write is
        // reported and the card is still shown.
        if (!card->live) {
            if (!Messages::ask(QStringLiteral("Карточка ") + n + QStringLiteral(" списана! Активировать?"), this))
                return;
            const QVariant reason = TCardFlow::chooseReason(DM->ZConnection, 1, this,
                                                            [](QDialog *d) { ClientsModalRunner(d); });
            const ClubCards::Outcome o = cards.reactivate(card->cardCode, reason);
            if (o.result == ClubCards::Result::Duplicate) {
                Messages::warning(ClubCards::duplicateMessage(), this);
                return;
            }
            if (!o.done()) {
                Messages::error(QStringLiteral("Ошибка обработки карточки!"), this);
                return;
            }
            if (o.historyFailed)
                Messages::error(QStringLiteral("Ошибка записи истории карточки!"), this);
            f_Cards->act_RefreshExecute();
            f_Cards->locateCard(card->cardCode);
            f_Cards->showCard(card->cardCode);
            return;
        }
        // A read reacts over the monitors of earlier reads, but a monitor on screen is never
        // shown again from inside itself: the client monitor (one window for every client)
        // or this card's own monitor.
        const bool toClient = card->stateCode == 1 && !card->clientCode.isNull() && card->clientCode.toInt() != 0;
        if (toClient ? f_ClientsEdit && f_ClientsEdit->isVisible() : cardMonitorShown(card->cardCode)) {
            qCInfo(lcReader) << "card read" << n << "while its monitor is open: logged only";
            return;
        }
        // The card's row, or its wait: the rest of the register's list is not hurried for it.
        f_Cards->locateCard(card->cardCode);
        // A card in any state other than 1 gets the blocked warning and is still shown in its card
        // monitor.
        if (card->stateCode != 1) {
            Messages::warning(QStringLiteral("Карточка ") + n + QStringLiteral(" заблокирована!"), this);
            f_Cards->showCard(card->cardCode);
        } else if (!toClient) {
            f_Cards->showCard(card->cardCode);
        } else if (f_Clients) {
            // A client the client register does not list shows nothing; one its read under
            // way has not brought yet has the monitor when the row comes.
            f_Clients->showMonitor(card->clientCode.toInt());
        }
    } catch (const std::exception &e) {
        // Any std::exception from the lookup or the dialogs is logged with the card number and
        // reported; it is not rethrown.
        logFailure(lcReader(), QStringLiteral("card read ") + n, e);
        Messages::error(QStringLiteral("Ошибка обработки карточки!"), this);
    }
}
