/*
 * Reads the drop/result snapshots of a range of operating days for a list, two pickers and a
 * pivot. ZQ_T_Time is the only statement that reads the range's sums. readCells copies its rows
 * into m_cells, and openSums builds the range lists from those cells, while the one-day list
 * ZQ_StolTime runs its own statement. FilterRecords needs setRange first; the constructor calls it
 * for today. It then reads cells, refreshes the pickers, re-finds the chosen slot and table, and
 * fills only the current list. m_pickersStale and m_cellsRead carry state between calls.
 */
#include "StolTimeData.h"

#include "OperDayServices.h"
#include "WallTime.h"

#include <QMap>

namespace {
// The range of the operating days: [DayFrom, DayTo).
const QString Range = QStringLiteral("h.DAYBEGIN >= :DayFrom and h.DAYBEGIN < :DayTo");
// Active tables by name; shared by the pivot's rows (ZQ_Stoly) and the table picker (ZQ_T).
const QString Tables = QStringLiteral("select STOLCODE, STOLNAME from Stoly where ISACTIVE = 1 order by STOLNAME");
}

// ZQ_StolTimeSum, ZQ_TimeSum and ZQ_Periods get no SQL; they are filled through openRows.
// ZQ_StolTime's statement comes from setListSql.
TStolTimeData::TStolTimeData(const QSqlDatabase &db, QObject *parent) : QObject(parent), m_db(db)
{
    ZQ_StolTime = add(QStringLiteral("ZQ_StolTime"));
    ZQ_StolTimeSum = add(QStringLiteral("ZQ_StolTimeSum"));
    ZQ_TimeSum = add(QStringLiteral("ZQ_TimeSum"));
    ZQ_Periods = add(QStringLiteral("ZQ_Periods"));
    // The left join keeps sums of tables missing from Stoly, with LISTED 0. A table present but
    // inactive still has LISTED 1.
    ZQ_T_Time = add(QStringLiteral("ZQ_T_Time"));
    // Grouped first, then named: the join meets one row per table and slot. In slot and
    // name order, as the lists of sums show them.
    ZQ_T_Time->setSql(QStringLiteral("select g.STOLCODE, g.EVENTTIME, g.SDROP, g.SRESULT, s.STOLNAME, "
                                     "iif(s.STOLCODE is null, 0, 1) as LISTED from "
                                     "(select h.STOLCODE, h.EVENTTIME, sum(h.SDROP) as SDROP, "
                                     "sum(h.SRESULT) as SRESULT from StolBalHist h where ")
                      + Range
                      + QStringLiteral(" group by h.EVENTTIME, h.STOLCODE) g "
                                       "left join Stoly s on s.STOLCODE = g.STOLCODE order by g.EVENTTIME, s.STOLNAME"));
    ZQ_Stoly = add(QStringLiteral("ZQ_Stoly"));
    ZQ_Stoly->setSql(Tables);
    ZQ_T = add(QStringLiteral("ZQ_T"));
    ZQ_T->setSql(Tables);
    ZQ_T->setKeyFields({QStringLiteral("STOLCODE")});
    ZQ_Periods->setKeyFields({QStringLiteral("EVENTTIME")});
    for (Dataset *ds : {ZQ_StolTime, ZQ_StolTimeSum, ZQ_TimeSum, ZQ_Periods}) {
        ds->setCaption(QStringLiteral("STOLNAME"), QStringLiteral("Стол"));
        ds->setCaption(QStringLiteral("EVENTTIME"), QStringLiteral("Время"));
        ds->setCaption(QStringLiteral("SRESULT"), QStringLiteral("Result"));
        ds->setCaption(QStringLiteral("SDROP"), QStringLiteral("Drop"));
        ds->setDisplayFormat(QStringLiteral("EVENTTIME"), QStringLiteral("hh:MM"));
        ds->setDisplayFormat(QStringLiteral("SRESULT"), QStringLiteral("#0.#0"));
        ds->setDisplayFormat(QStringLiteral("SDROP"), QStringLiteral("#0.#0"));
    }
    ZQ_T->setCaption(QStringLiteral("STOLNAME"), QStringLiteral("Стол"));
    setListSql();
    // The first range is a single day, today.
    const QDate today = WallTime::now().date();
    setRange(today, today);
}

