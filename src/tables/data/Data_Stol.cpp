/*
 * Builds the table window's data module. Every Dataset is made through add on DM's connection and
 * kept in creation order for openAll. Master links chain them: the active tables lead to the
 * chosen table, which leads to its clients, basic float, games, current chips, running game and
 * open opening, and the opening leads to its float, counted chips and next start. The fills,
 * credits, drop and bets have no master. followOpening and followGame set their parameters by hand
 * whenever the opening or the running game changes. Each public reader wraps its reads in a
 * SnapshotRead that it commits itself.
 */
#include "Data_Stol.h"

#include "DataModule.h"
#include "KeptStatement.h"
#include "Sql.h"
#include "u_GlobalConstant.h"
#include "VariantNumbers.h"

#include <optional>

namespace {
// Parameter names as they appear in the SQL, for example :StolCode, passed to setParam and used in
// the master maps.
const QString kStolCode = QStringLiteral("StolCode");
const QString kStolOpen = QStringLiteral("StolOpen");
const QString kGameCode = QStringLiteral("GameCode");
const QString kMaxDate = QStringLiteral("MaxDate");

// The bets of one game at one table within [StartGame, EndGame).
QString betsWhere(const QString &alias)
{
    // alias is "h." or empty and goes before each column. The window is half-open, so a bet at
    // exactly EndGame falls outside it.
    return QStringLiteral("%1STOLCODE = :StolCode and %1GAMECODE = :GameCode and %1EVENTTIME >= :StartGame "
                          "and %1EVENTTIME < :EndGame")
        .arg(alias);
}

// Fills (0) or credits (1) of the opening up to MaxDate.
QString tableCashSum(int operCode)
{
    // operCode is put into the SQL as a number: ZQ_KassaMinus reads fills (0) and ZQ_KassaPlus
    // reads credits (1), over the same half-open window as ZQ_TableCash.
    return QStringLiteral("select sum(CHIPSUM) as CHIPSUM from TableCash where STOLCODE = :StolCode and OPERCODE = %1 "
                          "and EVENTTIME >= :StolOpen and EVENTTIME < :MaxDate")
        .arg(operCode);
}
} // namespace

