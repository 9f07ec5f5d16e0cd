/*
 * Refills a combo box from a dataset, showing names with the codes as item data, and keeps the
 * earlier choice by its code.
 */
#include "BookList.h"

#include "Dataset.h"
#include "Logging.h"
#include "Sql.h"

#include <QComboBox>

void BookList::fill(QComboBox *box, Dataset *book, const QString &codeField, const QString &nameField)
{
    // findData gives -1 when the kept code is gone, which leaves no item chosen rather than a
    // wrong one.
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
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("book list ") + book->name(), e);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QStringLiteral("book list ") + book->name(), e);
    }
    if (kept.isValid())
        box->setCurrentIndex(box->findData(kept));
}
