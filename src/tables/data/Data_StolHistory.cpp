/*
 * Builds the history window's datasets on one connection and chains their reads, so that each
 * change of selection re-binds and re-opens only the datasets below it. A move on ZQ_Stol runs
 * reloadOpenings, a move on ZQ_StolHist runs followOpening, and a move on ZQ_Games runs
 * followGame. followOpening works out m_maxDate and opens the opening's floats, fills, roster
 * slots and games. followGame works out m_endGame and opens the bets and per-client results. Each
 * follow step emits its signal once its datasets are read or closed. The period from setPeriod
 * bounds the openings query and caps both end bounds, so it is set before open().
 */
#include "Data_StolHistory.h"

#include "Logging.h"
#include "Sql.h"
#include "TableSpans.h"
#include "u_GlobalConstant.h"

namespace {
// Gives the field of the current row, or an invalid QDateTime when the dataset is closed or has no
// row. The follow steps test that validity to tell "no opening" or "no game".
QDateTime timeOf(const Dataset *ds, const QString &field)
{
    return ds->isOpen() && !ds->eof() ? ds->value(field).toDateTime() : QDateTime();
}
} // namespace

// Only creates the datasets and wires them; nothing is opened here. ZQ_TG is the only declared
// master-detail link. Every other detail is bound by hand in the follow slots.
TDM_StolHistory::TDM_StolHistory(const QSqlDatabase &db, QObject *parent) : QObject(parent), m_db(db)
{
    ZQ_Stol = add(QStringLiteral("ZQ_Stol"),
                  QStringLiteral("select STOLCODE, STOLNAME from Stoly where ISACTIVE = 1 order by STOLNAME"));
    ZQ_Stol->setKeyFields({QStringLiteral("STOLCODE")});
    ZQ_StolHist = add(QStringLiteral("ZQ_StolHist"),
                      QStringLiteral("select * from StolHist where STOLCODE = :StolCode and STOLOPEN >= :DayBegin "
                                     "and STOLOPEN < :DayEnd order by STOLOPEN"));
    ZQ_StolHist->setKeyFields({QStringLiteral("STOLCODE"), QStringLiteral("STOLOPEN")});
    // For each chip, CHIPCOUNT1 sums the float rows of state 1 at the opening's moment, and
    // CHIPCOUNT2 sums those of state 0 at :StolClose. A denomination with neither count nonzero is
    // dropped. While the opening is still running, :StolClose is null: the equality matches no
    // row, so CHIPCOUNT2 is null.
    ZQ_Chips = add(QStringLiteral("ZQ_Chips"),
                   QStringLiteral("select * from (select c.CHIPNAME, c.CHIPPRICE, c.CHIPCODE, "
                                  "(select sum(f.CHIPCOUNT) from FloatHist f where f.STOLCODE = :StolCode "
                                  "and f.CHIPCODE = c.CHIPCODE and f.STOLSTCODE = 1 and f.EVENTTIME = :StolOpen) "
                                  "as CHIPCOUNT1, "
                                  "(select sum(f.CHIPCOUNT) from FloatHist f where f.STOLCODE = :StolCode "
                                  "and f.CHIPCODE = c.CHIPCODE and f.STOLSTCODE = 0 and f.EVENTTIME = :StolClose) "
                                  "as CHIPCOUNT2 from Chips c) "
                                  "where coalesce(CHIPCOUNT1, 0) <> 0 or coalesce(CHIPCOUNT2, 0) <> 0 "
                                  "order by CHIPPRICE"));
    // Builds a calculated field of price times count. A null count converts to 0.0, so a missing
    // count gives 0. Example: CHIPPRICE 25 with CHIPCOUNT1 4 gives SUM1 100.
    auto times = [](const QString &count) {
        return [count](const DatasetRow &r) -> QVariant {
            return r.value(QStringLiteral("CHIPPRICE")).toDouble() * r.value(count).toDouble();
        };
    };
    ZQ_Chips->addCalcField(QStringLiteral("SUM1"), times(QStringLiteral("CHIPCOUNT1")));
    ZQ_Chips->addCalcField(QStringLiteral("SUM2"), times(QStringLiteral("CHIPCOUNT2")));
    // Takes the rows in [StolOpen, MaxDate). The left join keeps a row whose chip code has no
    // Chips row, with an empty name and price.
    ZQ_TableCash = add(QStringLiteral("ZQ_TableCash"),
                       QStringLiteral("select t.*, c.CHIPNAME, c.CHIPPRICE from TableCash t "
                                      "left join Chips c on c.CHIPCODE = t.CHIPCODE where t.STOLCODE = :StolCode "
                                      "and t.EVENTTIME >= :StolOpen and t.EVENTTIME < :MaxDate order by t.EVENTTIME"));
    // OPERCODE 0 is shown as a fill; every other code is shown as a credit.
    ZQ_TableCash->addCalcField(QStringLiteral("OperName"), [](const DatasetRow &r) -> QVariant {
        return r.value(QStringLiteral("OPERCODE")).toInt() == 0 ? QStringLiteral("Fill") : QStringLiteral("Credit");
    });
    ZQ_Games = add(QStringLiteral("ZQ_Games"),
                   QStringLiteral("select g.*, t.GAMENAME from Games g left join TGame t on t.GAMECODE = g.GAMECODE "
                                  "where g.STOLCODE = :StolCode and g.GAMESTART >= :StolOpen "
                                  "and g.GAMESTART < :MaxDate order by g.GAMESTART"));
    ZQ_Games->setKeyFields({QStringLiteral("GAMECODE"), QStringLiteral("GAMESTART")});
    // Gives one row per client for the bets in [GameStart, EndGame), with totals BET and WIN and
    // RESULT = WIN − BET. Rows are ordered by the sixth column, RESULT, biggest first. Example:
    // bets 100 and 50 with wins 0 and 200 give BET 150, WIN 200, RESULT 50.
    ZQ_GameResult = add(QStringLiteral("ZQ_GameResult"),
                        QStringLiteral("select h.CLIENTCODE, h.STOLCODE, h.GAMECODE, sum(h.BET) as BET, "
                                       "sum(h.WIN) as WIN, sum(h.WIN - h.BET) as RESULT, c.NICKNAME "
                                       "from GameHist h left join Client c on c.CLIENTCODE = h.CLIENTCODE "
                                       "where h.STOLCODE = :StolCode and h.GAMECODE = :GameCode "
                                       "and h.EVENTTIME >= :GameStart and h.EVENTTIME < :EndGame "
                                       "group by h.CLIENTCODE, h.STOLCODE, h.GAMECODE, c.NICKNAME "
                                       "order by 6 desc"));
    // The inner join on Client lists only bets whose client row exists, while ZQ_GameResult's left
    // join also sums the others.
    ZQ_GameHist = add(QStringLiteral("ZQ_GameHist"),
                      QStringLiteral("select h.CLIENTCODE, c.NICKNAME, h.STOLCODE, h.GAMECODE, h.PERSCODE, "
                                     "h.EVENTTIME, h.INPUTTIME, h.BET, h.WIN, h.CHECKSUM, p.FIO as PERNAME "
                                     "from GameHist h join Client c on c.CLIENTCODE = h.CLIENTCODE "
                                     "left join Person p on p.PERSCODE = h.PERSCODE "
                                     "where h.STOLCODE = :StolCode and h.GAMECODE = :GameCode "
                                     "and h.EVENTTIME >= :GameStart and h.EVENTTIME < :EndGame order by h.EVENTTIME"));
    // Both comparisons are inclusive, so a roster slot that ends exactly at the opening or begins
    // exactly at MaxDate is listed.
    ZQ_Tab = add(QStringLiteral("ZQ_Tab"),
                 QStringLiteral("select h.*, p.FIO as PERSNAME from HGraf h left join Person p on p.PERSCODE = h.PERSCODE "
                                "where h.STOLCODE = :StolCode and h.TEND >= :StolOpen and h.TBEGIN <= :MaxDate "
                                "order by h.TBEGIN"));
    // The aggregate always returns one row; NEXTTIME is null when no later opening exists, and
    // timeOf then gives an invalid time.
    ZQ_NextOpen = add(QStringLiteral("ZQ_NextOpen"),
                      QStringLiteral("select min(STOLOPEN) as NEXTTIME from StolHist where STOLCODE = :StolCode "
                                     "and STOLOPEN > :StolOpen"));
    ZQ_NextGame = add(QStringLiteral("ZQ_NextGame"),
                      QStringLiteral("select min(GAMESTART) as NEXTTIME from Games where STOLCODE = :StolCode "
                                     "and GAMESTART > :GameStart"));
    ZQ_TG = add(QStringLiteral("ZQ_TG"),
                QStringLiteral("select g.GAMENAME, g.GAMECODE, t.STOLCODE from TableGames t "
                               "join TGame g on g.GAMECODE = t.GAMECODE where t.STOLCODE = :StolCode "
                               "order by g.GAMENAME"));
    ZQ_TG->setKeyFields({QStringLiteral("GAMECODE")});
    // A visit is bounded by the game's end on the left: the other visits cannot count.
    ZQ_ClientInHall =
        add(QStringLiteral("ZQ_ClientInHall"),
            QStringLiteral("select distinct i.CLIENTCODE, c.NICKNAME from ClientInOut i "
                           "join Client c on c.CLIENTCODE = i.CLIENTCODE where i.CLIENTIN <= :GameEnd and ("
                           "(i.CLIENTIN <= :GameStart and (i.CLIENTOUT > :GameStart or i.CLIENTOUT is null)) "
                           "or (i.CLIENTOUT > :GameEnd or i.CLIENTOUT is null) "
                           "or (i.CLIENTIN >= :GameStart and i.CLIENTOUT < :GameEnd)) order by c.NICKNAME"));
    ZQ_ClientInHall->setKeyFields({QStringLiteral("CLIENTCODE")});
    // Lists every denomination except the one whose code equals ReservedChipCode, ordered by price
    // and then by code.
    ZQ_ChipNom = add(QStringLiteral("ZQ_ChipNom"),
                     QStringLiteral("select CHIPCODE, CHIPNAME, CHIPPRICE from Chips where CHIPCODE <> :Reserved "
                                    "order by CHIPPRICE, CHIPCODE"));
    ZQ_ChipNom->setParam(QStringLiteral("Reserved"), ReservedChipCode);

    ZQ_TG->setMaster(ZQ_Stol, {{QStringLiteral("StolCode"), QStringLiteral("STOLCODE")}});
    // This chain is the only way the openings and their details follow the table. Opening or
    // moving ZQ_Stol with its signals unblocked re-reads everything below it.
    connect(ZQ_Stol, &Dataset::currentRowChanged, this, [this] { reloadOpenings(); });
    connect(ZQ_StolHist, &Dataset::currentRowChanged, this, &TDM_StolHistory::followOpening);
    connect(ZQ_Games, &Dataset::currentRowChanged, this, &TDM_StolHistory::followGame);
}

