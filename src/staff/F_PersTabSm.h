#pragma once
#include <QDate>
#include <QMainWindow>
#include <functional>
#include <memory>

class Dataset;
class DatasetModel;
class DayRoster;
class DayRosterModel;
class GridPrinter;
class QTableView;
class RosterWindowKit;
namespace Ui { class TPersTabSm; }

// The day roster "График по дням": which shift each working staff member works on each
// day of a period, edited in memory and saved into DayGraf, after which the on-shift state
// of the staff follows the current shift. A child window of the main window, released
// when closed; with unsaved changes it asks before they are dropped.
class TPersTabSm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TPersTabSm(QWidget *parent = nullptr);
    ~TPersTabSm() override;

    DayRoster *roster() const { return m_roster.get(); }
    DayRosterModel *gridModel() const { return m_model; }
    QTableView *DBGrid1() const;
    QAction *action(const QString &name) const;
    QString panelText(int panel) const;
    Dataset *ZQ_Smena = nullptr;
    GridPrinter *frPrintGrid1 = nullptr;
    // Unsaved changes: "Сохранить" is enabled.
    bool unsaved() const;

    // The period pickers, as the user changes them.
    void setPickers(const QDate &begin, const QDate &end);

    // Rebuilds and fills the grid for the period, with the grid's display off meanwhile.
    void LoadTab();
    // The edit guard for the current row's cell of a day column; true when refused (the
    // refusal was shown).
    bool IsTab(int row, int day, const QString &newText);
    // Writes a cell through the guard; true when written.
    bool editCell(int row, int day, const QVariant &smCode);

    // How the pick list of "Назначить смену" is run (tests answer it).
    static inline std::function<void()> runPickList;

public slots:
    // True when the grid was saved (or there was nothing to save).
    bool SaveExecute();
    void RefreshExecute();
    void OrderExecute();
    void ClearCellExecute();
    void ClearLineExecute();
    void ClearColumnExecute();
    void QuickInputExecute(bool on);
    void ReportDayGrafExecute();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void setUnsaved(bool on);
    void periodChanged();
    // Moves the current row back to a person after a rebuild.
    void keepRow(int persCode);

    std::unique_ptr<Ui::TPersTabSm> ui;
    std::unique_ptr<DayRoster> m_roster;
    DayRosterModel *m_model = nullptr;
    DatasetModel *m_smenaModel = nullptr;
    RosterWindowKit *m_kit = nullptr;
    bool m_inPeriodChange = false;
    QSize m_designSize;
};

// The open day roster (null while there is none).
inline TPersTabSm *PersTabSm = nullptr;
