/*
 * The data module behind the client register, its reference tables and the client's figures for
 * the operating day. It shares the main module's connection and reads the day bounds from its
 * ZQ_CurOperDay and ZQ_CurDay. ZQ_Clients is the master of the client details and today's totals,
 * which follow its current row through the ClientCode parameter. followCurrentDay runs whenever
 * ZQ_CurDay opens and puts the new day's bounds and the current client into those queries. openAll
 * is the entry point that opens everything in creation order.
 */
#include "u_DM_Qel.h"

#include "DataModule.h"
#include "GridPrinter.h"
#include "Logging.h"
#include "ReportTemplate.h"
#include "Sql.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"
#include "VariantNumbers.h"

namespace {
// These are the parameter names shared by the detail queries; master links and setDayBounds write
// through them.
const QString kClientCode = QStringLiteral("ClientCode");
const QString kDayBegin = QStringLiteral("DayBegin");
const QString kDayEnd = QStringLiteral("DayEnd");
// The display format for every money column in this module.
const QString kMoneyFormat = QStringLiteral("#0.#0");

// Sums of the current client's cash operations of one kind within the day.
QString clCashSum(const char *alias, int clOpCode, int subCode)
{
    // Sums CASHSUM over the client's ClCash rows of one operation code and sub-code, within the
    // half-open interval from DayBegin up to DayEnd. For example, clCashSum("CDEBET", 1, 2) gives
    // a column CDEBET with CLOPCODE = 1 and CSHFLSUBCODE2 = 2. The codes are written into the text
    // as integers; the client and the bounds stay bound parameters. When no row matches, the sum
    // is null.
    return QStringLiteral("select sum(CASHSUM) as %1 from ClCash where CLIENTCODE = :ClientCode "
                          "and CLOPCODE = %2 and CSHFLSUBCODE2 = %3 "
                          "and EVENTTIME >= :DayBegin and EVENTTIME < :DayEnd")
        .arg(QString::fromLatin1(alias))
        .arg(clOpCode)
        .arg(subCode);
}
} // namespace

