#include "Cp1251.h"

#include <iconv.h>
#include <cerrno>
#include <vector>

namespace {

QByteArray convert(const char *to, const char *from, const QByteArray &in, char replacement,
                   int replacementWidth)
{
    if (in.isEmpty())
        return {};
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::vector<char> out(static_cast<size_t>(in.size()) * 4 + 16);
    char *inPtr = const_cast<char *>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    char *outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Skip one unconvertible input character and put a replacement in its place.
            int skip = 1;
            if (replacementWidth > 1) { // UTF-8 input: skip the whole sequence
                const unsigned char lead = static_cast<unsigned char>(*inPtr);
                skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (static_cast<size_t>(skip) > inLeft)
                    skip = static_cast<int>(inLeft);
            }
            inPtr += skip;
            inLeft -= static_cast<size_t>(skip);
            if (outLeft > 0) {
                *outPtr++ = replacement;
                --outLeft;
            }
        } else {
            break;
        }
    }
    iconv_close(cd);
    return QByteArray(out.data(), static_cast<qsizetype>(outPtr - out.data()));
}

} // namespace

QByteArray Cp1251::encode(const QString &text)
{
    return convert("WINDOWS-1251", "UTF-8", text.toUtf8(), '?', 4);
}

QString Cp1251::decode(const QByteArray &bytes)
{
    // 0x98 is the one unassigned byte of the code page.
    return QString::fromUtf8(convert("UTF-8", "WINDOWS-1251", bytes, '?', 1));
}

bool Cp1251::canEncode(const QString &text)
{
    // A character without a code comes back as '?', which differs from it.
    return decode(encode(text)) == text;
}