Dataset *TDM_StolHistory::add(const QString &name, const QString &sql)
{
    auto *ds = new Dataset(name, sql, this);
    ds->setDatabase(m_db);
    return ds;
}

// Swallows a DbError. The failed detail is closed, so hasOpening, hasGame and timeOf see it as
// empty and the chain below it continues as for no row.
void TDM_StolHistory::openDetail(Dataset *ds)
{
    try {
        ds->open();
    } catch (const DbError &e) {
        logFailure(lcDb(), ds->name() + QStringLiteral(" could not be read"), e);
        ds->close();
    }
}

// Only stores the bounds; the openings are read with them at the next reloadOpenings, open or
// refresh.
void TDM_StolHistory::setPeriod(const QDateTime &p1, const QDateTime &p2)
{
    m_p1 = p1;
    m_p2 = p2;
    ZQ_StolHist->setParam(QStringLiteral("DayBegin"), p1);
    ZQ_StolHist->setParam(QStringLiteral("DayEnd"), p2);
}

// Returns 0 when no table is current, and every detail query is then bound to that code.
int TDM_StolHistory::stolCode() const
{
    return hasTable() ? ZQ_Stol->value(QStringLiteral("STOLCODE")).toInt() : 0;
}

void TDM_StolHistory::open(int stolCode)
{
    {
        // Signals are blocked while the list opens and moves, so reloadOpenings runs once, at the
        // end of open(), and not for an intermediate row.
        const QSignalBlocker block(ZQ_Stol);
        ZQ_Stol->open();
        ZQ_Stol->locate(QStringLiteral("STOLCODE"), stolCode);
    }
    // ZQ_TG is bound and opened explicitly here, because ZQ_Stol emitted nothing while it was
    // positioned.
    ZQ_TG->setParam(QStringLiteral("StolCode"), this->stolCode());
    openDetail(ZQ_TG);
    reloadOpenings();
}