TDM_Stol::TDM_Stol(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM_Stol"));
    // Each map pairs a parameter of the detail's SQL with a column of its master.
    const QHash<QString, QString> byStol = {{kStolCode, QStringLiteral("STOLCODE")}};
    const QHash<QString, QString> byOpening = {{kStolCode, QStringLiteral("STOLCODE")},
                                               {kStolOpen, QStringLiteral("STOLOPEN")}};

    ZQ_T = add(QStringLiteral("ZQ_T"),
               QStringLiteral("select STOLCODE, STOLNAME from Stoly where ISACTIVE = 1 order by STOLNAME"));
    ZQ_T->setKeyFields({QStringLiteral("STOLCODE")});

    // The game's name is looked up among the table's allowed games, the dealer's among
    // all staff.
    ZQ_Stol = add(QStringLiteral("ZQ_Stol"),
                  QStringLiteral("select s.*, (select g.GAMENAME from TableGames tg join TGame g on g.GAMECODE = tg.GAMECODE "
                                 "where tg.STOLCODE = s.STOLCODE and tg.GAMECODE = s.GAMECODE) as GAMENAME, p.FIO "
                                 "from Stoly s left join Person p on p.PERSCODE = s.PERSCODE where s.STOLCODE = :StolCode"));
    ZQ_Stol->setMaster(ZQ_T, byStol);
    ZQ_Stol->setKeyFields({QStringLiteral("STOLCODE")});
    // Any non-zero STOLSTCODE reads as open. A null state gives toInt 0 and reads as closed.
    ZQ_Stol->addCalcField(QStringLiteral("StateName"), [](const DatasetRow &row) -> QVariant {
        return row.value(QStringLiteral("STOLSTCODE")).toInt() != 0 ? QStringLiteral("Открыт") : QStringLiteral("Закрыт");
    });

    ZQ_Clients = add(QStringLiteral("ZQ_Clients"),
                     QStringLiteral("select CLIENTCODE, NICKNAME, CREDIT, DEBET, STOLCODE, GAMECODE from Client "
                                    "where STOLCODE = :StolCode order by NICKNAME, CLIENTCODE"));
    ZQ_Clients->setMaster(ZQ_Stol, byStol);
    ZQ_Clients->setKeyFields({QStringLiteral("CLIENTCODE")});
    // DEBET less CREDIT, each passed through orZero first. For example, debet 300 and credit 100
    // give 200.
    ZQ_Clients->addCalcField(QStringLiteral("Saldo"), [](const DatasetRow &row) -> QVariant {
        return orZero(row.value(QStringLiteral("DEBET"))) - orZero(row.value(QStringLiteral("CREDIT")));
    });

    ZQ_BasicFloat = add(QStringLiteral("ZQ_BasicFloat"),
                        QStringLiteral("select c.CHIPNAME, c.CHIPPRICE, o.CHIPCOUNT, o.STOLCODE, o.CHIPCODE, "
                                       "c.CHIPPRICE * o.CHIPCOUNT as CHIPSUM from OpenFloat o "
                                       "join Chips c on c.CHIPCODE = o.CHIPCODE where o.STOLCODE = :StolCode "
                                       "order by c.CHIPPRICE"));
    ZQ_BasicFloat->setMaster(ZQ_Stol, byStol);
    ZQ_BasicFloat->setKeyFields({QStringLiteral("CHIPCODE")});
    // One row holding the value of the table's basic float, following the table as ZQ_BasicFloat
    // does.
    ZQ_CHS = add(QStringLiteral("ZQ_CHS"),
                 QStringLiteral("select sum(c.CHIPPRICE * o.CHIPCOUNT) as CHIPSUM from OpenFloat o "
                                "join Chips c on c.CHIPCODE = o.CHIPCODE where o.STOLCODE = :StolCode"));
    ZQ_CHS->setMaster(ZQ_Stol, byStol);

    ZQ_TG = add(QStringLiteral("ZQ_TG"),
                QStringLiteral("select g.GAMENAME, g.GAMECODE, tg.STOLCODE from TableGames tg "
                               "join TGame g on g.GAMECODE = tg.GAMECODE where tg.STOLCODE = :StolCode order by g.GAMENAME"));
    ZQ_TG->setMaster(ZQ_Stol, byStol);
    ZQ_TG->setKeyFields({QStringLiteral("GAMECODE")});
    // The games not yet allowed at the table, which are the ones left to add.
    ZQ_GameTypes = add(QStringLiteral("ZQ_GameTypes"),
                       QStringLiteral("select * from TGame g where not exists (select 1 from TableGames tg "
                                      "where tg.STOLCODE = :StolCode and tg.GAMECODE = g.GAMECODE) order by g.GAMENAME"));
    ZQ_GameTypes->setMaster(ZQ_Stol, byStol);
    ZQ_GameTypes->setKeyFields({QStringLiteral("GAMECODE")});

    // A table runs one game at most (a unique index), found through that index; were
    // there more, the last row would be the latest ("+ 0": the few rows are sorted, not
    // found by walking the index of all starts).
    ZQ_Games = add(QStringLiteral("ZQ_Games"),
                   QStringLiteral("select * from Games where iif(GAMEEND is null, STOLCODE, null) = :StolCode "
                                  "order by GAMESTART + 0"));
    ZQ_Games->setMaster(ZQ_Stol, byStol);
    ZQ_Games->setKeyFields({QStringLiteral("GAMESTART")});
    // Has no master: followGame sets its parameters and opens it only for a running game with no
    // end.
    ZQ_NextGame = add(QStringLiteral("ZQ_NextGame"),
                      QStringLiteral("select min(GAMESTART) as NEXTTIME from Games where STOLCODE = :StolCode "
                                     "and GAMESTART > :GameStart"));
    // The bets follow the running game through followGame, which also sets their
    // table and game from ZQ_Stol.
    ZQ_GameHist = add(QStringLiteral("ZQ_GameHist"),
                      QStringLiteral("select h.*, c.NICKNAME from GameHist h left join Client c on c.CLIENTCODE = h.CLIENTCODE "
                                     "where %1 order by h.EVENTTIME desc, h.INPUTTIME desc")
                          .arg(betsWhere(QStringLiteral("h."))));
    // Sums the same window as ZQ_GameHist. While it is shown, followGame does not run this SQL
    // again: sumBets fills it from ZQ_GameHist's rows.
    ZQ_GameResult = add(QStringLiteral("ZQ_GameResult"),
                        QStringLiteral("select sum(BET) as GDROP, sum(WIN) as WIN, sum(BET) - sum(WIN) as RESULT "
                                       "from GameHist where %1")
                            .arg(betsWhere(QString())));

    // A table has one open opening at most (a unique index), found through that index
    // (sorted as ZQ_Games is).
    ZQ_StolHist = add(QStringLiteral("ZQ_StolHist"),
                      QStringLiteral("select * from StolHist where iif(STOLCLOSE is null, STOLCODE, null) = :StolCode "
                                     "order by STOLOPEN + 0"));
    ZQ_StolHist->setMaster(ZQ_Stol, byStol);
    ZQ_StolHist->setKeyFields({QStringLiteral("STOLOPEN")});
    // The opening's float rows, those with state 1 at the exact start time of the opening.
    ZQ_OpenFloat = add(QStringLiteral("ZQ_OpenFloat"),
                       QStringLiteral("select * from FloatHist where STOLCODE = :StolCode and EVENTTIME = :StolOpen "
                                      "and STOLSTCODE = 1"));
    ZQ_OpenFloat->setMaster(ZQ_StolHist, byOpening);
    // Counts of a denomination that the opening float or the table has; the stock counted
    // in money is no denomination.
    ZR_Chips = add(QStringLiteral("ZR_Chips"),
                   QStringLiteral("select * from (select c.CHIPCODE, c.CHIPNAME, c.CHIPPRICE, "
                                  "(select sum(f.CHIPCOUNT) from FloatHist f where f.STOLCODE = :StolCode "
                                  "and f.EVENTTIME = :StolOpen and f.STOLSTCODE = 1 and f.CHIPCODE = c.CHIPCODE) as CHIPCOUNT1, "
                                  "(select sum(k.CHIPCOUNT) from CurChip k where k.STOLCODE = :StolCode "
                                  "and k.CHIPCODE = c.CHIPCODE) as CHIPCOUNT2 from Chips c where c.CHIPCODE <> %1) r "
                                  "where coalesce(r.CHIPCOUNT1, 0) <> 0 or coalesce(r.CHIPCOUNT2, 0) <> 0 "
                                  "order by r.CHIPPRICE, r.CHIPCODE")
                       .arg(ReservedChipCode));
    // CHIPCOUNT1 comes from the opening float and CHIPCOUNT2 from the current chips, so the master
    // supplies both the table and the opening start.
    ZR_Chips->setMaster(ZQ_StolHist, byOpening);
    ZR_Chips->setKeyFields({QStringLiteral("CHIPCODE")});
    // Price times count, each through orZero. For example, price 25 and count 4 give 100.
    ZR_Chips->addCalcField(QStringLiteral("SUM1"), [](const DatasetRow &row) -> QVariant {
        return orZero(row.value(QStringLiteral("CHIPPRICE"))) * orZero(row.value(QStringLiteral("CHIPCOUNT1")));
    });
    ZR_Chips->addCalcField(QStringLiteral("SUM2"), [](const DatasetRow &row) -> QVariant {
        return orZero(row.value(QStringLiteral("CHIPPRICE"))) * orZero(row.value(QStringLiteral("CHIPCOUNT2")));
    });

    // The start of the table's next opening, which bounds this one. It is null when no later
    // opening exists.
    ZQ_StolClose = add(QStringLiteral("ZQ_StolClose"),
                       QStringLiteral("select min(STOLOPEN) as STOLCLOSE from StolHist where STOLCODE = :StolCode "
                                      "and STOLOPEN > :StolOpen"));
    ZQ_StolClose->setMaster(ZQ_StolHist, byOpening);
    // The opening's fills, credits and drop up to MaxDate follow the opening through
    // followOpening, once the start of the next opening is known.
    ZQ_TableCash = add(QStringLiteral("ZQ_TableCash"),
                       QStringLiteral("select t.*, c.CHIPNAME, c.CHIPPRICE from TableCash t "
                                      "left join Chips c on c.CHIPCODE = t.CHIPCODE where t.STOLCODE = :StolCode "
                                      "and t.EVENTTIME >= :StolOpen and t.EVENTTIME < :MaxDate "
                                      "order by t.OPERCODE, t.EVENTTIME"));
    // Matches ChipOperations: OPERCODE 0 is written for a fill and 1 for a credit.
    ZQ_TableCash->addCalcField(QStringLiteral("OperName"), [](const DatasetRow &row) -> QVariant {
        return row.value(QStringLiteral("OPERCODE")).toInt() != 0 ? QStringLiteral("Credit") : QStringLiteral("Fill");
    });
    // Shows only the hour and minute of the event time.
    ZQ_TableCash->setDisplayFormat(QStringLiteral("EVENTTIME"), QStringLiteral("HH:mm"));
    ZQ_KassaMinus = add(QStringLiteral("ZQ_KassaMinus"), tableCashSum(0));
    ZQ_KassaPlus = add(QStringLiteral("ZQ_KassaPlus"), tableCashSum(1));
    // The drop: the ClCash rows these filters pick out, over the same half-open window as the
    // fills and credits.
    ZQ_SDrop = add(QStringLiteral("ZQ_SDrop"),
                   QStringLiteral("select sum(CASHSUM) as SDROP from ClCash where STOLCODE = :StolCode and CLOPCODE = 1 "
                                  "and CSHFLSUBCODE2 = 0 and EVENTTIME >= :StolOpen and EVENTTIME < :MaxDate"));
    // The earliest opening at or after StolOpen. It has no master here, so its parameters are set
    // from outside this constructor.
    ZQ_CanOpen = add(QStringLiteral("ZQ_CanOpen"),
                     QStringLiteral("select min(STOLOPEN) as NEXTTIME from StolHist where STOLCODE = :StolCode "
                                    "and STOLOPEN >= :StolOpen"));

    ZQ_CurChip = add(QStringLiteral("ZQ_CurChip"),
                     QStringLiteral("select * from CurChip where STOLCODE = :StolCode order by CHIPCODE"));
    ZQ_CurChip->setMaster(ZQ_Stol, byStol);
    ZQ_CurChip->setKeyFields({QStringLiteral("CHIPCODE")});

    ZQ_ChipNom = add(QStringLiteral("ZQ_ChipNom"),
                     QStringLiteral("select * from Chips where CHIPCODE <> %1 order by CHIPPRICE").arg(ReservedChipCode));
    ZQ_ChipNom->setKeyFields({QStringLiteral("CHIPCODE")});
    ZQ_Pit = add(QStringLiteral("ZQ_Pit"), QStringLiteral("select * from Pits order by PITNAME"));
    ZQ_Pit->setKeyFields({QStringLiteral("PITCODE")});
    ZQ_StolState = add(QStringLiteral("ZQ_StolState"), QStringLiteral("select * from StolState order by STOLSTCODE"));
    ZQ_GameType = add(QStringLiteral("ZQ_GameType"), QStringLiteral("select * from TGame order by GAMECODE"));
    ZR_Person = add(QStringLiteral("ZR_Person"), QStringLiteral("select PERSCODE, FIO from Person order by PERSCODE"));
    ZR_Person->setKeyFields({QStringLiteral("PERSCODE")});

    // Two datasets over the same SQL, each with its own day and time parameters and its own
    // cursor.
    const QString snapshots =
        QStringLiteral("select * from StolBalHist where DAYBEGIN = :DayBegin and EVENTTIME = :EventTime order by STOLCODE");
    ZQ_StolTime = add(QStringLiteral("ZQ_StolTime"), snapshots);
    ZQ_StolTime->setKeyFields({QStringLiteral("STOLCODE")});
    ZQ_StolAuto = add(QStringLiteral("ZQ_StolAuto"), snapshots);
    ZQ_StolAuto->setKeyFields({QStringLiteral("STOLCODE")});
    // The same active tables as ZQ_T, but with its own cursor.
    ZQ_TimeResult = add(QStringLiteral("ZQ_TimeResult"),
                        QStringLiteral("select * from Stoly where ISACTIVE = 1 order by STOLNAME"));
    ZQ_TimeResult->setKeyFields({QStringLiteral("STOLCODE")});

    // Whenever the running game is read again (it follows the table) the bet window
    // follows it; with the games list closed, the table alone decides.
    connect(ZQ_StolClose, &Dataset::currentRowChanged, this, &TDM_Stol::followOpening);
    // While ZQ_StolClose is open, its own row change runs followOpening once the bound is known.
    // Only when it is closed must the opening's change do so, which avoids running followOpening
    // twice.
    connect(ZQ_StolHist, &Dataset::currentRowChanged, this, [this] {
        if (!ZQ_StolClose->isOpen())
            followOpening();
    });
    connect(ZQ_Games, &Dataset::currentRowChanged, this, &TDM_Stol::followGame);
    connect(ZQ_Stol, &Dataset::currentRowChanged, this, [this] {
        if (!ZQ_Games->isOpen())
            followGame();
    });
    // Run once while nothing is open, so the bet datasets start with the window bounds unset.
    followGame();
}

