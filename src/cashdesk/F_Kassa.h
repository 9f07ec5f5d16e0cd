#pragma once
#include "ClientCashRules.h"
#include "KassaReports.h"
#include "Openers.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class Dataset;
class QAction;
class QLabel;
class QTableView;
class QTableWidget;
class TChipChange;
class TCashFlow;
class TNewCreditCard;
class TPeriodChois;
class ReportTemplate;
namespace Ui { class TKassa; }

// The cash-desk monitor "Монитор кассы": the desk's chip stock and the chips on the
// tables, its money, the chip exchange with clients, their compensation and credit, and
// the day's balance. Made once at start-up and kept; always shown modally. Its actions
// also serve while it is hidden: the client card runs the six client operations and the
// new card through them, and an operation started so works in the current day.
class TKassa : public QDialog
{
    Q_OBJECT
public:
    explicit TKassa(QWidget *parent = nullptr);
    ~TKassa() override;

    // The desk's day, set by whoever opens the monitor: Mode 0 the current operating day,
    // 1 an earlier open day from the operating-day window.
    int Mode = 0;
    QDateTime DayBegin;
    QDateTime DayEnd;
    ClientCash::CashDay day() const { return {Mode, DayBegin, DayEnd}; }
    // Mode 0 on the current day as CurDay holds it now (both times invalid without one).
    void takeCurrentDay();

    // Rights per action (right of the user on VX_Kassa); the caption by Mode.
    void FormShow();
    // Every activation: re-reads the desk's data and writes the day panel; one that follows
    // the monitor's own error box does not re-read.
    void FormActivate();
    // The desk's data re-read (throws DbError).
    void Refrash();

    // Client operations (Oper: direction, Kind: chips 0, credit 1, compensation 2), money
    // into (1) or out of (0) the desk, a new payment card of the current client.
    void ChipSellBuy(int oper, int kind);
    void CashOper(int cshFlCode);
    void CCardAddExecute();

    QAction *action(const QString &name) const;
    QList<QAction *> operationActions() const { return m_rightActions; }
    QTableView *grid(const QString &name) const;
    QTableWidget *balanceTable() const { return m_balance; }
    // The text of a figure label by its name ("lb_ChipDrop" ...).
    QString figureText(const QString &name) const;
    QString dayPanelText() const;

    // The reports: actions created hidden (nothing shows them), in the categories "Отчеты
    // за день", "Отчеты за период" and "Фишки". Each reads its data when it runs, for the
    // cash desk's day as it stands (or the period chosen), and shows the report.
    QList<QAction *> reportActions() const { return m_reportActions; }
    // The common path of the reports with data: reads for [dayBegin, dayEnd), loads the
    // template (base name in "Report"), puts the title into "Title" (none: the template's)
    // and shows it; "Ошибка формирования отчета!" on any failure. True when shown.
    bool ReportMake(const QString &title, const QString &fileName, const QDateTime &dayBegin,
                    const QDateTime &dayEnd, KassaReports::Data data, const QStringList &hidden = {});
    // Asks the period (whole operating days) and runs ReportMake for it, the title
    // followed by " c " first date " по " last date; the end is the last day's picker + 1 day.
    bool ReportMakePeriod(const QString &title, const QString &fileName, KassaReports::Data data);
    // The main window's menu items of the reports run the action of the same caption in
    // the category named as their submenu, and are visible exactly when it is.
    void bindReportItems(const QList<QAction *> &items);
    KassaReports *reportData() const { return m_reportData; }
    // Shows a report ready to print: the preview. Tests and the bench replace it.
    std::function<void(ReportTemplate &)> showReport;
    // Runs the period dialog modally; true after OK. Tests replace it.
    std::function<bool(TPeriodChois &)> runPeriodDialog;
    // The client operations of the client card, run through this desk's actions (nothing
    // once the desk is gone).
    ClientCashActions clientOperations();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Figure
    {
        QLabel *label;
        Dataset *dataset;
        QString field;
    };
    QAction *makeAction(const QString &name, const QString &category, const QString &caption,
                        const QString &hint = {});
    void createActions();
    void createReportActions();
    void reportChipFlow();
    void createPages();
    QLabel *addFigure(QWidget *box, const QString &name, const QString &caption, Dataset *ds, const QString &field);
    QTableView *addGrid(QWidget *page, const QString &name, Dataset *ds, const QStringList &columns,
                        const QString &directionField = {});
    void createBalance(QWidget *page);
    void showFigures();
    void showDay();
    void pageChanged(int index);
    // Runs an operation action: its work, then the refresh; nothing escapes.
    void runOperation(const std::function<void()> &work);
    void stockOper(int kind);
    // An operation from the client card while the monitor is hidden takes the current day.
    void dayForOperation();
    bool refuseClosedDay();

    std::unique_ptr<Ui::TKassa> ui;
    QList<QAction *> m_rightActions;
    QList<Figure> m_figures;
    QTableWidget *m_balance = nullptr;
    bool m_afterOwnError = false;
    QList<QAction *> m_reportActions;
    KassaReports *m_reportData = nullptr;
};

inline TKassa *Kassa = nullptr;
