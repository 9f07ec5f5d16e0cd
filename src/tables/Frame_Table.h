#pragma once
#include "StolFloor.h"

#include <QFrame>
#include <memory>

class QListWidget;
namespace Ui { class TFrmTable; }

// One table on the floor: its name, running game, dealer, a picture, its totals and the
// seated players, or "Стол закрыт". Lies on the floor window at the table's stored place
// and is dragged there by its empty area; the floor stores the place when it closes.
class TFrmTable : public QFrame
{
    Q_OBJECT
public:
    explicit TFrmTable(QWidget *parent = nullptr);
    ~TFrmTable() override;

    int FStolCode = 0;
    int FPersCode = 0;
    int FClientCode = 0;
    int FStolState = 0;
    bool FDragging = false;
    int FMinLeft = 0;
    int FMinTop = 0;
    int FGrabX = 0;
    int FGrabY = 0;
    // Moved by the user in this run (its place is stored when the floor closes).
    bool moved = false;

    // What the frame shows, as last read.
    StolFloor::FrameRow row;
    void show(const StolFloor::FrameRow &table, const QList<StolFloor::Seated> &seated);
    // Colours and the players list by FStolState.
    void StolStateShow();
    // One mouse move of a drag: the new place unless it leaves the allowed area, which
    // ends the drag.
    void StolMove(const QPoint &at);

    QString nameText() const;
    QString dealerShown() const;
    QString totalsText() const;
    QListWidget *players() const;
    bool playersShown() const;

signals:
    // The empty area: clicked (the table becomes current), double-clicked.
    void clicked(TFrmTable *frame);
    void doubleClicked(TFrmTable *frame);
    // The name, the game or the totals: the table's monitor.
    void monitorRequested(TFrmTable *frame);
    void dealerClicked(int persCode);
    void clientClicked(int clientCode);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TFrmTable> ui;
    bool m_pressMoved = false;
};