// The module reads through the main module's connection and keeps a reference to it, so the main
// module must outlive this one.
TDM_Qel::TDM_Qel(TDM &dm, QObject *parent) : DataModuleBase(dm.ZConnection, parent), m_dm(dm)
{
    setObjectName(QStringLiteral("DM_Qel"));

    ZQ_CardTypes = add(QStringLiteral("ZQ_CardTypes"),
                       QStringLiteral("select CARDTCODE, CARDTNAME, CARDBET from cardtype order by CARDBET"));
    ZQ_CardStates = add(QStringLiteral("ZQ_CardStates"),
                        QStringLiteral("select STATECODE, STATENAME from cardstate order by STATENAME"));
    ZQ_CardOpers = add(QStringLiteral("ZQ_CardOpers"), QStringLiteral("select FLOWCODE, SUBCODE, FLOWNAME from cardflow"));
    ZQ_GameTypes = add(QStringLiteral("ZQ_GameTypes"),
                       QStringLiteral("select GAMECODE, GAMENAME, BETMIN, BETMAX, REZERV, RISK from tgame"));
    ZQ_GameTypes->setKeyFields({QStringLiteral("GAMECODE")});
    // The chip with ReservedChipCode never appears in the denomination list or in the details that
    // follow it.
    ZQ_ChipNom = add(QStringLiteral("ZQ_ChipNom"),
                     QStringLiteral("select CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM, CHECKSUM from chips "
                                    "where CHIPCODE <> %1 order by CHIPPRICE")
                         .arg(ReservedChipCode));
    ZQ_ChipNom->setKeyFields({QStringLiteral("CHIPCODE")});
    ZQ_ClientState = add(QStringLiteral("ZQ_ClientState"),
                         QStringLiteral("select STCODE, STATENAME from clientstate order by STCODE"));
    // Only the states with codes up to 1 are offered here.
    ZQ_ClientState1 = add(QStringLiteral("ZQ_ClientState1"),
                          QStringLiteral("select STCODE, STATENAME from clientstate where STCODE <= 1 order by STCODE"));
    ZQ_ClientType = add(QStringLiteral("ZQ_ClientType"),
                        QStringLiteral("select CLIENTTCODE, CLIENTTNAME from clienttype order by CLIENTTNAME"));
    ZQ_Dolzh = add(QStringLiteral("ZQ_Dolzh"), QStringLiteral("select POSCODE, POSNAME, POSPAY from positions order by POSPAY"));
    ZQ_PersState = add(QStringLiteral("ZQ_PersState"),
                       QStringLiteral("select PERSTCODE, STATENAME from perstate order by STATENAME"));
    ZQ_CCardTypes = add(QStringLiteral("ZQ_CCardTypes"), QStringLiteral("select CCARDTCODE, CCARDTNAME from ccardtype"));
    // The password checksums stay out of the pick list.
    ZQ_Users = add(QStringLiteral("ZQ_Users"),
                   QStringLiteral("select USERCODE, USERNAME, LOGIN, ISACTIVE from Users order by USERNAME"));
    // All columns of the active tables. Besides being a list, it is the lookup behind the STOLNAME
    // field of ZQ_StolHist.
    ZQ_Stol = add(QStringLiteral("ZQ_Stol"), QStringLiteral("select * from Stoly where ISACTIVE = 1"));
    ZQ_Stol->setKeyFields({QStringLiteral("STOLCODE")});
    ZQ_Stoly = add(QStringLiteral("ZQ_Stoly"),
                   QStringLiteral("select STOLCODE, STOLNAME, GAMECODE from Stoly where ISACTIVE = 1 order by STOLNAME"));
    ZQ_Stoly->setKeyFields({QStringLiteral("STOLCODE")});

    // Each chip detail follows the current denomination row through ChipCode. StolCode is not part
    // of this link.
    const QHash<QString, QString> byChip = {{QStringLiteral("ChipCode"), QStringLiteral("CHIPCODE")}};
    ZQ_CurChip = add(QStringLiteral("ZQ_CurChip"),
                     QStringLiteral("select * from CurChip where STOLCODE = :StolCode and CHIPCODE = :ChipCode"));
    ZQ_CurChip->setMaster(ZQ_ChipNom, byChip);
    ZQ_OpenFloat = add(QStringLiteral("ZQ_OpenFloat"),
                       QStringLiteral("select * from OpenFloat where STOLCODE = :StolCode and CHIPCODE = :ChipCode"));
    ZQ_OpenFloat->setMaster(ZQ_ChipNom, byChip);
    ZQ_Chips = add(QStringLiteral("ZQ_Chips"), QStringLiteral("select * from Chips where CHIPCODE = :ChipCode"));
    ZQ_Chips->setMaster(ZQ_ChipNom, byChip);
    ZQ_StolHist = add(QStringLiteral("ZQ_StolHist"),
                      QStringLiteral("select STOLCODE, STOLOPEN, STOLCLOSE from StolHist where STOLCODE = :StolCode "
                                     "and STOLOPEN >= :DayBegin and STOLOPEN < :DayEnd order by STOLOPEN desc"));
    // The table name is looked up in ZQ_Stol, which holds only active tables.
    ZQ_StolHist->addCalcField(QStringLiteral("STOLNAME"), [this](const DatasetRow &row) {
        return lookup(ZQ_Stol, QStringLiteral("STOLCODE"), row.value(QStringLiteral("STOLCODE")),
                      QStringLiteral("STOLNAME"));
    });
    // The table history spans only the current operating day, whose bounds come from the main
    // module's ZQ_CurOperDay.
    ZQ_StolHist->setMaster(m_dm.ZQ_CurOperDay,
                           {{kDayBegin, QStringLiteral("DAYBEGIN")}, {kDayEnd, QStringLiteral("DAYEND")}});

    // The register.
    ZQ_Clients = add(QStringLiteral("ZQ_Clients"), QString());
    ZQ_Clients->setKeyFields({QStringLiteral("CLIENTCODE")});
    // All filter flags start at 0 before the first statement is applied.
    clearClientFilterFlags();
    applyClientsQuery();
    // Saldo is DEBET minus CREDIT with nulls counted as 0: DEBET 500 and a null CREDIT give 500.
    ZQ_Clients->addCalcField(QStringLiteral("Saldo"), [](const DatasetRow &row) -> QVariant {
        return orZero(row.value(QStringLiteral("DEBET"))) - orZero(row.value(QStringLiteral("CREDIT")));
    });
    ZQ_Clients->addCalcField(QStringLiteral("member"), [](const DatasetRow &row) -> QVariant {
        // The mark appears only for a non-null CLUBMEMBER equal to 1; every other value shows an
        // empty text.
        return row.value(QStringLiteral("CLUBMEMBER")).toInt() == 1 && !row.isNull(QStringLiteral("CLUBMEMBER"))
            ? QStringLiteral("да")
            : QString();
    });
    // The lookups of the state, type and game are answered by the joined names.
    ZQ_Clients->addFieldAlias(QStringLiteral("state"), QStringLiteral("STATENAME"));
    ZQ_Clients->addFieldAlias(QStringLiteral("type"), QStringLiteral("CLIENTTNAME"));
    ZQ_Clients->addFieldAlias(QStringLiteral("game"), QStringLiteral("GAMENAME"));
    ZQ_Clients->addCalcField(QStringLiteral("username"), [this](const DatasetRow &row) {
        return lookup(ZQ_Users, QStringLiteral("USERCODE"), row.value(QStringLiteral("USERCODE")),
                      QStringLiteral("USERNAME"));
    });
    // The birthday test; it applies only while setBirthdayFilter has filtering switched on.
    ZQ_Clients->setRowFilter([this](const DatasetRow &row) { return ZQ_ClientsFilterRecord(row); });
    // Each filter pass takes today's date once.
    connect(ZQ_Clients, &Dataset::opened, this, [this] { m_filterToday = QDate(); });
    connect(ZQ_Clients, &Dataset::closed, this, [this] { m_filterToday = QDate(); });
    for (const char *f : {"DEBET", "CREDIT", "CRESULT", "CDROP", "Saldo"})
        ZQ_Clients->setDisplayFormat(QString::fromLatin1(f), kMoneyFormat);

    // Every client detail follows the current register row through ClientCode.
    const QHash<QString, QString> byClient = {{kClientCode, QStringLiteral("CLIENTCODE")}};
    ZQ_ClientPhoto = add(QStringLiteral("ZQ_ClientPhoto"),
                         QStringLiteral("select CLIENTCODE, PHOTO, PHOTO2, PHOTO3 from Client where CLIENTCODE = :ClientCode"));
    ZQ_ClientPhoto->setMaster(ZQ_Clients, byClient);
    ZQ_Card = add(QStringLiteral("ZQ_Card"),
                  QStringLiteral("select cd.*, ct.CARDTNAME, st.STATENAME from cards cd "
                                 "left join cardtype ct on ct.CARDTCODE = cd.CARDTCODE "
                                 "left join cardstate st on st.STATECODE = cd.STATECODE "
                                 "where cd.CLIENTCODE = :ClientCode order by cd.CARDDATE"));
    ZQ_Card->setMaster(ZQ_Clients, byClient);
    ZQ_Card->setKeyFields({QStringLiteral("CARDCODE")});
    ZQ_CCard = add(QStringLiteral("ZQ_CCard"),
                   QStringLiteral("select cc.CCARDCODE, cc.CLIENTCODE, cc.CCARDTCODE, cc.CARDNAME, cc.CARDDATE, "
                                  "cc.CHECKSUM, t.CCARDTNAME as CARDTNAME from CCards cc "
                                  "left join ccardtype t on t.CCARDTCODE = cc.CCARDTCODE "
                                  "where cc.CLIENTCODE = :ClientCode order by cc.CCARDCODE"));
    ZQ_CCard->setMaster(ZQ_Clients, byClient);
    ZQ_CCard->setKeyFields({QStringLiteral("CCARDCODE")});
    ZQ_CCard->setDisplayFormat(QStringLiteral("CARDDATE"), QStringLiteral("dd.MM.yy"));
    // Only visits without a departure, that is, clients still inside.
    ZQ_ClientInOut = add(QStringLiteral("ZQ_ClientInOut"),
                         QStringLiteral("select CLIENTCODE, CLIENTIN, CLIENTOUT from ClientInOut "
                                        "where CLIENTCODE = :ClientCode and CLIENTOUT is null"));
    ZQ_ClientInOut->setMaster(ZQ_Clients, byClient);
    // An open visit is measured up to the business clock, GetCurTime, so its length grows with
    // each recalculation.
    const auto delta = [this](const DatasetRow &row) -> QVariant {
        const QVariant in = row.value(QStringLiteral("CLIENTIN"));
        const QVariant out = row.value(QStringLiteral("CLIENTOUT"));
        if (in.isNull())
            return QString();
        return visitLength(in, out.isNull() ? QVariant(GetCurTime(m_dm)) : out);
    };
    ZQ_ClientInOutAll = add(QStringLiteral("ZQ_ClientInOutAll"),
                            QStringLiteral("select CLIENTCODE, CLIENTIN, CLIENTOUT from ClientInOut "
                                           "where CLIENTCODE = :ClientCode order by CLIENTIN desc"));
    ZQ_ClientInOutAll->setMaster(ZQ_Clients, byClient);
    ZQ_ClientInOutAll->addCalcField(QStringLiteral("Delta"), delta);
    ZQ_ClientLastIn = add(QStringLiteral("ZQ_ClientLastIn"),
                          QStringLiteral("select * from ClientInOut where CLIENTCODE = :ClientCode order by CLIENTIN desc"));
    ZQ_ClientLastIn->setMaster(ZQ_Clients, byClient);
    ZQ_ClientLastIn->addCalcField(QStringLiteral("Delta"), delta);
    // The client's history for the current day, in time order, with the higher state first among
    // rows of the same time.
    ZQ_ClientHist = add(QStringLiteral("ZQ_ClientHist"),
                        QStringLiteral("select h.CLIENTCODE, h.STCODE, h.EVENTTIME, h.INPUTTIME, h.CRESULT, h.TEXT, "
                                       "s.STATENAME from ClientHist h left join clientstate s on s.STCODE = h.STCODE "
                                       "where h.CLIENTCODE = :ClientCode and h.EVENTTIME >= :DayBegin "
                                       "and h.EVENTTIME < :DayEnd order by h.EVENTTIME, h.STCODE desc"));
    ZQ_ClientHist->setMaster(ZQ_Clients, byClient);
    ZQ_ClientHist->setDisplayFormat(QStringLiteral("EVENTTIME"), QStringLiteral("hh:mm"));
    ZQ_ClientHist->setDisplayFormat(QStringLiteral("CRESULT"), kMoneyFormat);

    // Today's totals.
    ZQ_CDropToday = add(QStringLiteral("ZQ_CDropToday"), clCashSum("CDROP", 1, 0));
    ZQ_CResultToday = add(QStringLiteral("ZQ_CResultToday"), clCashSum("CSALE", 0, 0));
    // CResult is CSALE minus CDROP, with nulls as 0: a CSALE of 1000 and a CDROP of 300 give 700.
    // CDROP is fetched with this row's own client and bounds, so the result does not depend on
    // which query was re-read first.
    ZQ_CResultToday->addCalcField(QStringLiteral("CResult"), [this](const DatasetRow &row) -> QVariant {
        return orZero(row.value(QStringLiteral("CSALE")))
            - orZero(reopenedSum(ZQ_CDropToday, ZQ_CResultToday, QStringLiteral("CDROP")));
    });
    ZQ_CDebetToday = add(QStringLiteral("ZQ_CDebetToday"), clCashSum("CDEBET", 1, 2));
    ZQ_DebetMinus = add(QStringLiteral("ZQ_DebetMinus"), clCashSum("CDEBET", 0, 2));
    // CDebetAll is the sum with operation 1 minus the sum with operation 0, both with sub-code 2.
    ZQ_DebetMinus->addCalcField(QStringLiteral("CDebetAll"), [this](const DatasetRow &row) -> QVariant {
        return orZero(reopenedSum(ZQ_CDebetToday, ZQ_DebetMinus, QStringLiteral("CDEBET")))
            - orZero(row.value(QStringLiteral("CDEBET")));
    });
    ZQ_CCreditToday = add(QStringLiteral("ZQ_CCreditToday"), clCashSum("CCREDIT", 0, 1));
    ZQ_CreditMinus = add(QStringLiteral("ZQ_CreditMinus"), clCashSum("CCREDIT", 1, 1));
    // CCreditAll is the sum with operation 0 minus the sum with operation 1, both with sub-code 1;
    // the operations are the reverse of the debit pair.
    ZQ_CreditMinus->addCalcField(QStringLiteral("CCreditAll"), [this](const DatasetRow &row) -> QVariant {
        return orZero(reopenedSum(ZQ_CCreditToday, ZQ_CreditMinus, QStringLiteral("CCREDIT")))
            - orZero(row.value(QStringLiteral("CCREDIT")));
    });
    // Grouped by the client, so a client with no games today gives no row at all rather than a row
    // of nulls.
    ZQ_BetWinToday = add(QStringLiteral("ZQ_BetWinToday"),
                         QStringLiteral("select CLIENTCODE, min(BET) as BETMIN, max(BET) as BETMAX, "
                                        "max(WIN - BET) as WINMAX, max(BET - WIN) as LOOSEMAX from GameHist "
                                        "where CLIENTCODE = :ClientCode and EVENTTIME >= :DayBegin "
                                        "and EVENTTIME < :DayEnd group by CLIENTCODE"));
    // All totals follow the current client. Every money format is set on each of these datasets,
    // whether or not it has that column.
    for (Dataset *ds : {ZQ_CDropToday, ZQ_CResultToday, ZQ_CDebetToday, ZQ_DebetMinus, ZQ_CCreditToday,
                        ZQ_CreditMinus, ZQ_BetWinToday}) {
        ds->setMaster(ZQ_Clients, byClient);
        for (const char *f : {"CDROP", "CSALE", "CResult", "CDEBET", "CDebetAll", "CCREDIT", "CCreditAll", "BETMIN",
                              "BETMAX", "WINMAX", "LOOSEMAX"})
            ds->setDisplayFormat(QString::fromLatin1(f), kMoneyFormat);
    }

    // Counters.
    // Live clients as the trigger on Client keeps them: one row, not a pass over every client.
    ZQ_ClientCount = add(QStringLiteral("ZQ_ClientCount"), QStringLiteral("select LIVE as CLIENTS from ClientsLive"));
    ZQ_ClientCountToday = add(QStringLiteral("ZQ_ClientCountToday"), clientsTodaySql());
    // The count of today's visitors takes its day bounds from the current operating day.
    ZQ_ClientCountToday->setMaster(m_dm.ZQ_CurOperDay,
                                   {{kDayBegin, QStringLiteral("DAYBEGIN")}, {kDayEnd, QStringLiteral("DAYEND")}});
    // Clients whose state code is 1, counted over the whole Client table on each read.
    ZQ_ClientCountNow = add(QStringLiteral("ZQ_ClientCountNow"),
                            QStringLiteral("select count(*) as CLIENTSNOW from Client where STCODE = 1"));

    // Both are children of this module and go with it.
    frPrintGrid1 = new GridPrinter(this);
    frReport1 = new ReportTemplate(this);

    // Each reopening of ZQ_CurDay, as after a day closes and the next one opens, moves today's
    // totals and the history to that day.
    connect(m_dm.ZQ_CurDay, &Dataset::opened, this, &TDM_Qel::followCurrentDay);
}

