#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>

class Dataset;
class DatasetModel;
class QTabWidget;
class QTableView;
class QToolBar;
class TFrmTable;
class TStolNew;
namespace Ui { class TStoly; }

// "Мониторинг казино", the floor: a tab per pit on which the pit's active tables are
// drawn as frames at their stored places, and "Все столы" with the grid of all active
// tables. From here the tables are added, renamed, moved and retired, and the table
// monitor, the cards of seated clients and dealers, the table history and the hourly
// entry are opened. A child window of the main window kept for the run; the day-close
// dialog also makes it without showing it.
class TStoly : public QMainWindow
{
    Q_OBJECT
public:
    // Made by the user, or by unattended work (the automatic day close), where what it has
    // to say at its making is a notice that waits for nobody.
    enum class MadeBy { User, Unattended };
    explicit TStoly(QWidget *parent = nullptr, MadeBy madeBy = MadeBy::User);
    ~TStoly() override;

    QAction *NewStol;
    QAction *StolEdit;
    QAction *DelStol;
    QAction *StolCardShow;
    QAction *StolHist;
    QAction *DropResult;
    QAction *StolRefresh;

    // Every active table with its looked-up names (the grid, the dialog).
    Dataset *ZQ_Stol;

    QTabWidget *PageControl1() const;
    QTableView *DBGrid1() const;
    QToolBar *ToolBar1() const;
    QList<TFrmTable *> frames() const { return m_frames; }
    TFrmTable *frameOf(int stolCode) const;
    // Where a frame lies as its table's place is kept: in the window's coordinates, the
    // tool bar included, whatever part of the floor is scrolled into view.
    QPoint placeOf(const TFrmTable *frame) const;

    // The grid's current table (0 when the grid is empty).
    int gridStolCode() const;
    // The table that edit and delete act on: the current frame's, else the grid's.
    int currentStolCode() const;

    bool IsStol(const QString &stolName, int stolCode) const;
    void FilterStolByPit(int pitCode);
    void StolStateShow(TFrmTable *frame);

    QSize sizeHint() const override { return {1000, 640}; }

    // Writes the places of the frames moved in this run; errors are only logged.
    void FormClose();

    // The table's monitor (modal), the client monitor, the staff card; a failure is shown.
    static void StolCardView(int stolCode);
    static void ClientCardView(int clientCode);
    static void PersCardView(int persCode);

    // How the add and edit dialog runs (tests replace it); answers the dialog's result.
    static inline std::function<int(TStolNew &)> runStolNew;
    // How the monitor is shown modally (tests replace it).
    static inline std::function<void(QWidget *)> runMonitor;

public slots:
    void StolRefreshExecute();
    void NewStolExecute();
    void StolEditExecute();
    void DelStolExecute();
    void StolCardShowExecute();
    void StolHistExecute();
    void DropResultExecute();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(MadeBy madeBy);
    QAction *makeAction(const QString &name, const QString &caption, const QString &hint = {});
    void applyRights();
    void enableActions();
    TFrmTable *NewStolShow(int stolCode);
    void DS_StolDataChange();
    void locateGrid(int stolCode);
    int selectedPit() const;
    int execStolNew(TStolNew &dialog);
    void frameClicked(TFrmTable *frame);
    // The floor's corner in the window with nothing scrolled: under the tool bar.
    QPoint floorOrigin() const;
    void fitFloor();

    std::unique_ptr<Ui::TStoly> ui;
    DatasetModel *m_model = nullptr;
    QList<TFrmTable *> m_frames;
    QList<QAction *> m_menu; // the context menu of the floor, the grid and the frames
    bool m_syncing = false;
};

// The floor of the running program (null until made).
inline TStoly *Stoly = nullptr;
// The frame of the table last made current on the floor or in the monitor (null when
// the floor has none for it); the table's code is the session's curStolCode.
inline TFrmTable *CurFrame = nullptr;
