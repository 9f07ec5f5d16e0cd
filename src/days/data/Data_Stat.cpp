/*
 * Builds, as SQL text, the statistics datasets of one data module and registers them there. The
 * helpers in the anonymous namespace turn key descriptions (code column, join, name expression)
 * into three kinds of select: rows of a stored statistics table, a period sum over such a table,
 * or a grouping of the day's raw rows. The constructor creates targets, which read stored tables
 * and are remembered with their table description for tableOf; sources, which compute a day's
 * figures from raw tables; and period sums of the stored tables. The datasets read the :DayBegin
 * and :DayEnd parameters, and the constructor ends by giving their money fields one display
 * format.
 */
#include "Data_Stat.h"

#include <stdexcept>

namespace {
// Half-open window: an event exactly at :DayEnd belongs to the next day, so two adjacent days
// never count one event twice.
const QString kDay = QStringLiteral("EVENTTIME >= :DayBegin and EVENTTIME < :DayEnd");
// Given to the money fields of every dataset by the loop at the end of the constructor.
const QString kGroupedMoney = QStringLiteral("0,.00");

// How a code of a statistics table is named: its column, the table it comes from and
// the name shown for it.
struct Named
{
    // The key column as the statistics table holds it, always read through the alias t.
    const char *code;
    const char *join; // "Client c on c.CLIENTCODE = t.CLIENTCODE"
    const char *name; // "c.NICKNAME"
};
// The aliases c, s, g and p must stay distinct, since a multi-key query joins several of these at
// once and the name expressions refer to them.
const Named Client{"CLIENTCODE", "Client c on c.CLIENTCODE = t.CLIENTCODE", "c.NICKNAME"};
const Named Stol{"STOLCODE", "Stoly s on s.STOLCODE = t.STOLCODE", "s.STOLNAME"};
const Named Game{"GAMECODE", "TGame g on g.GAMECODE = t.GAMECODE", "g.GAMENAME"};
const Named Person{"PERSCODE", "Person p on p.PERSCODE = t.PERSCODE", "p.FIO"};

// Left joins, so a statistics row whose code has no match still comes out, with a null name;
// {Client, Game} gives " left join Client c on ... left join TGame g on ...".
QString joins(const QList<Named> &keys)
{
    QString out;
    for (const Named &k : keys)
        out += QStringLiteral(" left join %1").arg(QLatin1String(k.join));
    return out;
}

// The rows of a statistics table with their names: NAME, NAME1, NAME2 after the keys'
// order, and for several keys their codes as CODE and CODE1.
QString targetSql(const QString &table, const QList<Named> &keys, bool inclusive, const QString &extra = {})
{
    // t.* keeps every stored column, so a target offers all the table holds plus the names and
    // codes added here.
    QStringList fields{QStringLiteral("t.*")};
    QStringList order{QStringLiteral("t.DAYBEGIN")};
    for (int i = 0; i < keys.size(); ++i) {
        // The first key's name becomes NAME, the next NAME1, then NAME2: {Client, Game} gives
        // c.NICKNAME as NAME and g.GAMENAME as NAME1.
        fields << QStringLiteral("%1 as NAME%2").arg(QLatin1String(keys[i].name), i ? QString::number(i) : QString());
        order << QLatin1String(keys[i].name);
    }
    // Only the first two keys get a CODE alias, even with three keys; a third code stays reachable
    // only through t.*.
    if (keys.size() > 1)
        for (int i = 0; i < 2; ++i)
            fields << QStringLiteral("t.%1 as CODE%2").arg(QLatin1String(keys[i].code), i ? QString::number(i) : QString());
    // inclusive picks "<=", so a row dated exactly :DayEnd is taken; extra follows the date
    // condition directly and must begin with " and". Rows come by day, then by the names in key
    // order.
    return QStringLiteral("select %1 from %2 t%3 where t.DAYBEGIN >= :DayBegin and t.DAYBEGIN %4 :DayEnd%5 order by %6")
        .arg(fields.join(QStringLiteral(", ")), table, joins(keys), inclusive ? QStringLiteral("<=") : QStringLiteral("<"),
             extra, order.join(QStringLiteral(", ")));
}

// A period sum of a one-key table per code (names are optional and not unique: two
// clients without a nickname or two dealers of one name stay two rows), ordered by name.
QString sumSql(const QString &table, const Named &key)
{
    // Arguments fill by number, not by position: %1 name, %2 table, %3 join, %4 code. Grouping on
    // the code as well as the name keeps two same-named entities apart, and the code in the order
    // makes ties on the name come out stable.
    return QStringLiteral("select t.%4 as CODE, %1 as NAME, sum(t.CDROP) as CDROP, sum(t.CRESULT) as CRESULT from %2 t "
                          "left join %3 where t.DAYBEGIN >= :DayBegin and t.DAYBEGIN < :DayEnd group by t.%4, %1 "
                          "order by %1, t.%4")
        .arg(QLatin1String(key.name), table, QLatin1String(key.join), QLatin1String(key.code));
}

// A period sum of a multi-key table by its names and codes.
QString multiSumSql(const QString &table, const QList<Named> &keys)
{
    QStringList fields, group;
    for (int i = 0; i < keys.size(); ++i) {
        const QString n = i ? QString::number(i) : QString();
        fields << QStringLiteral("t.%1 as CODE%2").arg(QLatin1String(keys[i].code), n)
               << QStringLiteral("%1 as NAME%2").arg(QLatin1String(keys[i].name), n);
        // Each key puts both its code and its name into the group by, since every selected column
        // that is not aggregated must be grouped.
        group << QStringLiteral("t.%1").arg(QLatin1String(keys[i].code)) << QLatin1String(keys[i].name);
    }
    // The order uses names only, so rows with equal names come in whatever order the server
    // chooses.
    QStringList order;
    for (const Named &k : keys)
        order << QLatin1String(k.name);
    // Stored extremes combine as the min of the minima and the max of the maxima; BETAVG is the
    // plain average of the stored averages, one per row, not weighted by the bets behind each.
    return QStringLiteral("select %1, sum(t.CDROP) as CDROP, sum(t.CRESULT) as CRESULT, min(t.BETMIN) as BETMIN, "
                          "max(t.BETMAX) as BETMAX, max(t.WINMAX) as WINMAX, max(t.LOOSEMAX) as LOOSEMAX, "
                          "avg(t.BETAVG) as BETAVG from %2 t%3 where t.DAYBEGIN >= :DayBegin and t.DAYBEGIN < :DayEnd "
                          "group by %4 order by %5")
        .arg(fields.join(QStringLiteral(", ")), table, joins(keys), group.join(QStringLiteral(", ")),
             order.join(QStringLiteral(", ")));
}

// The day's bets grouped by the keys, from the client's side (CRESULT = WIN - BET) or the
// house's (BET - WIN).
QString betsSql(const QStringList &keys, bool houseSide, const QString &where = {})
{
    // The keys serve at once as selected columns, group and order, so they must be plain GameHist
    // column names.
    const QString k = keys.join(QStringLiteral(", "));
    // houseSide flips only CRESULT; WINMAX and LOOSEMAX are taken from the client's side either
    // way. where follows the day window and must begin with " and".
    return QStringLiteral("select %1, sum(BET) as CDROP, sum(%2) as CRESULT, min(BET) as BETMIN, max(BET) as BETMAX, "
                          "max(WIN - BET) as WINMAX, max(BET - WIN) as LOOSEMAX, avg(BET) as BETAVG from GameHist "
                          "where %3%4 group by %1 order by %1")
        .arg(k, houseSide ? QStringLiteral("BET - WIN") : QStringLiteral("WIN - BET"), kDay, where);
}
} // namespace

