/*
 * Builds a window of five statistics lists that share one period. FormShow takes the period from
 * the day list's current row, or the present time when there is none, sets up each list with a
 * title, a column title and two queries from DM_Stat, and hands every list to one StatListsReader
 * through readFrames. The reader's signals then fill one list at a time, or fill all of them and
 * show an error. A change of either picker restarts a single-shot timer, whose timeout moves every
 * list to the new period and reads again. installOpeners registers two openers that share the
 * AnalizeDay global: a modal one-day window deleted as soon as it has been shown, and an MDI
 * period window deleted when it closes.
 */
#include "F_AnalizeDay.h"
#include "ui_F_AnalizeDay.h"

#include "DataModule.h"
#include "Data_Stat.h"
#include "Frame_Client_Cash.h"
#include "Logging.h"
#include "Messages.h"
#include "Openers.h"
#include "Sql.h"
#include "StatFrameData.h"
#include "StatListsReader.h"
#include "WallTime.h"
#include "uLargeForm.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <algorithm>

TAnalizeDay::TAnalizeDay(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TAnalizeDay>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::Window);
    ui->UpperBand->setMinimumHeight(100);
    ui->Splitter1->setSizes({265, 440});
    // The first size shows every column of the lists: each band holds two lists side by side.
    int list = 0;
    for (TFrmClient_Cash *f : frames())
        list = std::max(list, f->gridFullWidth());
    const QMargins margins = ui->MainLayout->contentsMargins();
    resize(std::max(width(), 2 * list + ui->UpperBand->handleWidth() + margins.left() + margins.right()), height());
    ui->UpperBand->setSizes({list, list});
    ui->LowerBand->setSizes({list, list});
    // Each dateTimeChanged restarts this timer, so a run of edits less than ChangeDelayMs apart
    // gives only one read, 300 ms after the last edit.
    m_changeTimer = new QTimer(this);
    m_changeTimer->setSingleShot(true);
    m_changeTimer->setInterval(ChangeDelayMs);
    connect(m_changeTimer, &QTimer::timeout, this, &TAnalizeDay::DateTimePicker1Change);
    m_reader = new StatListsReader(this);
    // The index in sumsRead is a position in the list handed to start(), which readFrames builds
    // in frames() order, so it picks the matching frame; at() requires it to be 0 to 4.
    connect(m_reader, &StatListsReader::sumsRead, this, [this](int list) { frames().at(list)->showData(); });
    // On failure every frame is shown as it stands, so none is left waiting for rows, and the
    // message is shown once rather than once per list.
    connect(m_reader, &StatListsReader::failed, this, [this](const QString &details) {
        qCWarning(lcDb) << "day analysis not read:" << details;
        for (TFrmClient_Cash *f : frames())
            f->showData();
        Messages::error(QStringLiteral("Ошибка инициализации фрейма!"), this);
    });
    for (TFrmClient_Cash *f : frames())
        connect(f, &TFrmClient_Cash::enlargeRequested, this, [f] { enlarge(*f); });
    for (QDateTimeEdit *picker : {ui->DateTimePicker1, ui->DateTimePicker2})
        connect(picker, &QDateTimeEdit::dateTimeChanged, m_changeTimer, qOverload<>(&QTimer::start));
    connect(ui->CheckBox1, &QCheckBox::clicked, this, &TAnalizeDay::CheckBox1Click);
    connect(ui->CheckBox2, &QCheckBox::clicked, this, &TAnalizeDay::CheckBox2Click);
    connect(ui->CheckBox3, &QCheckBox::clicked, this, &TAnalizeDay::CheckBox3Click);
    connect(ui->CheckBox4, &QCheckBox::clicked, this, &TAnalizeDay::CheckBox4Click);
    connect(ui->CheckBox5, &QCheckBox::clicked, this, &TAnalizeDay::CheckBox5Click);
}

TAnalizeDay::~TAnalizeDay()
{
    // The global is cleared only when it still points here, so destroying some other instance
    // leaves it alone.
    if (AnalizeDay == this)
        AnalizeDay = nullptr;
}

