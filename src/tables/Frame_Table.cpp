/*
 * Builds and drives one table's frame on the floor. The floor passes it a row and the seated
 * players through show(), which fills the labels and list and then recolours the frame by state.
 * The frame's own mouse handlers drag it and report plain clicks. An event filter on the name,
 * game, totals and dealer labels turns their left releases into monitor or dealer requests.
 * FStolCode, FPersCode and FClientCode keep the codes that these signals carry.
 */
#include "Frame_Table.h"
#include "ui_Frame_Table.h"

#include "DatasetModel.h"
#include "StolLook.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
using StolLook::kOpen;
using StolLook::kClosed;

QPixmap tablePicture(const QSize &size)
{
    // The pixmap starts transparent so only the rounded table shows over the frame's colour.
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x6B, 0x3E, 0x1E), 4));
    p.setBrush(QColor(0x1F, 0x7A, 0x3A));
    // The 4-pixel inset keeps the 4-pixel pen inside the pixmap; the corner radius follows the
    // height, so 50 pixels give 20.
    p.drawRoundedRect(QRectF(4, 4, size.width() - 8, size.height() - 8), size.height() / 2.5, size.height() / 2.5);
    return pm;
}

// A null total shows as empty text rather than as 0.00.
QString money(const QVariant &v) { return v.isNull() ? QString() : DatasetModel::formatValue(v, QStringLiteral("#0.00")); }

// The dealer's full name, or the surname with initials where the full name is wider than
// the label.
QString dealerText(const QString &fio, const QLabel *label)
{
    const QFontMetrics fm(label->font());
    const int room = label->contentsRect().width();
    const QStringList words = fio.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A single word is returned as it is even when it does not fit.
    if (fm.horizontalAdvance(fio) <= room || words.size() < 2)
        return fio;
    // "Surname Name Patronymic" too wide for the label becomes "Surname N. P.".
    QString shortened = words.first();
    for (qsizetype i = 1; i < words.size(); ++i)
        shortened += QLatin1Char(' ') + words.at(i).left(1) + QLatin1Char('.');
    return shortened;
}
} // namespace

TFrmTable::TFrmTable(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::TFrmTable>())
{
    ui->setupUi(this);
    ui->lblPicture->setPixmap(tablePicture(ui->lblPicture->size()));
    // These labels get the frame's filter so their clicks act as monitor or dealer requests
    // instead of reaching the frame's own mouse handlers.
    for (QWidget *w : {static_cast<QWidget *>(ui->lblName), static_cast<QWidget *>(ui->lblGame),
                       static_cast<QWidget *>(ui->pnlTotals), static_cast<QWidget *>(ui->lblPers)})
        w->installEventFilter(this);
    // Every child of the totals panel is filtered too, so a click anywhere on the totals opens the
    // monitor.
    for (QWidget *w : ui->pnlTotals->findChildren<QWidget *>())
        w->installEventFilter(this);
    connect(ui->gridPlayers, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The client's code is kept on the frame before the signal, so receivers can also read it
        // from FClientCode.
        FClientCode = item->data(Qt::UserRole).toInt();
        emit clientClicked(FClientCode);
    });
}

TFrmTable::~TFrmTable() = default;

void TFrmTable::show(const StolFloor::FrameRow &table, const QList<StolFloor::Seated> &seated)
{
    row = table;
    FStolCode = table.stolCode;
    // A null dealer code reads as 0.
    FPersCode = table.persCode.toInt();
    FStolState = table.state;
    ui->lblName->setText(table.name);
    ui->lblGame->setText(table.gameName);
    ui->lblPers->setText(dealerText(table.fio, ui->lblPers));
    ui->valResult->setText(money(table.result));
    ui->valDrop->setText(money(table.drop));
    ui->valCredit->setText(money(table.credit));
    ui->valFill->setText(money(table.fill));
    // The list is cleared first so a refresh never doubles the players.
    ui->gridPlayers->clear();
    for (const StolFloor::Seated &s : seated) {
        auto *item = new QListWidgetItem(s.nickName, ui->gridPlayers);
        item->setData(Qt::UserRole, s.clientCode);
    }
    // Runs last so the colours and the list's visibility match the state just read.
    StolStateShow();
}

void TFrmTable::StolStateShow()
{
    // Only state 1 counts as open; any other value draws the table closed.
    const bool open = FStolState == 1;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, open ? kOpen : kClosed);
    setPalette(pal);
    QPalette totals = ui->pnlTotals->palette();
    totals.setColor(QPalette::Window, open ? QColor(0xFF, 0xFF, 0xE1) : kClosed); // clInfoBk
    ui->pnlTotals->setPalette(totals);
    ui->gridPlayers->setVisible(open);
    ui->lblClosed->setVisible(!open);
}

void TFrmTable::StolMove(const QPoint &at)
{
    // Keeps the grabbed point under the cursor: a frame at x 100 grabbed at 10 with the cursor now
    // at 25 moves to 115.
    const int left = x() + at.x() - FGrabX;
    const int top = y() + at.y() - FGrabY;
    if (left < FMinLeft || top < FMinTop) {
        // The drag ends where the frame is; it is not pulled along the edge.
        FDragging = false;
        return;
    }
    // A move after the drag has ended, or to the same place, changes nothing and marks nothing
    // moved.
    if (FDragging && (left != x() || top != y())) {
        move(left, top);
        moved = true;
        // Marks this press as a drag, so its release is not taken for a click.
        m_pressMoved = true;
    }
}

QString TFrmTable::nameText() const { return ui->lblName->text(); }

QString TFrmTable::dealerShown() const { return ui->lblPers->text(); }

QString TFrmTable::totalsText() const
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(ui->valResult->text(), ui->valDrop->text(), ui->valCredit->text(), ui->valFill->text());
}

QListWidget *TFrmTable::players() const { return ui->gridPlayers; }

bool TFrmTable::playersShown() const { return !ui->gridPlayers->isHidden(); }

void TFrmTable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    FDragging = true;
    m_pressMoved = false;
    FGrabX = event->position().toPoint().x();
    FGrabY = event->position().toPoint().y();
    // Raised so the dragged frame lies over its neighbours.
    raise();
}

void TFrmTable::mouseMoveEvent(QMouseEvent *event)
{
    if (FDragging)
        StolMove(event->position().toPoint());
}

void TFrmTable::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasClick = FDragging && !m_pressMoved && event->button() == Qt::LeftButton;
    FDragging = false;
    // Any left release whose press did not move the frame counts as a click, even when the drag
    // was ended at the edge.
    if (wasClick || (!m_pressMoved && event->button() == Qt::LeftButton))
        emit clicked(this);
}

void TFrmTable::mouseDoubleClickEvent(QMouseEvent *)
{
    // Emitted for a double click with any button.
    emit doubleClicked(this);
}

bool TFrmTable::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left release acts; other releases fall through to QFrame.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->lblPers) {
            emit dealerClicked(FPersCode);
            return true;
        }
        emit monitorRequested(this);
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return true; // the labels act on release only, and never start a drag
    return QFrame::eventFilter(watched, event);
}
