/*
 * Builds the period chooser, two date-time pickers whose values pass through WallTime in both
 * directions. Each time it is shown it proposes the current month, from its first day at the
 * DayBegin time to its last day at the DayEnd time. On accept the period is snapped to operating
 * days by OperDayPeriod::snap. The pickers then show the snapped bounds, and the dialog closes
 * only when some operating day was found.
 */
#include "F_PeriodChois.h"
#include "ui_F_PeriodChois.h"

#include "DataModule.h"
#include "Logging.h"
#include "Messages.h"
#include "OperDayPeriod.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_GlobalFunction.h"

TPeriodChois::TPeriodChois(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TPeriodChois>())
{
    ui->setupUi(this);
    ui->DateTimePicker1->setTimeSpec(Qt::UTC);
    ui->DateTimePicker2->setTimeSpec(Qt::UTC);
    adjustSize();
    // Fixes the dialog at the size its laid-out contents need, so it cannot be resized.
    setFixedSize(sizeHint());
}

TPeriodChois::~TPeriodChois()
{
    if (PeriodChois == this)
        PeriodChois = nullptr;
}

QDateTimeEdit *TPeriodChois::DateTimePicker1() const { return ui->DateTimePicker1; }
QDateTimeEdit *TPeriodChois::DateTimePicker2() const { return ui->DateTimePicker2; }

QDateTime TPeriodChois::periodBegin() const { return WallTime::wall(ui->DateTimePicker1->dateTime()); }
QDateTime TPeriodChois::periodEnd() const { return WallTime::wall(ui->DateTimePicker2->dateTime()); }

void TPeriodChois::setPeriod(const QDateTime &begin, const QDateTime &end)
{
    ui->DateTimePicker1->setDateTime(WallTime::wall(begin));
    ui->DateTimePicker2->setDateTime(WallTime::wall(end));
}

QTime TPeriodChois::dayTimeParam(const QString &name)
{
    QString text;
    try {
        if (DM) {
            // The parameters are re-read on each call, so a changed parameter applies at the next
            // showing.
            DM->ZQ_Params->refresh();
            text = GetSysPar(*DM->ZQ_Params, name).trimmed();
        }
    } catch (const std::exception &e) {
        // When the read fails or DM is null, text stays empty and OperDayServices::dayTimeParam
        // decides the time.
        logFailure(lcUi(), QStringLiteral("system parameter %1 not read, 08:00 is used").arg(name), e);
    }
    return OperDayServices::dayTimeParam(text);
}

void TPeriodChois::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPeriodChois::FormShow()
{
    const QDate today = GetCurTime().date();
    const QDate first(today.year(), today.month(), 1);
    // daysInMonth gives the real last day, for example day 30 in a 30-day month.
    const QDate last(today.year(), today.month(), today.daysInMonth());
    setPeriod(WallTime::make(first, dayTimeParam(QStringLiteral("DayBegin"))),
              WallTime::make(last, dayTimeParam(QStringLiteral("DayEnd"))));
}

void TPeriodChois::accept()
{
    // Without the data module nothing can be checked, and the dialog stays open.
    if (!DM)
        return;
    OperDayPeriod period;
    try {
        period = OperDayPeriod::snap(DM->ZConnection, periodBegin(), periodEnd());
    } catch (const std::exception &e) {
        // Nothing is shown; the dialog stays open for another try.
        logFailure(lcDb(), "period not matched to operating days", e);
        return;
    }
    if (!period.found) {
        // The dialog stays open so the period can be corrected.
        Messages::information(QStringLiteral("Неверно задан период либо в периоде нет операционных дней!"), this);
        return;
    }
    // The pickers take the snapped bounds before closing, so callers read them through periodBegin
    // and periodEnd.
    setPeriod(period.begin, period.end);
    if (period.lastDayOpen)
        Messages::information(QStringLiteral("В периоде есть открытые дни!"), this);
    QDialog::accept();
}

TPeriodChois *ensurePeriodChois(QWidget *owner)
{
    if (!PeriodChois)
        PeriodChois = new TPeriodChois(owner);
    return PeriodChois;
}