// With no fLargeForm nothing happens, and a std::exception from showFrame is logged here rather
// than leaving the signal's lambda.
void TAnalizeDay::enlarge(TFrmClient_Cash &frame)
{
    if (!fLargeForm)
        return;
    try {
        fLargeForm->showFrame(frame);
    } catch (const std::exception &e) {
        logFailure(lcUi(), "analysis enlargement failed", e);
    }
}

void TAnalizeDay::setPickersEnabled(bool enabled)
{
    ui->DateTimePicker1->setEnabled(enabled);
    ui->DateTimePicker2->setEnabled(enabled);
}

// Numbering starts at 1; any other n gives nullptr.
TFrmClient_Cash *TAnalizeDay::frame(int n) const
{
    switch (n) {
    case 1: return ui->FrmClient_Cash1;
    case 2: return ui->FrmClient_Cash2;
    case 3: return ui->FrmClient_Cash3;
    case 4: return ui->FrmClient_Cash4;
    case 5: return ui->FrmClient_Cash5;
    default: return nullptr;
    }
}

QCheckBox *TAnalizeDay::checkBox(int n) const
{
    const QList<QCheckBox *> boxes = {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4, ui->CheckBox5};
    // QList::value returns nullptr for an n outside 1 to 5, for example 0 or 6.
    return boxes.value(n - 1);
}

QDateTimeEdit *TAnalizeDay::DateTimePicker1() const { return ui->DateTimePicker1; }
QDateTimeEdit *TAnalizeDay::DateTimePicker2() const { return ui->DateTimePicker2; }

// This order is the index order both for the reader's lists and for sumsRead.
QList<TFrmClient_Cash *> TAnalizeDay::frames() const
{
    return {ui->FrmClient_Cash1, ui->FrmClient_Cash2, ui->FrmClient_Cash3, ui->FrmClient_Cash4, ui->FrmClient_Cash5};
}

void TAnalizeDay::InitFrame(TFrmClient_Cash *frame, const QString &title, const QDateTime &begin,
                            const QDateTime &end, const QString &columnTitle, const Dataset *perDay,
                            const Dataset *sums)
{
    frame->setTitle(title);
    frame->setColumnTitle(columnTitle);
    frame->data()->takeQueries(perDay, sums);
    frame->data()->setPeriod(begin, end);
}

// Only the period changes: the title, column title and queries stay as InitFrame left them, so
// InitFrame must have run on the frame first.
void TAnalizeDay::NewDateFrame(TFrmClient_Cash *frame, const QDateTime &begin, const QDateTime &end)
{
    frame->data()->setPeriod(begin, end);
}

void TAnalizeDay::readFrames()
{
    QList<StatFrameData *> lists;
    for (TFrmClient_Cash *f : frames())
        lists << f->data();
    // Each frame is shown once right after the read starts, before any sumsRead arrives, and again
    // as its own sums come in.
    m_reader->start(lists);
    for (TFrmClient_Cash *f : frames())
        f->showData();
}

bool TAnalizeDay::isReading() const { return m_reader->isReading(); }

void TAnalizeDay::FormShow()
{
    // With no day row, or while the list is closed or at its end, begin and end are both the
    // present moment.
    QDateTime begin = WallTime::now();
    QDateTime end = begin;
    Dataset *days = DM ? DM->ZQ_OperDay : nullptr;
    if (days && days->isOpen() && !days->eof()) {
        begin = WallTime::wall(days->value(QStringLiteral("DAYBEGIN")).toDateTime());
        end = WallTime::wall(days->value(QStringLiteral("DAYEND")).toDateTime());
    }
    {
        // Presets made here are no change of the user's.
        const QSignalBlocker b1(ui->DateTimePicker1);
        // Without blocking, these presets would start the change timer and read the lists a second
        // time after the read this method starts.
        const QSignalBlocker b2(ui->DateTimePicker2);
        ui->DateTimePicker1->setDateTime(begin);
        ui->DateTimePicker2->setDateTime(end);
    }
    // The pickers are preset even without the statistics module, but no list is set up or read.
    if (!DM_Stat) {
        qCWarning(lcUi) << "day analysis: no statistics module";
        Messages::error(QStringLiteral("Ошибка инициализации фрейма!"), this);
        return;
    }
    const QString client = QStringLiteral("Клиент");
    InitFrame(ui->FrmClient_Cash1, QStringLiteral("Клиенты по кассе"), begin, end, client, DM_Stat->ZQ_Client_Cash,
              DM_Stat->ZQ_C_Sum);
    InitFrame(ui->FrmClient_Cash2, QStringLiteral("Столы по фишкам"), begin, end, QStringLiteral("Стол"),
              DM_Stat->ZQ_Stol_Result, DM_Stat->ZQ_S_sum);
    InitFrame(ui->FrmClient_Cash3, QStringLiteral("Игры по итогам"), begin, end, QStringLiteral("Игра"),
              DM_Stat->ZQ_Game_Result, DM_Stat->ZQ_G_sum);
    InitFrame(ui->FrmClient_Cash4, QStringLiteral("Крупье по играм"), begin, end, QStringLiteral("Крупье"),
              DM_Stat->ZQ_Person_Bets, DM_Stat->ZQ_P_sum);
    InitFrame(ui->FrmClient_Cash5, QStringLiteral("Клиенты по играм"), begin, end, client, DM_Stat->ZQ_Client_Bets,
              DM_Stat->ZQ_B_sum);
    // One read for all five lists once all of them are set up.
    readFrames();
}