TDM_Stol::~TDM_Stol()
{
    // Clears the global pointer only when it still points here, so a module assigned to DM_Stol
    // later keeps it.
    if (DM_Stol == this)
        DM_Stol = nullptr;
}

Dataset *TDM_Stol::add(const QString &name, const QString &sql)
{
    // Without DM no database is set. m_datasets keeps creation order, so masters are listed before
    // their details.
    auto *ds = new Dataset(name, sql, this);
    if (DM)
        ds->setDatabase(DM->ZConnection);
    m_datasets << ds;
    return ds;
}

QSqlDatabase TDM_Stol::connection() const
{
    return currentConnection();
}

void TDM_Stol::openAll()
{
    // Every dataset is opened in one snapshot under one commit, so all of them show the same
    // moment.
    SnapshotRead snapshot(connection());
    for (Dataset *ds : m_datasets)
        ds->open();
    snapshot.commit();
}

bool TDM_Stol::showTable(int stolCode)
{
    SnapshotRead snapshot(connection());
    bool found = false;
    // When the table is already current, locate would not move ZQ_T, so ZQ_Stol is re-read
    // instead. Otherwise locate moves ZQ_T and answers false when the table is not among the
    // active tables.
    if (ZQ_T->isOpen() && ZQ_T->currentRow() >= 0 && ZQ_T->value(QStringLiteral("STOLCODE")).toInt() == stolCode) {
        ZQ_Stol->refresh();
        found = true;
    } else {
        found = ZQ_T->locate(QStringLiteral("STOLCODE"), stolCode);
    }
    snapshot.commit();
    return found;
}

