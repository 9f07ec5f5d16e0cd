#pragma once
#include <QString>

// A typed search text matched with LIKE against a text column of the WIN1251 database.
// The server gives a bound pattern the type of the column it is compared with, so a text
// longer than the column, or holding a character the code page has no code for, fails
// with a database error. Such a text cannot be part of any stored value: its clause is
// replaced by one that matches nothing, and the pattern is bound through a cast wide
// enough for any text that fits (its "%" signs and escapes included).
namespace SearchText {
// Whether some value of a column `width` characters wide can contain the text.
bool canMatch(const QString &text, int width);
// The bound pattern of a text that fits a column of `width`: "cast(:name as varchar(N))".
QString patternParam(const QString &name, int width);
// The clause that stands for a search no stored value can satisfy.
QString noMatchClause();
}
