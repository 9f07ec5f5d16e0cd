/*
 * Keeps copies of the module's report datasets on a connection of their own, reads the data of one
 * report inside one transaction and binds it to a report template. The constructor copies each
 * dataset's name and statement from TDM_Kassa, sets two-decimal formats on money fields, adds
 * calculated fields and limits the per-client lists. read closes every copy, fills the day header,
 * then opens only what the chosen report needs. The balance values come from KassaDay::read into a
 * value map rather than a dataset. bind hands every dataset and both maps to a ReportTemplate, so
 * read comes before bind.
 */
#include "KassaReports.h"

#include "Data_Kassa.h"
#include "Dataset.h"
#include "KassaDay.h"
#include "OperDayServices.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "VariantNumbers.h"
#include "KassaFields.h"

namespace {
using KassaFields::kDayBegin;
using KassaFields::kDayEnd;
using KassaFields::kReport;
} // namespace

KassaReports::KassaReports(const TDM_Kassa &kassa, const QSqlDatabase &db, QObject *parent)
    : QObject(parent), m_db(db)
{
    ZQ_ChipChange = copy(kassa.ZQ_ChipChange, {"CASHIN", "CASHINNAL", "CASHINCARD", "CASHOUT", "Result"});
    ZQ_ChipChange->addCalcField(QStringLiteral("Result"), [](const DatasetRow &row) -> QVariant {
        // Nulls count as 0; for example, CASHIN 500 and a null CASHOUT give 500.
        return orZero(row.value(QStringLiteral("CASHIN"))) - orZero(row.value(QStringLiteral("CASHOUT")));
    });
    ZQ_ClientBalance = copy(kassa.ZQ_ClientBalance, {"DEBET", "CREDIT", "CDROP", "CRESULT", "Saldo"});
    ZQ_ClientBalance->addCalcField(QStringLiteral("Saldo"), [](const DatasetRow &row) -> QVariant {
        // Debit minus credit per client, nulls as 0.
        return orZero(row.value(QStringLiteral("DEBET"))) - orZero(row.value(QStringLiteral("CREDIT")));
    });
    ZQ_CashOut = copy(kassa.ZQ_CashOut, {"CASHVALUE"});
    ZQ_CashOut->setDisplayFormat(QStringLiteral("EVENTTIME"), QStringLiteral("dd.MM.yy HH:mm"));
    ZQ_DebetOper = copy(kassa.ZQ_DebetOper, {"DEBIN", "DEBOUTNAL", "DEBOUTCHIP", "DEBOUT"});
    ZQ_CreditOper = copy(kassa.ZQ_CreditOper,
                         {"CREDIN", "CREDINNAL", "CREDINCARD", "CREDINCHIP", "CREDOUT", "CREDOUTNAL", "CREDOUTCHIP"});
    // The lists print only clients with operations: read only those (a year of 100,000
    // clients would otherwise read every client for each list).
    for (Dataset *ds : {ZQ_ChipChange, ZQ_DebetOper, ZQ_CreditOper})
        ds->setSql(TDM_Kassa::withOperationsOnly(ds->sql()));
    ZQ_Chips = copy(kassa.ZQ_Chips, {"CHIPPRICE", "CHIPSUM"});
    ZQ_CashOutPeriod = copy(kassa.ZQ_CashOutPeriod, {"CASHVALUE"});
    ZQ_StartBal = copy(kassa.ZQ_StartBal,
                       {"STARTCASH", "STARTCHIP", "STARTDEB", "STARTCRED", "STARTSALDO", "STARTBALANCE"});
    ZQ_EndBal = copy(kassa.ZQ_EndBal,
                     {"ENDCASH", "ENDCHIP", "ENDDEB", "ENDCRED", "DAYRESULT", "ENDMONEY", "ENDSALDO", "ENDBALANCE"});
    ZQ_OperBal = copy(kassa.ZQ_OperBal, {"CASHIN",   "CASHOUT",  "CASHFLOW", "DAYRESULT", "DAYDROP",  "CHANGEOUT",
                                         "DEBIN",    "DEBOUT",   "DEBFLOW",  "DEBFLOW1",  "CREDIN",   "CREDOUT",
                                         "CREDFLOW", "CHIPIN",   "CHIPOUT",  "CHIPFLOW",  "SALDOIN",  "SALDOOUT",
                                         "SALDOFLOW", "MONEYIN", "MONEYOUT", "MONEYFLOW", "BALIN",    "BALOUT",
                                         "BALFLOW"});
}

Dataset *KassaReports::copy(const Dataset *from, const QStringList &money)
{
    // Parented to this object, which therefore owns it; m_sets lists it for the close loop in
    // read.
    auto *ds = new Dataset(from->name(), from->sql(), this);
    ds->setDatabase(m_db);
    for (const QString &f : money)
        ds->setDisplayFormat(f, kReport);
    m_sets << ds;
    return ds;
}