TDM_Qel::~TDM_Qel()
{
    // The global is cleared only while it still points to this object, so a newer module set in
    // its place is left alone.
    if (DM_Qel == this)
        DM_Qel = nullptr;
}

void TDM_Qel::openAll(bool withList)
{
    // Masters come before their details in creation order; opened details follow their
    // masters from then on.
    // The data module's operating day was read before this module existed.
    if (m_dm.ZQ_CurOperDay->isOpen())
        for (Dataset *ds : {ZQ_StolHist, ZQ_ClientCountToday})
            setDayBounds(ds, m_dm.ZQ_CurOperDay->value(QStringLiteral("DAYBEGIN")),
                         m_dm.ZQ_CurOperDay->value(QStringLiteral("DAYEND")));
    // Without the list, every dataset except the register opens, and the client details are bound
    // to no client.
    if (withList)
        openDatasets();
    else
        for (Dataset *ds : datasets())
            if (ds != ZQ_Clients)
                ds->open();
    // This runs last so the totals get the current day and client even when ZQ_CurDay opened
    // before this module connected to it.
    followCurrentDay();
}

void TDM_Qel::applyClientsQuery()
{
    // The statement and every search parameter come from m_clientsQuery. A search the query has no
    // value for is bound as null, which clears any earlier value.
    ZQ_Clients->setSql(m_clientsQuery.sql());
    const QVariantMap params = m_clientsQuery.searchParams();
    for (int i = 0; i < ClientRegisterQuery::SearchCount; ++i) {
        const QString name = ClientRegisterQuery::searchParamName(static_cast<ClientRegisterQuery::Search>(i));
        ZQ_Clients->setParam(name, params.value(name));
    }
}

