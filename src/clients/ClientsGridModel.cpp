/*
 * Describes the client register's columns and colours their text. defaultColumns lists each
 * column's field, caption and optional display format, with the two dates shown as dd.MM.yyyy.
 * hiddenByDefault names the photo and characteristic columns. data() passes every role except the
 * foreground to DatasetModel and picks a text colour by the column's field name.
 */
#include "ClientsGridModel.h"

#include "ClientRules.h"
#include "WallTime.h"

#include <QBrush>
#include <QColor>

QList<DatasetModel::Column> ClientsGridModel::defaultColumns()
{
    // Builds a column with no format; the caption is read as UTF-8 because the captions are
    // Cyrillic literals.
    const auto c = [](const char *field, const char *caption) {
        return Column{QString::fromLatin1(field), QString::fromUtf8(caption), {}, {}};
    };
    return {c("NICKNAME", "Ник"),          c("FIO", "ФИО"),
            c("SEX", "Пол"),               c("STATENAME", "Состояние"),
            c("CLIENTTNAME", "Тип клиента"), Column{QStringLiteral("BITHDAY"), QStringLiteral("Дата рождения"), QStringLiteral("dd.MM.yyyy"), {}},
            c("DEBET", "Дебет"),           c("CREDIT", "Кредит"),
            c("BONUS", "Бонус"),           c("CDROP", "Drop"),
            c("CRESULT", "Result"),        c("GAMENAME", "Игра"),
            Column{QStringLiteral("REGDATE"), QStringLiteral("Дата регистрации"), QStringLiteral("dd.MM.yyyy"), {}},
            c("username", "Регистратор"),
            c("ADRES", "Адрес"),           c("PHONE", "Телефон"),
            c("PASSPORT", "Паспорт"),      c("ID", "ИД Код"),
            c("WORKPLACE", "Место работы"), c("CAR", "Авто"),
            c("PHOTO", "Фото"),            c("HARACTER", "Характеристика"),
            c("member", "Член клуба"),     c("BETMIN", "Bet min"),
            c("BETMAX", "Bet max"),        c("LOOSEMAX", "Loose max"),
            c("WINMAX", "Win max"),        c("LOVEGAME", "Любимая игра"),
            c("PLAYSYSTEM", "Система игры")};
}

QStringList ClientsGridModel::hiddenByDefault()
{
    return {QStringLiteral("PHOTO"), QStringLiteral("HARACTER")};
}

QVariant ClientsGridModel::data(const QModelIndex &index, int role) const
{
    // Every other role, an invalid index and a missing dataset are left to DatasetModel.
    if (role != Qt::ForegroundRole || !index.isValid() || !dataset())
        return DatasetModel::data(index, role);
    // The name is upper-cased so the comparisons below match whatever case the column's field was
    // given in.
    const QString field = fieldAt(index.column()).toUpper();
    // STCODE 0 is black and any other code is green; a null code converts to 0 and is black.
    if (field == QLatin1String("STATENAME"))
        return QBrush(dataset()->valueAt(index.row(), QStringLiteral("STCODE")).toInt() == 0 ? QColor(Qt::black)
                                                                                                : QColor(Qt::darkGreen));
    // The date is taken from the wall clock on each request, so the red mark follows the day
    // without a reload.
    if (field == QLatin1String("BITHDAY"))
        return QBrush(ClientRules::birthdayToday(dataset()->valueAt(index.row(), QStringLiteral("BITHDAY")),
                                                 WallTime::now().date())
                          ? QColor(Qt::red)
                          : QColor(Qt::black));
    if (field == QLatin1String("DEBET") || field == QLatin1String("CDROP"))
        return QBrush(QColor(0, 0, 128)); // navy
    if (field == QLatin1String("CREDIT") || field == QLatin1String("CRESULT"))
        return QBrush(QColor(Qt::red));
    // An empty value leaves every other column in the view's default colour.
    return {};
}
