#include "StolTimeData.h"

#include "OperDayServices.h"
#include "WallTime.h"

#include <QMap>

namespace {
// The range of the operating days: [DayFrom, DayTo).
const QString Range = QStringLiteral("h.DAYBEGIN >= :DayFrom and h.DAYBEGIN < :DayTo");
const QString Tables = QStringLiteral("select STOLCODE, STOLNAME from Stoly where ISACTIVE = 1 order by STOLNAME");
}

TStolTimeData::TStolTimeData(const QSqlDatabase &db, QObject *parent) : QObject(parent), m_db(db)
{
    ZQ_StolTime = add(QStringLiteral("ZQ_StolTime"));
    ZQ_StolTimeSum = add(QStringLiteral("ZQ_StolTimeSum"));
    ZQ_TimeSum = add(QStringLiteral("ZQ_TimeSum"));
    ZQ_Periods = add(QStringLiteral("ZQ_Periods"));
    ZQ_Periods->setSql(QStringLiteral("select distinct h.EVENTTIME from StolBalHist h where ") + Range
                       + QStringLiteral(" order by 1"));
    ZQ_T_Time = add(QStringLiteral("ZQ_T_Time"));
    ZQ_T_Time->setSql(QStringLiteral("select h.STOLCODE, h.EVENTTIME, sum(h.SDROP) as SDROP, sum(h.SRESULT) as SRESULT "
                                     "from StolBalHist h where ")
                      + Range + QStringLiteral(" group by h.EVENTTIME, h.STOLCODE"));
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

void TStolTimeData::setRange(const QDate &from, const QDate &to)
{
    m_from = from;
    m_to = to;
    const QDateTime dayFrom = WallTime::make(from);
    const QDateTime dayTo = WallTime::make(to.addDays(1));
    for (Dataset *ds : {ZQ_StolTimeSum, ZQ_TimeSum, ZQ_Periods, ZQ_T_Time}) {
        ds->setParam(QStringLiteral("DayFrom"), dayFrom);
        ds->setParam(QStringLiteral("DayTo"), dayTo);
    }
    // The one-day list: the day beginning on from's date.
    ZQ_StolTime->setParam(QStringLiteral("DayFrom"), dayFrom);
    ZQ_StolTime->setParam(QStringLiteral("DayTo"), WallTime::make(from.addDays(1)));
    m_pickersStale = true;
}

void TStolTimeData::setListSql()
{
    // The pickers' conditions go in front of the others; their values are bound.
    QString filter;
    if (!allTime)
        filter += QStringLiteral("h.EVENTTIME = :Slot and ");
    if (!allTables)
        filter += QStringLiteral("h.STOLCODE = :Stol and ");
    const QString where = QStringLiteral(" where ") + filter + Range;
    const QString joined = QStringLiteral(" from StolBalHist h join Stoly s on s.STOLCODE = h.STOLCODE") + where;
    ZQ_StolTime->setSql(QStringLiteral("select s.STOLNAME, h.EVENTTIME, h.SRESULT, h.SDROP") + joined
                        + QStringLiteral(" order by h.EVENTTIME, s.STOLNAME"));
    ZQ_StolTimeSum->setSql(QStringLiteral("select s.STOLNAME, h.EVENTTIME, sum(h.SRESULT) as SRESULT, "
                                          "sum(h.SDROP) as SDROP")
                           + joined + QStringLiteral(" group by h.EVENTTIME, s.STOLNAME order by 2, 1"));
    ZQ_TimeSum->setSql(QStringLiteral("select h.EVENTTIME, sum(h.SRESULT) as SRESULT, sum(h.SDROP) as SDROP "
                                      "from StolBalHist h")
                       + where + QStringLiteral(" group by h.EVENTTIME order by 1"));
    for (Dataset *ds : {ZQ_StolTime, ZQ_StolTimeSum, ZQ_TimeSum}) {
        ds->setParam(QStringLiteral("Slot"), m_slot);
        ds->setParam(QStringLiteral("Stol"), m_stol);
    }
}

Dataset *TStolTimeData::listDataset() const
{
    if (!byTables)
        return ZQ_TimeSum;
    return oneDate() ? ZQ_StolTime : ZQ_StolTimeSum;
}

void TStolTimeData::follow(Dataset *list, const QString &field, const QVariant &held,
                           const std::function<void(const QVariant &)> &set)
{
    if (list->isEmpty())
        return set({});
    if (!held.isValid() || held.isNull() || !list->locate(field, held))
        list->first();
    set(list->value(field));
}

void TStolTimeData::FilterRecords()
{
    // The pickers' lists follow the range; a toggle alone does not read them again.
    if (m_pickersStale || !ZQ_Periods->isOpen() || !ZQ_T->isOpen()) {
        ZQ_Periods->close();
        ZQ_Periods->open();
        ZQ_T->close();
        ZQ_T->open();
        m_pickersStale = false;
    }
    follow(ZQ_Periods, QStringLiteral("EVENTTIME"), m_slot.isValid() ? QVariant(m_slot) : QVariant(),
           [this](const QVariant &v) { m_slot = v.isValid() ? WallTime::wall(v.toDateTime()) : QDateTime(); });
    follow(ZQ_T, QStringLiteral("STOLCODE"), m_stol ? QVariant(m_stol) : QVariant(),
           [this](const QVariant &v) { m_stol = v.toInt(); });
    setListSql();
    // Only the list's dataset is read: the chart's sums per slot come from its rows (the
    // same rows under the same conditions); the others stay closed until the list turns
    // to them.
    for (Dataset *ds : {ZQ_StolTime, ZQ_StolTimeSum, ZQ_TimeSum})
        if (ds != listDataset())
            ds->close();
    Dataset *list = listDataset();
    list->close();
    list->open();
}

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

QList<StolTimePivot::Row> TStolTimeData::MakeReport()
{
    m_pivotSlots.clear();
    ZQ_T_Time->close();
    ZQ_T_Time->open();
    ZQ_Stoly->close();
    ZQ_Stoly->open();
    QList<StolTimePivot::Cell> cells;
    for (int r = 0; r < ZQ_T_Time->rowCount(); ++r) {
        StolTimePivot::Cell c;
        c.stolCode = ZQ_T_Time->valueAt(r, QStringLiteral("STOLCODE")).toInt();
        c.slot = WallTime::wall(ZQ_T_Time->valueAt(r, QStringLiteral("EVENTTIME")).toDateTime());
        c.drop = ZQ_T_Time->valueAt(r, QStringLiteral("SDROP")).toDouble();
        c.result = ZQ_T_Time->valueAt(r, QStringLiteral("SRESULT")).toDouble();
        if (!m_pivotSlots.contains(c.slot))
            m_pivotSlots << c.slot;
        cells << c;
    }
    std::sort(m_pivotSlots.begin(), m_pivotSlots.end());
    QList<StolTimePivot::Table> tables;
    for (int r = 0; r < ZQ_Stoly->rowCount(); ++r)
        tables << StolTimePivot::Table{ZQ_Stoly->valueAt(r, QStringLiteral("STOLCODE")).toInt(),
                                       ZQ_Stoly->valueAt(r, QStringLiteral("STOLNAME")).toString()};
    return StolTimePivot::build(m_pivotSlots, tables, cells);
}

QString TStolTimeData::title() const
{
    if (oneDate())
        return QStringLiteral("Данные по столам за ") + OperDayServices::shortDate(m_from);
    return QStringLiteral("Данные по столам в период с ") + OperDayServices::shortDate(m_from) + QStringLiteral(" по ")
           + OperDayServices::shortDate(m_to);
}