void TDM_Qel::clearClientFilterFlags()
{
    for (const QString &flag : ClientRegisterQuery::flagNames())
        ZQ_Clients->setParam(flag, 0);
}

QVariant TDM_Qel::currentClientCode() const
{
    // A closed register or a position past its end gives null. A detail bound to a null client
    // matches no row, because CLIENTCODE = null is never true in SQL.
    return ZQ_Clients->isOpen() && !ZQ_Clients->eof() ? ZQ_Clients->value(QStringLiteral("CLIENTCODE")) : QVariant();
}

void TDM_Qel::setBirthdayFilter(bool on, int days)
{
    // The new window size applies from the next pass, which reads today's date afresh.
    m_birthDays = days;
    m_filterToday = QDate();
    ZQ_Clients->setFiltered(on);
}

bool TDM_Qel::ZQ_ClientsFilterRecord(const DatasetRow &row)
{
    // The date is read lazily, once per filter pass, and not for every row.
    if (!m_filterToday.isValid())
        m_filterToday = GetCurTime(m_dm).date();
    const QVariant birthday = row.value(QStringLiteral("BITHDAY"));
    // A client without a birthday never passes the filter.
    if (birthday.isNull())
        return false;
    return birthdayInWindow(birthday.toDateTime().date(), m_filterToday, m_birthDays);
}

