#pragma once
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <functional>

class Dataset;
class DatasetModel;
class GridPrinter;
class QAction;
class QLabel;
class QLineEdit;
class QMainWindow;
class QModelIndex;
class QStatusBar;
class QTableView;

// What the day roster and the table roster windows share: the grid's look and pop-up
// menu, the status panels, Save/Cancel and the questions before changes are replaced or
// dropped, the first placing of the child window, the pick list of the cell actions, the
// quick input (the entry chosen in a list is written into each cell clicked) and the
// print. Each window keeps what is its own: its roster, its lists and how a cell is written.
class RosterWindowKit : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        QMainWindow *window = nullptr;
        QTableView *grid = nullptr;
        QStatusBar *statusBar = nullptr;
        QAction *save = nullptr;
        QAction *cancel = nullptr;
        QAction *quickInput = nullptr;
        QAction *order = nullptr;
        QAction *clearCell = nullptr;
        QAction *clearLine = nullptr;
        QAction *clearColumn = nullptr;
        QLineEdit *quickBox = nullptr; // the quick input's current entry
    };

    // The status bar gets one panel of each minimum width.
    RosterWindowKit(const Parts &parts, const QList<int> &panelWidths);

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);

    // Unsaved changes: Save and Cancel are enabled.
    bool unsaved() const;
    void setUnsaved(bool on);
    // Before unsaved changes are dropped: asks whether to save them and saves on yes. False
    // only when the user wanted them saved and the save did not happen.
    bool mayDrop(const std::function<bool()> &save);
    // Before the grid on screen is read again over unsaved changes.
    bool mayReplaceScreen();
    // Before a save replaces the stored roster.
    bool mayReplaceStored();

    // The first show: a child window's frame takes the designed size and place as far as
    // the MDI area holds them, so that the whole window is in sight.
    void firstShow(const QSize &designSize);
    // The change actions are shown only to a user with the right to change rosters.
    void applyRights(const QList<QAction *> &changeActions);

    // Runs the pick list over a list at the pop-up menu's point (else at the mouse); true
    // when the user chose an entry, which is then the list's current row.
    bool pick(Dataset *list, DatasetModel *model, const std::function<void()> &runList);

    // The grid's columns as the roster knows them: the key of a cell column (a slot, a
    // day), -1 for the others (number, name, totals).
    std::function<int(int column)> cellKey;
    // The grid's current cell: its row and its column's key, each -1 when there is none.
    struct Cell
    {
        int row = -1;
        int key = -1;
        bool valid() const { return row >= 0 && key >= 0; }
    };
    Cell currentCell() const;

    // "Сохранить": nothing to do without changes; asks before the stored roster is
    // replaced, then runs write, which answers the warning of a save the roster refused
    // (changed on another workstation, a closed day) or an empty text once saved; any
    // other failure is logged and shown as a write error. Saved: no changes remain and
    // the grid stands on its first row. Answers whether the roster is saved.
    bool save(const std::function<QString()> &write, const char *logWhere);

    // The quick input's list: its current entry is shown in the quick box, which opens the
    // pick list on a double click; writeCell writes the entry into a clicked cell.
    void setQuickList(Dataset *list, DatasetModel *model, const QString &nameField);
    std::function<void(int row, int key)> writeCell;
    void setQuickInput(bool on);
    void showQuickEntry();
    void showQuickList();

    // The print preview of the grid as shown, landscape, under a title.
    void print(GridPrinter *printer, const QString &title, const char *logWhere);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void gridClicked(const QModelIndex &index);

    Parts m_parts;
    QList<QLabel *> m_panels;
    QPoint m_menuAt;
    bool m_placed = false;
    Dataset *m_quickList = nullptr;
    DatasetModel *m_quickModel = nullptr;
    QString m_quickName;
};
