#include "F_DayClose.h"
#include "ui_F_DayClose.h"

#include "AutoCloseRules.h"
#include "DataModule.h"
#include "DayCloseRules.h"
#include "DayMessageView.h"
#include "Dataset.h"
#include "F_OperDay.h"
#include "Logging.h"
#include "Messages.h"
#include "Openers.h"
#include "OperDayRules.h"
#include "OperDayServices.h"
#include "Session.h"
#include "Sql.h"
#include "DayFields.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {
using DayFields::kDayBeginColumn;
}

TDayClose::TDayClose(const QDateTime &day, const QDateTime &dayEnd, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDayClose>()), m_day(day), m_dayEnd(dayEnd)
{
    ui->setupUi(this);
    // No system buttons: only the program ends it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(336, 83);
    setCursor(Qt::WaitCursor);
    ui->Button1->setVisible(false);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    TimerWait = new QTimer(this);
    TimerWait->setInterval(2000);
    connect(TimerWait, &QTimer::timeout, this, &TDayClose::TimerWaitTimer);
    TimerError = new QTimer(this);
    TimerError->setInterval(DayCloseErrorInterval);
    connect(TimerError, &QTimer::timeout, this, &TDayClose::TimerErrorTimer);
    FormCreate();
    startCloseNotices();
    TimerWait->start();
    TimerError->start();
}

TDayClose::~TDayClose()
{
    if (DayClose == this)
        DayClose = nullptr;
}

QLabel *TDayClose::Label1() const { return ui->Label1; }
QProgressBar *TDayClose::ProgressBar1() const { return ui->ProgressBar1; }
QPushButton *TDayClose::Button1() const { return ui->Button1; }

void TDayClose::FormCreate()
{
    Session::current().dayCloseLeader = false;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TDayClose::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once it is on screen, so the leader's stages show while its close runs.
    QTimer::singleShot(0, this, &TDayClose::FormActivate);
}

void TDayClose::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TDayClose::keyPressEvent(QKeyEvent *event)
{
    // Esc does not end the wait.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDayClose::closeEvent(QCloseEvent *event) { event->ignore(); }

void TDayClose::stage(const QString &text, int progress)
{
    ui->Label1->setText(text);
    ui->ProgressBar1->setValue(progress);
    // Painted at once: no event loop runs while the close works.
    repaint();
}

bool TDayClose::leaderBusy() const { return Session::current().dayCloseLeader && !m_sequenceDone; }

void TDayClose::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    stage(QStringLiteral("Ожидание закрытия дня..."), 10);
    if (!Session::current().dayCloseLeader)
        return;
    runLeader();
}

void TDayClose::runLeader()
{
    m_runAgain = false;
    bool ended = false;
    try {
        ended = leaderSequence();
    } catch (const std::exception &e) {
        logFailure(lcTimer(), "automatic day close failed", e);
    }
    if (!ended) {
        // Run again at the next tick while the day is still flagged for this close and the
        // last resort has not fallen due; else the close ends here, as a failed one.
        if (!m_errorDue && stillLeading()) {
            qCWarning(lcTimer) << "automatic day close: the day not closed, trying again";
            m_runAgain = true;
            return;
        }
        giveUp();
        return;
    }
    AutoCloseRules::leaderDone(DM->ZConnection);
    m_sequenceDone = true;
    if (m_errorDue)
        TimerErrorTimer();
}

bool TDayClose::stillLeading() const
{
    try {
        return AutoCloseRules::flaggedFor(DM->ZConnection, m_day);
    } catch (const std::exception &e) {
        // Not known now (the connection is lost): the next tick asks again.
        logFailure(lcTimer(), "automatic day close: the current day not read", e);
        return true;
    }
}