void TDM_Stol::readTableList()
{
    // The first call opens every dataset, which also reads the list.
    if (!ZQ_T->isOpen()) {
        openAll();
        return;
    }
    SnapshotRead snapshot(connection());
    ZQ_T->refresh();
    snapshot.commit();
}

void TDM_Stol::refreshTable()
{
    SnapshotRead snapshot(connection());
    ZQ_Stol->refresh();
    snapshot.commit();
}

void TDM_Stol::setMaxDate(const QVariant &maxDate)
{
    SnapshotRead snapshot(connection());
    for (Dataset *ds : {ZQ_TableCash, ZQ_KassaMinus, ZQ_KassaPlus, ZQ_SDrop}) {
        const QVariant was = ds->param(kMaxDate);
        // Value and nullness must both agree to skip, so a change between no bound and a bound
        // always reads again. A dataset that is not open keeps the new bound for its next open.
        if (was == maxDate && was.isNull() == maxDate.isNull())
            continue; // read with this bound already
        ds->setParam(kMaxDate, maxDate);
        if (ds->isOpen())
            ds->refresh();
    }
    snapshot.commit();
}

void TDM_Stol::followOpening()
{
    // Without a current opening every parameter is null, so the sums read nothing.
    const bool open = ZQ_StolHist->isOpen() && !ZQ_StolHist->eof();
    const QVariant bound = openingBound();
    for (Dataset *ds : {ZQ_TableCash, ZQ_KassaMinus, ZQ_KassaPlus, ZQ_SDrop}) {
        ds->setParam(kStolCode, open ? ZQ_StolHist->value(QStringLiteral("STOLCODE")) : QVariant());
        ds->setParam(kStolOpen, open ? ZQ_StolHist->value(QStringLiteral("STOLOPEN")) : QVariant());
        ds->setParam(kMaxDate, bound);
        // Only datasets already shown are read again. The others keep the parameters for their
        // next open.
        if (ds->isOpen())
            ds->open();
    }
}

