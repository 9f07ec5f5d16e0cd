#pragma once
#include <QPoint>
#include <QRect>

class QWidget;

// Where a window may lie: within the available area of its screen, a child window within
// its parent's area; a window larger than its area is made as large as the area.
namespace ScreenPlace {

// The place `place` (the outer frame) taken into view for `frame`.
QRect intoView(QRect place, const QWidget *frame);
// Moves a window's outer frame (a child window's frame) to `topLeft`, or as near to it as
// keeps the window in view.
// A window not yet framed by the window system is taken to be framed as `framedAlike` is.
void placeWindow(QWidget *window, const QPoint &topLeft, const QWidget *framedAlike = nullptr);

// From now on a child window's frame remembers its place each time it is maximised or
// minimised: Qt keeps a normal geometry for windows of their own only.
void keepNormalPlace(QWidget *frame);
// The place of a window or a child window's frame when it is neither maximised nor
// minimised: where it is now, or where it was last in that state (empty when not known).
QRect normalPlace(const QWidget *frame);

}
