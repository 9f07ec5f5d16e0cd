/*
 * Reads client photographs from the database once per client into a cache, and prepares picture
 * bytes for storing.
 */
#include "ClientPhotos.h"

#include "Sql.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QStringList>

QByteArray ClientPhotos::photo(int clientCode)
{
    const auto it = m_cache.constFind(clientCode);
    if (it != m_cache.constEnd())
        return it.value();
    const QByteArray bytes =
        Sql::scalar(m_db, QStringLiteral("select PHOTO from Client where CLIENTCODE = :c"), {{QStringLiteral("c"), clientCode}})
            .toByteArray();
    // An empty result is cached as well, so a client without a photograph is not queried again
    // until clear().
    m_cache.insert(clientCode, bytes);
    return bytes;
}

QByteArray ClientPhotos::fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QImage image;
    // The file's own bytes are kept, not a re-encoding; decoding them only checks that Qt can read
    // the picture.
    return image.loadFromData(bytes) ? bytes : QByteArray();
}

QByteArray ClientPhotos::pngBytes(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString ClientPhotos::fileFilter()
{
    QStringList patterns;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    // With png and jpg readable this gives "Изображения (*.png *.jpg)".
    return QStringLiteral("Изображения (%1)").arg(patterns.join(QLatin1Char(' ')));
}
