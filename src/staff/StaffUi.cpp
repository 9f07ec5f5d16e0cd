#include "StaffUi.h"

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
    const QVariant kept = box->currentData();
    box->clear();
    if (!book)
        return;
    try {
        if (book->isOpen())
            book->refresh();
        else
            book->open();
        for (int r = 0; r < book->rowCount(); ++r)
            box->addItem(book->textAt(r, nameField), book->valueAt(r, codeField));
    } catch (const std::exception &e) {
        logError("staff book list:", e);
    }
    if (kept.isValid())
        box->setCurrentIndex(box->findData(kept));
}

}
