#include "FormStorage.h"

#include "GridLayoutStore.h"
#include "Logging.h"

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
        frame->move(m_ini.intValue(m_section, key(form, "Left"), frame->x()),
                    m_ini.intValue(m_section, key(form, "Top"), frame->y()));
        frame->resize(w, h);
    } else if (designSize.isValid()) {
        frame->resize(designSize);
    }
    const QString state = m_ini.value(m_section, key(form, "WindowState"));
    if (state == QLatin1String("wsMaximized"))
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
    else if (state == QLatin1String("wsMinimized"))
        frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
}

void FormStorage::storePlacement(const QWidget *form)
{
    const QWidget *frame = frameOf(form);
    const QRect g = frame->isMaximized() || frame->isMinimized() ? frame->normalGeometry() : frame->geometry();
    if (g.isValid()) {
        m_ini.setIntValue(m_section, key(form, "Left"), g.x());
        m_ini.setIntValue(m_section, key(form, "Top"), g.y());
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
