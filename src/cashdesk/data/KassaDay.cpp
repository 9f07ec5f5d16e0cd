/*
 * Builds the SQL for the cash desk's day figures and computes the day's balance from them. Each
 * turnover sum is a SumPart (aggregate plus source) in one static list whose order fixes the index
 * used everywhere. sumQueries turns each part into a select of its own, and clientPassSql folds
 * the six ClCash parts into one pass grouped by kind. read puts every part and the tables' figures
 * into one row as subselects, joined to the day's OperDay row. sumsFrom maps that order onto Sums,
 * and compute derives the Balance only when the OperDay row exists; every statement takes
 * :DayBegin and :DayEnd.
 */
#include "KassaDay.h"

#include "Sql.h"
#include "VariantNumbers.h"

#include <QStringList>
#include <stdexcept>

namespace {
// The half-open day filter shared by the ClCash and CashHist sums: a row stamped exactly at DayEnd
// belongs to the next day.
const QString kDay = QStringLiteral("EVENTTIME >= :DayBegin and EVENTTIME < :DayEnd");

// One sum: its aggregate and what it runs over, so that the same text serves a dataset
// of its own and the one-pass read.
struct SumPart
{
    const char *dataset;
    const char *field;
    QString aggregate;
    QString source;
    // A sum of the day's client operations: their (CLOPCODE, CSHFLSUBCODE2); -1 else.
    int clOpCode = -1;
    // Both codes stay -1 for the chip-flow and CashHist sums; inClientPass and clientPassSql test
    // clOpCode >= 0 to tell the client-operation sums from the rest.
    int subCode = -1;
};

// The rows of one client operation kind; for example (1, 2) gives "CLOPCODE = 1 and CSHFLSUBCODE2
// = 2".
QString clCashRows(int clOpCode, int subCode)
{
    return QStringLiteral("CLOPCODE = %1 and CSHFLSUBCODE2 = %2").arg(clOpCode).arg(subCode);
}

SumPart clCashSum(const char *dataset, const char *field, int clOpCode, int subCode)
{
    // The coalesce turns an empty day's null sum into 0. The two codes are kept next to the text
    // so that clientPassSql can route this sum to its column without parsing the text.
    return {dataset, field, QStringLiteral("coalesce(sum(CASHSUM), 0)"),
            QStringLiteral("from ClCash where %1 and %2").arg(clCashRows(clOpCode, subCode), kDay), clOpCode, subCode};
}

// Stock moves valued at today's price; a move counted in money (count 0) adds nothing.
// Only moves with a name in ChTFlow count.
QString chipFlow(int flowCode)
{
    // Flow code 1 feeds ZR_ChipFlowPlus and 0 feeds ZR_ChipFlowMinus. The day filter is written
    // with the g. prefix here rather than through kDay.
    return QStringLiteral("from ChipGeneral g join Chips c on c.CHIPCODE = g.CHIPCODE "
                          "join ChTFlow f on f.CHSUBCODE = g.CHSUBCODE and f.CHFLOWCODE = g.CHFLOWCODE "
                          "where g.CHFLOWCODE = %1 and g.EVENTTIME >= :DayBegin and g.EVENTTIME < :DayEnd")
        .arg(flowCode);
}

QString cashHist(int cshFlCode)
{
    // Desk money of one direction: code 1 feeds cashPlus and 0 feeds cashMinus.
    return QStringLiteral("from CashHist where CSHFLCODE = %1 and %2").arg(cshFlCode).arg(kDay);
}

const QList<SumPart> &sumParts()
{
    // The order is the contract. Index i is the position sumsFrom reads, the S<i> column in read
    // and clientPassSql, and the index inClientPass takes. Entries 0–5 are ClCash sums in the
    // client pass; entries 6–9 are not. The list is built once.
    static const QList<SumPart> parts = {
        clCashSum("ZR_DebetMinus", "DEBSUM", 1, 2),
        clCashSum("ZR_DebetPlus", "DEBSUM", 0, 2),
        clCashSum("ZR_CreditMinus", "CREDSUM", 1, 1),
        clCashSum("ZR_CreditPlus", "CREDSUM", 0, 1),
        clCashSum("ZR_ChipClientPlus", "CHIPSUMALL", 1, 0),
        clCashSum("ZR_ChipClientMinus", "CHIPSUMALL", 0, 0),
        {"ZR_ChipFlowPlus", "CHIPSUM", QStringLiteral("coalesce(sum(c.CHIPPRICE * g.CHIPCOUNT), 0)"), chipFlow(1), -1, -1},
        {"ZR_ChipFlowMinus", "CHIPSUM", QStringLiteral("coalesce(sum(c.CHIPPRICE * g.CHIPCOUNT), 0)"), chipFlow(0), -1, -1},
        {"ZR_CashPlus", "CASHSUM", QStringLiteral("coalesce(sum(CASHVALUE), 0)"), cashHist(1), -1, -1},
        {"ZR_CashMinus", "CASHSUM", QStringLiteral("coalesce(sum(CASHVALUE), 0)"), cashHist(0), -1, -1},
    };
    return parts;
}

// The tables' figures of the day: aggregate and source, as above.
const QString kTablesDropRows = QStringLiteral("STOLCODE is not null and CLOPCODE = 1 and CSHFLSUBCODE2 = 0");
// Chips sold to clients (CLOPCODE 1, kind 0) that carry a table code, so these rows are a subset
// of those summed for ZR_ChipClientPlus.
const QString kTablesDrop[2] = {QStringLiteral("coalesce(sum(CASHSUM), 0)"),
                                QStringLiteral("from ClCash where ") + kTablesDropRows + QStringLiteral(" and ") + kDay};
// An opening still open has a null STOLCLOSE, which fails the comparison; it is left to
// kTablesOpen instead.
const QString kTablesClosed[2] = {
    QStringLiteral("coalesce(sum(SRESULT), 0)"),
    QStringLiteral("from StolHist where STOLOPEN >= :DayBegin and STOLCLOSE < :DayEnd")};
// A table open now counts in the day that holds its open opening only, so an earlier
// open day shown later does not carry today's play.
const QString kTablesOpen[2] = {
    QStringLiteral("coalesce(sum(s.SRESULT), 0)"),
    QStringLiteral("from Stoly s where s.STOLSTCODE = 1 and exists (select 1 from StolHist h "
                   "where iif(h.STOLCLOSE is null, h.STOLCODE, null) = s.STOLCODE "
                   "and h.STOLOPEN >= :DayBegin and h.STOLOPEN < :DayEnd)")};

QString select(const QString &aggregate, const QString &field, const QString &source)
{
    // For example, the tables' drop gives "select coalesce(sum(CASHSUM), 0) as SDROP from ClCash
    // where ...".
    return QStringLiteral("select %1 as %2 %3").arg(aggregate, field, source);
}

QString subselect(const QString &aggregate, const QString &source, const QString &alias)
{
    // Used by read to make each figure one column of a single-row select.
    return QStringLiteral("(select %1 %2) as %3").arg(aggregate, source, alias);
}
} // namespace