Dataset *TStolTimeData::add(const QString &name)
{
    auto *ds = new Dataset(name, this);
    ds->setDatabase(m_db);
    m_datasets << ds;
    return ds;
}

// DayTo is the day after `to`, so both ends are included. For example, from 3 Mar to 5 Mar reads
// DAYBEGIN from the make of 3 Mar up to, but not including, the make of 6 Mar.
void TStolTimeData::setRange(const QDate &from, const QDate &to)
{
    m_from = from;
    m_to = to;
    const QDateTime dayFrom = WallTime::make(from);
    const QDateTime dayTo = WallTime::make(to.addDays(1));
    ZQ_T_Time->setParam(QStringLiteral("DayFrom"), dayFrom);
    ZQ_T_Time->setParam(QStringLiteral("DayTo"), dayTo);
    // The one-day list: the day beginning on from's date.
    ZQ_StolTime->setParam(QStringLiteral("DayFrom"), dayFrom);
    ZQ_StolTime->setParam(QStringLiteral("DayTo"), WallTime::make(from.addDays(1)));
    // Clearing m_cellsRead keeps reportOfLastRead from pivoting cells of the previous range.
    m_pickersStale = true;
    m_cellsRead = false;
}

// With both pickers active, the condition reads "h.EVENTTIME = :Slot and h.STOLCODE = :Stol and "
// followed by the range. The Slot and Stol values are bound whether or not the filter uses them.
void TStolTimeData::setListSql()
{
    // The pickers' conditions go in front of the others; their values are bound.
    QString filter;
    if (!allTime)
        filter += QStringLiteral("h.EVENTTIME = :Slot and ");
    if (!allTables)
        filter += QStringLiteral("h.STOLCODE = :Stol and ");
    ZQ_StolTime->setSql(QStringLiteral("select s.STOLNAME, h.EVENTTIME, h.SRESULT, h.SDROP "
                                       "from StolBalHist h join Stoly s on s.STOLCODE = h.STOLCODE where ")
                        + filter + Range + QStringLiteral(" order by h.EVENTTIME, s.STOLNAME"));
    ZQ_StolTime->setParam(QStringLiteral("Slot"), m_slot);
    ZQ_StolTime->setParam(QStringLiteral("Stol"), m_stol);
}

// Per-slot sums whenever byTables is off. By tables, a one-day range shows raw snapshots and a
// longer range shows sums.
Dataset *TStolTimeData::listDataset() const
{
    if (!byTables)
        return ZQ_TimeSum;
    return oneDate() ? ZQ_StolTime : ZQ_StolTimeSum;
}

// An empty list sets an invalid value, which becomes an invalid m_slot or an m_stol of 0. A held
// value that is null, invalid or not found falls to the first row. The current row's value is then
// set.
void TStolTimeData::follow(Dataset *list, const QString &field, const QVariant &held,
                           const std::function<void(const QVariant &)> &set)
{
    if (list->isEmpty())
        return set({});
    if (!held.isValid() || held.isNull() || !list->locate(field, held))
        list->first();
    set(list->value(field));
}

void TStolTimeData::readCells()
{
    // Cleared first, so if open throws, m_cellsRead stays false and reportOfLastRead reads again.
    m_cellsRead = false;
    m_cells.clear();
    ZQ_T_Time->close();
    ZQ_T_Time->open();
    m_cells.reserve(ZQ_T_Time->rowCount());
    for (int r = 0; r < ZQ_T_Time->rowCount(); ++r) {
        Cell c;
        c.stolCode = ZQ_T_Time->valueAt(r, QStringLiteral("STOLCODE")).toInt();
        c.slot = WallTime::wall(ZQ_T_Time->valueAt(r, QStringLiteral("EVENTTIME")).toDateTime());
        c.name = ZQ_T_Time->valueAt(r, QStringLiteral("STOLNAME"));
        c.listed = ZQ_T_Time->valueAt(r, QStringLiteral("LISTED")).toInt() == 1;
        c.drop = ZQ_T_Time->valueAt(r, QStringLiteral("SDROP"));
        c.result = ZQ_T_Time->valueAt(r, QStringLiteral("SRESULT"));
        m_cells << c;
    }
    m_cellsRead = true;
}

