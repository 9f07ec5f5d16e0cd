#pragma once
#include <QString>

class Dataset;
class QComboBox;

namespace BookList {
// Fills a list from a book of a data module (re-read first): the names shown, the codes
// as item data; the chosen code stays chosen when it is still there. A book that cannot be
// read leaves the list empty (logged).
void fill(QComboBox *box, Dataset *book, const QString &codeField, const QString &nameField);
}
