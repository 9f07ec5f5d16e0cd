/*
 * Builds the cash desk's data module: named datasets over the main connection for chips, the
 * tables' chip sums, client operations, cash flow, client balances, per-period figures and the
 * report lists. Datasets made by addDay take their day bounds from the current operating day's
 * row, and refresh() pushes those bounds into them. Ten sum datasets, in the order
 * KassaDay::sumQueries() gives, feed calculated fields and the day's balance. refresh() reads
 * everything inside one snapshot, filling some sums from a single client-pass row, and afterwards
 * reads the client operations list in chunks. Opening or closing a source dataset recalculates the
 * fields that depend on it.
 */
#include "Data_Kassa.h"

#include "DataModule.h"
#include "GridPrinter.h"
#include "KeptStatement.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "u_GlobalConstant.h"
#include "VariantNumbers.h"
#include "WallTime.h"
#include "KassaFields.h"

namespace {
using KassaFields::kDayBegin;
using KassaFields::kDayEnd;
const QString kMoney = QStringLiteral("0,.00");   // grouped, two decimals
// The rows of a list's first chunk: a screen of them.
using KassaFields::kReport;

// One sum per active client over its ClCash rows of the day: (CLOPCODE, CSHFLSUBCODE2)
// and, when given, the payment kind; null when the client has no such row.
QString clientSum(int clOpCode, int subCode, const char *alias, int cashType = -1)
{
    // The iif gives CASHSUM only for matching rows and null otherwise, so the sum stays null for a
    // client with no match. For example, clientSum(1, 0, "CASHINNAL", 0) yields "sum(iif(CLOPCODE
    // = 1 and CSHFLSUBCODE2 = 0 and CASHTYPE = 0, CASHSUM, null)) as CASHINNAL", while the default
    // cashType of -1 adds no CASHTYPE condition.
    return QStringLiteral("sum(iif(CLOPCODE = %1 and CSHFLSUBCODE2 = %2%3, CASHSUM, null)) as %4")
        .arg(clOpCode)
        .arg(subCode)
        .arg(cashType < 0 ? QString() : QStringLiteral(" and CASHTYPE = %1").arg(cashType))
        .arg(QString::fromLatin1(alias));
}

// Every active client with its sums of one kind of operation (`subCode`). The day's rows
// are summed once and joined to the clients (not a subquery per client and sum: the lists
// run over every client).
QString perClient(int subCode, const QStringList &sums)
{
    // The outer select names each sum by its alias on the grouped subquery: the text after " as ",
    // so "... as CASHIN" becomes "k.CASHIN".
    QStringList fields;
    for (const QString &s : sums)
        fields << QStringLiteral("k.") + s.section(QStringLiteral(" as "), 1);
    // The two-argument arg fills %1 and %2, and the following arg fills the remaining %3 with the
    // subcode. withOperationsOnly() rewrites this text by exact match on " left join (select
    // CLIENTCODE," and " group by CLIENTCODE)".
    return QStringLiteral("select c.CLIENTCODE, c.FIO, %1 from Client c left join (select CLIENTCODE, %2 from ClCash "
                          "where EVENTTIME >= :DayBegin and EVENTTIME < :DayEnd and CSHFLSUBCODE2 = %3 "
                          "group by CLIENTCODE) k on k.CLIENTCODE = c.CLIENTCODE where c.ISACTIVE = 1 "
                          "order by c.FIO, c.CLIENTCODE")
        .arg(fields.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")))
        .arg(subCode);
}

// Chooses the rows of the client balance list. Each WHERE text ends in a space because the
// statement places %1 right before "order by".
QString clientBalanceSql(TDM_Kassa::ClientBalanceRows rows)
{
    // All leaves this empty, which gives "from Client order by FIO, CLIENTCODE".
    QString where;
    switch (rows) {
    case TDM_Kassa::ClientBalanceRows::All: break;
    case TDM_Kassa::ClientBalanceRows::Saldo: where = QStringLiteral("where (CREDIT <> 0) or (DEBET <> 0) "); break;
    case TDM_Kassa::ClientBalanceRows::Debtors: where = QStringLiteral("where (DEBET <> 0) "); break;
    case TDM_Kassa::ClientBalanceRows::Creditors: where = QStringLiteral("where (CREDIT <> 0) "); break;
    }
    return QStringLiteral("select CLIENTCODE, FIO, DEBET, CREDIT, CDROP, CRESULT from Client %1order by FIO, CLIENTCODE")
        .arg(where);
}

// Sums over the OperDay rows of a period; an empty column counts as 0.
QString operBalSql()
{
    // Wraps a column in coalesce(..., 0), so a null column adds 0 to the sums instead of making a
    // whole row's expression null.
    const auto z = [](const char *col) { return QStringLiteral("coalesce(%1, 0)").arg(QString::fromLatin1(col)); };
    // Money in combines cash in, the day's drop and credit in. Money out combines cash out, change
    // out, credit out and compensation out. A day with CASHIN 100, DAYDROP 50 and CASHOUT 30 gives
    // MONEYIN 150, MONEYOUT 30 and MONEYFLOW 120.
    const QString moneyIn = z("CASHIN") + " + " + z("DAYDROP") + " + " + z("CREDIN");
    const QString moneyOut = z("CASHOUT") + " + " + z("CHANGEOUT") + " + " + z("CREDOUT") + " + " + z("DEBOUT");
    // The flows are mostly in minus out, but DEBFLOW is the negated DEBOUT, DEBFLOW1 is out minus
    // in, and SALDOFLOW is out minus in. The parentheses in MONEYFLOW and BALFLOW keep every term
    // of the out side subtracted.
    const QStringList cols = {
        QStringLiteral("sum(%1) as CASHIN").arg(z("CASHIN")),
        QStringLiteral("sum(%1) as CASHOUT").arg(z("CASHOUT")),
        QStringLiteral("sum(%1 - %2) as CASHFLOW").arg(z("CASHIN"), z("CASHOUT")),
        QStringLiteral("sum(%1) as DAYRESULT").arg(z("DAYRESULT")),
        QStringLiteral("sum(%1) as DAYDROP").arg(z("DAYDROP")),
        QStringLiteral("sum(%1) as CHANGEOUT").arg(z("CHANGEOUT")),
        QStringLiteral("sum(%1) as DEBIN").arg(z("DEBIN")),
        QStringLiteral("sum(%1) as DEBOUT").arg(z("DEBOUT")),
        QStringLiteral("0 - sum(%1) as DEBFLOW").arg(z("DEBOUT")),
        QStringLiteral("sum(%1 - %2) as DEBFLOW1").arg(z("DEBOUT"), z("DEBIN")),
        QStringLiteral("sum(%1) as CREDIN").arg(z("CREDIN")),
        QStringLiteral("sum(%1) as CREDOUT").arg(z("CREDOUT")),
        QStringLiteral("sum(%1 - %2) as CREDFLOW").arg(z("CREDIN"), z("CREDOUT")),
        QStringLiteral("sum(%1) as CHIPIN").arg(z("CHIPIN")),
        QStringLiteral("sum(%1) as CHIPOUT").arg(z("CHIPOUT")),
        QStringLiteral("sum(%1 - %2) as CHIPFLOW").arg(z("CHIPIN"), z("CHIPOUT")),
        QStringLiteral("sum(%1 + %2) as SALDOIN").arg(z("CREDIN"), z("DEBIN")),
        QStringLiteral("sum(%1 + %2) as SALDOOUT").arg(z("CREDOUT"), z("DEBOUT")),
        QStringLiteral("sum(%1 + %2 - %3 - %4) as SALDOFLOW").arg(z("CREDOUT"), z("DEBOUT"), z("CREDIN"), z("DEBIN")),
        QStringLiteral("sum(%1) as MONEYIN").arg(moneyIn),
        QStringLiteral("sum(%1) as MONEYOUT").arg(moneyOut),
        QStringLiteral("sum((%1) - (%2)) as MONEYFLOW").arg(moneyIn, moneyOut),
        QStringLiteral("sum(%1 + %2) as BALIN").arg(moneyIn, z("CHIPIN")),
        QStringLiteral("sum(%1 + %2) as BALOUT").arg(moneyOut, z("CHIPOUT")),
        QStringLiteral("sum((%1 + %2) - (%3 + %4)) as BALFLOW").arg(moneyIn, z("CHIPIN"), moneyOut, z("CHIPOUT"))};
    // Only days lying wholly inside the period count: a day must begin at or after :DayBegin and
    // end at or before :DayEnd.
    return QStringLiteral("select %1 from OperDay where DAYBEGIN >= :DayBegin and DAYEND <= :DayEnd")
        .arg(cols.join(QStringLiteral(", ")));
}
} // namespace

// The order of construction matters: the sum datasets must exist before the calculated fields that
// read them, and every dataset must exist before the report bindings and signal connections at the
// end.
TDM_Kassa::TDM_Kassa(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM_Kassa"));

    ZR_ChipSum = add(QStringLiteral("ZR_ChipSum"), QStringLiteral("select coalesce(sum(CHIPSUM), 0) as CHIPSUMALL from Chips"));
    ZR_ChipTable = add(QStringLiteral("ZR_ChipTable"),
                       QStringLiteral("select STOLCODE, STOLNAME, CHIPSUM from Stoly where ISACTIVE = 1 order by STOLNAME"));
    // Key fields let a row be found again by STOLCODE after a re-read.
    ZR_ChipTable->setKeyFields({QStringLiteral("STOLCODE")});
    ZR_ChipTableSum = add(QStringLiteral("ZR_ChipTableSum"),
                          QStringLiteral("select coalesce(sum(CHIPSUM), 0) as CHIPSUMALL from Stoly where ISACTIVE = 1"));
    ZR_ChipSum->setDisplayFormat(QStringLiteral("CHIPSUMALL"), kMoney);
    ZR_ChipTable->setDisplayFormat(QStringLiteral("CHIPSUM"), kMoney);
    ZR_ChipTableSum->setDisplayFormat(QStringLiteral("CHIPSUMALL"), kMoney);

    // sums() and readClientPass() pair m_sumDatasets[i] with sumQueries()[i], so this list must
    // keep the queries' order.
    for (const KassaDay::SumQuery &q : KassaDay::sumQueries()) {
        Dataset *ds = addDay(q.dataset, q.sql);
        ds->setDisplayFormat(q.field, kMoney);
        m_sumDatasets << ds;
    }
    // These names assume sumQueries() holds at least ten entries in this order: compensation minus
    // and plus, credit minus and plus, client chips plus and minus, chip flow plus and minus, cash
    // plus and minus.
    ZR_DebetMinus = m_sumDatasets[0];
    ZR_DebetPlus = m_sumDatasets[1];
    ZR_CreditMinus = m_sumDatasets[2];
    ZR_CreditPlus = m_sumDatasets[3];
    ZR_ChipClientPlus = m_sumDatasets[4];
    ZR_ChipClientMinus = m_sumDatasets[5];
    ZR_ChipFlowPlus = m_sumDatasets[6];
    ZR_ChipFlowMinus = m_sumDatasets[7];
    ZR_CashPlus = m_sumDatasets[8];
    ZR_CashMinus = m_sumDatasets[9];
    // A dataset's own sum comes from the row being calculated, the other from its dataset.
    ZR_DebetPlus->addCalcField(QStringLiteral("DebAll"), [this](const DatasetRow &row) -> QVariant {
        // Uses the row's own DEBSUM minus the first DEBSUM of ZR_DebetMinus. For example, 500
        // against 200 gives 300. firstValue() counts a closed or empty dataset as 0.
        return orZero(row.value(QStringLiteral("DEBSUM"))) - firstValue(ZR_DebetMinus, QStringLiteral("DEBSUM"));
    });
    ZR_CreditPlus->addCalcField(QStringLiteral("CredAll"), [this](const DatasetRow &row) -> QVariant {
        // The minus dataset's sum comes first here, so credit minus 800 against plus 300 gives
        // 500.
        return firstValue(ZR_CreditMinus, QStringLiteral("CREDSUM")) - orZero(row.value(QStringLiteral("CREDSUM")));
    });
    ZR_CashMinus->addCalcField(QStringLiteral("CashAll"), [this](const DatasetRow &row) -> QVariant {
        // Cash in minus cash out: a plus sum of 1000 and a minus sum of 250 give 750.
        return firstValue(ZR_CashPlus, QStringLiteral("CASHSUM")) - orZero(row.value(QStringLiteral("CASHSUM")));
    });
    ZR_DebetPlus->setDisplayFormat(QStringLiteral("DebAll"), kMoney);
    ZR_CreditPlus->setDisplayFormat(QStringLiteral("CredAll"), kMoney);
    ZR_CashMinus->setDisplayFormat(QStringLiteral("CashAll"), kMoney);

    ZQ_Chips = add(QStringLiteral("ZQ_Chips"), QStringLiteral("select * from Chips order by CHIPPRICE, CHIPCODE"));
    ZQ_Chips->setKeyFields({QStringLiteral("CHIPCODE")});
    ZQ_Chips->setDisplayFormat(QStringLiteral("CHIPPRICE"), kMoney);
    ZQ_Chips->setDisplayFormat(QStringLiteral("CHIPSUM"), kMoney);
    ZQ_ChipFlow = addDay(QStringLiteral("ZQ_ChipFlow"),
                         QStringLiteral("select g.CHSUBCODE, g.CHFLOWCODE, g.CHIPCODE, g.USERCODE, g.EVENTTIME, g.INPUTTIME, "
                                        "g.CHIPCOUNT, g.CHIPSUM, c.CHIPNAME, c.CHIPPRICE, f.CHFLOWNAME, u.USERNAME "
                                        "from ChipGeneral g join Chips c on c.CHIPCODE = g.CHIPCODE "
                                        "join ChTFlow f on f.CHSUBCODE = g.CHSUBCODE and f.CHFLOWCODE = g.CHFLOWCODE "
                                        "left join Users u on u.USERCODE = g.USERCODE "
                                        "where g.EVENTTIME >= :DayBegin and g.EVENTTIME < :DayEnd "
                                        "order by g.EVENTTIME desc, g.INPUTTIME desc"));
    ZQ_ChipFlow->addCalcField(QStringLiteral("OPERNAME"), [](const DatasetRow &row) -> QVariant {
        // CHFLOWCODE 0 is captioned as outgoing ("Расход"); any other code is captioned as
        // incoming ("Приход").
        return row.value(QStringLiteral("CHFLOWCODE")).toInt() == 0 ? QStringLiteral("Расход") : QStringLiteral("Приход");
    });
    ZQ_ChipFlow->setDisplayFormat(QStringLiteral("EVENTTIME"), QStringLiteral("dd.MM.yy HH:mm"));
    ZQ_ChipFlow->setDisplayFormat(QStringLiteral("CHIPSUM"), kMoney);
    ZQ_ChipFlow->setDisplayFormat(QStringLiteral("CHIPPRICE"), kMoney);
    // The password checksums stay out of the lookup.
    ZQ_User = add(QStringLiteral("ZQ_User"), QStringLiteral("select USERCODE, USERNAME, LOGIN from Users order by USERNAME"));
    ZQ_User->setKeyFields({QStringLiteral("USERCODE")});
    // A row whose article or user is gone is counted by the sums but not listed.
    ZQ_CashFlow = addDay(QStringLiteral("ZQ_CashFlow"),
                         QStringLiteral("select h.*, f.CLOPLNAME, u.USERNAME from CashHist h "
                                        "join CashFlow f on f.CSHFLCODE = h.CSHFLCODE and f.CSHFLSUBCODE = h.CSHFLSUBCODE "
                                        "join Users u on u.USERCODE = h.USERCODE "
                                        "where h.EVENTTIME >= :DayBegin and h.EVENTTIME < :DayEnd "
                                        "order by h.EVENTTIME desc, h.INPUTTIME desc"));
    ZQ_CashFlow->addCalcField(QStringLiteral("OperName"), [](const DatasetRow &row) -> QVariant {
        return row.value(QStringLiteral("CSHFLCODE")).toInt() == 0 ? QStringLiteral("Расход") : QStringLiteral("Приход");
    });
    ZQ_CashFlow->setDisplayFormat(QStringLiteral("EVENTTIME"), QStringLiteral("dd.MM.yy HH:mm"));
    ZQ_CashFlow->setDisplayFormat(QStringLiteral("CASHVALUE"), kMoney);
    ZQ_ClCashFlow = add(QStringLiteral("ZQ_ClCashFlow"), QStringLiteral("select * from ClCashFlow"));
    // The names: every client, every table (a table closed or retired since keeps its name
    // on its sales) and the active staff as the picker knows them. The rows come along the
    // kind's index newest first, so the first screen is read without the rest of the day;
    // the plan is given, since with the index statistics of a database filled after its
    // creation the engine sorts the whole day's rows before handing out the first.
    ZQ_ChipClient = addDay(QStringLiteral("ZQ_ChipClient"),
                           QStringLiteral("select k.*, c.NICKNAME, s.STOLNAME, p.FIO, f.CLOPLNAME as CLOPNAME from ClCash k "
                                          "left join Client c on c.CLIENTCODE = k.CLIENTCODE "
                                          "left join Stoly s on s.STOLCODE = k.STOLCODE "
                                          "left join Person p on p.PERSCODE = k.PERSCODE and p.ISACTIVE = 1 "
                                          "left join ClCashFlow f on f.CLOPCODE = k.CLOPCODE "
                                          "and f.CSHFLSUBCODE2 = k.CSHFLSUBCODE2 "
                                          "where k.CSHFLSUBCODE2 = :SubCode and k.EVENTTIME >= :DayBegin "
                                          "and k.EVENTTIME < :DayEnd "
                                          "plan join (join (join (join (k order IXD_CLCASH_KIND_TIME "
                                          "index (IXD_CLCASH_KIND_TIME), c index (PK_CLIENT)), s index (PK_STOLY)), "
                                          "p index (PK_PERSON)), f index (PK_CLCASHFLOW)) "
                                          "order by k.EVENTTIME desc, k.INPUTTIME desc"));
    // SubCode starts at 0, the kind of the chip exchange. setChipClientKind() changes it.
    ZQ_ChipClient->setParam(QStringLiteral("SubCode"), 0);
    ZQ_ChipClient->addCalcField(QStringLiteral("CASHNAME"), [](const DatasetRow &row) -> QVariant {
        const int type = row.value(QStringLiteral("CASHTYPE")).toInt();
        // CASHTYPE indexes CashTypeNames. A negative or out-of-range type, or a null one (toInt
        // gives 0), yields the name at 0 or a null caption.
        return type >= 0 && type < int(CashTypeNames.size()) ? QVariant(CashTypeNames[size_t(type)]) : QVariant();
    });
    ZQ_ChipClient->setDisplayFormat(QStringLiteral("EVENTTIME"), QStringLiteral("d.MM.yy H:mm"));
    ZQ_ChipClient->setDisplayFormat(QStringLiteral("CASHSUM"), kMoney);
    ZQ_Client = add(QStringLiteral("ZQ_Client"),
                    QStringLiteral("select CLIENTCODE, NICKNAME, FIO, DEBET, CREDIT, CDROP, CRESULT from Client"));
    ZQ_Client->setKeyFields({QStringLiteral("CLIENTCODE")});
    ZQ_Stol = add(QStringLiteral("ZQ_Stol"),
                  QStringLiteral("select STOLCODE, STOLNAME, PERSCODE from Stoly where ISACTIVE = 1 and STOLSTCODE = 1 "
                                 "order by STOLNAME"));
    ZQ_Stol->setKeyFields({QStringLiteral("STOLCODE")});
    ZQ_Person = add(QStringLiteral("ZQ_Person"),
                    QStringLiteral("select PERSCODE, FIO from Person where ISACTIVE = 1 order by FIO"));
    ZQ_Person->setKeyFields({QStringLiteral("PERSCODE")});

    ZR_Balance = add(QStringLiteral("ZR_Balance"), KassaDay::startSql());
    // Only the day's beginning is bound from the operating day, since the start balance is keyed
    // on it. refresh() likewise sets only kDayBegin for this dataset.
    if (DM)
        ZR_Balance->setMaster(DM->ZQ_CurOperDay, {{kDayBegin, QStringLiteral("DAYBEGIN")}});
    for (const QString &field : KassaDay::balanceFields()) {
        // Each balance field is computed from the row's four start figures plus the current
        // sums(), so it goes stale when a sum dataset is re-read until recomputeFigures() runs.
        ZR_Balance->addCalcField(field, [this, field](const DatasetRow &row) -> QVariant {
            KassaDay::Start s;
            s.cash = orZero(row.value(QStringLiteral("STARTCASH")));
            s.deb = orZero(row.value(QStringLiteral("STARTDEB")));
            s.cred = orZero(row.value(QStringLiteral("STARTCRED")));
            s.chip = orZero(row.value(QStringLiteral("STARTCHIP")));
            return KassaDay::balanceField(KassaDay::compute(s, sums()), field);
        });
        ZR_Balance->setDisplayFormat(field, kMoney);
    }
    for (const char *f : {"STARTCASH", "STARTDEB", "STARTCRED", "STARTCHIP", "STARTSALDO", "STARTBALANCE"})
        ZR_Balance->setDisplayFormat(QString::fromLatin1(f), kMoney);
    ZQ_SDropDay = addDay(QStringLiteral("ZQ_SDropDay"), KassaDay::tablesDropSql());
    ZQ_SResultDay = addDay(QStringLiteral("ZQ_SResultDay"), KassaDay::tablesResultClosedSql());
    ZQ_SResOpen = addDay(QStringLiteral("ZQ_SResOpen"), KassaDay::tablesResultOpenSql());
    ZQ_SResOpen->addCalcField(QStringLiteral("SResultAll"), [this](const DatasetRow &row) -> QVariant {
        // Adds the closed tables' result (first row of ZQ_SResultDay) to the open tables' result
        // in this row.
        return firstValue(ZQ_SResultDay, QStringLiteral("SRESULT")) + orZero(row.value(QStringLiteral("SRESULT")));
    });
    for (Dataset *ds : {ZQ_SDropDay, ZQ_SResultDay, ZQ_SResOpen})
        for (const char *f : {"SDROP", "SRESULT", "SResultAll"})
            ds->setDisplayFormat(QString::fromLatin1(f), kMoney);

    // Chip exchange per client. CASHIN covers every payment kind, and CASHINNAL and CASHINCARD
    // split it by CASHTYPE 0 and 1.
    ZQ_ChipChange = addDay(QStringLiteral("ZQ_ChipChange"),
                           perClient(0, {clientSum(1, 0, "CASHIN"), clientSum(1, 0, "CASHINNAL", 0),
                                      clientSum(1, 0, "CASHINCARD", 1), clientSum(0, 0, "CASHOUT")}));
    // A client without operations has null sums, which orZero turns into 0, so Result is 0.
    ZQ_ChipChange->addCalcField(QStringLiteral("Result"), [](const DatasetRow &row) -> QVariant {
        return orZero(row.value(QStringLiteral("CASHIN"))) - orZero(row.value(QStringLiteral("CASHOUT")));
    });
    // Starts with every client. setClientBalanceRows() swaps the filter by replacing the SQL.
    ZQ_ClientBalance = add(QStringLiteral("ZQ_ClientBalance"), clientBalanceSql(ClientBalanceRows::All));
    // DEBET minus CREDIT: 1000 against 400 gives 600.
    ZQ_ClientBalance->addCalcField(QStringLiteral("Saldo"), [](const DatasetRow &row) -> QVariant {
        return orZero(row.value(QStringLiteral("DEBET"))) - orZero(row.value(QStringLiteral("CREDIT")));
    });
    ZQ_CCardType = add(QStringLiteral("ZQ_CCardType"), QStringLiteral("select * from CCardType order by CCARDTNAME"));
    ZQ_CCardType->setKeyFields({QStringLiteral("CCARDTCODE")});
    ZQ_CashOut = addDay(QStringLiteral("ZQ_CashOut"),
                        QStringLiteral("select h.EVENTTIME, f.CLOPLNAME, h.CASHVALUE, h.TEXT from CashHist h "
                                       "join CashFlow f on f.CSHFLCODE = h.CSHFLCODE and f.CSHFLSUBCODE = h.CSHFLSUBCODE "
                                       "where h.CSHFLCODE = 0 and h.EVENTTIME >= :DayBegin and h.EVENTTIME < :DayEnd "
                                       "order by h.EVENTTIME"));
    ZQ_CashFlowName = add(QStringLiteral("ZQ_CashFlowName"),
                          QStringLiteral("select * from CashFlow where CSHFLCODE = :CshFlCode order by CLOPLNAME"));
    ZQ_CashFlowName->setKeyFields({QStringLiteral("CSHFLSUBCODE")});
    // Subcode 2 is compensation. DEBIN is taken from operation 1 and the DEBOUT columns from
    // operation 0, split by CASHTYPE 0 and 2.
    ZQ_DebetOper = addDay(QStringLiteral("ZQ_DebetOper"),
                          perClient(2, {clientSum(1, 2, "DEBIN"), clientSum(0, 2, "DEBOUTNAL", 0),
                                     clientSum(0, 2, "DEBOUTCHIP", 2), clientSum(0, 2, "DEBOUT")}));
    // Subcode 1 is credit, in and out, each split by CASHTYPE. Only CREDIN has a card column
    // (CASHTYPE 1).
    ZQ_CreditOper = addDay(QStringLiteral("ZQ_CreditOper"),
                           perClient(1, {clientSum(1, 1, "CREDIN"), clientSum(1, 1, "CREDINNAL", 0),
                                      clientSum(1, 1, "CREDINCARD", 1), clientSum(1, 1, "CREDINCHIP", 2),
                                      clientSum(0, 1, "CREDOUT"), clientSum(0, 1, "CREDOUTNAL", 0),
                                      clientSum(0, 1, "CREDOUTCHIP", 2)}));
    ZQ_CashOutPeriod = add(QStringLiteral("ZQ_CashOutPeriod"),
                           QStringLiteral("select f.CLOPLNAME, sum(h.CASHVALUE) as CASHVALUE from CashHist h "
                                          "join CashFlow f on f.CSHFLCODE = h.CSHFLCODE and f.CSHFLSUBCODE = h.CSHFLSUBCODE "
                                          "where h.CSHFLCODE = 0 and h.EVENTTIME >= :DayBegin and h.EVENTTIME < :DayEnd "
                                          "group by f.CLOPLNAME order by f.CLOPLNAME"));
    ZQ_StartBal = add(QStringLiteral("ZQ_StartBal"), KassaDay::startSql());
    // Matches OperDay on DAYEND exactly, so the period's bound must equal a stored day's end to
    // find a row.
    ZQ_EndBal = add(QStringLiteral("ZQ_EndBal"),
                    QStringLiteral("select ENDCASH, ENDCHIP, ENDDEB, ENDCRED, DAYRESULT, "
                                   "coalesce(ENDCASH, 0) + coalesce(DAYRESULT, 0) as ENDMONEY, "
                                   "coalesce(ENDCRED, 0) - coalesce(ENDDEB, 0) as ENDSALDO, "
                                   "coalesce(ENDCASH, 0) + coalesce(ENDCHIP, 0) as ENDBALANCE "
                                   "from OperDay where DAYEND = :DayEnd"));
    ZQ_OperBal = add(QStringLiteral("ZQ_OperBal"), operBalSql());
    const QList<QPair<Dataset *, QStringList>> reportMoney = {
        {ZQ_ChipChange, {"CASHIN", "CASHINNAL", "CASHINCARD", "CASHOUT", "Result"}},
        {ZQ_ClientBalance, {"DEBET", "CREDIT", "CDROP", "CRESULT", "Saldo"}},
        {ZQ_CashOut, {"CASHVALUE"}},
        {ZQ_DebetOper, {"DEBIN", "DEBOUTNAL", "DEBOUTCHIP", "DEBOUT"}},
        {ZQ_CreditOper, {"CREDIN", "CREDINNAL", "CREDINCARD", "CREDINCHIP", "CREDOUT", "CREDOUTNAL", "CREDOUTCHIP"}},
        {ZQ_CashOutPeriod, {"CASHVALUE"}}};
    // Report lists use kReport instead of kMoney for their money columns, including the calculated
    // Result and Saldo.
    for (const auto &r : reportMoney)
        for (const QString &f : r.second)
            r.first->setDisplayFormat(f, kReport);

    frReport1 = new ReportTemplate(this);
    frReport1->setObjectName(QStringLiteral("frReport1"));
    const QList<QPair<const char *, Dataset *>> reportSets = {
        {"frDS_ChipChange", ZQ_ChipChange}, {"frDS_ClientBalance", ZQ_ClientBalance}, {"frDS_CashOut", ZQ_CashOut},
        {"frDS_DebetOper", ZQ_DebetOper},   {"frDS_CreditOper", ZQ_CreditOper},       {"frDS_Chips", ZQ_Chips},
        {"frDS_CashOutPeriod", ZQ_CashOutPeriod}};
    // Binds each dataset to the report under the name its template uses.
    for (const auto &set : reportSets)
        frReport1->bindDataset(QString::fromLatin1(set.first), set.second);
    frPrintGrid1 = new GridPrinter(this);
    frPrintGrid1->setObjectName(QStringLiteral("frPrintGrid1"));
    frPrintGrid1->setOrientation(QPageLayout::Landscape);

    // Any re-read of a source computes the combined figures again.
    QList<Dataset *> sources = m_sumDatasets;
    // ZR_Balance and ZQ_SResOpen read these datasets in their calculated fields, so a re-read of
    // any source recalculates them.
    sources << ZQ_SResultDay;
    for (Dataset *ds : sources) {
        connect(ds, &Dataset::opened, this, &TDM_Kassa::recomputeFigures);
        connect(ds, &Dataset::closed, this, &TDM_Kassa::recomputeFigures);
    }
}

TDM_Kassa::~TDM_Kassa()
{
    // Clears the shared pointer only when it refers to this instance, so another live module stays
    // registered.
    if (DM_Kassa == this)
        DM_Kassa = nullptr;
}

Dataset *TDM_Kassa::add(const QString &name, const QString &sql)
{
    auto *ds = new Dataset(name, sql, this);
    // Without DM the dataset gets no database and must be given one before it opens.
    if (DM)
        ds->setDatabase(DM->ZConnection);
    // m_datasets holds every dataset made here; refresh() walks it to set the day bounds.
    m_datasets << ds;
    return ds;
}

Dataset *TDM_Kassa::addDay(const QString &name, const QString &sql)
{
    Dataset *ds = add(name, sql);
    // Both bounds follow the current operating day row: kDayBegin from DAYBEGIN and kDayEnd from
    // DAYEND.
    if (DM)
        ds->setMaster(DM->ZQ_CurOperDay, {{kDayBegin, QStringLiteral("DAYBEGIN")}, {kDayEnd, QStringLiteral("DAYEND")}});
    return ds;
}

double TDM_Kassa::firstValue(const Dataset *ds, const QString &field) const
{
    // A closed or empty dataset, or a null value, counts as 0.
    return ds->isOpen() && !ds->isEmpty() ? orZero(ds->valueAt(0, field)) : 0.0;
}

KassaDay::Sums TDM_Kassa::sums() const
{
    QList<double> values;
    const QList<KassaDay::SumQuery> &queries = KassaDay::sumQueries();
    // Index i of the query list and of m_sumDatasets must refer to the same sum.
    for (int i = 0; i < queries.size(); ++i)
        values << firstValue(m_sumDatasets[i], queries[i].field);
    return KassaDay::sumsFrom(values);
}

std::optional<KassaDay::Start> TDM_Kassa::start() const
{
    // Without an open, non-empty start row there is no balance, and balance() also answers
    // nullopt.
    if (!ZR_Balance->isOpen() || ZR_Balance->isEmpty())
        return std::nullopt;
    KassaDay::Start s;
    s.cash = orZero(ZR_Balance->valueAt(0, QStringLiteral("STARTCASH")));
    s.deb = orZero(ZR_Balance->valueAt(0, QStringLiteral("STARTDEB")));
    s.cred = orZero(ZR_Balance->valueAt(0, QStringLiteral("STARTCRED")));
    s.chip = orZero(ZR_Balance->valueAt(0, QStringLiteral("STARTCHIP")));
    return s;
}

std::optional<KassaDay::Balance> TDM_Kassa::balance() const
{
    const auto s = start();
    if (!s)
        return std::nullopt;
    return KassaDay::compute(*s, sums());
}

void TDM_Kassa::recomputeFigures()
{
    // Only datasets with calculated fields that read other datasets need this.
    for (Dataset *ds : {ZR_DebetPlus, ZR_CreditPlus, ZR_CashMinus, ZR_Balance, ZQ_SResOpen})
        ds->recalculate();
}

void TDM_Kassa::refresh()
{
    // The day as the operating day's row stands now (it may have been read before this
    // module existed); datasets detached by a report keep their own bounds.
    QVariant dayBegin, dayEnd;
    if (DM) {
        // A closed operating day dataset, or one at eof, leaves both bounds null, and the null is
        // passed on to the datasets.
        if (DM->ZQ_CurOperDay->isOpen() && !DM->ZQ_CurOperDay->eof()) {
            dayBegin = DM->ZQ_CurOperDay->value(QStringLiteral("DAYBEGIN"));
            dayEnd = DM->ZQ_CurOperDay->value(QStringLiteral("DAYEND"));
        }
        for (Dataset *ds : m_datasets) {
            // Datasets whose master is not the current operating day (such as report datasets or
            // add() ones) keep their parameters.
            if (ds->master() != DM->ZQ_CurOperDay)
                continue;
            ds->setParam(kDayBegin, dayBegin);
            if (ds != ZR_Balance)
                ds->setParam(kDayEnd, dayEnd);
        }
    }
    // One read transaction: every figure comes from the same moment of the database
    // (and the statements share one transaction start and end).
    SnapshotRead snapshot(currentConnection());
    // An invalid QDateTime marks a missing bound; otherwise the bound is kept as wall time.
    m_readDayBegin = dayBegin.isNull() ? QDateTime() : WallTime::wall(dayBegin.toDateTime());
    m_readDayEnd = dayEnd.isNull() ? QDateTime() : WallTime::wall(dayEnd.toDateTime());
    // The client-pass sums must be filled inside the snapshot, so they match the datasets re-read
    // next.
    readClientPass(dayBegin, dayEnd);
    // Datasets filled by readClientPass() are left out here, so their values are not overwritten.
    for (Dataset *ds : rereadByRefresh())
        ds->refresh();
    // These lookups are opened once and are not re-read on later refreshes.
    for (Dataset *ds : {ZQ_User, ZQ_ClCashFlow, ZQ_CCardType})
        if (!ds->isOpen())
            ds->open();
    // The chunked read below happens after the commit, outside the snapshot.
    snapshot.commit();
    // The client operations of the day grow with the day: read between events, the
    // rows shown until then stay.
    ZQ_ChipClient->refreshInChunks(ScreenRows);
}

QList<Dataset *> TDM_Kassa::rereadByRefresh() const
{
    // The list excludes the client-pass sums, ZQ_SDropDay, the once-opened lookups, ZQ_ChipClient
    // and the report datasets.
    QList<Dataset *> reread = {ZR_ChipSum, ZR_ChipTable, ZR_ChipTableSum};
    for (int i = 0; i < m_sumDatasets.size(); ++i)
        if (!KassaDay::inClientPass(i))
            reread << m_sumDatasets[i];
    return reread << QList<Dataset *>{ZQ_Chips, ZQ_ChipFlow, ZQ_CashFlow, ZQ_Stol, ZQ_Person,
                                      ZR_Balance, ZQ_SResultDay, ZQ_SResOpen};
}

void TDM_Kassa::readClientPass(const QVariant &dayBegin, const QVariant &dayEnd)
{
    // Created lazily on first use and kept for later refreshes.
    if (!m_clientPass)
        m_clientPass = new Dataset(QStringLiteral("ZQ_ClientPass"), KassaDay::clientPassSql(), this);
    // Set on every call, so the read uses the connection the current snapshot runs on.
    m_clientPass->setDatabase(currentConnection());
    // The close comes before the parameters change, so the next open runs with the new bounds.
    m_clientPass->close();
    m_clientPass->setParam(kDayBegin, dayBegin);
    m_clientPass->setParam(kDayEnd, dayEnd);
    m_clientPass->open();
    // The single row carries one column per sum: S<i> for query i (for example S4) and TDROP for
    // the tables' drop.
    const auto sum = [this](const QString &field) { return m_clientPass->value(field); };
    const QList<KassaDay::SumQuery> &queries = KassaDay::sumQueries();
    for (int i = 0; i < queries.size(); ++i)
        if (KassaDay::inClientPass(i))
            m_sumDatasets[i]->openRows({queries[i].field}, {{sum(QStringLiteral("S%1").arg(i))}});
    ZQ_SDropDay->openRows({QStringLiteral("SDROP")}, {{sum(QStringLiteral("TDROP"))}});
}

void TDM_Kassa::setChipClientKind(int subCode)
{
    // A closed dataset only keeps the new kind; it is read with it on its next open.
    ZQ_ChipClient->setParam(QStringLiteral("SubCode"), subCode);
    if (ZQ_ChipClient->isOpen())
        ZQ_ChipClient->refreshInChunks(ScreenRows);
}

void TDM_Kassa::setClientBalanceRows(ClientBalanceRows rows)
{
    // Only the statement changes here; the rows change when the dataset is next opened or
    // refreshed.
    ZQ_ClientBalance->setSql(clientBalanceSql(rows));
}

// Gives the same text the dataset would use, without touching it.
QString TDM_Kassa::clientBalanceStatement(ClientBalanceRows rows) { return clientBalanceSql(rows); }

// Works only on text from perClient(): if either search string is not found, the replace does
// nothing, and the statement still lists every active client.
QString TDM_Kassa::withOperationsOnly(const QString &perClientStatement)
{
    // perClient() joins the day's sums to every active client; an inner join keeps those
    // that have any. The sums are then read once, before the clients: they are grouped by
    // a sort ("+ 0" keeps the client index out), since walking that index in order fetches
    // a long period's rows one at a time all over the table (a year: 3 times slower).
    return QString(perClientStatement)
        .replace(QStringLiteral(" left join (select CLIENTCODE,"), QStringLiteral(" join (select CLIENTCODE + 0 as CLIENTCODE,"))
        .replace(QStringLiteral(" group by CLIENTCODE)"), QStringLiteral(" group by CLIENTCODE + 0)"));
}
