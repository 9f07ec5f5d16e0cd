#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// The client card's checks and defaults, the register's sort clicks and the monitor's
// enabling rules, kept apart from the windows so they are checked directly.
namespace ClientRules {

inline const QString NoFioText = QStringLiteral("Введите ФИО клиента!");
inline const QString UnderAgeText = QStringLiteral("Гражданам до 18 лет запрещено посещать игорные заведения!");
inline constexpr int AdultYears = 18;
inline constexpr int BlackListType = 13;

// Whole years of 365.25 days from the birth to now, signed: a birth date in the future
// gives a negative age.
int ageYears(const QDateTime &now, const QDateTime &birth);
// The card's checks on "Подтвердить", in their order; empty when both pass.
QString cardCheck(const QString &fio, const QDateTime &now, const QDateTime &birth);
// The nickname of a client whose nickname was left empty: the trimmed name up to its
// first blank (the whole name without one), cut to the column's 20 characters.
QString defaultNickname(const QString &fio);
// Day and month of the birthday equal today's.
bool birthdayToday(const QVariant &birthday, const QDate &today);

// The register's sort: a click on the sort column reverses the direction, a click on
// another keeps it; the first click of the window's life sorts ascending. "MEMBER" and
// "CLUBMEMBER" are one column.
struct SortState
{
    QString field; // empty: not sorted yet
    bool descending = false;
};
SortState clickSort(const SortState &current, const QString &field);
bool sameSortColumn(const QString &a, const QString &b);

// What the client monitor offers for the client's row as read.
struct MonitorState
{
    bool arrive = false;   // "Приход"
    bool depart = false;   // "Уход"
    bool seat = false;     // "Сел за стол"
    bool unseat = false;   // "Встал из-за стола"
    bool member = false;   // "Член клуба" ticked
    bool ccardDel = false; // "Удалить карточку"
    bool finance = false;  // section "Финансы" visible
};
MonitorState monitorState(const QVariant &stCode, const QVariant &stolCode, const QVariant &clubMember,
                          bool hasPaymentCards, bool cashDeskRight);

}
