/*
 * Adjusts the staff register's grid for dismissed staff (those with a FIREDATE value), while every
 * other row and role comes from DatasetModel as it stands.
 */
#include "PersonalGridModel.h"

#include <QColor>
#include <QFont>

PersonalGridModel::PersonalGridModel(Dataset *dataset, QObject *parent) : DatasetModel(dataset, parent)
{
    setColumns(defaultColumns());
}

QList<DatasetModel::Column> PersonalGridModel::defaultColumns()
{
    // Passed as the display format of the three date columns.
    const QString date = QStringLiteral("dd.mm.yyyy");
    return {{QStringLiteral("FIO"), QStringLiteral("ФИО"), {}, {}},
            {QStringLiteral("POSNAME"), QStringLiteral("Должность"), {}, {}},
            {QStringLiteral("ADRES"), QStringLiteral("Адрес"), {}, {}},
            {QStringLiteral("FORMERJOB"), QStringLiteral("Пред. место работы"), {}, {}},
            {QStringLiteral("BIRTH"), QStringLiteral("Дата рождения"), date, {}},
            {QStringLiteral("PHONE"), QStringLiteral("Телефон"), {}, {}},
            {QStringLiteral("EMPLOYDATE"), QStringLiteral("Дата приема"), date, {}},
            {QStringLiteral("FIREDATE"), QStringLiteral("Дата увольнения"), date, {}},
            {QStringLiteral("CATEGORY"), QStringLiteral("Категория"), {}, {}},
            {QStringLiteral("BESTGAME"), QStringLiteral("Лучшая игра"), {}, {}},
            {QStringLiteral("HARACTER"), QStringLiteral("Характеристика"), {}, {}},
            {QStringLiteral("BONUS"), QStringLiteral("Бонус"), {}, {}},
            {QStringLiteral("STATENAME"), QStringLiteral("Состояние"), {}, {}}};
}

bool PersonalGridModel::isDismissed(int row) const
{
    // With no dataset, no row counts as dismissed.
    return dataset() && !dataset()->valueAt(row, QStringLiteral("FIREDATE")).isNull();
}

QVariant PersonalGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Worked out for every role, before the role checks.
    const bool dismissed = isDismissed(index.row());
    const QString field = fieldAt(index.column());
    // Only the display text of the state column is replaced; editing and other roles keep the
    // stored value.
    if (role == Qt::DisplayRole && dismissed && field == QLatin1String("STATENAME"))
        return QStringLiteral("Уволен");
    // Grey text for every column of a dismissed row.
    if (role == Qt::ForegroundRole && dismissed)
        return QColor(128, 128, 128);
    if (role == Qt::FontRole && dismissed && field == QLatin1String("FIO")) {
        // A default font with only strike-out set.
        QFont f;
        f.setStrikeOut(true);
        return f;
    }
    // Any other role, column or row falls back to the base model.
    return DatasetModel::data(index, role);
}
