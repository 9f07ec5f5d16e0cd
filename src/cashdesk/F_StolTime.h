#pragma once
#include "StolTimeData.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>

class DatasetModel;
class QAbstractItemModel;
class GridPrinter;
class QAction;
class QCheckBox;
class QChart;
class QChartView;
class QDateEdit;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QTimer;
namespace Ui { class TStolTime; }

// "Drop/Result столов по времени": the table snapshots of a range of operating days as a
// list (one day by tables, sums by tables, or sums per slot), a pivot of the active tables
// against the slots and a chart of the sums per slot. A child window of the main window,
// made on first use and kept for the run (closing it only hides it, so its toggles,
// pickers and range stay as they were); it only reads.
class TStolTime : public QWidget
{
    Q_OBJECT
public:
    explicit TStolTime(QWidget *parent = nullptr);
    ~TStolTime() override;

    TStolTimeData *data() const { return m_data; }
    // Both date pickers to the date (the opener's), without a rebuild of their own.
    void setDates(const QDate &date);

    // Widgets and actions the tests reach.
    QAction *PrintList;
    QAction *ByTables;
    QAction *ShowTable;
    QAction *ShowChart;
    QAction *Refresh;
    QAction *PrintReport;
    QLineEdit *StolPicker;
    QCheckBox *AllStol;
    QDateEdit *DateFrom;
    QDateEdit *DateTo;
    QCheckBox *AllTime;
    QLineEdit *TimePicker;
    // Whether the pickers are offered (each hidden while its "Все ..." box is ticked).
    bool stolPickerShown() const;
    bool timePickerShown() const;
    QTableView *listGrid() const;
    QTableView *pivotGrid() const;
    QStandardItemModel *pivotModel() const { return RxMD1; }
    QChart *chart() const { return m_chart; }
    QChartView *chartView() const { return m_chartView; }
    // The number of pivot rebuilds so far.
    int rebuilds() const { return m_rebuilds; }

    // How a printout's preview is shown; tests replace it to read the printer.
    static inline std::function<void(GridPrinter &)> runPreview;
    // How a pick list is run (after it is placed); tests replace it to pick a row.
    static inline std::function<void()> runPickList;

public slots:
    void FilterRecords();
    void MakeReport();
    void RefreshExecute();
    // The date pickers changed: the range follows once typing has paused.
    void datesChanged();
    void pickStol();
    void pickTime();
    void printList();
    void printReport();
    void copyChart();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void buildToolBar();
    void applyDates();
    void updatePickers();
    void fillChart();
    void showReport(bool ofLastRead);
    void showPivotOrChart();
    void print(QTableView *view, QAbstractItemModel *model, double margin);
    // Runs a handler's work: a failure is logged and shown, never leaves the slot.
    void guarded(const char *what, const std::function<void()> &work);

    std::unique_ptr<Ui::TStolTime> ui;
    TStolTimeData *m_data;
    DatasetModel *m_listModel;
    DatasetModel *m_stolModel;
    DatasetModel *m_periodModel;
    QStandardItemModel *RxMD1;
    QChart *m_chart;
    QChartView *m_chartView;
    QTimer *m_dateTimer;
    QAction *m_stolPickerAction = nullptr;
    QAction *m_timePickerAction = nullptr;
    int m_rebuilds = 0;
};

inline TStolTime *StolTime = nullptr;
