/*
 * Reads one live Person row into a PersonCard and turns an image into the bytes stored for a
 * photo. read runs one parameterized query limited to ISACTIVE = 1, reports through the optional
 * found flag whether a row came back, and copies the columns field by field, turning null dates
 * into invalid QDate values. bitmapBytes encodes through an in-memory buffer.
 */
#include "PersonCard.h"

#include "Sql.h"

#include <QBuffer>
#include <QImage>

namespace {
// A null column gives an invalid date; otherwise the time part of the stored value is dropped.
QDate dateOf(const QVariant &v) { return v.isNull() ? QDate() : v.toDateTime().date(); }
QString textOf(const QVariantMap &row, const char *field) { return row.value(QString::fromLatin1(field)).toString(); }
} // namespace

PersonCard PersonCard::read(const QSqlDatabase &db, int persCode, bool *found)
{
    const QList<QVariantMap> rows =
        Sql::rows(db,
                  QStringLiteral("select PERSTCODE, POSCODE, FIO, ADRES, FORMERJOB, BIRTH, PHONE, EMPLOYDATE, FIREDATE, "
                                 "CATEGORY, BESTGAME, HARACTER, BONUS, PHOTO from Person "
                                 "where PERSCODE = :c and ISACTIVE = 1"),
                  {{QStringLiteral("c"), persCode}});
    // found is set before the empty check, so a caller learns of a missing or deleted person even
    // though a default card comes back.
    if (found)
        *found = !rows.isEmpty();
    PersonCard c;
    if (rows.isEmpty())
        return c;
    const QVariantMap &r = rows.first();
    c.perstCode = r.value(QStringLiteral("PERSTCODE"));
    c.posCode = r.value(QStringLiteral("POSCODE"));
    c.fio = textOf(r, "FIO");
    c.adres = textOf(r, "ADRES");
    c.formerJob = textOf(r, "FORMERJOB");
    c.birth = dateOf(r.value(QStringLiteral("BIRTH")));
    c.phone = textOf(r, "PHONE");
    c.employDate = dateOf(r.value(QStringLiteral("EMPLOYDATE")));
    c.fireDate = dateOf(r.value(QStringLiteral("FIREDATE")));
    c.category = r.value(QStringLiteral("CATEGORY"));
    c.bestGame = textOf(r, "BESTGAME");
    c.haracter = textOf(r, "HARACTER");
    c.bonus = r.value(QStringLiteral("BONUS"));
    c.photo = r.value(QStringLiteral("PHOTO")).toByteArray();
    return c;
}

QByteArray PersonCard::bitmapBytes(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes as BMP into bytes through the buffer, the format the stored rows hold.
    image.save(&buffer, "BMP");
    return bytes;
}