KassaDay::Balance KassaDay::compute(const Start &start, const Sums &s)
{
    // A trace: start.cash 1000, cashPlus 200, cashMinus 50, chipClientPlus 300, chipClientMinus
    // 100, the credit and debit sums 0. This gives nalCashEnd 1150, cashIn 500, cashOut 150,
    // cashFlow 350 and cashEnd 1350.
    Balance b;
    b.nalCashEnd = start.cash + s.cashPlus - s.cashMinus;
    b.cashIn = s.cashPlus + s.chipClientPlus + s.creditMinus;
    b.cashOut = s.cashMinus + s.chipClientMinus + s.creditPlus + s.debetPlus;
    b.cashFlow = b.cashIn - b.cashOut;
    b.cashEnd = start.cash + b.cashFlow;
    // Opening debit less debAll (paid minus accrued); credEnd likewise uses credAll (returned
    // minus issued).
    b.debEnd = start.deb - s.debAll();
    b.debFlow = -s.debetPlus;
    b.credEnd = start.cred - s.credAll();
    b.saldoIn = s.creditPlus + s.debetPlus;
    b.saldoOut = s.creditMinus + s.debetMinus;
    b.saldoEnd = b.credEnd - b.debEnd;
    // Measured against the opening saldo, which is cred - deb, the same sign as saldoEnd.
    b.saldoFlow = b.saldoEnd - start.saldo();
    b.balanceIn = s.chipFlowPlus + b.cashIn;
    b.balanceOut = s.chipFlowMinus + b.cashOut;
    b.balanceFlow = b.balanceIn - b.balanceOut;
    b.chipFlow = s.chipFlowPlus - s.chipFlowMinus;
    b.chipEnd = start.chip + b.chipFlow;
    // The closing balance is money plus chips, the same sum Start::balance takes at the opening.
    b.balanceEnd = b.cashEnd + b.chipEnd;
    b.result = s.chipClientPlus - s.chipClientMinus;
    return b;
}