void KassaReports::read(Data data, const QDateTime &begin, const QDateTime &end)
{
    // Every copy is closed first, so that only the datasets of the report just read hold rows.
    for (Dataset *ds : m_sets)
        ds->close();
    // Cleared so that a report without a balance binds no values left from an earlier read.
    m_balance.clear();
    // The header holds only the two dates in short form, not the times.
    m_day = {{QStringLiteral("DAYBEGIN"), OperDayServices::shortDate(begin.date())},
             {QStringLiteral("DAYEND"), OperDayServices::shortDate(end.date())}};
    const auto open = [&begin, &end](Dataset *ds) {
        ds->setParam(kDayBegin, begin);
        ds->setParam(kDayEnd, end);
        ds->open();
    };
    // All reads of one report run in this one transaction, and commit follows the last open; a
    // throw leaves commit uncalled.
    SqlTransaction snapshot(m_db);
    switch (data) {
    case Data::Balance: readBalance(begin, end); break;
    case Data::BalanceChange:
        readBalance(begin, end);
        open(ZQ_ChipChange);
        break;
    case Data::ClientBalance:
    case Data::Saldo:
    case Data::Debtors:
    case Data::Creditors: {
        using Rows = TDM_Kassa::ClientBalanceRows;
        // Maps the report kind to its row selection; Data::ClientBalance falls through to All.
        const Rows rows = data == Data::Saldo ? Rows::Saldo
            : data == Data::Debtors           ? Rows::Debtors
            : data == Data::Creditors         ? Rows::Creditors
                                              : Rows::All;
        // The statement is replaced before each open, and the dataset is opened without the day's
        // parameters.
        ZQ_ClientBalance->setSql(TDM_Kassa::clientBalanceStatement(rows));
        ZQ_ClientBalance->open();
        break;
    }
    case Data::CashOut: open(ZQ_CashOut); break;
    case Data::Chips: open(ZQ_Chips); break;
    case Data::ChipChange: open(ZQ_ChipChange); break;
    case Data::DebetOper: open(ZQ_DebetOper); break;
    case Data::CreditOper: open(ZQ_CreditOper); break;
    // The three period datasets are read over the same interval.
    case Data::BalancePeriod:
        open(ZQ_StartBal);
        open(ZQ_EndBal);
        open(ZQ_OperBal);
        break;
    case Data::CashOutPeriod: open(ZQ_CashOutPeriod); break;
    }
    snapshot.commit();
}

void KassaReports::readBalance(const QDateTime &begin, const QDateTime &end)
{
    // Runs on m_db inside the transaction read opened.
    const KassaDay::Figures f = KassaDay::read(m_db, begin, end);
    const KassaDay::Sums &s = f.sums;
    m_balance = {{QStringLiteral("CASHPLUS"), s.cashPlus},
                 {QStringLiteral("CASHMINUS"), s.cashMinus},
                 {QStringLiteral("CASHALL"), s.cashAll()},
                 {QStringLiteral("CHIPCLIENTPLUS"), s.chipClientPlus},
                 {QStringLiteral("CHIPCLIENTMINUS"), s.chipClientMinus},
                 {QStringLiteral("CREDITMINUS"), s.creditMinus},
                 {QStringLiteral("CREDITPLUS"), s.creditPlus},
                 {QStringLiteral("CREDALL"), s.credAll()},
                 {QStringLiteral("DEBETMINUS"), s.debetMinus},
                 {QStringLiteral("DEBETPLUS"), s.debetPlus},
                 {QStringLiteral("DEBALL"), s.debAll()},
                 {QStringLiteral("CHIPFLOWPLUS"), s.chipFlowPlus},
                 {QStringLiteral("CHIPFLOWMINUS"), s.chipFlowMinus},
                 {QStringLiteral("STOLDROP"), f.tablesDrop},
                 {QStringLiteral("STOLRESULT"), f.tablesResult()}};
    // Without the day's row the balance is empty, as on the monitor.
    if (f.start && f.balance) {
        m_balance.insert(QStringLiteral("STARTCASH"), f.start->cash);
        m_balance.insert(QStringLiteral("STARTCHIP"), f.start->chip);
        m_balance.insert(QStringLiteral("STARTDEB"), f.start->deb);
        m_balance.insert(QStringLiteral("STARTCRED"), f.start->cred);
        m_balance.insert(QStringLiteral("STARTSALDO"), f.start->saldo());
        m_balance.insert(QStringLiteral("STARTBALANCE"), f.start->balance());
        for (const QString &field : KassaDay::balanceFields())
            m_balance.insert(field.toUpper(), KassaDay::balanceField(*f.balance, field));
    }
}

void KassaReports::bind(ReportTemplate &report) const
{
    // Binds all ten datasets, including those this read left closed.
    const QList<QPair<const char *, Dataset *>> sets = {
        {"frDS_ChipChange", ZQ_ChipChange}, {"frDS_ClientBalance", ZQ_ClientBalance},
        {"frDS_CashOut", ZQ_CashOut},       {"frDS_DebetOper", ZQ_DebetOper},
        {"frDS_CreditOper", ZQ_CreditOper}, {"frDS_Chips", ZQ_Chips},
        {"frDS_CashOutPeriod", ZQ_CashOutPeriod}, {"frDS_StartBal", ZQ_StartBal},
        {"frDS_EndBal", ZQ_EndBal},         {"frDS_OperBal", ZQ_OperBal}};
    for (const auto &set : sets)
        report.bindDataset(QString::fromLatin1(set.first), set.second);
    report.bindValues(QStringLiteral("frDS_Balance"), m_balance);
    report.bindValues(QStringLiteral("frDS_Day"), m_day);
}
