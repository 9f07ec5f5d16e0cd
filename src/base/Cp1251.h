#pragma once
#include <QByteArray>
#include <QString>

// Windows-1251 is the code page of the database, the INI files and the stored
// credentials. Conversion goes through glibc iconv; characters that have no
// Windows-1251 code become '?'.
namespace Cp1251 {
QByteArray encode(const QString &text);
QString decode(const QByteArray &bytes);
// Whether every character of the text has a Windows-1251 code.
bool canEncode(const QString &text);
}
