#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// What the card reader sends: text lines in Windows-1251 ended by a carriage return; a
// card is announced by a line "?" + its number. Bytes are joined across reads.
class ReaderLineSplitter
{
public:
    // A line longer than this without a carriage return is given up (logged, dropped).
    static constexpr int MaxLine = 1000;

    // Called for each complete line (the whole line, "?" included).
    std::function<void(const QString &line)> onLine;
    // Called with a line given up for its length.
    std::function<void(const QString &start)> onOverlong;

    // Feeds received bytes: NUL and line feed are ignored, a carriage return ends the line.
    void feed(const QByteArray &bytes);
    // The line being received (the last complete one while onLine runs).
    QString line() const { return m_current; }
    // The card number a line announces, or a null string when it announces none.
    static QString cardNumber(const QString &line);

private:
    QByteArray m_pending;
    QString m_current;
    bool m_dropping = false; // inside an over-long line, until its carriage return
};

// The port settings' lists: their entries in the order whose positions the settings
// files store.
namespace ReaderSettings {
enum class List { BaudRate, DataBits, Parity, StopBits };
QStringList entries(List list);
int defaultPosition(List list);
// The entry's value for the port (baud rate, bits, ...), or -1 when the port cannot
// take it here ("brUser", "db4", "sb15").
int value(List list, int position);
// The device a stored name opens: "COMn" is /dev/ttyS<n-1>, an empty name the first
// serial port, any other text the device path itself.
QString devicePath(const QString &name);
// Protocol lines of the port error flags set in `errors`, in the table's order.
QStringList errorLines(unsigned errors);
constexpr unsigned ErrorIo = 0x400;
constexpr unsigned ErrorMode = 0x8000;
} // namespace ReaderSettings
