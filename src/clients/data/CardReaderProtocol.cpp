/*
 * Turns the reader's raw bytes into lines and card numbers, and maps the stored list positions of
 * the port settings to port values, device paths and error texts. ReaderLineSplitter keeps the
 * undecoded bytes of the unfinished line between calls to feed, so a line may arrive over several
 * reads, and each carriage return decodes the line and hands it on through onLine. The
 * ReaderSettings functions keep no state: entries gives a list's order, value reads a number out
 * of an entry's name, and errorLines expands a flag word into text.
 */
#include "CardReaderProtocol.h"

#include "Cp1251.h"

namespace {
QString fromReader(const QByteArray &bytes)
{
    return Cp1251::decode(bytes);
}
} // namespace

void ReaderLineSplitter::feed(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c == 0 || c == '\n')
            continue;
        if (c == '\r') {
            // The flag is read before it is reset, so the carriage return that ends an over-long
            // line only ends the dropping and hands nothing on.
            const bool dropped = m_dropping;
            // m_current is set before onLine runs so that line() answers the complete line inside
            // the callback, and it is cleared afterwards. Example: "?12" in one read and "34\r" in
            // a later one give a single call onLine("?1234").
            m_current = fromReader(m_pending);
            m_pending.clear();
            m_dropping = false;
            if (!dropped && onLine)
                onLine(m_current);
            m_current.clear();
            continue;
        }
        if (m_dropping)
            continue;
        m_pending.append(c);
        // Once 1000 bytes gather without a carriage return, their text goes to onOverlong and
        // every byte up to the next carriage return is skipped.
        if (m_pending.size() >= MaxLine) {
            if (onOverlong)
                onOverlong(fromReader(m_pending));
            m_pending.clear();
            m_dropping = true;
        }
    }
    // Between reads m_current shows the partial line; while dropping it is left as it was.
    if (!m_dropping)
        m_current = fromReader(m_pending);
}

QString ReaderLineSplitter::cardNumber(const QString &line)
{
    if (!line.startsWith(QLatin1Char('?')))
        return QString();
    const QString number = line.mid(1);
    // A bare "?" gives an empty but non-null number, so callers can still tell it from a line that
    // announces no card.
    return number.isNull() ? QStringLiteral("") : number;
}

namespace ReaderSettings {

QStringList entries(List list)
{
    switch (list) {
    case List::BaudRate:
        return {"brUser", "br110", "br300 ", "br600 ", "br1200", "br2400", "br4800", "br9600",
                "br14400", "br19200", "br38400", "br56000", "br57600", "br115200", "br128000", "br256000"};
    case List::DataBits:
        return {"db4", "db5", "db6", "db7", "db8"};
    case List::Parity:
        return {"paEven", "paMark", "paOdd", "paNone", "paSpace"};
    case List::StopBits:
        return {"sb1", "sb15", "sb2"};
    }
    return {};
}

int defaultPosition(List list)
{
    switch (list) {
    case List::BaudRate:
        return 7;
    case List::DataBits:
        return 4;
    case List::Parity:
        return 3;
    case List::StopBits:
        return 0;
    }
    return 0;
}

int value(List list, int position)
{
    const QStringList all = entries(list);
    // Out-of-range positions, negative ones included, give -1.
    if (position < 0 || position >= all.size())
        return -1;
    // Entries are trimmed first because some carry a trailing blank; "br300 " reads as 300.
    const QString e = all.at(position).trimmed();
    switch (list) {
    case List::BaudRate:
        // The number follows the two-letter prefix: position 7, "br9600", gives 9600, and likewise
        // "db8" gives 8 and "sb2" gives 2.
        return e == QLatin1String("brUser") ? -1 : e.mid(2).toInt();
    case List::DataBits:
        return e == QLatin1String("db4") ? -1 : e.mid(2).toInt();
    case List::Parity:
        return position; // the port layer maps the name
    case List::StopBits:
        return e == QLatin1String("sb15") ? -1 : e.mid(2).toInt();
    }
    return -1;
}

QString devicePath(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QStringLiteral("/dev/ttyS0");
    if (n.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int number = n.mid(3).toInt(&ok);
        // "COM3" opens /dev/ttyS2; "COM0" or "COMx" fails the check and is returned unchanged as a
        // path.
        if (ok && number >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    }
    return n;
}

QStringList errorLines(unsigned errors)
{
    struct Flag
    {
        unsigned mask;
        QStringList lines;
    };
    static const Flag flags[] = {
        {0x10, {"The hardware detected a break condition."}},
        {0x800, {"Windows 95 only: A parallel device is not selected."}},
        {0x8, {"The hardware detected a framing error."}},
        {0x400, {"An I/O error occurred during communications with the device."}},
        {0x8000,
         {"The requested mode is not supported, or the hFile parameter",
          "is invalid. If this value is specified, it is the only valid error."}},
        {0x1000, {"Windows 95 only: A parallel device signaled that it is out of paper."}},
        {0x2, {"A character-buffer overrun has occurred. The next character is lost."}},
        {0x200, {"Windows 95 only: A time-out occurred on a parallel device."}},
        {0x1,
         {"An input buffer overflow has occurred. There is either no",
          "room in the input buffer, or a character was received after", "the end-of-file (EOF) character."}},
        {0x4, {"The hardware detected a parity error."}},
        {0x100, {"The application tried to transmit a character, but the output", "buffer was full."}},
    };
    QStringList out;
    // Lines come out in the table's order, not in mask order: with 0x4 and 0x8 both set, the
    // framing error's line comes before the parity error's.
    for (const Flag &f : flags)
        if (errors & f.mask)
            out << f.lines;
    return out;
}

} // namespace ReaderSettings