void TDayClose::giveUp()
{
    qCWarning(lcTimer) << "automatic day close: given up, the day stays as it is";
    notifyOncePerClose(QStringLiteral("Ошибка закрытия дня!"));
    AutoCloseRules::leaderDone(DM->ZConnection);
    m_sequenceDone = true;
    // The row, still flagged, goes as the last resort takes it; one the others gave up
    // already is gone, and the next tick ends the dialog either way.
    if (m_errorDue)
        TimerErrorTimer();
}

bool TDayClose::leaderSequence()
{
    // A connection opened again since the election has lost the leader's mark.
    AutoCloseRules::markLeader(DM->ZConnection, m_day);
    // The day window runs unattended for the sequence only, whatever ends it.
    const auto manual = qScopeGuard([] {
        if (OperDay) {
            OperDay->setUnattended(false);
            OperDay->closeRules()->closeTablesFirst = nullptr;
        }
    });
    stage(QStringLiteral("Закрытие столов..."), 10);
    if (openers().prepareTables)
        openers().prepareTables();
    if (!OperDay)
        OperDay = new TOperDay(openers().mainWindow);
    OperDay->setUnattended(true, m_day);
    OperDay->CheckBox1()->setChecked(true);
    OperDay->CheckBox1Click();
    OperDay->FormShow();
    // The day this workstation was elected for, whatever the current day is by now.
    DM->ZQ_OperDay->locate(kDayBeginColumn, m_day);
    OperDay->DS_OperDayDataChange();
    // The tables close inside the day's own close, in its first transaction: no write
    // gets into the day between them.
    bool tablesStayOpen = false;
    OperDay->closeRules()->closeTablesFirst = [this, &tablesStayOpen] {
        const DayVerdict<int> tables = AutoCloseRules::closeTables(*DM, m_day, m_dayEnd, Session::current().startupClose,
                                                                   Session::current().userCode);
        SqlTransaction::afterCommit(DM->ZConnection, QStringLiteral("automatic close: the tables"),
                                    [messages = tables.messages, &tablesStayOpen] {
                                        tablesStayOpen = !messages.isEmpty();
                                        showDayMessages(messages, true);
                                        if (openers().stolRefresh)
                                            openers().stolRefresh();
                                    });
        stage(QStringLiteral("Закрытие дня..."), 40);
    };
    OperDay->action(QStringLiteral("CloseDay"))->trigger();

    const bool closed = AutoCloseRules::dayClosed(DM->ZConnection, m_day);
    // Not closed, yet no table refused its close: the close failed, it runs again.
    if (!closed && !tablesStayOpen)
        return false;
    const bool openNext = AutoCloseRules::openNextDay(AutoCloseRules::readDayNewAuto(*DM));
    if (openNext && !closed) {
        // A table of the day stayed open: no day follows it. The flagged row waits for
        // the last resort.
        qCWarning(lcTimer) << "automatic day close: the day stays open, no new day";
        return true;
    }
    if (openNext) {
        stage(QStringLiteral("Открытие нового дня..."), ui->ProgressBar1->value() + 30);
        OperDay->action(QStringLiteral("OpenDay"))->trigger();
        stage(QStringLiteral("Установка текущего дня..."), ui->ProgressBar1->value() + 30);
        OperDay->action(QStringLiteral("SetCurDay"))->trigger();
    } else {
        AutoCloseRules::deleteCurDay(DM->ZConnection, m_day);
    }
    return true;
}

void TDayClose::TimerWaitTimer()
{
    if (leaderBusy()) {
        if (m_runAgain)
            runLeader();
        return;
    }
    try {
        const std::optional<AutoCloseRules::CurDayRow> row = AutoCloseRules::readCurDay(DM->ZConnection);
        if (AutoCloseRules::waitOver(row)) {
            ui->ProgressBar1->setValue(100);
            if (openers().showDayPanel)
                openers().showDayPanel(row ? OperDayServices::dayPanelText(row->dayBegin)
                                           : OperDayServices::noDayPanelText());
            ui->Button1->click();
            return;
        }
        if (!Session::current().dayCloseLeader) {
            const int next = ui->ProgressBar1->value() + 10;
            ui->ProgressBar1->setValue(next > ui->ProgressBar1->maximum() ? 0 : next);
        }
    } catch (const std::exception &e) {
        logFailure(lcTimer(), "day close dialog: the current day not read", e);
        ui->Button1->click();
    }
}