bool TDM_Qel::birthdayInWindow(const QDate &birthday, const QDate &today, int days)
{
    if (!birthday.isValid() || !today.isValid())
        return false;
    // The birthday is placed in today's year, and 29 February becomes 28 February in a year
    // without it. The window does not wrap across a year's end: a birthday early in January,
    // placed in the current year, lies almost a year back when seen from late December, so it is
    // missed.
    QDate placed(today.year(), birthday.month(), birthday.day());
    if (!placed.isValid()) // 29 February in a year without it
        placed = QDate(today.year(), 2, 28);
    // Both ends are inclusive; with days set to 0, only a birthday falling today passes.
    return placed >= today.addDays(-days) && placed <= today.addDays(days);
}

QString TDM_Qel::visitLength(const QVariant &clientIn, const QVariant &end)
{
    if (clientIn.isNull() || end.isNull())
        return {};
    // A departure before the arrival (a corrected clock) counts as no time at all.
    const qint64 minutes = qMax<qint64>(0, clientIn.toDateTime().secsTo(end.toDateTime()) / 60);
    const qint64 days = minutes / 1440;
    QString text;
    if (days > 0)
        text = QString::number(days) + QStringLiteral("д ");
    text += QString::number((minutes % 1440) / 60) + QStringLiteral("ч ") + QString::number(minutes % 60)
        + QStringLiteral("м");
    // Ten characters at most; a very long visit loses the end of its text.
    return text.left(10);
}

