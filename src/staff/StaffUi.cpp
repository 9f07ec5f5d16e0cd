/*
 * Forwarding functions that give the staff windows the current connection and fill their combo
 * boxes from books through BookList.
 */
#include "StaffUi.h"

#include "BookList.h"
#include "RegisterWindow.h"

#include "DataModule.h"
#include "Dataset.h"
#include "Logging.h"
#include "Sql.h"

#include <QComboBox>

namespace StaffUi {

QSqlDatabase connection() { return currentConnection(); }

void fillBookList(QComboBox *box, Dataset *book, const QString &codeField, const QString &nameField)
{
    BookList::fill(box, book, codeField, nameField);
}

}
