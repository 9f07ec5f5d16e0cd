#pragma once
#include "CardReaderPort.h"
#include "ReaderSettingsStore.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
namespace Ui { class Tf_Comm; }

// The card reader "Параметры картридера": owns the reader's serial port for the whole run
// (made at start-up, which restores the settings of "Tavrel.ini" and opens the port; shown
// modally as the settings dialog), logs the protocol and every line read, and reacts to a
// card read (GetCard) with the card monitor, the client monitor, or the question to
// reactivate or register the card, over any working window (the monitors included); under
// the login, a question or an input dialog of one operation a line is only logged.
class Tf_Comm : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_Comm(QWidget *parent = nullptr);
    ~Tf_Comm() override;

    // The state shown in the main window's status bar ("Картридер вкл" / "Картридер выкл").
    QString stateText() const { return m_state; }
    bool isPortOpen() const { return m_port.isOpen(); }

    // The reader's last line: the line under reaction ("?" included) while GetCard runs.
    QString ReaderLine() const { return m_port.readerLine(); }
    CardReaderPort &port() { return m_port; }
    QStringList protocolLines() const;
    QStringList readLines() const { return m_read; }
    const ReaderConfig &config() const { return m_config; }
    QComboBox *list(ReaderSettings::List which) const;
    QCheckBox *checkBox(const char *name) const;

    // The settings files beside the program.
    static QString settingsFile();
    static QString factoryFile();

public slots:
    void ButtonOpenClick();
    void ButtonCloseClick();
    void Button2Click();
    void ButtonresetClick();
    // The reaction to a card number read.
    void GetCard(const QString &cardName);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void FormCreate();
    void showConfig();
    void listChanged(ReaderSettings::List which, int position);
    void lineClicked(QCheckBox *box);
    void applyLines(bool rts, bool dtr, bool brk, bool xon);
    void applySettings();
    void protocol(const QString &line);
    void setState(const QString &text);
    void saveSettings();
    // Whether the card monitor of this card is on screen.
    static bool cardMonitorShown(int cardCode);

    std::unique_ptr<Ui::Tf_Comm> ui;
    CardReaderPort m_port;
    ReaderConfig m_config;
    // The list positions last read from "CardReader.ini" and the check states at creation.
    ReaderConfig ReaderDefaults;
    QString m_state;
    QStringList m_read; // the lines of "Прочитано"
    bool m_saved = false;
};

inline QPointer<Tf_Comm> f_Comm;
