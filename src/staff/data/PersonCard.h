#pragma once
#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QImage;

// What the staff card shows and edits of one Person row. Dates are whole dates; an
// invalid fireDate is an employed person.
struct PersonCard
{
    QVariant posCode;
    QVariant perstCode;
    QString fio;
    QString adres;
    QString formerJob;
    QDate birth;
    QString phone;
    QDate employDate;
    QDate fireDate;
    QVariant category;
    QString bestGame;
    QString haracter;
    QVariant bonus;
    QByteArray photo; // a picture file (stored rows hold bitmaps); empty: none

    // The live row of the person (no row: nullopt-like, found == false). Throws DbError.
    static PersonCard read(const QSqlDatabase &db, int persCode, bool *found = nullptr);

    // The widths of the text columns, which the card's boxes respect.
    static constexpr int FioLength = 50;
    static constexpr int AdresLength = 40;
    static constexpr int FormerJobLength = 40;
    static constexpr int PhoneLength = 30;
    static constexpr int BestGameLength = 20;
    static constexpr int HaracterLength = 80;

    // A picture as it is stored: a bitmap file. Empty for a null image.
    static QByteArray bitmapBytes(const QImage &image);
};