QString TDM_Qel::winMaxText(const QVariant &winmax)
{
    if (winmax.isNull())
        return {};
    // A negative largest win, from a client who only lost, is shown as 0.
    return winmax.toDouble() < 0 ? QStringLiteral("0") : Dataset::renderText(winmax);
}

QVariant TDM_Qel::reopenedSum(Dataset *sum, const Dataset *from, const QString &field)
{
    // The same client and bounds as the row being calculated, whichever re-read first.
    for (const QString &p : {kClientCode, kDayBegin, kDayEnd})
        sum->setParam(p, from->param(p));
    // Without an open connection, the sum is null and the caller's orZero turns it into 0.
    if (!sum->database().isOpen())
        return {};
    sum->open();
    // The query is opened on every calculation; no rows give null.
    return sum->isEmpty() ? QVariant() : sum->valueAt(0, field);
}

void TDM_Qel::setDayBounds(Dataset *ds, const QVariant &dayBegin, const QVariant &dayEnd)
{
    ds->setParam(kDayBegin, dayBegin);
    ds->setParam(kDayEnd, dayEnd);
}

void TDM_Qel::followCurrentDay()
{
    Dataset *curDay = m_dm.ZQ_CurDay;
    // With no current day, the bounds are null, so the sums come back null and the history empty.
    const bool hasDay = curDay->isOpen() && !curDay->eof();
    const QVariant dayBegin = hasDay ? curDay->value(QStringLiteral("DAYBEGIN")) : QVariant();
    const QVariant dayEnd = hasDay ? curDay->value(QStringLiteral("DAYEND")) : QVariant();
    try {
        for (Dataset *ds : {ZQ_CDropToday, ZQ_CResultToday, ZQ_CDebetToday, ZQ_DebetMinus, ZQ_CCreditToday,
                            ZQ_CreditMinus, ZQ_BetWinToday, ZQ_ClientHist}) {
            setDayBounds(ds, dayBegin, dayEnd);
            ds->setParam(kClientCode, currentClientCode());
            // Closing and reopening forces a fresh read even when the parameters have not changed.
            ds->close();
            ds->open();
        }
    } catch (const std::exception &e) {
        // The remaining queries keep their old bounds until the next change.
        logFailure(lcDb(), QStringLiteral("today's totals of the client not re-read"), e);
    }
}

