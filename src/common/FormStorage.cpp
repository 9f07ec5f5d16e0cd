#include "FormStorage.h"

#include "GridLayoutStore.h"
#include "Logging.h"
#include "ScreenPlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QTableView>

namespace {
// The frame that carries the placement: a child window's frame, else the window.
QWidget *frameOf(const QWidget *form)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        return sub;
    return const_cast<QWidget *>(form);
}

QString key(const QWidget *w, const char *property)
{
    return w->objectName() + QLatin1Char('_') + QLatin1String(property);
}
} // namespace

FormStorage::FormStorage(const QString &fileName, const QString &section) : m_fileName(fileName), m_section(section)
{
    load();
}

QString FormStorage::directory()
{
    return directoryOverride.isEmpty() ? QCoreApplication::applicationDirPath() : directoryOverride;
}

QString FormStorage::filePath() const { return QDir(directory()).filePath(m_fileName); }

void FormStorage::load() { m_ini.load(filePath()); }

// Only this window's keys go into the file as it is now on disk: windows closing one after
// another, or on other workstations sharing the folder, keep each other's sections.

bool FormStorage::save() const
{
    if (m_ini.save(filePath()))
        return true;
    qCWarning(lcUi) << "window settings not written:" << filePath();
    return false;
}

void FormStorage::restorePlacement(QWidget *form, const QSize &designSize) const
{
    const int w = m_ini.intValue(m_section, key(form, "Width"), -1);
    const int h = m_ini.intValue(m_section, key(form, "Height"), -1);
    QWidget *frame = frameOf(form);
    if (w > 0 && h > 0) {
        // Left and Top place the outer frame, Width and Height the inside, as move() and resize() do.
        const QSize decoration = frame->frameGeometry().size() - frame->geometry().size();
        // A place stored on another screen, a larger one or by hand comes back into view.
        const QRect place = ScreenPlace::intoView(QRect(QPoint(m_ini.intValue(m_section, key(form, "Left"), frame->x()),
                                                  m_ini.intValue(m_section, key(form, "Top"), frame->y())),
                                           QSize(w, h) + decoration),
                                     frame);
        frame->move(place.topLeft());
        frame->resize(place.size() - decoration);
    } else if (designSize.isValid()) {
        frame->resize(designSize);
    }
    // Maximised or minimised now, it still knows where to come back to when stored.
    ScreenPlace::keepNormalPlace(frame);
    const QString state = m_ini.value(m_section, key(form, "WindowState"));
    if (state == QLatin1String("wsMaximized"))
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
    else if (state == QLatin1String("wsMinimized"))
        frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
}

void FormStorage::storePlacement(const QWidget *form)
{
    const QWidget *frame = frameOf(form);
    // A window maximised or minimised keeps the place it had before, to come back to.
    const QRect g = ScreenPlace::normalPlace(frame);
    if (g.isValid()) {
        // The outer frame's corner, as move() takes it back: otherwise the window would
        // creep by its title bar at every opening.
        const QPoint corner = g.topLeft() - (frame->geometry().topLeft() - frame->pos());
        m_ini.setIntValue(m_section, key(form, "Left"), corner.x());
        m_ini.setIntValue(m_section, key(form, "Top"), corner.y());
        m_ini.setIntValue(m_section, key(form, "Width"), g.width());
        m_ini.setIntValue(m_section, key(form, "Height"), g.height());
    }
    m_ini.setValue(m_section, key(form, "WindowState"),
                   frame->isMaximized()   ? QStringLiteral("wsMaximized")
                   : frame->isMinimized() ? QStringLiteral("wsMinimized")
                                          : QStringLiteral("wsNormal"));
}

// The column lines are those of GridLayoutStore, so every window reads and writes them alike.
void FormStorage::restoreColumns(QTableView *grid) const { GridLayoutStore::load(grid, m_ini, m_section); }

void FormStorage::storeColumns(const QTableView *grid) { GridLayoutStore::store(grid, m_ini, m_section); }
