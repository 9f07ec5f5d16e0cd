/*
 * Shows the client dataset as painted tiles in a wrapping icon-mode list. ClientTileModel follows
 * the dataset's rows: it resets on open and close, announces appended rows as insertions, and
 * keeps in m_rows the count the views were told. Its data() reads the name, nickname, state and
 * in-hall flag by row, and reads a photograph through ClientPhotos only when the decoration role
 * is asked for. TileDelegate draws every tile from those roles into a fixed cell, and
 * ClientPhotoView lays the cells out left to right.
 */
#include "ClientPhotoView.h"

#include "Dataset.h"
#include "Logging.h"

#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>

ClientTileModel::ClientTileModel(Dataset *clients, const QSqlDatabase &db, QObject *parent)
    : QAbstractListModel(parent), m_clients(clients), m_photos(db)
{
    // The photo cache is emptied on every open and close, so a reopened dataset reads its
    // photographs afresh.
    const auto reset = [this] {
        beginResetModel();
        m_photos.clear();
        m_rows = shownRows();
        endResetModel();
    };
    connect(clients, &Dataset::opened, this, reset);
    connect(clients, &Dataset::closed, this, reset);
    // A list read in chunks grows after it opened: its new rows become new tiles.
    const auto grow = [this] {
        const int rows = shownRows();
        // Only growth is announced; a dataset that loses rows without closing changes nothing
        // here. Example: m_rows 50 and 80 rows now gives an insertion of rows 50 to 79, and m_rows
        // becomes 80.
        if (rows <= m_rows)
            return;
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    };
    connect(clients, &Dataset::rowsAppended, this, grow);
    connect(clients, &Dataset::readFinished, this, grow);
    // No signal is needed here: no view can hold the model while it is still being constructed.
    m_rows = shownRows();
}

int ClientTileModel::shownRows() const
{
    // A closed dataset, or one already deleted (the QPointer is then null), shows no tiles.
    return m_clients && m_clients->isOpen() ? m_clients->rowCount() : 0;
}

int ClientTileModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children; qMin keeps the count within the rows
    // the dataset really has.
    return parent.isValid() || !m_clients ? 0 : qMin(m_rows, m_clients->rowCount());
}

QVariant ClientTileModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_clients)
        return {};
    const int r = index.row();
    switch (role) {
    case FioRole: return m_clients->textAt(r, QStringLiteral("FIO"));
    case NicknameRole: return m_clients->textAt(r, QStringLiteral("NICKNAME"));
    case StateRole: return m_clients->textAt(r, QStringLiteral("STATENAME"));
    // Only state code 1 counts as in the hall; a null value converts to 0 and so does not.
    case InHallRole: return m_clients->valueAt(r, QStringLiteral("STCODE")).toInt() == 1;
    case Qt::DecorationRole: {
        const int code = m_clients->valueAt(r, QStringLiteral("CLIENTCODE")).toInt();
        try {
            // The counter rises for a code not yet cached when it is asked for, even if the read
            // then throws.
            if (!m_photos.isCached(code))
                ++m_photosRead;
            QPixmap pixmap;
            // Empty or undecodable bytes leave the pixmap null, and the delegate then draws no
            // photograph.
            pixmap.loadFromData(m_photos.photo(code));
            return pixmap;
        } catch (const std::exception &e) {
            // The tile shows no photograph.
            logFailure(lcDb(), QStringLiteral("photograph of client %1 not read").arg(code), e);
            return {};
        }
    }
    default: return {};
    }
}

namespace {
class TileDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {ClientPhotoView::TileWidth, ClientPhotoView::TileHeight};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        // The frame sits 2 pixels inside the cell, while the selection fills the whole cell.
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, option.palette.highlight());
        p->drawRect(r);
        // Worked for the 140 x 220 cell: the frame is 136 wide, the photo area 128 x 140 starts 6
        // pixels below the cell's top, and the name (34), nickname (16) and state (16) lines end
        // 213 pixels down, inside the frame.
        const QRect photo(r.left() + 4, r.top() + 4, r.width() - 8, 140);
        const QPixmap pm = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!pm.isNull()) {
            const QPixmap scaled = pm.scaled(photo.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // The photograph is scaled with its aspect ratio kept, centred horizontally and
            // aligned to the top of its area.
            p->drawPixmap(photo.left() + (photo.width() - scaled.width()) / 2, photo.top(), scaled);
        }
        QRect text(r.left() + 4, photo.bottom() + 2, r.width() - 8, 34);
        p->setPen(Qt::black);
        p->drawText(text, Qt::AlignHCenter | Qt::TextWordWrap, index.data(ClientTileModel::FioRole).toString());
        text.translate(0, 34);
        text.setHeight(16);
        p->setPen(QColor(0, 0, 128));
        p->drawText(text, Qt::AlignHCenter, index.data(ClientTileModel::NicknameRole).toString());
        text.translate(0, 16);
        p->setPen(index.data(ClientTileModel::InHallRole).toBool() ? QColor(Qt::darkGreen) : QColor(Qt::red));
        p->drawText(text, Qt::AlignHCenter, index.data(ClientTileModel::StateRole).toString());
        p->restore();
    }
};
} // namespace

ClientPhotoView::ClientPhotoView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("DBCtrlGrid1"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // The grid size equals the delegate's size hint, so the tiles abut and the view can treat
    // every item as the same size.
    setUniformItemSizes(true);
    setGridSize({TileWidth, TileHeight});
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TileDelegate(this));
}
