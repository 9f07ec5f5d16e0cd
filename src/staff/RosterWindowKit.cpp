/*
 * Gives each roster window the shared behaviour around its grid: the pop-up menu, the status
 * panels, the Save/Cancel state, the questions before data is replaced, the first placing of its
 * MDI frame, rights, pick lists, quick input and printing. The window passes its widgets and
 * actions in Parts and then sets cellKey and writeCell, which the kit calls to map a column to a
 * cell key and to write a quick-input entry. The right-click point is kept in m_menuAt while the
 * menu runs, so that pick() can open its list at that point.
 */
#include "RosterWindowKit.h"

#include "Dataset.h"
#include "F_FormFilter.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "Messages.h"
#include "PrintPreview.h"
#include "Session.h"
#include "StaffUi.h"
#include "U_Hash.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>

// The window is the QObject parent, so the kit is deleted together with the window.
RosterWindowKit::RosterWindowKit(const Parts &parts, const QList<int> &panelWidths)
    : QObject(parts.window), m_parts(parts)
{
    QTableView *grid = parts.grid;
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->addActions({parts.order, parts.clearCell, parts.clearLine, parts.clearColumn});
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The point is stored before exec and cleared after it, so a pick run from a menu action
        // opens at the menu while a pick run any other way falls back to the mouse position.
        m_menuAt = m_parts.grid->viewport()->mapToGlobal(pos);
        QMenu menu(m_parts.window);
        menu.addActions({m_parts.order, m_parts.clearCell});
        menu.addSeparator();
        menu.addActions({m_parts.clearLine, m_parts.clearColumn});
        menu.exec(m_menuAt);
        m_menuAt = QPoint();
    });
    connect(grid, &QTableView::clicked, this, &RosterWindowKit::gridClicked);

    // Each width adds one panel; its place in m_panels is the panel number used by panelText and
    // setPanelText.
    for (int width : panelWidths) {
        auto *panel = new QLabel(parts.window);
        panel->setMinimumWidth(width);
        parts.statusBar->addWidget(panel);
        m_panels << panel;
    }
    // The quick box stays hidden until setQuickInput(true), and the filter watches it for double
    // clicks.
    parts.quickBox->hide();
    parts.quickBox->installEventFilter(this);
}

QString RosterWindowKit::panelText(int panel) const
{
    // QList::value gives nullptr for an index out of range, so with three panels, panel 5 reads as
    // an empty text.
    return m_panels.value(panel) ? m_panels.at(panel)->text() : QString();
}

void RosterWindowKit::setPanelText(int panel, const QString &text)
{
    if (QLabel *label = m_panels.value(panel))
        label->setText(text);
}

// ---- Save state and questions ---------------------------------------------------------------

bool RosterWindowKit::unsaved() const { return m_parts.save->isEnabled(); }

// The unsaved state has no flag of its own: it lives only in the enabled state of the Save action.
void RosterWindowKit::setUnsaved(bool on)
{
    m_parts.save->setEnabled(on);
    m_parts.cancel->setEnabled(on);
}

bool RosterWindowKit::mayDrop(const std::function<bool()> &save)
{
    // With nothing unsaved it answers true without asking; on "no" it answers true and the changes
    // are dropped; on "yes" it answers whatever save() returns.
    return !(unsaved() && Messages::ask(QStringLiteral("Расписание не сохранено! Сохранить?"), m_parts.window) && !save());
}

bool RosterWindowKit::mayReplaceScreen()
{
    return !unsaved()
           || Messages::ask(QStringLiteral("Расписание на экране будет заменено! Продолжить?"), m_parts.window);
}

bool RosterWindowKit::mayReplaceStored()
{
    return Messages::ask(QStringLiteral("Расписание в БД будет заменено! Продолжить?"), m_parts.window);
}

bool RosterWindowKit::save(const std::function<QString()> &write, const char *logWhere)
{
    // No changes means nothing to write, which counts as saved.
    if (!unsaved())
        return true;
    if (!mayReplaceStored())
        return false;
    try {
        // An empty text means the write succeeded; any other text is a refusal that is shown as a
        // warning, and the changes stay unsaved.
        const QString refused = write();
        if (!refused.isEmpty()) {
            Messages::warning(refused, m_parts.window);
            return false;
        }
    } catch (const std::exception &e) {
        logFailure(lcUi(), QString::fromUtf8(logWhere), e);
        Messages::error(StaffUi::WriteError, m_parts.window);
        return false;
    }
    // After the write, the grid goes to row 0 and keeps the current column; with no current index
    // the column -1 becomes 0.
    setUnsaved(false);
    QAbstractItemModel *model = m_parts.grid->model();
    if (model->rowCount() > 0)
        m_parts.grid->setCurrentIndex(model->index(0, qMax(m_parts.grid->currentIndex().column(), 0)));
    return true;
}

// ---- Cells ----------------------------------------------------------------------------------

