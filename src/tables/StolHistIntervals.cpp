/*
 * Binds a grid of history intervals to two time editors and two date labels. setRows fills a
 * two-column model, and the current row's begin and end are loaded into the editors. When an
 * editor finishes editing, its value is corrected by StolHistRules against the current interval
 * and the other editor. m_setting holds off the handlers while values are set from code, and the
 * labels show the dates that the time-only editors hide.
 */
#include "StolHistIntervals.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

namespace {
// Grid cells show the time first, then the day and month.
const QString kShown = QStringLiteral("hh:mm:ss d.MM");
}

StolHistIntervals::StolHistIntervals(QTableView *grid, QDateTimeEdit *first, QDateTimeEdit *second, QLabel *firstDate,
                                     QLabel *secondDate, const QString &beginTitle, const QString &endTitle,
                                     QObject *parent)
    : QObject(parent), m_grid(grid), m_first(first), m_second(second), m_firstDate(firstDate),
      m_secondDate(secondDate), m_model(new QStandardItemModel(0, 2, this))
{
    m_model->setHorizontalHeaderLabels({beginTitle, endTitle});
    // The model is set before the connect below because setModel makes the selection model that
    // the connect uses.
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    for (QDateTimeEdit *p : {m_first, m_second})
        p->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) { DS_PeriodDataChange(i.row()); });
    connect(m_first, &QDateTimeEdit::editingFinished, this, &StolHistIntervals::DateTimePicker1Change);
    connect(m_second, &QDateTimeEdit::editingFinished, this, &StolHistIntervals::DateTimePicker2Change);
}

void StolHistIntervals::setRows(const StolHistRules::Intervals &rows)
{
    m_rows = rows;
    // No row is current while the model is refilled.
    m_current = -1;
    m_model->removeRows(0, m_model->rowCount());
    for (const auto &r : rows)
        m_model->appendRow({new QStandardItem(r.begin.toString(kShown)), new QStandardItem(r.end.toString(kShown))});
    // An empty list leaves the editors as they were, but first() and second() answer null.
    setCurrentRow(rows.isEmpty() ? -1 : 0);
}

void StolHistIntervals::setCurrentRow(int row)
{
    if (row >= 0 && row < m_rows.size())
        m_grid->setCurrentIndex(m_model->index(row, 0));
    // Also called directly, because setCurrentIndex signals nothing when the row is already
    // current.
    DS_PeriodDataChange(row);
}

void StolHistIntervals::DS_PeriodDataChange(int row)
{
    // A row out of range means no current interval, and the editors are left untouched.
    m_current = row >= 0 && row < m_rows.size() ? row : -1;
    if (m_current < 0)
        return;
    // Holds off the change handlers so the stored bounds are loaded as they are, without
    // correction.
    m_setting = true;
    m_first->setDateTime(m_rows.at(m_current).begin);
    m_second->setDateTime(m_rows.at(m_current).end);
    m_setting = false;
    showDates();
}

StolHistRules::Interval StolHistIntervals::currentInterval() const
{
    // With no current row the answer is a default Interval.
    return m_current >= 0 ? m_rows.at(m_current) : StolHistRules::Interval{};
}

QDateTime StolHistIntervals::first() const { return m_current >= 0 ? m_first->dateTime() : QDateTime(); }
QDateTime StolHistIntervals::second() const { return m_current >= 0 ? m_second->dateTime() : QDateTime(); }

void StolHistIntervals::editFirst(const QDateTime &value)
{
    m_first->setDateTime(value);
    // setDateTime does not emit editingFinished, so the correction is run here as for a user's
    // edit.
    DateTimePicker1Change();
}

void StolHistIntervals::editSecond(const QDateTime &value)
{
    m_second->setDateTime(value);
    DateTimePicker2Change();
}

void StolHistIntervals::DateTimePicker1Change()
{
    if (m_setting || m_current < 0)
        return;
    m_setting = true;
    // The editor's value is replaced by the one correctFirstPicker answers from it, the current
    // interval and the second editor.
    m_first->setDateTime(StolHistRules::correctFirstPicker(m_first->dateTime(), currentInterval(), m_second->dateTime()));
    m_setting = false;
    showDates();
}

void StolHistIntervals::DateTimePicker2Change()
{
    if (m_setting || m_current < 0)
        return;
    m_setting = true;
    // The same correction for the end, against the first editor.
    m_second->setDateTime(StolHistRules::correctSecondPicker(m_second->dateTime(), currentInterval(), m_first->dateTime()));
    m_setting = false;
    showDates();
}

void StolHistIntervals::showDates()
{
    // The editors show only the time, so the dates are shown here.
    m_firstDate->setText(m_first->date().toString(QStringLiteral("dd.MM.yyyy")));
    m_secondDate->setText(m_second->date().toString(QStringLiteral("dd.MM.yyyy")));
}

QVariant stolHistAmount(const QLineEdit *edit)
{
    // Surrounding spaces are dropped; text that is empty after trimming gives a null value.
    const QString t = edit->text().trimmed();
    if (t.isEmpty())
        return {};
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? QVariant(v) : QVariant();
}
