#pragma once
#include "StolHistRules.h"

#include <QObject>
#include <QVariant>

class QDateTimeEdit;
class QLabel;
class QStandardItemModel;
class QTableView;

// The free-interval list of the dialogs that add an opening or a game: the grid
// "Доступные промежутки", the two time-of-day pickers and their date labels. Making a row
// current puts its bounds into the pickers; an edited picker is held inside its row.
class StolHistIntervals : public QObject
{
    Q_OBJECT
public:
    StolHistIntervals(QTableView *grid, QDateTimeEdit *first, QDateTimeEdit *second, QLabel *firstDate,
                      QLabel *secondDate, const QString &beginTitle, const QString &endTitle, QObject *parent);

    // Replaces the rows and makes the first current.
    void setRows(const StolHistRules::Intervals &rows);
    StolHistRules::Intervals rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    QDateTime first() const;
    QDateTime second() const;
    void setCurrentRow(int row);
    // Sets a picker as the user would and applies its correction.
    void editFirst(const QDateTime &value);
    void editSecond(const QDateTime &value);

    // DS_PeriodDataChange, DateTimePicker1Change, DateTimePicker2Change.
    void DS_PeriodDataChange(int row);
    void DateTimePicker1Change();
    void DateTimePicker2Change();

private:
    void showDates();
    StolHistRules::Interval currentInterval() const;

    QTableView *m_grid;
    QDateTimeEdit *m_first;
    QDateTimeEdit *m_second;
    QLabel *m_firstDate;
    QLabel *m_secondDate;
    QStandardItemModel *m_model;
    StolHistRules::Intervals m_rows;
    int m_current = -1;
    bool m_setting = false;
};

class QLineEdit;
// An amount field's value: null when empty.
QVariant stolHistAmount(const QLineEdit *edit);