void TDM_Qel::clientHistWritten()
{
    try {
        // A closed history view is not re-read here; it reads its rows when it next opens.
        if (ZQ_ClientHist->isOpen())
            ZQ_ClientHist->refresh();
    } catch (const std::exception &e) {
        // The history view shows the last read rows; the next re-read catches up.
        logFailure(lcDb(), QStringLiteral("client history not re-read"), e);
    }
}


void TDM_Qel::prepareClientCard()
{
    // The template's dataset names are bound to the register, the cards and the other cards of the
    // current client.
    frReport1->load(ReportTemplate::reportPath(QStringLiteral("ClientCard")));
    frReport1->bindDataset(QStringLiteral("frDS_Client"), ZQ_Clients);
    frReport1->bindDataset(QStringLiteral("frDS_Card"), ZQ_Card);
    frReport1->bindDataset(QStringLiteral("frDS_CCard"), ZQ_CCard);
}

QString TDM_Qel::clientsTodaySql()
{
    // Two counts of disjoint visits, each along its own index: the day's arrivals by
    // arrival, the visits still open by IX_CLIENTINOUT_OPEN ("+ 0" keeps the arrival's index
    // out of the second, which would pass the whole history before the day).
    return QStringLiteral("select (select count(*) from ClientInOut where CLIENTIN >= :DayBegin and CLIENTIN < :DayEnd) "
                          "+ (select count(*) from ClientInOut where CLIENTOUT is null and CLIENTIN + 0 < :DayBegin) "
                          "as CLIENTSTODAY from rdb$database");
}
