/*
 * Runs the dialog that adds an opening to a table's history. FormShow takes the free gaps around
 * the period's openings and cuts each into intervals bounded by days, which StolHistIntervals
 * shows with its pickers. stolHistIntervalConfirmed, shared with the game dialog, rejects a
 * zero-length span and a start that lies in a missing or closed day.
 */
#include "F_NewStolHist.h"
#include "ui_F_NewStolHist.h"

#include "Messages.h"
#include "StolHistIntervals.h"

TNewStolHist::TNewStolHist(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TNewStolHist>())
{
    ui->setupUi(this);
    m_intervals = new StolHistIntervals(ui->DBGrid1, ui->DateTimePicker1, ui->DateTimePicker2, ui->Label5, ui->Label6,
                                        QStringLiteral("Открытие"), QStringLiteral("Закрытие"), this);
    connect(ui->Button1, &QPushButton::clicked, this, &TNewStolHist::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TNewStolHist::~TNewStolHist()
{
    if (NewStolHist == this)
        NewStolHist = nullptr;
}

void TNewStolHist::FormShow(const QList<StolHistRules::Span> &openings, const StolHistRules::Span &before,
                            const QDateTime &p1, const QDateTime &p2, const QDateTime &now)
{
    StolHistRules::Intervals rows;
    // The gaps come from the openings in [p1, p2) plus `before`. Each gap is then split along days
    // within [p1, p2], with `now` passed on.
    for (const StolHistRules::Span &gap : StolHistRules::openingGaps(openings, before, p1, p2))
        StolHistRules::CutPeriodToDays(rows, 1, gap.begin, gap.end, p1, p2, now);
    m_intervals->setRows(rows);
    // Without any free interval nothing can be confirmed.
    ui->Button1->setEnabled(!rows.isEmpty());
}

bool stolHistIntervalConfirmed(const QDateTime &first, const QDateTime &second, QWidget *parent)
{
    // A span is zero when StolHistRules::sameTime counts its two ends as equal, so that rule, not
    // plain equality, decides.
    if (StolHistRules::sameTime(first, second)) {
        Messages::warning(QStringLiteral("Промежуток не может быть нулевым!"), parent);
        return false;
    }
    // The day test is optional: when no function is set, only the zero-length check applies.
    if (TNewStolHist::noDayOrClosed && TNewStolHist::noDayOrClosed(first)) {
        Messages::warning(QStringLiteral("Нельзя изменять данные в закрытом или отсутствующем дне!"), parent);
        return false;
    }
    return true;
}

void TNewStolHist::Button1Click()
{
    // The emptiness check comes first so first() and second() are read only when a row exists.
    if (!m_intervals->isEmpty() && stolHistIntervalConfirmed(m_intervals->first(), m_intervals->second(), this))
        accept();
}
