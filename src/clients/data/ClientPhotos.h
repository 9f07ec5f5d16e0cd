#pragma once
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSqlDatabase>
#include <QString>

// The client photographs: the register reads them tile by tile (only for the tiles on
// screen) and the card stores a file's bytes as they are, or a pasted picture as PNG.
class ClientPhotos
{
public:
    explicit ClientPhotos(const QSqlDatabase &db) : m_db(db) {}

    // The first photograph of a client, read once and kept until clear().
    QByteArray photo(int clientCode);
    void clear() { m_cache.clear(); }
    bool isCached(int clientCode) const { return m_cache.contains(clientCode); }

    // A picture file's bytes when Qt can read the picture (BMP, PNG, JPEG ...); empty
    // otherwise.
    static QByteArray fileBytes(const QString &path);
    static QByteArray pngBytes(const QImage &image);
    // The file-dialog filter of the formats Qt reads.
    static QString fileFilter();

private:
    QSqlDatabase m_db;
    QHash<int, QByteArray> m_cache;
};