void TDayClose::TimerErrorTimer()
{
    if (leaderBusy()) {
        m_errorDue = true;
        // Between two runs of a failed close: it ends now.
        if (m_runAgain) {
            m_runAgain = false;
            giveUp();
        }
        return;
    }
    try {
        // Only this close's day, and only while it is still flagged: a day made current
        // meanwhile is never touched, nor the day of a leader still at work.
        const AutoCloseRules::LastResort done = AutoCloseRules::lastResort(DM->ZConnection, m_day);
        TimerError->stop();
        if (done != AutoCloseRules::LastResort::LeaderAtWork)
            return;
        // However long it takes there, the hall does not wait for it here.
        Session::current().dayLeftToLeader = m_day;
        Messages::notify(LeftToLeaderText);
        ui->Button1->click();
    } catch (const std::exception &e) {
        logFailure(lcTimer(), "day close dialog: the current day not cleared", e);
    }
}

namespace {
// A later call after this workstation left the day to its leader: no dialog. While that
// day is still being closed, its row goes once the leader is gone or has ended its close.
// Once the row is gone or replaced, the leader has ended: the call that saw that day end
// does nothing, so a day the leader has just opened is never taken for it. True when the
// call is handled so.
bool leftToLeader(const AutoCloseRules::CurDayRow &row)
{
    if (!Session::current().dayLeftToLeader.isValid())
        return false;
    if (row.idle() || row.dayBegin != Session::current().dayLeftToLeader) {
        Session::current().dayLeftToLeader = {};
        return true;
    }
    if (AutoCloseRules::lastResort(DM->ZConnection, row.dayBegin) == AutoCloseRules::LastResort::Deleted) {
        Session::current().dayLeftToLeader = {};
        if (openers().showDayPanel)
            openers().showDayPanel(OperDayServices::noDayPanelText());
    }
    return true;
}
} // namespace

void AutoCloseDay()
{
    bool &inAutoClose = Session::current().inAutoClose;
    const bool held = inAutoClose;
    inAutoClose = true;
    const auto restore = qScopeGuard([&inAutoClose, held] { inAutoClose = held; });
    if (!DM)
        return;
    bool busy = false;
    const auto cleanUp = qScopeGuard([&busy] {
        // A leader whose sequence never ran leaves no mark behind for the others to wait on.
        if (Session::current().dayCloseLeader)
            AutoCloseRules::leaderDone(DM->ZConnection);
        delete DayClose;
        DayClose = nullptr;
        if (busy) {
            QApplication::restoreOverrideCursor();
            if (openers().readerOpen)
                openers().readerOpen();
        }
    });
    try {
        const std::optional<AutoCloseRules::CurDayRow> row = AutoCloseRules::readCurDay(DM->ZConnection);
        if (!row) {
            Session::current().dayLeftToLeader = {};
            return;
        }
        if (leftToLeader(*row))
            return;
        if (!DayClose)
            DayClose = new TDayClose(row->dayBegin, row->dayEnd, openers().mainWindow);
        // Spreads the workstations that noticed the day's end at the same minute.
        const int ms = int(QRandomGenerator::global()->bounded(2000));
        if (DayCloseWait)
            DayCloseWait(ms);
        else
            QThread::msleep(ms);
        Session::current().dayCloseLeader = AutoCloseRules::elect(DM->ZConnection, DayClose->day());
        DM->ZQ_CurDay->refresh();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busy = true;
        if (openers().readerClose)
            openers().readerClose();
        DayClose->exec();
    } catch (const std::exception &e) {
        logFailure(lcTimer(), "automatic day close", e);
    }
}
