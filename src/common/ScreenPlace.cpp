#include "ScreenPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ScreenPlace {

QRect intoView(QRect place, const QWidget *frame)
{
    const bool child = !frame->isWindow() && frame->parentWidget();
    QRect area;
    if (child) {
        area = frame->parentWidget()->rect();
    } else {
        const QScreen *screen = QGuiApplication::screenAt(place.center());
        if (!screen)
            screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return place;
        area = screen->availableGeometry();
    }
    if (area.isEmpty())
        return place;
    place.setSize(place.size().boundedTo(area.size()));
    place.moveLeft(qBound(area.left(), place.left(), qMax(area.left(), area.right() + 1 - place.width())));
    place.moveTop(qBound(area.top(), place.top(), qMax(area.top(), area.bottom() + 1 - place.height())));
    return place;
}

namespace {
QSize decorationOf(const QWidget *window) { return window->frameGeometry().size() - window->geometry().size(); }
} // namespace

void placeWindow(QWidget *window, const QPoint &topLeft, const QWidget *framedAlike)
{
    // The title bar and borders: the window's own once the window system has framed it,
    // before that at least those of a window framed alike.
    QSize decoration = decorationOf(window);
    if (framedAlike)
        decoration = decoration.expandedTo(decorationOf(framedAlike->window()));
    // A window whose layout asks for more than its present size grows to it when shown.
    const QSize size = window->size().expandedTo(window->minimumSizeHint());
    const QRect place = intoView(QRect(topLeft, size + decoration), window);
    window->move(place.topLeft());
    if (place.size() != size + decoration)
        window->resize(place.size() - decoration);
}

namespace {
const char *const NormalPlaceProperty = "orlentaNormalPlace";
const QString KeeperName = QStringLiteral("orlentaNormalPlaceKeeper");

bool isNormal(Qt::WindowStates state) { return !(state & (Qt::WindowMinimized | Qt::WindowMaximized)); }

// Notes the frame's geometry as it moves or is resized in the normal state. Maximising
// and minimising change the state first, the geometry after: what is noted then is the
// place to come back to.
class NormalPlaceKeeper : public QObject
{
public:
    explicit NormalPlaceKeeper(QWidget *frame) : QObject(frame) { setObjectName(KeeperName); note(frame); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            note(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static void note(QWidget *frame)
    {
        if (isNormal(frame->windowState()))
            frame->setProperty(NormalPlaceProperty, frame->geometry());
    }
};
} // namespace

void keepNormalPlace(QWidget *frame)
{
    if (frame->findChild<QObject *>(KeeperName, Qt::FindDirectChildrenOnly))
        return;
    frame->installEventFilter(new NormalPlaceKeeper(frame));
}

QRect normalPlace(const QWidget *frame)
{
    if (isNormal(frame->windowState()))
        return frame->geometry();
    if (frame->isWindow())
        return frame->normalGeometry();
    return frame->property(NormalPlaceProperty).toRect();
}

}