const QStringList &KassaDay::balanceFields()
{
    // Its position k must match members[k] in balanceField; both lists hold the same 19 entries in
    // the same order.
    static const QStringList fields = {
        QStringLiteral("NalCashEnd"), QStringLiteral("CashIn"),      QStringLiteral("CashOut"),
        QStringLiteral("CashFlow"),   QStringLiteral("CashEnd"),     QStringLiteral("DebEnd"),
        QStringLiteral("DebFlow"),    QStringLiteral("CredEnd"),     QStringLiteral("SaldoIn"),
        QStringLiteral("SaldoOut"),   QStringLiteral("SaldoEnd"),    QStringLiteral("SaldoFlow"),
        QStringLiteral("BalanceIn"),  QStringLiteral("BalanceOut"),  QStringLiteral("BalanceFlow"),
        QStringLiteral("ChipFlow"),   QStringLiteral("ChipEnd"),     QStringLiteral("BalanceEnd"),
        QStringLiteral("Result")};
    return fields;
}

double KassaDay::balanceField(const Balance &b, const QString &field)
{
    // Pointers to the Balance members, in the order of balanceFields, so one index k selects both
    // the name and the value.
    const double Balance::*members[] = {
        &Balance::nalCashEnd, &Balance::cashIn,      &Balance::cashOut,    &Balance::cashFlow, &Balance::cashEnd,
        &Balance::debEnd,     &Balance::debFlow,     &Balance::credEnd,    &Balance::saldoIn,  &Balance::saldoOut,
        &Balance::saldoEnd,   &Balance::saldoFlow,   &Balance::balanceIn,  &Balance::balanceOut,
        &Balance::balanceFlow, &Balance::chipFlow,   &Balance::chipEnd,    &Balance::balanceEnd, &Balance::result};
    // A linear, case-insensitive search, so "CASHIN" finds "CashIn". An unknown name throws
    // std::invalid_argument.
    for (qsizetype k = 0; k < balanceFields().size(); ++k)
        if (balanceFields().at(k).compare(field, Qt::CaseInsensitive) == 0)
            return b.*members[k];
    throw std::invalid_argument("no balance field " + field.toStdString());
}

const QList<KassaDay::SumQuery> &KassaDay::sumQueries()
{
    // Built once on first use, from sumParts in their order.
    static const QList<SumQuery> queries = [] {
        QList<SumQuery> out;
        for (const SumPart &p : sumParts()) {
            const QString field = QString::fromLatin1(p.field);
            out.append({QString::fromLatin1(p.dataset), field, select(p.aggregate, field, p.source)});
        }
        return out;
    }();
    return queries;
}

KassaDay::Sums KassaDay::sumsFrom(const QList<double> &v)
{
    // Rejects any list whose size differs from sumParts (ten), so a short row cannot shift sums
    // into the wrong places.
    if (v.size() != sumParts().size())
        throw std::invalid_argument("ten day sums expected");
    Sums s;
    s.debetMinus = v[0];
    s.debetPlus = v[1];
    s.creditMinus = v[2];
    s.creditPlus = v[3];
    s.chipClientPlus = v[4];
    s.chipClientMinus = v[5];
    s.chipFlowPlus = v[6];
    s.chipFlowMinus = v[7];
    s.cashPlus = v[8];
    s.cashMinus = v[9];
    return s;
}

// Each kind's subselect yields one row: K, then S1 (the CLOPCODE 1 sum), S0 (the CLOPCODE 0 sum)
// and TDROP. The outer select picks each part's cell. For example, part 0 (codes 1, 2) becomes
// coalesce(sum(iif(K = 2, S1, null)), 0) as S0.
QString KassaDay::clientPassSql()
{
    // Each kind's rows of the day along the kind's index (the plan given: with the index
    // statistics of a database filled after its creation the engine walks the whole day
    // once per kind), summed by direction; the three rows then give each sum its column.
    // A sum without rows is 0, as its own select gives it.
    QStringList kinds;
    // Kinds 0 to 2 are the CSHFLSUBCODE2 values used by the client parts. Only kind 0 fills TDROP;
    // the others use "1 = 0", so their TDROP is null.
    for (int kind = 0; kind < 3; ++kind)
        kinds << QStringLiteral("select %1 as K, sum(iif(CLOPCODE = 1, CASHSUM, null)) as S1, "
                                "sum(iif(CLOPCODE = 0, CASHSUM, null)) as S0, "
                                "sum(iif(%2, CASHSUM, null)) as TDROP from ClCash "
                                "where CSHFLSUBCODE2 = %1 and %3 plan (ClCash index (IXD_CLCASH_KIND_TIME))")
                     .arg(kind)
                     .arg(kind == 0 ? kTablesDropRows : QStringLiteral("1 = 0"), kDay);
    QStringList cols;
    // Only parts with clOpCode >= 0 get a column, named by their index in sumParts, so S6 to S9 do
    // not appear here.
    for (int i = 0; i < sumParts().size(); ++i)
        if (sumParts()[i].clOpCode >= 0)
            cols << QStringLiteral("coalesce(sum(iif(K = %1, S%2, null)), 0) as S%3")
                        .arg(sumParts()[i].subCode)
                        .arg(sumParts()[i].clOpCode)
                        .arg(i);
    cols << QStringLiteral("coalesce(sum(TDROP), 0) as TDROP");
    return QStringLiteral("select %1 from (%2)").arg(cols.join(QStringLiteral(", ")), kinds.join(QStringLiteral(" union all ")));
}

