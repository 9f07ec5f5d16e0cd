#pragma once
#include <QDate>
#include <QMainWindow>
#include <functional>
#include <memory>

class Dataset;
class DatasetModel;
class GridPrinter;
class QTableView;
class RosterWindowKit;
class TableRoster;
class TableRosterModel;
namespace Ui { class TPersTabDay; }

// The table roster "График по столам": for one date and shift, which table each staff
// member of a table position serves in each time slot, edited in memory (by hand or by
// the rotation) and saved into HGraf. A child window of the main window, released when
// closed; with unsaved changes it asks before they are dropped.
class TPersTabDay : public QMainWindow
{
    Q_OBJECT
public:
    explicit TPersTabDay(QWidget *parent = nullptr);
    ~TPersTabDay() override;

    TableRoster *roster() const { return m_roster.get(); }
    TableRosterModel *gridModel() const { return m_model; }
    QTableView *DBGrid1() const;
    QAction *action(const QString &name) const;
    QString panelText(int panel) const;
    QString shiftText() const;
    Dataset *ZQ_Smena = nullptr;
    Dataset *ZQ_Stoly = nullptr;
    GridPrinter *frPrintGrid1 = nullptr;
    // Unsaved changes: "Сохранить" is enabled.
    bool unsaved() const;

    // The date picker, as the user changes it.
    void setPickerDate(const QDate &date);
    // A shift picked in the shift box's list (as the list leaves it).
    void NewSmena(int previousSmCode);
    // Rebuilds and fills the grid for the date and shift, with the grid's display off.
    void LoadTab();
    // Writes a cell through the closed-day rule; true when written.
    bool editCell(int row, int slot, const QVariant &stolCode, const QString &name = {});

    // How the modal pick lists are run (tests answer them).
    static inline std::function<void()> runPickList;

public slots:
    // True when the grid was saved (or there was nothing to save).
    bool SaveExecute();
    void RefreshExecute();
    void NewPeriodExecute();
    void act_GenerateExecute();
    void OrderExecute();
    void ClearCellExecute();
    void ClearLineExecute();
    void ClearColumnExecute();
    void QuickInputExecute(bool on);
    void ReportHGrafExecute();
    void shiftBoxDoubleClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void setUnsaved(bool on);
    void dateChanged();
    // Refused with its message when the roster's day is closed.
    bool dayClosed();
    void showPeriod();
    void showShift();
    void rebuilt();
    void runList();
    void reopenLists();

    std::unique_ptr<Ui::TPersTabDay> ui;
    std::unique_ptr<TableRoster> m_roster;
    TableRosterModel *m_model = nullptr;
    DatasetModel *m_smenaModel = nullptr;
    DatasetModel *m_stolyModel = nullptr;
    RosterWindowKit *m_kit = nullptr;
    bool m_inDateChange = false;
    QSize m_designSize;
};

// The open table roster (null while there is none).
inline TPersTabDay *PersTabDay = nullptr;
