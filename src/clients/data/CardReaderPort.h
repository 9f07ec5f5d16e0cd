#pragma once
#include "CardReaderProtocol.h"

#include <QObject>
#include <QSerialPort>
#include <functional>

// The card reader's serial port: settings from the lists' positions, open and close,
// the control lines, and the receive path that turns bytes into lines. No flow control;
// the control lines are best effort (a pseudo-terminal or an adapter may refuse them).
// A line that announces a card is handed on from the event loop, never from inside the
// read, so a reaction that shows dialogs never runs inside another read; a read during a
// reaction's dialog gets a reaction of its own on top of it.
class CardReaderPort : public QObject
{
    Q_OBJECT
public:
    explicit CardReaderPort(QObject *parent = nullptr);
    ~CardReaderPort() override;

    // Settings by list position; false when the port cannot take the entry here (the
    // position is kept by the caller all the same).
    bool setSetting(ReaderSettings::List list, int position);
    void setDeviceName(const QString &name) { m_deviceName = name; }
    QString deviceName() const { return m_deviceName; }

    bool open();
    bool close();
    bool isOpen() const { return m_port.isOpen(); }

    bool setRts(bool on);
    bool setDtr(bool on);
    bool setBreak(bool on);
    // Acts as if XON (true) or XOFF (false) had been received: resumes or suspends output.
    bool setXon(bool on);

    // Asked before a card line is reacted to: false while a dialog is on screen.
    std::function<bool()> mayReact;
    // The line under reaction ("?" included) while cardRead runs, else the line being received.
    QString readerLine() const;

signals:
    void lineRead(const QString &line);       // every complete line, for the "read" log
    void cardRead(const QString &cardNumber); // a card announced while mayReact allows
    void protocol(const QString &text);       // port errors and given-up lines
    void closedByError();                     // the port went away (hang-up, device gone)

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void react(const QString &line);
    bool setLine(const char *line, bool on, const std::function<bool()> &set);
    bool quietly(const QString &what, const std::function<bool()> &set);

    QSerialPort m_port;
    QString m_deviceName;
    ReaderLineSplitter m_splitter;
    QString m_reactingLine;
    bool m_reacting = false;
    bool m_configuring = false;
    int m_settings[4] = {-1, -1, -1, -1};
};