namespace {
// A sum as the server gives it: null when no value was summed.
void addTo(QVariant &sum, const QVariant &v)
{
    if (v.isNull())
        return;
    sum = sum.isNull() ? QVariant(v.toDouble()) : QVariant(sum.toDouble() + v.toDouble());
}

// A null that still carries the QDateTime type, so the column keeps its type.
QVariant slotValue(const QDateTime &slot) { return slot.isValid() ? QVariant(slot) : QVariant(QMetaType::fromType<QDateTime>()); }
}

// A cell opens a new row when its slot, or its name in the by-tables list, differs from the
// previous kept cell. For example, slot 10:00 with A (100, 500) and B (-50, 200) gives the
// per-slot row 10:00, 50, 700. By tables, only cells with the same slot and the same name fold
// together.
void TStolTimeData::openSums(Dataset *list)
{
    // The cells come in slot and name order: a group's cells follow each other.
    const bool byName = list == ZQ_StolTimeSum;
    const QVariant noSum(QMetaType::fromType<double>());
    QList<QVariantList> rows;
    const Cell *last = nullptr;
    for (const Cell &c : std::as_const(m_cells)) {
        // A single-slot filter with no slot chosen skips every cell, so the list is empty.
        if (!allTime && (!m_slot.isValid() || c.slot != m_slot))
            continue;
        if (!allTables && c.stolCode != m_stol)
            continue;
        if (byName && !c.listed)
            continue; // the list by tables names only tables that exist
        if (!last || last->slot != c.slot || (byName && last->name.toString() != c.name.toString())) {
            rows << (byName ? QVariantList{c.name, slotValue(c.slot), noSum, noSum}
                            : QVariantList{slotValue(c.slot), noSum, noSum});
        }
        QVariantList &row = rows.last();
        // Sums start after the name and slot (index 2) or after the slot alone (index 1).
        const int first = byName ? 2 : 1;
        addTo(row[first], c.result);
        addTo(row[first + 1], c.drop);
        // Points into m_cells, which stays unchanged during the loop.
        last = &c;
    }
    const QStringList fields = byName ? QStringList{QStringLiteral("STOLNAME"), QStringLiteral("EVENTTIME"),
                                                    QStringLiteral("SRESULT"), QStringLiteral("SDROP")}
                                      : QStringList{QStringLiteral("EVENTTIME"), QStringLiteral("SRESULT"),
                                                    QStringLiteral("SDROP")};
    list->openRows(fields, rows);
}

void TStolTimeData::FilterRecords()
{
    readCells();
    // The pickers' lists follow the range; a toggle alone does not read them again.
    if (m_pickersStale || !ZQ_Periods->isOpen() || !ZQ_T->isOpen()) {
        QList<QVariantList> slotRows;
        QDateTime previous;
        for (const Cell &c : std::as_const(m_cells))
            if (slotRows.isEmpty() || c.slot != previous) {
                slotRows << QVariantList{slotValue(c.slot)};
                previous = c.slot;
            }
        ZQ_Periods->openRows({QStringLiteral("EVENTTIME")}, slotRows);
        ZQ_T->close();
        ZQ_T->open();
        m_pickersStale = false;
    }
    // The found value goes back through WallTime::wall, so later comparisons with c.slot use the
    // same form.
    follow(ZQ_Periods, QStringLiteral("EVENTTIME"), m_slot.isValid() ? QVariant(m_slot) : QVariant(),
           [this](const QVariant &v) { m_slot = v.isValid() ? WallTime::wall(v.toDateTime()) : QDateTime(); });
    // An m_stol of 0 means none, so the first table is chosen.
    follow(ZQ_T, QStringLiteral("STOLCODE"), m_stol ? QVariant(m_stol) : QVariant(),
           [this](const QVariant &v) { m_stol = v.toInt(); });
    // Runs after follow, so the bound Slot and Stol are the re-found values.
    setListSql();
    // Only the list's dataset is filled: the chart's sums per slot come from its rows (the
    // same rows under the same conditions); the others stay closed until the list turns
    // to them.
    for (Dataset *ds : {ZQ_StolTime, ZQ_StolTimeSum, ZQ_TimeSum})
        if (ds != listDataset())
            ds->close();
    Dataset *list = listDataset();
    list->close();
    if (list == ZQ_StolTime)
        list->open();
    else
        openSums(list);
}

