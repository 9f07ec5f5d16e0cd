/*
 * Turns text to and from a hexadecimal form in which each Windows-1251 byte is XOR-ed with a byte
 * of the key, the key repeating from its start. Decoding throws HexDecodeError on anything that is
 * not a hex digit.
 */
#include "HexXor.h"

#include "Cp1251.h"

namespace {
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    throw HexDecodeError();
}
} // namespace

QString HexXorDecode(const QString &hex, const QString &key)
{
    if (hex.isEmpty() || key.isEmpty())
        return {};
    const QByteArray h = hex.toLatin1();
    // Any character outside ASCII throws before a single digit is read.
    for (QChar c : hex)
        if (c.unicode() > 0x7f)
            throw HexDecodeError();
    const QByteArray k = Cp1251::encode(key);
    QByteArray bytes;
    for (qsizetype i = 0; i + 1 < h.size(); i += 2) {
        const int b = hexDigit(h.at(i)) * 16 + hexDigit(h.at(i + 1));
        // Pair n uses key byte n modulo the key length, so with a two-byte key pairs 0, 1 and 2
        // use key bytes 0, 1 and 0. The loop stops before a lone final digit.
        bytes += static_cast<char>(b ^ static_cast<unsigned char>(k.at((i / 2) % k.size())));
    }
    qsizetype from = 0, to = bytes.size();
    // Bytes 0 to 32, which are blanks and control characters, are cut from both ends after the XOR
    // and before the bytes become text again.
    while (from < to && static_cast<unsigned char>(bytes.at(from)) <= 32)
        ++from;
    while (to > from && static_cast<unsigned char>(bytes.at(to - 1)) <= 32)
        --to;
    return Cp1251::decode(bytes.mid(from, to - from));
}

QString HexXorEncode(const QString &clear, const QString &key)
{
    if (clear.isEmpty() || key.isEmpty())
        return {};
    const QByteArray c = Cp1251::encode(clear);
    const QByteArray k = Cp1251::encode(key);
    QString out;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const int b = static_cast<unsigned char>(c.at(i)) ^ static_cast<unsigned char>(k.at(i % k.size()));
        // Each byte becomes two upper-case digits, so a byte of 10 is written as "0A".
        out += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}
