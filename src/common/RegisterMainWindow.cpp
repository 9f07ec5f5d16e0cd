/*
 * Base for register windows that stores their placement and grid columns through FormStorage.
 * keepLayout creates the storage and restores the columns at once, while the placement waits for
 * the first show made by the program; storeLayout runs on close and, if no save has succeeded,
 * again in the destructor.
 */
#include "RegisterMainWindow.h"

#include "FormStorage.h"
#include "Logging.h"
#include "Messages.h"
#include "RegisterWindow.h"

#include <QCloseEvent>
#include <QShowEvent>

RegisterMainWindow::RegisterMainWindow(QWidget *parent) : QMainWindow(parent) {}

RegisterMainWindow::~RegisterMainWindow()
{
    if (m_storage && !m_layoutStored)
        storeLayout();
}

void RegisterMainWindow::keepLayout(const QString &section, QTableView *grid, const QSize &designSize)
{
    m_storage = std::make_unique<FormStorage>(QStringLiteral("Tavrel.ini"), section);
    m_grid = grid;
    m_storage->restoreColumns(grid);
    m_designSize = designSize.isValid() ? designSize : size();
}

void RegisterMainWindow::storeLayout()
{
    if (!m_storage)
        return;
    m_storage->storePlacement(this);
    m_storage->storeColumns(m_grid);
    // A failed save leaves the flag false, so the destructor tries again.
    m_layoutStored = m_storage->save();
}

void RegisterMainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shows made by the window system, such as restoring from minimised, neither place the window
    // again nor call shown().
    if (event->spontaneous())
        return;
    // Placed once shown, so that a child window's frame takes the stored placement.
    if (!m_placementRestored && m_storage) {
        m_placementRestored = true;
        m_storage->restorePlacement(this, m_designSize);
    }
    shown();
}

void RegisterMainWindow::closeEvent(QCloseEvent *event)
{
    try {
        storeLayout();
    } catch (const std::exception &e) {
        logFailure(lcUi(), "register close", e);
        Messages::error(QStringLiteral("Ошибка при закрытии формы!"), this);
    }
    QMainWindow::closeEvent(event);
}
