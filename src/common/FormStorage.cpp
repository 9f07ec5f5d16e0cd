#include "FormStorage.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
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

void FormStorage::restoreColumns(QTableView *grid) const
{
    QHeaderView *header = grid->horizontalHeader();
    QAbstractItemModel *model = grid->model();
    if (!model)
        return;
    const QStringList lines = m_ini.stringList(m_section, key(grid, "Columns"));
    int visual = 0;
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(','));
        if (parts.size() != 3)
            continue;
        int logical = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal, Qt::UserRole).toString().compare(parts.at(0), Qt::CaseInsensitive) == 0)
                logical = c;
        if (logical < 0)
            continue;
        header->moveSection(header->visualIndex(logical), visual++);
        bool ok = false;
        const int width = parts.at(1).toInt(&ok);
        if (ok && width > 0)
            header->resizeSection(logical, width);
        header->setSectionHidden(logical, parts.at(2) == QLatin1String("False"));
    }
}

void FormStorage::storeColumns(const QTableView *grid)
{
    const QHeaderView *header = grid->horizontalHeader();
    const QAbstractItemModel *model = grid->model();
    if (!model)
        return;
    QStringList lines;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        lines << QStringLiteral("%1,%2,%3")
                     .arg(model->headerData(logical, Qt::Horizontal, Qt::UserRole).toString())
                     .arg(header->sectionSize(logical))
                     .arg(header->isSectionHidden(logical) ? QStringLiteral("False") : QStringLiteral("True"));
    }
    m_ini.setStringList(m_section, key(grid, "Columns"), lines);
}
