#pragma once
#include "ClientPhotos.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>

class Dataset;

// One tile per client of the register: the photograph, the name, the nickname and the
// state. A photograph is read when its tile is painted, so only tiles on screen cost a
// read.
class ClientTileModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { FioRole = Qt::UserRole + 1, NicknameRole, StateRole, InHallRole };
    ClientTileModel(Dataset *clients, const QSqlDatabase &db, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // How many photographs were read from the database so far.
    int photosRead() const { return m_photosRead; }

private:
    int shownRows() const;
    QPointer<Dataset> m_clients;
    int m_rows = 0; // rows announced to the views
    mutable ClientPhotos m_photos;
    mutable int m_photosRead = 0;
};

// The photo view DBCtrlGrid1: tiles of 140 x 220 pixels, as many columns as the width
// holds and as many rows as the height holds.
class ClientPhotoView : public QListView
{
    Q_OBJECT
public:
    static constexpr int TileWidth = 140;
    static constexpr int TileHeight = 220;
    explicit ClientPhotoView(QWidget *parent = nullptr);
    int tileColumns() const { return qMax(1, viewport()->width() / TileWidth); }
    int tileRows() const { return qMax(1, viewport()->height() / TileHeight); }
};
