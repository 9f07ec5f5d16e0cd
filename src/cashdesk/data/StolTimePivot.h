#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The pivot of the drop/result view: blocks of slot columns, each block a header row
// (the slots' times), a row per active table and a total row. Pure rules.
namespace StolTimePivot {

enum RecType { TableRow = 0, HeaderRow = 1, TotalRow = 3 };

struct Layout
{
    int blocks = 0;   // B
    int perBlock = 0; // K, slot columns of every block
};
// The page holds 756 pixels; the first column and 32 pixels of frame are taken, each slot
// column needs 76: B = ceil(76 N / W), K = ceil(N / B). No slots: no blocks.
Layout layout(int slotCount, int firstColumnWidth = 56);

struct Row
{
    int blockId = 0;
    int recType = TableRow;
    int stolCode = 0;
    QString stolName;
    QStringList periods; // K texts, empty where nothing was recorded
};

struct Cell
{
    int stolCode = 0;
    QDateTime slot;
    double drop = 0;
    double result = 0;
};

struct Table
{
    int stolCode = 0;
    QString name;
};

// The pivot of the slots (ascending) over the active tables (in name order) from the sums
// per table and slot; cells of tables not listed are left out, also from the totals.
QList<Row> build(const QList<QDateTime> &slotTimes, const QList<Table> &tables, const QList<Cell> &cells);

// An amount in the plain decimal form, whole: up to 15 significant digits, no exponent,
// no trailing zeros ("-3500", "12000", "0.5").
QString amount(double v);
// A cell: result + " / " + drop.
QString cellText(double result, double drop);
// A slot's header: hours and minutes (10:00).
QString slotHeader(const QDateTime &slot);

}
