#pragma once
#include "Dataset.h"
#include "StolTimePivot.h"

#include <QDate>
#include <QObject>
#include <QSqlDatabase>

// The data of the drop/result view over a range of operating days chosen by date: the
// list (snapshots of one day, or their sums per table or per slot), the pickers' tables
// and slots, and the pivot's sums. Every read runs a fresh statement; the slot and table
// chosen in the pickers are held as values and found again after each re-read.
class TStolTimeData : public QObject
{
    Q_OBJECT
public:
    explicit TStolTimeData(const QSqlDatabase &db, QObject *parent = nullptr);

    Dataset *ZQ_StolTime;    // one day by tables
    Dataset *ZQ_StolTimeSum; // the range by tables: sums per slot and table name
    Dataset *ZQ_TimeSum;     // the range per slot: the list without tables
    Dataset *ZQ_Periods;     // the range's slots: the slot picker
    Dataset *ZQ_T_Time;      // the range's sums per table and slot: the pivot's cells
    // ZQ_T_Time is the one pass over the range's snapshots: the slot picker's list and the
    // lists of sums (ZQ_StolTimeSum, ZQ_TimeSum) are summed up from its rows, not read
    // again.
    Dataset *ZQ_Stoly;       // active tables: rows of the pivot
    Dataset *ZQ_T;           // active tables: the table picker

    // The range: operating days beginning on from's date up to to's date, both included.
    void setRange(const QDate &from, const QDate &to);
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    bool oneDate() const { return m_from == m_to; }

    // Toggles and pickers; nothing is read until FilterRecords.
    bool byTables = true;
    bool allTables = true;
    bool allTime = true;
    // The chosen slot (on the slot date) and table: held as values, invalid/0 for none.
    QDateTime chosenSlot() const { return m_slot; }
    int chosenStol() const { return m_stol; }
    void chooseSlot(const QDateTime &slot) { m_slot = slot; }
    void chooseStol(int stolCode) { m_stol = stolCode; }

    // The dataset the list shows now.
    Dataset *listDataset() const;
    // Re-reads the range's sums (ZQ_T_Time), the pickers' lists and the list's dataset
    // with the conditions of the toggles and pickers. The chosen slot and table are found
    // again; one gone from its list falls to the first (and the filter follows it).
    // Throws DbError.
    void FilterRecords();
    // Reads the pivot's own slots, tables and sums over the range (all tables, all slots;
    // the filters do not apply) and builds it. Throws DbError.
    QList<StolTimePivot::Row> MakeReport();
    // The pivot of the sums the last FilterRecords read (a show reads the range once);
    // read afresh when that read failed or none was made. Throws DbError.
    QList<StolTimePivot::Row> reportOfLastRead();
    // The slots the last pivot was built on.
    QList<QDateTime> pivotSlots() const { return m_pivotSlots; }

    // The chart's sums per slot (ascending): those of ZQ_TimeSum, taken from the list's
    // rows, which hold the same snapshots under the same conditions.
    struct SlotSum
    {
        QDateTime slot;
        double drop = 0;
        double result = 0;
    };
    QList<SlotSum> chartSums() const;
    // The next FilterRecords reads the pickers' lists again (the window's show, "Обновить").
    void invalidatePickers() { m_pickersStale = true; }

    // The title of the printouts.
    QString title() const;

private:
    Dataset *add(const QString &name);
    void setListSql();
    // One row of ZQ_T_Time: a table's sums of a slot and the table's name; `listed` is
    // false when the table is gone from the book.
    struct Cell
    {
        int stolCode = 0;
        QDateTime slot;
        QVariant name;
        bool listed = false;
        QVariant drop;
        QVariant result;
    };
    void readCells();
    // The list of sums (by tables or per slot) from the cells, under the pickers' filters.
    void openSums(Dataset *list);
    QList<StolTimePivot::Row> buildReport();
    void follow(Dataset *list, const QString &field, const QVariant &held, const std::function<void(const QVariant &)> &set);

    QSqlDatabase m_db;
    QList<Dataset *> m_datasets;
    QDate m_from;
    QDate m_to;
    QDateTime m_slot;
    int m_stol = 0;
    bool m_pickersStale = true;
    QList<QDateTime> m_pivotSlots;
    QList<Cell> m_cells;
    bool m_cellsRead = false;
};
