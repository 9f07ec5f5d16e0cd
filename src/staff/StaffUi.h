#pragma once
#include <QSqlDatabase>
#include <QString>
#include <exception>

class Dataset;
class QComboBox;

// What the staff windows share: the program's connection and the book lists of the card
// and the filter.
namespace StaffUi {

QSqlDatabase connection();
// What a window says when a write fails.
inline const QString WriteError = QStringLiteral("Ошибка записи в базу данных!");
// Fills a list from a book of the data module (re-read first): the names shown, the codes
// as item data; the chosen code stays chosen when it is still there.
void fillBookList(QComboBox *box, Dataset *book, const QString &codeField, const QString &nameField);

}
