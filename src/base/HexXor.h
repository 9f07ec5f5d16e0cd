#pragma once
#include <QString>
#include <stdexcept>

// A stored value that is not hexadecimal text.
class HexDecodeError : public std::runtime_error
{
public:
    HexDecodeError() : std::runtime_error("not hexadecimal text") {}
};

// Decodes a credential of "database.ini": two hexadecimal digits per character, each
// byte XOR-ed with the next character of the key (Windows-1251 codes, the key cycling
// from its start), a final odd digit ignored, blanks and control characters trimmed from
// both ends. Empty text or key gives empty text; a non-hexadecimal pair throws.
QString HexXorDecode(const QString &hex, const QString &key);
// The inverse, used by the administration command that writes "database.ini".
QString HexXorEncode(const QString &clear, const QString &key);