QVariant TDM_Stol::openingBound() const
{
    // The bound is the next opening's start if there is one, else the current operating day's
    // DAYEND, else null. For example, an opening at 10:00 followed by one at 18:00 counts fills
    // before 18:00.
    if (ZQ_StolClose->isOpen() && !ZQ_StolClose->isEmpty() && !ZQ_StolClose->valueAt(0, QStringLiteral("STOLCLOSE")).isNull())
        return ZQ_StolClose->valueAt(0, QStringLiteral("STOLCLOSE"));
    if (DM && DM->ZQ_CurOperDay->isOpen() && !DM->ZQ_CurOperDay->eof())
        return DM->ZQ_CurOperDay->value(QStringLiteral("DAYEND"));
    return {};
}

QDateTime TDM_Stol::lastGameEnd()
{
    // A fixed UTC moment used when neither a next game nor a current day bounds a running game.
    return QDateTime(QDate(2050, 12, 31), QTime(23, 59, 59), Qt::UTC);
}

void TDM_Stol::followGame()
{
    QVariant start, end;
    const bool running = ZQ_Games->isOpen() && !ZQ_Games->eof();
    const bool betsShown = ZQ_GameHist->isOpen() || ZQ_GameResult->isOpen();
    // Only a game without GAMEEND looks for the next game. A finished game keeps its own end.
    const bool findsNext = running && ZQ_Games->value(QStringLiteral("GAMEEND")).isNull();
    // The next game's start and the bets in one read-only snapshot: a game or bet written
    // meanwhile at another workstation is seen by both reads or by neither, and one commit
    // ends them.
    std::optional<SnapshotRead> snapshot;
    // A snapshot is taken only when something will be read. The commit further down runs only when
    // bets are shown, which always comes with a snapshot taken here.
    if (findsNext || betsShown)
        snapshot.emplace(connection());
    if (running) {
        start = ZQ_Games->value(QStringLiteral("GAMESTART"));
        end = ZQ_Games->value(QStringLiteral("GAMEEND"));
        if (findsNext) {
            // A running game's bets reach up to the table's next game, else to the end of
            // the current day, else as far as any day can go.
            ZQ_NextGame->setParam(kStolCode, ZQ_Games->value(QStringLiteral("STOLCODE")));
            ZQ_NextGame->setParam(QStringLiteral("GameStart"), start);
            ZQ_NextGame->open();
            const QVariant next = ZQ_NextGame->isEmpty() ? QVariant() : ZQ_NextGame->valueAt(0, QStringLiteral("NEXTTIME"));
            if (!next.isNull())
                end = next;
            else if (DM && DM->ZQ_CurDay->isOpen() && !DM->ZQ_CurDay->eof())
                end = DM->ZQ_CurDay->value(QStringLiteral("DAYEND"));
            else
                end = lastGameEnd();
        }
    }
    m_gameStart = start;
    m_gameEnd = end;
    // Without a game both bounds are empty and the bets read empty.
    const bool onTable = ZQ_Stol->isOpen() && !ZQ_Stol->eof();
    // The parameters are set even when the bets are closed, so a later open reads the current
    // window.
    for (Dataset *ds : {ZQ_GameHist, ZQ_GameResult}) {
        ds->setParam(kStolCode, onTable ? ZQ_Stol->value(QStringLiteral("STOLCODE")) : QVariant());
        ds->setParam(kGameCode, onTable ? ZQ_Stol->value(QStringLiteral("GAMECODE")) : QVariant());
        ds->setParam(QStringLiteral("StartGame"), start);
        ds->setParam(QStringLiteral("EndGame"), end);
    }
    if (!betsShown)
        return;
    // Recorded before ZQ_GameHist is opened. The totals are then filled from the bet rows rather
    // than by running ZQ_GameResult's own SQL.
    const bool totalsShown = ZQ_GameResult->isOpen();
    ZQ_GameHist->open();
    snapshot->commit();
    if (totalsShown)
        sumBets();
}