// Groups the list's rows by wall slot and sums them, with a null counting as 0. A closed list
// gives no sums. For example, two rows at 10:00 with drops 500 and 200 give one drop of 700.
QList<TStolTimeData::SlotSum> TStolTimeData::chartSums() const
{
    QList<SlotSum> sums;
    Dataset *list = listDataset();
    if (!list->isOpen())
        return sums;
    QMap<QDateTime, int> index;
    for (int r = 0; r < list->rowCount(); ++r) {
        const QDateTime slot = WallTime::wall(list->valueAt(r, QStringLiteral("EVENTTIME")).toDateTime());
        auto it = index.find(slot);
        if (it == index.end()) {
            it = index.insert(slot, static_cast<int>(sums.size()));
            sums.append(SlotSum{slot, 0, 0});
        }
        sums[*it].drop += list->valueAt(r, QStringLiteral("SDROP")).toDouble();
        sums[*it].result += list->valueAt(r, QStringLiteral("SRESULT")).toDouble();
    }
    std::sort(sums.begin(), sums.end(), [](const SlotSum &a, const SlotSum &b) { return a.slot < b.slot; });
    return sums;
}

// Always reads the cells again, unlike reportOfLastRead.
QList<StolTimePivot::Row> TStolTimeData::MakeReport()
{
    readCells();
    return buildReport();
}

QList<StolTimePivot::Row> TStolTimeData::reportOfLastRead()
{
    if (!m_cellsRead)
        readCells();
    return buildReport();
}

// ZQ_Stoly is reopened on each build. Cells of all tables are passed, and build drops those of
// tables not listed; null sums become 0.
QList<StolTimePivot::Row> TStolTimeData::buildReport()
{
    m_pivotSlots.clear();
    ZQ_Stoly->close();
    ZQ_Stoly->open();
    QList<StolTimePivot::Cell> cells;
    cells.reserve(m_cells.size());
    for (const Cell &c : std::as_const(m_cells)) {
        if (m_pivotSlots.isEmpty() || m_pivotSlots.last() != c.slot)
            m_pivotSlots << c.slot; // the cells come in slot order
        cells << StolTimePivot::Cell{c.stolCode, c.slot, c.drop.toDouble(), c.result.toDouble()};
    }
    QList<StolTimePivot::Table> tables;
    for (int r = 0; r < ZQ_Stoly->rowCount(); ++r)
        tables << StolTimePivot::Table{ZQ_Stoly->valueAt(r, QStringLiteral("STOLCODE")).toInt(),
                                       ZQ_Stoly->valueAt(r, QStringLiteral("STOLNAME")).toString()};
    return StolTimePivot::build(m_pivotSlots, tables, cells);
}

// A one-day range names its date; a longer range names both ends.
QString TStolTimeData::title() const
{
    if (oneDate())
        return QStringLiteral("Данные по столам за ") + OperDayServices::shortDate(m_from);
    return QStringLiteral("Данные по столам в период с ") + OperDayServices::shortDate(m_from) + QStringLiteral(" по ")
           + OperDayServices::shortDate(m_to);
}