void TDM_StolHistory::refresh()
{
    // The keys are taken before open(), which re-reads every dataset and loses their current rows.
    const QVariantMap opening = hasOpening() ? QVariantMap{{QStringLiteral("STOLOPEN"), ZQ_StolHist->value(QStringLiteral("STOLOPEN"))}}
                                             : QVariantMap{};
    const QVariantMap game = hasGame() ? QVariantMap{{QStringLiteral("GAMECODE"), ZQ_Games->value(QStringLiteral("GAMECODE"))},
                                                     {QStringLiteral("GAMESTART"), ZQ_Games->value(QStringLiteral("GAMESTART"))}}
                                       : QVariantMap{};
    // The opening is located before the game because locating it runs followOpening, which
    // re-reads ZQ_Games. Only after that can the game be found again.
    open(stolCode());
    // Moving to the opening follows it: its details are read for it.
    if (!opening.isEmpty())
        ZQ_StolHist->locate(opening);
    if (!game.isEmpty())
        ZQ_Games->locate(game);
}

void TDM_StolHistory::reloadOpenings()
{
    // With no table, every dependent dataset is closed and both signals are emitted, so views
    // bound to them clear.
    if (!hasTable()) {
        for (Dataset *ds : {ZQ_StolHist, ZQ_Chips, ZQ_TableCash, ZQ_Games, ZQ_Tab, ZQ_GameHist, ZQ_GameResult})
            ds->close();
        emit openingFollowed();
        emit gameFollowed();
        return;
    }
    ZQ_StolHist->setParam(QStringLiteral("StolCode"), stolCode());
    openDetail(ZQ_StolHist);
    // A failed read leaves no row change to run followOpening through the connection, so it is run
    // directly to close the opening's details.
    if (!ZQ_StolHist->isOpen())
        followOpening();
}