void TDM_Stol::sumBets()
{
    // As the server's sums: null without a bet (or without a value to add).
    QVariant drop, win;
    // For example, bets of 100, null and 50 give a drop of 150. If every value is null the sum
    // stays null, and RESULT is null when either sum is.
    const auto add = [](QVariant &sum, const QVariant &v) {
        if (!v.isNull())
            sum = sum.toDouble() + v.toDouble();
    };
    for (int r = 0; r < ZQ_GameHist->rowCount(); ++r) {
        add(drop, ZQ_GameHist->valueAt(r, QStringLiteral("BET")));
        add(win, ZQ_GameHist->valueAt(r, QStringLiteral("WIN")));
    }
    const QVariant result = drop.isNull() || win.isNull() ? QVariant() : QVariant(drop.toDouble() - win.toDouble());
    ZQ_GameResult->openRows({QStringLiteral("GDROP"), QStringLiteral("WIN"), QStringLiteral("RESULT")},
                            {{drop, win, result}});
}

StolWriter::Bet TDM_Stol::currentBet() const
{
    StolWriter::Bet b;
    // Without a current bet, every field of the Bet keeps its default.
    if (!ZQ_GameHist->isOpen() || ZQ_GameHist->eof())
        return b;
    const auto v = [this](const char *f) { return ZQ_GameHist->value(QString::fromLatin1(f)); };
    b.clientCode = v("CLIENTCODE");
    b.persCode = v("PERSCODE");
    b.gameCode = v("GAMECODE");
    b.stolCode = v("STOLCODE");
    b.eventTime = v("EVENTTIME").toDateTime();
    b.inputTime = v("INPUTTIME").toDateTime();
    b.bet = v("BET");
    b.win = v("WIN");
    b.checksum = v("CHECKSUM");
    return b;
}