// value() returns a default SumPart for an index out of range; its clOpCode of -1 makes the answer
// false.
bool KassaDay::inClientPass(int sumIndex) { return sumParts().value(sumIndex).clOpCode >= 0; }

QString KassaDay::tablesDropSql() { return select(kTablesDrop[0], QStringLiteral("SDROP"), kTablesDrop[1]); }
QString KassaDay::tablesResultClosedSql() { return select(kTablesClosed[0], QStringLiteral("SRESULT"), kTablesClosed[1]); }
QString KassaDay::tablesResultOpenSql() { return select(kTablesOpen[0], QStringLiteral("SRESULT"), kTablesOpen[1]); }

QString KassaDay::startSql()
{
    // STARTSALDO and STARTBALANCE treat null openings as 0, while the four raw columns come back
    // as stored.
    return QStringLiteral("select STARTCASH, STARTDEB, STARTCRED, STARTCHIP, "
                          "coalesce(STARTCRED, 0) - coalesce(STARTDEB, 0) as STARTSALDO, "
                          "coalesce(STARTCASH, 0) + coalesce(STARTCHIP, 0) as STARTBALANCE "
                          "from OperDay where DAYBEGIN = :DayBegin");
}

KassaDay::Figures KassaDay::read(const QSqlDatabase &db, const QDateTime &dayBegin, const QDateTime &dayEnd)
{
    QStringList cols;
    for (int i = 0; i < sumParts().size(); ++i)
        cols << subselect(sumParts()[i].aggregate, sumParts()[i].source, QStringLiteral("S%1").arg(i));
    cols << subselect(kTablesDrop[0], kTablesDrop[1], QStringLiteral("TDROP"))
         << subselect(kTablesClosed[0], kTablesClosed[1], QStringLiteral("TCLOSED"))
         << subselect(kTablesOpen[0], kTablesOpen[1], QStringLiteral("TOPEN"))
         << QStringLiteral("o.DAYBEGIN, o.STARTCASH, o.STARTDEB, o.STARTCRED, o.STARTCHIP");
    // The left join from rdb$database always yields one row, so the sums are read even when the
    // day has no OperDay row; a null o.DAYBEGIN then marks that case.
    const QString sql = QStringLiteral("select %1 from rdb$database left join OperDay o on o.DAYBEGIN = :DayBegin")
                            .arg(cols.join(QStringLiteral(", ")));
    const QList<QVariantMap> rows =
        Sql::rows(db, sql, {{QStringLiteral("DayBegin"), dayBegin}, {QStringLiteral("DayEnd"), dayEnd}});
    // With no row the map is empty, and orZero turns every figure into 0.
    const QVariantMap r = rows.value(0);
    QList<double> values;
    for (int i = 0; i < sumParts().size(); ++i)
        values << orZero(r.value(QStringLiteral("S%1").arg(i)));
    Figures f;
    f.sums = sumsFrom(values);
    f.tablesDrop = orZero(r.value(QStringLiteral("TDROP")));
    f.tablesResultClosed = orZero(r.value(QStringLiteral("TCLOSED")));
    f.tablesResultOpen = orZero(r.value(QStringLiteral("TOPEN")));
    // start and balance stay empty without the OperDay row, so callers can tell an unopened day
    // from one with zero openings.
    if (!r.value(QStringLiteral("DAYBEGIN")).isNull()) {
        Start s;
        s.cash = orZero(r.value(QStringLiteral("STARTCASH")));
        s.deb = orZero(r.value(QStringLiteral("STARTDEB")));
        s.cred = orZero(r.value(QStringLiteral("STARTCRED")));
        s.chip = orZero(r.value(QStringLiteral("STARTCHIP")));
        f.start = s;
        f.balance = compute(s, f.sums);
    }
    return f;
}