void TDM_StolHistory::followOpening()
{
    const QDateTime open = timeOf(ZQ_StolHist, QStringLiteral("STOLOPEN"));
    const QDateTime close = timeOf(ZQ_StolHist, QStringLiteral("STOLCLOSE"));
    QDateTime next;
    if (open.isValid()) {
        ZQ_NextOpen->setParam(QStringLiteral("StolCode"), stolCode());
        ZQ_NextOpen->setParam(QStringLiteral("StolOpen"), open);
        openDetail(ZQ_NextOpen);
        next = timeOf(ZQ_NextOpen, QStringLiteral("NEXTTIME"));
    }
    // Worked out even without an opening, from its close, the next opening's start and the period
    // end. maxDate() therefore always reflects the current row.
    m_maxDate = TableSpans::rowsBound(close, next, m_p2);
    if (!open.isValid()) {
        // With no opening there is no game either; followGame closes the bets and results and
        // emits gameFollowed.
        for (Dataset *ds : {ZQ_Chips, ZQ_TableCash, ZQ_Games, ZQ_Tab})
            ds->close();
        followGame();
        emit openingFollowed();
        return;
    }
    const QVariantMap params{{QStringLiteral("StolCode"), stolCode()},
                             {QStringLiteral("StolOpen"), open},
                             {QStringLiteral("StolClose"), close},
                             {QStringLiteral("MaxDate"), m_maxDate}};
    // The same four values are set on each of the four details, whichever of them its query names.
    for (Dataset *ds : {ZQ_Chips, ZQ_TableCash, ZQ_Games, ZQ_Tab}) {
        for (auto it = params.constBegin(); it != params.constEnd(); ++it)
            ds->setParam(it.key(), it.value());
    }
    openDetail(ZQ_Chips);
    openDetail(ZQ_TableCash);
    openDetail(ZQ_Tab);
    openDetail(ZQ_Games);
    // This is the same fallback as in reloadOpenings: when ZQ_Games could not be read, the game
    // side is cleared directly.
    if (!ZQ_Games->isOpen())
        followGame();
    emit openingFollowed();
}