// anyOf is built before the last target and reused by ZQ_CGP_sum, and every dataset must exist
// before the closing format loop runs.
TDM_Stat::TDM_Stat(const QSqlDatabase &db, QObject *parent) : DataModuleBase(db, parent)
{
    // Columns the one-key tables share after their two key columns; Client_Bets lists its own, as
    // it has no PERIOD.
    const QStringList oneKeyTail{QStringLiteral("CDROP"), QStringLiteral("CRESULT"), QStringLiteral("PERIOD"),
                                 QStringLiteral("CHECKSUM")};
    // One-key targets read the period with an exclusive end, the multi-key targets below with an
    // inclusive one.
    ZQ_Client_Cash = addTarget(QStringLiteral("ZQ_Client_Cash"),
                               {QStringLiteral("Client_Cash"),
                                QStringList{QStringLiteral("DAYBEGIN"), QStringLiteral("CLIENTCODE")} + oneKeyTail, true},
                               targetSql(QStringLiteral("Client_Cash"), {Client}, false));
    ZQ_Client_Bets = addTarget(QStringLiteral("ZQ_Client_Bets"),
                               {QStringLiteral("Client_Bets"),
                                {QStringLiteral("CLIENTCODE"), QStringLiteral("DAYBEGIN"), QStringLiteral("CDROP"),
                                 QStringLiteral("CRESULT"), QStringLiteral("CHECKSUM")},
                                true},
                               targetSql(QStringLiteral("Client_Bets"), {Client}, false));
    ZQ_Stol_Result = addTarget(QStringLiteral("ZQ_Stol_Result"),
                               {QStringLiteral("Stol_Result"),
                                QStringList{QStringLiteral("STOLCODE"), QStringLiteral("DAYBEGIN")} + oneKeyTail, true},
                               targetSql(QStringLiteral("Stol_Result"), {Stol}, false));
    ZQ_Game_Result = addTarget(QStringLiteral("ZQ_Game_Result"),
                               {QStringLiteral("Game_Result"),
                                QStringList{QStringLiteral("DAYBEGIN"), QStringLiteral("GAMECODE")} + oneKeyTail, true},
                               targetSql(QStringLiteral("Game_Result"), {Game}, false));
    ZQ_Person_Bets = addTarget(QStringLiteral("ZQ_Person_Bets"),
                               {QStringLiteral("Person_Bets"),
                                QStringList{QStringLiteral("PERSCODE"), QStringLiteral("DAYBEGIN")} + oneKeyTail, true},
                               targetSql(QStringLiteral("Person_Bets"), {Person}, false));
    // Splits a space-separated list into column names: cols("A B") gives A and B.
    const auto cols = [](const char *list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); };
    ZQ_Client_Game = addTarget(
        QStringLiteral("ZQ_Client_Game"),
        {QStringLiteral("Client_Game"),
         cols("GAMECODE DAYBEGIN CLIENTCODE CDROP CRESULT PERIOD BETMIN BETMAX WINMAX LOOSEMAX BETAVG CHECKSUM"), false},
        targetSql(QStringLiteral("Client_Game"), {Client, Game}, true));
    ZQ_Person_Game = addTarget(
        QStringLiteral("ZQ_Person_Game"),
        {QStringLiteral("Person_Game"),
         cols("DAYBEGIN PERSCODE GAMECODE CDROP CRESULT PERIOD BETMIN BETMAX BETAVG WINMAX LOOSEMAX CHECKSUM"), false},
        targetSql(QStringLiteral("Person_Game"), {Person, Game}, true));
    ZQ_Client_Person = addTarget(
        QStringLiteral("ZQ_Client_Person"),
        {QStringLiteral("Client_Person"),
         cols("CLIENTCODE PERSCODE DAYBEGIN CDROP CRESULT BETMIN BETMAX BETAVG WINMAX LOOSEMAX CHECKSUM"), false},
        targetSql(QStringLiteral("Client_Person"), {Client, Person}, true));
    // Optional filters on three codes: a parameter of 0 matches every row, any other value only
    // that code. With PersCode 7 and the others 0, only rows of PERSCODE 7 remain, for every
    // client and game.
    const QString anyOf = QStringLiteral(" and (:PersCode = 0 or t.PERSCODE = :PersCode) and (:ClientCode = 0 or "
                                         "t.CLIENTCODE = :ClientCode) and (:GameCode = 0 or t.GAMECODE = :GameCode)");
    ZQ_Client_Game_Person = addTarget(
        QStringLiteral("ZQ_Client_Game_Person"),
        {QStringLiteral("Client_Game_Person"),
         cols("DAYBEGIN CLIENTCODE PERSCODE GAMECODE CDROP CRESULT PERIOD BETMIN BETMAX BETAVG WINMAX LOOSEMAX CHECKSUM"),
         false},
        targetSql(QStringLiteral("Client_Game_Person"), {Client, Game, Person}, true, anyOf));
    // Defaults of 0, so the target reads unfiltered until a caller sets a code.
    for (const char *p : {"PersCode", "ClientCode", "GameCode"})
        ZQ_Client_Game_Person->setParam(QString::fromLatin1(p), 0);

    // Sources: the day's rows grouped by key and joined to what they belong to; a key
    // without rows in the day gives no row (its sums would be empty, and such rows are
    // never written).
    ZQ_CResult = add(QStringLiteral("ZQ_CResult"),
                     QStringLiteral("select c.CLIENTCODE, c.NICKNAME as NAME, k.CDROP, k.CRETURN from Client c join "
                                    "(select CLIENTCODE, sum(iif(CLOPCODE = 1, CASHSUM, null)) as CDROP, "
                                    "sum(iif(CLOPCODE = 0, CASHSUM, null)) as CRETURN from ClCash "
                                    "where CSHFLSUBCODE2 = 0 and %1 group by CLIENTCODE) k on k.CLIENTCODE = c.CLIENTCODE "
                                    "where c.ISACTIVE = 1 order by c.CLIENTCODE")
                         .arg(kDay));
    // Computed from the two sums by clientResult, as the return minus the drop.
    ZQ_CResult->addCalcField(QStringLiteral("CRESULT"), [](const DatasetRow &row) {
        return clientResult(row.value(QStringLiteral("CDROP")), row.value(QStringLiteral("CRETURN")));
    });
    // Unlike ZQ_CResult it has no ISACTIVE filter, so inactive clients with bets in the day appear
    // too; the result is from the client's side.
    ZQ_CBets = add(QStringLiteral("ZQ_CBets"),
                   QStringLiteral("select c.CLIENTCODE, c.NICKNAME as NAME, h.CDROP, h.CRESULT from Client c join "
                                  "(select CLIENTCODE, sum(BET) as CDROP, sum(WIN - BET) as CRESULT from GameHist "
                                  "where %1 group by CLIENTCODE) h on h.CLIENTCODE = c.CLIENTCODE order by c.CLIENTCODE")
                       .arg(kDay));
    // A table session counts only if it both opened and closed inside the window; one still open
    // at :DayEnd or opened before :DayBegin is left out.
    ZQ_SResult = add(QStringLiteral("ZQ_SResult"),
                     QStringLiteral("select s.STOLCODE, s.STOLNAME as NAME, h.CDROP, h.CRESULT from Stoly s join "
                                    "(select STOLCODE, sum(SDROP) as CDROP, sum(SRESULT) as CRESULT from StolHist "
                                    "where STOLOPEN >= :DayBegin and STOLCLOSE < :DayEnd group by STOLCODE) h "
                                    "on h.STOLCODE = s.STOLCODE where s.ISACTIVE = 1 order by s.STOLCODE"));
    // Likewise only games that both started and ended inside the window count.
    ZQ_GResult = add(QStringLiteral("ZQ_GResult"),
                     QStringLiteral("select g.GAMECODE, g.GAMENAME as NAME, h.CDROP, h.CRESULT from TGame g join "
                                    "(select GAMECODE, sum(GAMEDROP) as CDROP, sum(GAMERESULT) as CRESULT from Games "
                                    "where GAMESTART >= :DayBegin and GAMEEND < :DayEnd group by GAMECODE) h "
                                    "on h.GAMECODE = g.GAMECODE order by g.GAMECODE"));
    // From the house's side (BET - WIN), the opposite sign of ZQ_CBets.
    ZQ_PResult = add(QStringLiteral("ZQ_PResult"),
                     QStringLiteral("select p.PERSCODE, p.FIO as NAME, h.CDROP, h.CRESULT from Person p join "
                                    "(select PERSCODE, sum(BET) as CDROP, sum(BET - WIN) as CRESULT from GameHist "
                                    "where %1 group by PERSCODE) h on h.PERSCODE = p.PERSCODE order by p.PERSCODE")
                         .arg(kDay));
    // The client pairings read from the client's side, the person and game pairing on the next
    // line from the house's, matching ZQ_CBets and ZQ_PResult.
    ZQ_CG_Result = add(QStringLiteral("ZQ_CG_Result"), betsSql({QStringLiteral("CLIENTCODE"), QStringLiteral("GAMECODE")}, false));
    // Bets without a person are dropped, so the grouping makes no row for a null person.
    ZQ_PG_Result = add(QStringLiteral("ZQ_PG_Result"), betsSql({QStringLiteral("PERSCODE"), QStringLiteral("GAMECODE")},
                                                               true, QStringLiteral(" and PERSCODE is not null")));
    ZQ_CP_Result = add(QStringLiteral("ZQ_CP_Result"), betsSql({QStringLiteral("CLIENTCODE"), QStringLiteral("PERSCODE")}, false));
    ZQ_CGP_Result = add(QStringLiteral("ZQ_CGP_Result"),
                        betsSql({QStringLiteral("CLIENTCODE"), QStringLiteral("GAMECODE"), QStringLiteral("PERSCODE")}, false));

    ZQ_C_Sum = add(QStringLiteral("ZQ_C_Sum"), sumSql(QStringLiteral("Client_Cash"), Client));
    ZQ_B_sum = add(QStringLiteral("ZQ_B_sum"), sumSql(QStringLiteral("Client_Bets"), Client));
    ZQ_S_sum = add(QStringLiteral("ZQ_S_sum"), sumSql(QStringLiteral("Stol_Result"), Stol));
    ZQ_G_sum = add(QStringLiteral("ZQ_G_sum"), sumSql(QStringLiteral("Game_Result"), Game));
    ZQ_P_sum = add(QStringLiteral("ZQ_P_sum"), sumSql(QStringLiteral("Person_Bets"), Person));
    ZQ_CG_sum = add(QStringLiteral("ZQ_CG_sum"), multiSumSql(QStringLiteral("Client_Game"), {Client, Game}));
    ZQ_PG_sum = add(QStringLiteral("ZQ_PG_sum"), multiSumSql(QStringLiteral("Person_Game"), {Person, Game}));
    ZQ_CP_sum = add(QStringLiteral("ZQ_CP_sum"), multiSumSql(QStringLiteral("Client_Person"), {Client, Person}));
    // The filter goes in by text replacement before " group by", which multiSumSql writes once, so
    // it extends the where clause; its t. columns are the stored table's.
    ZQ_CGP_sum = add(QStringLiteral("ZQ_CGP_sum"),
                     multiSumSql(QStringLiteral("Client_Game_Person"), {Client, Game, Person})
                         .replace(QStringLiteral(" group by"),
                                  anyOf + QStringLiteral(" group by")));
    for (const char *p : {"PersCode", "ClientCode", "GameCode"})
        ZQ_CGP_sum->setParam(QString::fromLatin1(p), 0);

    // Each of these field names gets the same format in every dataset made above, targets
    // included.
    for (Dataset *ds : datasets())
        for (const char *f : {"CDROP", "CRESULT", "CRETURN", "BETMIN", "BETMAX", "WINMAX", "LOOSEMAX", "BETAVG"})
            ds->setDisplayFormat(QString::fromLatin1(f), kGroupedMoney);
}

Dataset *TDM_Stat::addTarget(const QString &name, const Table &table, const QString &sql)
{
    // Made through add like any dataset, then remembered with its table description so tableOf can
    // find it.
    Dataset *ds = add(name, sql);
    m_tables.insert(ds, table);
    return ds;
}

const TDM_Stat::Table &TDM_Stat::tableOf(const Dataset *target) const
{
    // Lookup by the dataset pointer: only datasets made by addTarget are found; a source, a sum or
    // null throws std::invalid_argument naming what was passed.
    const auto it = m_tables.constFind(target);
    if (it == m_tables.cend())
        throw std::invalid_argument("not a statistics table: " + (target ? target->objectName().toStdString() : "null"));
    return *it;
}

QVariant TDM_Stat::clientResult(const QVariant &cDrop, const QVariant &cReturn)
{
    // A null on either side counts as 0, so the result is never null: a return of 1500 and a drop
    // of 1000 give 500, a drop of 1000 with no return gives -1000.
    return (cReturn.isNull() ? 0.0 : cReturn.toDouble()) - (cDrop.isNull() ? 0.0 : cDrop.toDouble());
}