void TAnalizeDay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once per window: a child window shown again after being minimised keeps its period.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TAnalizeDay::DateTimePicker1Change()
{
    // Stopping the timer matters when this runs directly rather than on timeout: a pending tick
    // would otherwise read the same period again.
    m_changeTimer->stop();
    const QDateTime begin = ui->DateTimePicker1->dateTime();
    const QDateTime end = ui->DateTimePicker2->dateTime();
    for (TFrmClient_Cash *f : frames())
        NewDateFrame(f, begin, end);
    readFrames();
}

// Frames and check boxes are paired 1→1, 5→2, 4→3, 2→4, 3→5. Example: CheckBox3Click calls
// showPanel(4), which reads CheckBox3 and hides or shows FrmClient_Cash4.
void TAnalizeDay::showPanel(int n)
{
    // The list hides inside its panel, so the other lists keep their places.
    frame(n)->setVisible(checkBox(n == 1 ? 1 : n == 5 ? 2 : n == 4 ? 3 : n == 2 ? 4 : 5)->isChecked());
}

void TAnalizeDay::CheckBox1Click() { showPanel(1); }
void TAnalizeDay::CheckBox2Click() { showPanel(5); }
void TAnalizeDay::CheckBox3Click() { showPanel(4); }
void TAnalizeDay::CheckBox4Click() { showPanel(2); }
void TAnalizeDay::CheckBox5Click() { showPanel(3); }

void TAnalizeDay::installOpeners(Openers &o)
{
    // When no showForm opener is installed, the window is built but never shown.
    const auto show = [](QWidget *form, bool modal, QAction *action, WindowStyle style) {
        if (openers().showForm)
            openers().showForm(form, modal, action, style);
    };
    o.dayAnalize = [show](QAction *action) {
        if (AnalizeDay) {
            QWidget *period = AnalizeDay;
            // The global is cleared before the close, so the destructor of the closing period
            // window does not touch the pointer to the new one.
            AnalizeDay = nullptr;
            if (auto *sub = qobject_cast<QMdiSubWindow *>(period->parentWidget()))
                sub->close();
            else
                period->close();
        }
        // QPointer becomes null if the window is deleted while shown, so the delete below is then
        // a no-op instead of a second deletion.
        QPointer<TAnalizeDay> day = new TAnalizeDay(openers().mainWindow);
        AnalizeDay = day;
        day->setPickersEnabled(false);
        show(day, true, action, WindowStyle::Normal);
        // The modal show has returned by here, so the one-day window ends with this call.
        delete day;
        AnalizeDay = nullptr;
    };
    o.periodAnalize = [show](QAction *action) {
        if (!AnalizeDay) {
            // Only one period window exists: a second call raises the same one, and because it
            // deletes on close its destructor clears AnalizeDay.
            AnalizeDay = new TAnalizeDay(openers().mainWindow);
            AnalizeDay->setAttribute(Qt::WA_DeleteOnClose);
        }
        AnalizeDay->setPickersEnabled(true);
        show(AnalizeDay, false, action, WindowStyle::MdiChild);
    };
}