void TDM_StolHistory::followGame()
{
    const QDateTime start = timeOf(ZQ_Games, QStringLiteral("GAMESTART"));
    // With no current game, m_endGame is invalidated. readClientsInHall and endGame() then see no
    // window.
    if (!start.isValid()) {
        m_endGame = QDateTime();
        ZQ_GameHist->close();
        ZQ_GameResult->close();
        emit gameFollowed();
        return;
    }
    ZQ_NextGame->setParam(QStringLiteral("StolCode"), stolCode());
    ZQ_NextGame->setParam(QStringLiteral("GameStart"), start);
    openDetail(ZQ_NextGame);
    // The bets' exclusive end is taken from the game's own end, the next game's start on this
    // table and the period end.
    m_endGame = TableSpans::rowsBound(timeOf(ZQ_Games, QStringLiteral("GAMEEND")),
                                      timeOf(ZQ_NextGame, QStringLiteral("NEXTTIME")), m_p2);
    for (Dataset *ds : {ZQ_GameHist, ZQ_GameResult}) {
        ds->setParam(QStringLiteral("StolCode"), stolCode());
        ds->setParam(QStringLiteral("GameCode"), ZQ_Games->value(QStringLiteral("GAMECODE")));
        ds->setParam(QStringLiteral("GameStart"), start);
        ds->setParam(QStringLiteral("EndGame"), m_endGame);
        openDetail(ds);
    }
    emit gameFollowed();
}

TDM_StolHistory::Span TDM_StolHistory::openingBefore(const QDateTime &p1) const
{
    // Finds the latest opening before p1 through "first 1" with a descending order. An empty
    // result gives a Span whose begin is invalid.
    const auto rows = Sql::rows(m_db,
                                QStringLiteral("select first 1 STOLOPEN, STOLCLOSE from StolHist where STOLCODE = :S "
                                               "and STOLOPEN < :P order by STOLOPEN desc"),
                                {{QStringLiteral("S"), stolCode()}, {QStringLiteral("P"), p1}});
    if (rows.isEmpty())
        return {};
    return {rows.first().value(QStringLiteral("STOLOPEN")).toDateTime(),
            rows.first().value(QStringLiteral("STOLCLOSE")).toDateTime()};
}

// Uses open() directly, not openDetail, so a DbError reaches the caller. The window is the current
// game's start and the m_endGame left by the last followGame.
void TDM_StolHistory::readClientsInHall()
{
    ZQ_ClientInHall->setParam(QStringLiteral("GameStart"), timeOf(ZQ_Games, QStringLiteral("GAMESTART")));
    ZQ_ClientInHall->setParam(QStringLiteral("GameEnd"), m_endGame);
    ZQ_ClientInHall->open();
}

StolWriter::GameKey TDM_StolHistory::currentGame() const
{
    // Returns a default key when no game is current.
    if (!hasGame())
        return {};
    return {ZQ_Games->value(QStringLiteral("GAMECODE")).toInt(), ZQ_Games->value(QStringLiteral("STOLCODE")).toInt(),
            ZQ_Games->value(QStringLiteral("GAMESTART")).toDateTime()};
}

StolWriter::Bet TDM_StolHistory::currentBet() const
{
    // Copies every column of the bet as it was read, including INPUTTIME and CHECKSUM. It returns
    // a default Bet when ZQ_GameHist has no row.
    StolWriter::Bet b;
    if (!hasBet())
        return b;
    const Dataset *h = ZQ_GameHist;
    b.clientCode = h->value(QStringLiteral("CLIENTCODE"));
    b.persCode = h->value(QStringLiteral("PERSCODE"));
    b.gameCode = h->value(QStringLiteral("GAMECODE"));
    b.stolCode = h->value(QStringLiteral("STOLCODE"));
    b.eventTime = h->value(QStringLiteral("EVENTTIME")).toDateTime();
    b.inputTime = h->value(QStringLiteral("INPUTTIME")).toDateTime();
    b.bet = h->value(QStringLiteral("BET"));
    b.win = h->value(QStringLiteral("WIN"));
    b.checksum = h->value(QStringLiteral("CHECKSUM"));
    return b;
}
