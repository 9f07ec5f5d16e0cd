#include "CardReaderPort.h"

#include "Logging.h"

#include <QTimer>
#include <termios.h>

using ReaderSettings::List;

CardReaderPort::CardReaderPort(QObject *parent) : QObject(parent)
{
    m_splitter.onLine = [this](const QString &line) {
        emit lineRead(line);
        if (ReaderLineSplitter::cardNumber(line).isNull())
            return;
        // Handed on from the event loop: the reaction may show dialogs.
        if (!mayReact || mayReact())
            QTimer::singleShot(0, this, [this, line] { react(line); });
    };
    m_splitter.onOverlong = [this](const QString &line) {
        qCWarning(lcReader) << "line without a carriage return given up:" << line.size() << "characters";
        emit protocol(QStringLiteral("Line too long, dropped: ") + line);
    };
    connect(&m_port, &QSerialPort::readyRead, this, &CardReaderPort::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &CardReaderPort::onError);
}

CardReaderPort::~CardReaderPort() = default;

QString CardReaderPort::readerLine() const
{
    return m_reacting ? m_reactingLine : m_splitter.line();
}

void CardReaderPort::react(const QString &line)
{
    // A dialog opened meanwhile that takes no reads wins: the line stays logged only.
    if (mayReact && !mayReact())
        return;
    // A read during another read's reaction reacts over its windows (the reaction knows
    // what it must not show again); each reaction keeps its own line until it returns.
    const bool outer = m_reacting;
    const QString outerLine = m_reactingLine;
    m_reacting = true;
    m_reactingLine = line;
    emit cardRead(ReaderLineSplitter::cardNumber(line));
    m_reacting = outer;
    m_reactingLine = outerLine;
}

bool CardReaderPort::setSetting(List list, int position)
{
    const int value = ReaderSettings::value(list, position);
    if (value < 0)
        return false;
    m_settings[int(list)] = position;
    if (!m_port.isOpen())
        return true;
    return quietly(QStringLiteral("setting %1 = %2").arg(int(list)).arg(value), [&] {
        switch (list) {
        case List::BaudRate:
            return m_port.setBaudRate(value);
        case List::DataBits:
            return m_port.setDataBits(QSerialPort::DataBits(value));
        case List::Parity: {
            static const QSerialPort::Parity parities[] = {QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                           QSerialPort::OddParity, QSerialPort::NoParity,
                                                           QSerialPort::SpaceParity};
            return m_port.setParity(parities[value]);
        }
        case List::StopBits:
            return m_port.setStopBits(value == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
        }
        return false;
    });
}

bool CardReaderPort::quietly(const QString &what, const std::function<bool()> &set)
{
    // A device without a setting or a control line (a pseudo-terminal, some adapters)
    // refuses it; the port reads all the same, so the refusal is no port error for the
    // protocol. The caller says what it means.
    m_configuring = true;
    const bool done = set();
    m_configuring = false;
    if (!done) {
        qCDebug(lcReader) << what << "refused:" << m_port.errorString();
        m_port.clearError();
    }
    return done;
}

bool CardReaderPort::open()
{
    if (m_port.isOpen())
        return true;
    m_port.setPortName(ReaderSettings::devicePath(m_deviceName));
    if (!m_port.open(QIODevice::ReadWrite)) {
        qCWarning(lcReader) << "card reader port not opened:" << m_port.portName() << m_port.errorString();
        return false;
    }
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    for (List l : {List::BaudRate, List::DataBits, List::Parity, List::StopBits})
        if (m_settings[int(l)] >= 0 && !setSetting(l, m_settings[int(l)]))
            qCWarning(lcReader) << "port setting refused:" << int(l);
    return true;
}

bool CardReaderPort::close()
{
    if (!m_port.isOpen())
        return true;
    m_port.close();
    return !m_port.isOpen();
}

bool CardReaderPort::setLine(const char *line, bool on, const std::function<bool()> &set)
{
    if (!m_port.isOpen())
        return false;
    return quietly(QStringLiteral("control line %1 %2").arg(QLatin1String(line), on ? "on" : "off"), set);
}

bool CardReaderPort::setRts(bool on)
{
    return setLine("RTS", on, [&] { return m_port.setRequestToSend(on); });
}

bool CardReaderPort::setDtr(bool on)
{
    return setLine("DTR", on, [&] { return m_port.setDataTerminalReady(on); });
}

bool CardReaderPort::setBreak(bool on)
{
    return setLine("BREAK", on, [&] { return m_port.setBreakEnabled(on); });
}

bool CardReaderPort::setXon(bool on)
{
    return m_port.isOpen() && ::tcflow(int(m_port.handle()), on ? TCOON : TCOOFF) == 0;
}

void CardReaderPort::onReadyRead()
{
    // No event processing here: bytes that arrive meanwhile come with the next signal.
    while (m_port.bytesAvailable() > 0) {
        const QByteArray bytes = m_port.read(10000);
        if (bytes.isEmpty())
            break;
        m_splitter.feed(bytes);
    }
}

void CardReaderPort::onError(QSerialPort::SerialPortError error)
{
    unsigned flags = 0;
    switch (error) {
    case QSerialPort::NoError:
        return;
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
        flags = ReaderSettings::ErrorIo;
        break;
    case QSerialPort::UnsupportedOperationError:
        if (m_configuring)
            return; // told by quietly()
        flags = ReaderSettings::ErrorMode;
        break;
    default:
        // Open and setting failures are told by their callers.
        return;
    }
    qCWarning(lcReader) << "card reader port error:" << m_port.errorString();
    m_port.clearError();
    if (flags == ReaderSettings::ErrorIo && !m_port.isOpen())
        return; // already closed after the first one
    // The reader is never written to: an I/O error is a failed read.
    if (flags == ReaderSettings::ErrorIo)
        emit protocol(QStringLiteral("Error reading incoming data..."));
    for (const QString &line : ReaderSettings::errorLines(flags))
        emit protocol(line);
    if (flags == ReaderSettings::ErrorIo) {
        // A hang-up floods read errors: close once and say so.
        m_port.close();
        emit closedByError();
    }
}