RosterWindowKit::Cell RosterWindowKit::currentCell() const
{
    const QModelIndex i = m_parts.grid->currentIndex();
    if (!i.isValid())
        return {};
    // Without a cellKey every column gets key -1, so the cell is never valid.
    return {i.row(), cellKey ? cellKey(i.column()) : -1};
}

// ---- Showing --------------------------------------------------------------------------------

void RosterWindowKit::firstShow(const QSize &designSize)
{
    if (m_placed)
        return;
    // The flag is set before the frame check, so a window that is not inside a QMdiSubWindow is
    // not checked again either.
    m_placed = true;
    auto *frame = qobject_cast<QMdiSubWindow *>(m_parts.window->parentWidget());
    if (!frame)
        return;
    QSize size = frame->size().expandedTo(designSize);
    QPoint at = frame->pos();
    if (QMdiArea *area = frame->mdiArea()) {
        // Cascaded child windows may start far down or right: the frame moves back in.
        const QSize room = area->viewport()->size();
        // Example: frame 400x300, design 800x600, area 700x500 gives size 700x500; a frame at x
        // 300 then gets qBound(0, 300, 0) = 0. Since the size never exceeds the room, the upper
        // bound is never negative.
        size = size.boundedTo(room);
        at.setX(qBound(0, at.x(), room.width() - size.width()));
        at.setY(qBound(0, at.y(), room.height() - size.height()));
    }
    frame->setGeometry(QRect(at, size));
}

void RosterWindowKit::applyRights(const QList<QAction *> &changeActions)
{
    const bool change = Session::current().rights.allows(QStringLiteral("VX_PersTab"), QStringLiteral("U"));
    for (QAction *a : changeActions)
        a->setVisible(change);
}

// ---- Pick list and quick input --------------------------------------------------------------

bool RosterWindowKit::pick(Dataset *list, DatasetModel *model, const std::function<void()> &runList)
{
    TFormFilter *filter = ensureFormFilter(m_parts.window);
    filter->setSource(model);
    const QPoint at = m_menuAt.isNull() ? QCursor::pos() : m_menuAt;
    // The list opens as a 64x150 rectangle with its top-left corner at the chosen point.
    filter->setGeometry(at.x(), at.y(), 64, 150);
    // A caller's runList replaces the modal exec, for lists that must be run another way.
    if (runList)
        runList();
    else
        filter->exec();
    // A list left without a choice assigns nothing.
    return Session::current().filterSelected && !list->eof();
}

void RosterWindowKit::setQuickList(Dataset *list, DatasetModel *model, const QString &nameField)
{
    m_quickList = list;
    m_quickModel = model;
    m_quickName = nameField;
    connect(list, &Dataset::currentRowChanged, this, &RosterWindowKit::showQuickEntry);
    connect(list, &Dataset::opened, this, &RosterWindowKit::showQuickEntry);
}

void RosterWindowKit::setQuickInput(bool on)
{
    m_parts.quickBox->setVisible(on);
    if (on)
        m_parts.grid->viewport()->setCursor(Qt::PointingHandCursor);
    else
        m_parts.grid->viewport()->unsetCursor();
    setPanelText(0, on ? QStringLiteral(" Быстрый ввод") : QString());
    showQuickEntry();
}

void RosterWindowKit::showQuickEntry()
{
    // The box is empty when no list has been set, when the list is closed, or when it is past its
    // last row.
    const bool any = m_quickList && m_quickList->isOpen() && !m_quickList->eof();
    m_parts.quickBox->setText(any ? m_quickList->text(m_quickName) : QString());
}

void RosterWindowKit::showQuickList()
{
    TFormFilter *filter = ensureFormFilter(m_parts.window);
    filter->setSource(m_quickModel);
    filter->placeUnder(m_parts.quickBox, 0, 24, 150);
    filter->show();
}

void RosterWindowKit::gridClicked(const QModelIndex &index)
{
    // A click writes only when quick input is on, the grid has rows, the column has a cell key,
    // writeCell is set and the list stands on a row.
    if (!m_parts.quickInput->isChecked() || m_parts.grid->model()->rowCount() == 0)
        return;
    const int key = cellKey ? cellKey(index.column()) : -1;
    if (key < 0 || !writeCell)
        return;
    if (!m_quickList || !m_quickList->isOpen() || m_quickList->eof())
        return;
    writeCell(index.row(), key);
}

bool RosterWindowKit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parts.quickBox && event->type() == QEvent::MouseButtonDblClick)
        showQuickList();
    // The double click is passed on rather than consumed, so the line edit still handles it.
    return QObject::eventFilter(watched, event);
}

// ---- Printing -------------------------------------------------------------------------------

void RosterWindowKit::print(GridPrinter *printer, const QString &title, const char *logWhere)
{
    // A failure in the preview is only logged; the user gets no message.
    try {
        PrintPreview::bindGrid(printer, m_parts.grid);
        printer->setTitle(title);
        printer->setOrientation(QPageLayout::Landscape);
        PrintPreview::preview(printer, m_parts.window);
    } catch (const std::exception &e) {
        logFailure(lcUi(), QString::fromUtf8(logWhere), e);
    }
}
