#pragma once
#include "Data_StolHistory.h"
#include "StolHistRules.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QDateTimeEdit;
class QDialog;
class QLineEdit;
class QTableView;
class ReportTemplate;
class StolyReport;
namespace Ui { class TStolHistory; }

// "История стола": one table's openings in a period with, for the current opening, its
// floats, fills and credits, games and staff, and for the current game its per-client
// results and bets. The pop-up menus of the grids correct the table's past through the
// editors (adding an opening, a game or a bet, rewriting totals, deleting a bet); the
// writes are StolHistWriter's. Shown as a child window it is released when closed;
// shown modally from the floor it is only hidden.
class TStolHistory : public QWidget
{
    Q_OBJECT
public:
    explicit TStolHistory(QWidget *parent = nullptr);
    ~TStolHistory() override;

    TDM_StolHistory *data() const { return m_data; }
    // The table made current when the window is shown (the floor sets its own).
    int FirstStolCode = 1;

    QAction *Refrash;
    QAction *ReportStoly;
    QAction *StolHistAdd;
    QAction *FloatHistEdit;
    QAction *GameHistAdd;
    QAction *GameHistEdit;
    QAction *BetHistAdd;
    QAction *BetHistDel;

    // DBGrid1 staff, 2 openings, 3 floats, 4 fills and credits, 5 games, 6 results, 7 bets.
    QTableView *grid(int number) const;
    QDateTimeEdit *DateTimePicker1() const;
    QDateTimeEdit *DateTimePicker2() const;
    QLineEdit *DBEdit1() const;

    // How the editors are run (tests fill and answer them): exec() unless set.
    static inline std::function<int(QDialog *)> runDialog;
    // How the period report is shown: the print preview unless set.
    static inline std::function<void(ReportTemplate *)> showReport;

    // The show preparation: today's period from "DayBegin"/"DayEnd", the table to show
    // first, everything read. Failures are logged; the grids show what was read.
    void FormShow();
    void LocatePerson(const QDateTime &time);
    void DateTimePicker1Change();
    void DateTimePicker2Change();
    void DBEdit1DblClick();

public slots:
    void RefrashExecute();
    void ReportStolyExecute();
    void StolHistAddExecute();
    void FloatHistEditExecute();
    void GameHistAddExecute();
    void GameHistEditExecute();
    void BetHistAddExecute();
    void BetHistDelExecute();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *makeAction(const QString &name, const QString &caption, const QString &hint);
    QTableView *bindGrid(QTableView *view, Dataset *ds, const QList<QStringList> &columns);
    void addMenu(QTableView *view, const QList<QAction *> &actions);
    // DS_StolHistDataChange and DS_GamesDataChange after the details were read.
    void DS_StolHistDataChange();
    void DS_GamesDataChange();
    void showTableName();
    int run(QDialog *dialog);
    // A refusal or failure of a write: its message, then everything read again.
    void writeRefused(const QString &text);
    // Runs one correction (false from it: written by nobody, e.g. a row changed meanwhile)
    // and re-reads; a closed day, an overlap or a failure is told with its text.
    enum class OnFailure { GeneralText, ServerText };
    void correct(const char *what, const QString &closedText, const std::function<bool()> &write,
                 OnFailure onFailure = OnFailure::GeneralText);
    // Whether the operating day holding t is closed (no day: not closed).
    static bool dayClosed(const QDateTime &t);
    QList<StolHistRules::Span> spans(Dataset *ds, const QString &begin, const QString &end) const;

    std::unique_ptr<Ui::TStolHistory> ui;
    TDM_StolHistory *m_data;
    bool m_preparing = false;
    bool m_prepared = false;
};

inline TStolHistory *StolHistory = nullptr;
