#include "StaffUi.h"

#include "BookList.h"

#include "DataModule.h"
#include "Dataset.h"
#include "Logging.h"
#include "Sql.h"

#include <QComboBox>

namespace StaffUi {

QSqlDatabase connection() { return DM ? DM->ZConnection : QSqlDatabase(); }

void logError(const char *where, const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        qCWarning(lcDb) << where << db->details();
    else
        qCWarning(lcUi) << where << e.what();
}

QString ownText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromLocal8Bit(e.what());
}

void fillBookList(QComboBox *box, Dataset *book, const QString &codeField, const QString &nameField)
{
    BookList::fill(box, book, codeField, nameField);
}

}
