#pragma once
#include <QSqlDatabase>
#include <QString>
#include <exception>

class Dataset;
class QComboBox;

// What the staff windows share: the program's connection, the log line of an error kept
// from the user, the own text of an error shown as it is, and the book lists of the card
// and the filter.
namespace StaffUi {

QSqlDatabase connection();
void logError(const char *where, const std::exception &e);
QString ownText(const std::exception &e);
// Fills a list from a book of the data module (re-read first): the names shown, the codes
// as item data; the chosen code stays chosen when it is still there.
void fillBookList(QComboBox *box, Dataset *book, const QString &codeField, const QString &nameField);

}
