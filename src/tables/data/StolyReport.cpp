/*
 * Builds the three datasets of the gaming tables' period report and fills the report template from
 * them. The constructor creates every set on the given connection, owned by this object, and adds
 * two computed sums to the float set. prepare must follow construction: it loads the template,
 * binds the period to the two sets that need it, opens all three, binds each to the template by
 * name, and sets the title memo.
 */
#include "StolyReport.h"

#include "Dataset.h"
#include "OperDayServices.h"
#include "ReportTemplate.h"

StolyReport::StolyReport(const QSqlDatabase &db, QObject *parent) : QObject(parent)
{
    // Each set is parented to this report, so it is freed with it, and reads from the connection
    // passed to the constructor.
    auto add = [&](const QString &name, const QString &sql) {
        auto *ds = new Dataset(name, sql, this);
        ds->setDatabase(db);
        return ds;
    };
    frDS_Stol = add(QStringLiteral("frDS_Stol"),
                    QStringLiteral("select STOLCODE, STOLNAME from Stoly where ISACTIVE = 1 order by STOLNAME"));
    // The period is half-open: an opening at exactly DayEnd falls into the next period, and one at
    // DayBegin falls into this one.
    frDS_StolHist = add(QStringLiteral("frDS_StolHist"),
                        QStringLiteral("select h.* from StolHist h join Stoly s on s.STOLCODE = h.STOLCODE "
                                       "where s.ISACTIVE = 1 and h.STOLOPEN >= :DayBegin and h.STOLOPEN < :DayEnd "
                                       "order by h.STOLCODE, h.STOLOPEN"));
    // Each float row joins the one opening whose open (close) time it carries.
    frDS_Chips = add(QStringLiteral("frDS_Chips"),
                     QStringLiteral("select h.STOLCODE, h.STOLOPEN, c.CHIPCODE, c.CHIPNAME, c.CHIPPRICE, "
                                    "sum(iif(f.STOLSTCODE = 1, f.CHIPCOUNT, 0)) as CHIPCOUNT1, "
                                    "sum(iif(f.STOLSTCODE = 0, f.CHIPCOUNT, 0)) as CHIPCOUNT2 "
                                    "from StolHist h join Stoly s on s.STOLCODE = h.STOLCODE "
                                    "join FloatHist f on f.STOLCODE = h.STOLCODE and "
                                    "((f.STOLSTCODE = 1 and f.EVENTTIME = h.STOLOPEN) "
                                    "or (f.STOLSTCODE = 0 and f.EVENTTIME = h.STOLCLOSE)) "
                                    "join Chips c on c.CHIPCODE = f.CHIPCODE "
                                    "where s.ISACTIVE = 1 and h.STOLOPEN >= :DayBegin and h.STOLOPEN < :DayEnd "
                                    "group by h.STOLCODE, h.STOLOPEN, c.CHIPCODE, c.CHIPNAME, c.CHIPPRICE "
                                    "order by h.STOLCODE, h.STOLOPEN, c.CHIPPRICE"));
    // Builds a computed field that multiplies the price by the given count column. For example,
    // CHIPPRICE 25 and CHIPCOUNT1 4 give SUM1 100. A null value converts to 0 and so adds nothing.
    auto times = [](const QString &count) {
        return [count](const DatasetRow &r) -> QVariant {
            return r.value(QStringLiteral("CHIPPRICE")).toDouble() * r.value(count).toDouble();
        };
    };
    frDS_Chips->addCalcField(QStringLiteral("SUM1"), times(QStringLiteral("CHIPCOUNT1")));
    frDS_Chips->addCalcField(QStringLiteral("SUM2"), times(QStringLiteral("CHIPCOUNT2")));
    frReport1 = new ReportTemplate(this);
}

QString StolyReport::title(const QDateTime &p1, const QDateTime &p2)
{
    // Only the date part of each bound is shown; the time of day is dropped.
    return QStringLiteral("Результаты столов за период с ") + OperDayServices::shortDate(p1.date())
        + QStringLiteral(" по ") + OperDayServices::shortDate(p2.date());
}

void StolyReport::prepare(const QDateTime &p1, const QDateTime &p2, const QString &templatePath)
{
    frReport1->load(templatePath);
    // frDS_Stol takes no period parameters, so only the two period sets get them.
    for (Dataset *ds : {frDS_StolHist, frDS_Chips}) {
        ds->setParam(QStringLiteral("DayBegin"), p1);
        ds->setParam(QStringLiteral("DayEnd"), p2);
    }
    // Each set is opened, then bound under the name it was created with.
    for (Dataset *ds : {frDS_Stol, frDS_StolHist, frDS_Chips}) {
        ds->open();
        frReport1->bindDataset(ds->name(), ds);
    }
    frReport1->setMemoText(QStringLiteral("Title"), title(p1, p2));
}
