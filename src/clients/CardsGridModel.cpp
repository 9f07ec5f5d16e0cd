/*
 * Supplies the column sets of the cards grid and of the card history. It colours the state
 * column's text by STATECODE and leaves every other role and column to DatasetModel.
 */
#include "CardsGridModel.h"

#include <QBrush>
#include <QColor>

namespace {
// Field and format are read as Latin-1 and the caption as UTF-8. The last member is left default.
DatasetModel::Column column(const char *field, const char *caption, const char *format = "")
{
    return {QString::fromLatin1(field), QString::fromUtf8(caption), QString::fromLatin1(format), {}};
}
} // namespace

QList<DatasetModel::Column> CardsGridModel::defaultColumns()
{
    return {column("CARDNAME", "Карточка"),   column("FIO", "Клиент"),
            column("NICKNAME", "Псевдоним"),  column("STATENAME", "Состояние"),
            column("CARDDATE", "Дата регистрации", "dd.MM.yyyy"), column("CARDTNAME", "Тип карточки"),
            column("USERNAME", "Регистратор")};
}

QList<DatasetModel::Column> CardsGridModel::historyColumns()
{
    return {column("FLOWNAME", "Операция"), column("EVENTTIME", "Дата", "dd.MM.yy"), column("NICKNAME", "Клиент"),
            column("STATENAME", "Состояние"), column("USERNAME", "Исполнитель")};
}

// Matches the STATENAME field without regard to case. STATECODE 1 is shown dark green and anything
// else red.
QVariant CardsGridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::ForegroundRole || !index.isValid() || !dataset()
        || fieldAt(index.column()).toUpper() != QLatin1String("STATENAME"))
        return DatasetModel::data(index, role);
    // A selected cell of the focused grid takes the highlight text colour (the style's).
    const QVariant state = dataset()->valueAt(index.row(), QStringLiteral("STATECODE"));
    // In a set with FLOWNAME, a null state gets no colour. Elsewhere, a null state reads as 0 and
    // is shown red.
    if (state.isNull() && dataset()->hasField(QStringLiteral("FLOWNAME")))
        return {};
    return QBrush(state.toInt() == 1 ? QColor(Qt::darkGreen) : QColor(Qt::red));
}
