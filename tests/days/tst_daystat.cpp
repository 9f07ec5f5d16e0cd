// The statistics of a day: what each of the nine tables receives from one day's play,
// the rewrite leaving other days alone, the clients' bet extremes, and a table the
// database refuses keeping its rows.
#include "DataModule.h"
#include "Data_Stat.h"
#include "DayCloseRules.h"
#include "DayFixture.h"
#include "DayStatWriter.h"
#include "MessageRecorder.h"
#include "StatFixture.h"
#include "u_DM_Qel.h"

#include <QtTest>

using namespace StatFixture;

Q_DECLARE_METATYPE(BetExtremes)

class TestDayStat : public QObject
{
    Q_OBJECT
    TestDatabase m_db;
    TDM_Stat *m_stat = nullptr;
    QSqlDatabase db() const { return DM->ZConnection; }

    void reset()
    {
        clearTables(db(), QStringList{"GameHist", "Games", "StolHist", "ClCash", "Client", "Stoly", "Person", "TGame",
                                      "CurDay", "OperDay", "Logs"}
                              + statTables());
        fill(db());
        earlierStatistics(db());
        DayFixture::addDay(db(), Day.date(), 1);
        DayFixture::addDay(db(), Next.date(), 1);
        DM->ZQ_OperDay->refresh();
        QVERIFY(DM->ZQ_OperDay->locate(QStringLiteral("DAYBEGIN"), Day));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
        QVERIFY(m_db.connectDM());
        m_stat = new TDM_Stat(db(), this);
    }

    // "Расчет итогов" twice on the day (not the current one): each table holds the day's
    // rows once, and the next day's rows as they were.
    void nineTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QStringList>("expected");
        const QString bets = QStringLiteral("CDROP, CRESULT, BETMIN, BETMAX, BETAVG, WINMAX, LOOSEMAX");
        // Only active clients; the chips bought back count against the drop.
        QTest::newRow("Client_Cash") << "Client_Cash" << "CLIENTCODE, CDROP, CRESULT" << QStringList{"1|1000|-600"};
        // Every client with bets, the client's side; the next day's bet and the day
        // before's left out.
        QTest::newRow("Client_Bets") << "Client_Bets" << "CLIENTCODE, CDROP, CRESULT"
                                     << QStringList{"1|170|140", "2|40|-40"};
        // The opening across the end and the inactive table's count nowhere.
        QTest::newRow("Stol_Result") << "Stol_Result" << "STOLCODE, CDROP, CRESULT" << QStringList{"1|500|120"};
        QTest::newRow("Game_Result") << "Game_Result" << "GAMECODE, CDROP, CRESULT" << QStringList{"1|150|50"};
        // The house's side; the bet without dealer in no row.
        QTest::newRow("Person_Bets") << "Person_Bets" << "PERSCODE, CDROP, CRESULT"
                                     << QStringList{"1|150|-150", "2|40|40"};
        // A negative WINMAX is stored as 0.
        QTest::newRow("Client_Game") << "Client_Game" << "CLIENTCODE, GAMECODE, " + bets
                                     << QStringList{"1|1|150|150|50|100|75|200|50", "1|2|20|-10|20|20|20|0|10",
                                                    "2|1|40|-40|40|40|40|0|40"};
        QTest::newRow("Person_Game") << "Person_Game" << "PERSCODE, GAMECODE, " + bets
                                     << QStringList{"1|1|150|-150|50|100|75|200|50", "2|1|40|40|40|40|40|0|40"};
        // The bet without dealer under dealer 0.
        QTest::newRow("Client_Person") << "Client_Person" << "CLIENTCODE, PERSCODE, " + bets
                                       << QStringList{"1|0|20|-10|20|20|20|0|10", "1|1|150|150|50|100|75|200|50",
                                                      "2|2|40|-40|40|40|40|0|40"};
        QTest::newRow("Client_Game_Person") << "Client_Game_Person" << "CLIENTCODE, GAMECODE, PERSCODE, " + bets
                                            << QStringList{"1|1|1|150|150|50|100|75|200|50", "1|2|0|20|-10|20|20|20|0|10",
                                                           "2|1|2|40|-40|40|40|40|0|40"};
    }
    void nineTables()
    {
        QFETCH(QString, table);
        QFETCH(QString, columns);
        QFETCH(QStringList, expected);
        reset();
        MessageRecorder recorder;
        DayCloseRules rules(DM, m_stat);
        QVERIFY(rules.calcResults().result);
        const DayVerdict<bool> again = rules.calcResults();
        QVERIFY(again.result);
        QCOMPARE(again.messages, QList<DayMessage>());
        QCOMPARE(rows(db(), table, columns, Day), expected);
        QCOMPARE(rows(db(), table, QStringLiteral("CDROP, CRESULT"), Next), QStringList{"9|9"});
        QCOMPARE(recorder.texts(), QStringList());
        // Not the current day: its totals stay unwritten, its state open.
        QVERIFY(Sql::scalar(db(), "select DAYDROP from OperDay where DAYBEGIN = :B", {{"B", Day}}).isNull());
        QCOMPARE(DayFixture::dayState(db(), Day), 1);
    }

    // The targets and period sums read back what was written.
    void targetsAndSums()
    {
        reset();
        DayStatWriter writer(*m_stat);
        QCOMPARE(writer.writeDay(Day, DayEnd), QStringList());
        Dataset *cgp = m_stat->ZQ_Client_Game_Person;
        cgp->setParam("DayBegin", Day);
        cgp->setParam("DayEnd", DayEnd);
        cgp->setParam("ClientCode", 1);
        cgp->open();
        QCOMPARE(cgp->rowCount(), 2);
        QCOMPARE(cgp->valueAt(0, "NAME").toString(), QStringLiteral("Анна"));
        // Any client, and the inclusive bound: the next day's row is there too.
        cgp->setParam("ClientCode", 0);
        cgp->refresh();
        QCOMPARE(cgp->rowCount(), 4);
        Dataset *sum = m_stat->ZQ_B_sum;
        sum->setParam("DayBegin", Day);
        sum->setParam("DayEnd", DayEnd);
        sum->open();
        QCOMPARE(sum->rowCount(), 2);
        QCOMPARE(sum->valueAt(0, "NAME").toString(), QStringLiteral("Анна"));
        QCOMPARE(sum->valueAt(0, "CDROP").toDouble(), 170.0);
        Dataset *cgSum = m_stat->ZQ_CG_sum;
        cgSum->setParam("DayBegin", Day);
        cgSum->setParam("DayEnd", DayEnd.addDays(1));
        cgSum->open();
        QCOMPARE(cgSum->rowCount(), 4); // three of the day and the next day's nameless row
        QCOMPARE(TDM_Stat::clientResult(1000, 400).toDouble(), -600.0);
        QCOMPARE(TDM_Stat::clientResult({}, 400).toDouble(), 400.0);
    }

    // The rule of the stored extremes after a day.
    void betExtremes_data()
    {
        QTest::addColumn<BetExtremes>("stored");
        QTest::addColumn<BetExtremes>("day");
        QTest::addColumn<BetExtremes>("expected");
        QTest::newRow("stored 0 takes the day's") << BetExtremes{0, 0, 0, 0} << BetExtremes{20, 100, 200, 50}
                                                 << BetExtremes{20, 100, 200, 50};
        QTest::newRow("no bets keep all") << BetExtremes{5, 50, 70, 30} << BetExtremes{0, 0, 0, 0}
                                         << BetExtremes{5, 50, 70, 30};
        QTest::newRow("every bet lost") << BetExtremes{0, 0, 0, 0} << BetExtremes{40, 40, -40, 40}
                                       << BetExtremes{40, 40, 0, 40};
        QTest::newRow("smaller bet wins") << BetExtremes{30, 60, 10, 10} << BetExtremes{10, 20, 5, 5}
                                         << BetExtremes{10, 60, 10, 10};
        QTest::newRow("larger bet keeps") << BetExtremes{30, 60, 10, 10} << BetExtremes{50, 80, 15, 20}
                                         << BetExtremes{30, 80, 15, 20};
    }
    void betExtremes()
    {
        QFETCH(BetExtremes, stored);
        QFETCH(BetExtremes, day);
        QFETCH(BetExtremes, expected);
        QCOMPARE(BetExtremes::merge(stored, day), expected);
    }

    // Every client who bet gets the day's extremes, whatever the client register shows;
    // a client without bets and a deleted one keep theirs.
    void statClient()
    {
        reset();
        insert(db(), "GameHist", "CLIENTCODE, GAMECODE, EVENTTIME, BET, WIN", {3, 1, at(2026, 3, 5, 9), 10, 0});
        TDM_Qel qel(*DM);
        qel.ZQ_Clients->setRowFilter([](const DatasetRow &r) { return r.value("CLIENTCODE").toInt() == 2; });
        qel.ZQ_Clients->setFiltered(true);
        DayCloseRules rules(DM, m_stat);
        Sql::runWrite(db(), [&] { rules.StatClient(Day, DayEnd); });
        const QString cols = QStringLiteral("BETMIN, BETMAX, WINMAX, LOOSEMAX");
        const auto client = [&](int code) {
            const QVariantMap r =
                Sql::rows(db(), "select " + cols + " from Client where CLIENTCODE = :C", {{"C", code}}).value(0);
            QStringList v;
            for (const QString &c : cols.split(", "))
                v << (r.value(c).isNull() ? QString() : r.value(c).toString());
            return v.join('|');
        };
        QCOMPARE(client(1), QStringLiteral("20|100|200|50"));
        QCOMPARE(client(2), QStringLiteral("40|40|0|40"));
        QCOMPARE(client(3), QStringLiteral("|||"));
        QCOMPARE(client(4), QStringLiteral("5|50|70|30"));
    }

    // The day's extremes written for many clients at once agree with the rule of one
    // client (what the close wrote client by client): each case is a client with its
    // stored extremes (empty ones too) and the day's bets; a client whose extremes do not
    // change keeps its row as it was, empty values included.
    void betExtremesOfManyClients()
    {
        reset();
        struct Case
        {
            QVariantList stored;                 // BETMIN, BETMAX, WINMAX, LOOSEMAX
            QList<QPair<double, QVariant>> bets; // BET, WIN
        };
        const QVariantList empty{QVariant(), QVariant(), QVariant(), QVariant()};
        const QList<Case> cases = {
            {empty, {{20, 220}, {100, 50}}},               // empty takes the day's
            {{0, 0, 0, 0}, {{40, 0}}},                     // every bet lost
            {{30, 60, 10, 10}, {{10, 15}, {20, 15}}},      // the smaller bet wins
            {{30, 60, 10, 10}, {{50, 65}, {80, 60}}},      // the larger bet keeps
            {{30, 60, 10, 10}, {{40, 45}}},                // nothing changes
            {{-5, 60, -3, 10}, {{40, 45}}},                // a negative stored value
            {{30, 60, 10, 10}, {{10, QVariant()}}},        // a bet without its win
            {empty, {{0, 0}}},                              // a bet of 0 changes nothing
            {{30, QVariant(), 10, QVariant()}, {{45, 40}}}, // partly empty
        };
        for (int i = 0; i < cases.size(); ++i) {
            const int code = 100 + i;
            insert(db(), "Client", "CLIENTCODE, NICKNAME, ISACTIVE, BETMIN, BETMAX, WINMAX, LOOSEMAX",
                   QVariantList{code, QStringLiteral("К%1").arg(i), 1} + cases[i].stored);
            for (int b = 0; b < cases[i].bets.size(); ++b)
                insert(db(), "GameHist", "CLIENTCODE, PERSCODE, GAMECODE, STOLCODE, EVENTTIME, BET, WIN",
                       {code, 1, 1, 1, Day.addSecs(3600 + b), cases[i].bets[b].first, cases[i].bets[b].second});
        }
        DayCloseRules rules(DM, m_stat);
        Sql::runWrite(db(), [&] { rules.StatClient(Day, DayEnd); });

        const auto orZero = [](const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); };
        for (int i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            const BetExtremes stored{orZero(c.stored[0]), orZero(c.stored[1]), orZero(c.stored[2]), orZero(c.stored[3])};
            BetExtremes day{c.bets[0].first, c.bets[0].first, -1e300, -1e300};
            for (const auto &[betSum, win] : c.bets) {
                day.betMin = std::min(day.betMin, betSum);
                day.betMax = std::max(day.betMax, betSum);
                if (!win.isNull()) {
                    day.winMax = std::max(day.winMax, win.toDouble() - betSum);
                    day.looseMax = std::max(day.looseMax, betSum - win.toDouble());
                }
            }
            day.winMax = day.winMax == -1e300 ? 0 : day.winMax;
            day.looseMax = day.looseMax == -1e300 ? 0 : day.looseMax;
            const BetExtremes merged = BetExtremes::merge(stored, day);
            QVariantList expected = c.stored;
            if (merged != stored)
                expected = {merged.betMin, merged.betMax, merged.winMax, merged.looseMax};
            const QVariantMap row = Sql::rows(db(), "select BETMIN, BETMAX, WINMAX, LOOSEMAX from Client where CLIENTCODE = :C",
                                              {{"C", 100 + i}})
                                        .value(0);
            QStringList got, want;
            for (int k = 0; k < 4; ++k) {
                const QVariant v = row.value(QStringList{"BETMIN", "BETMAX", "WINMAX", "LOOSEMAX"}.at(k));
                got << (v.isNull() ? QStringLiteral("-") : QString::number(v.toDouble()));
                want << (expected[k].isNull() ? QStringLiteral("-") : QString::number(expected[k].toDouble()));
            }
            QVERIFY2(got == want, qPrintable(QStringLiteral("case %1: %2, expected %3").arg(i).arg(got.join('|'), want.join('|'))));
        }
    }

    // A table whose day the database refuses to rewrite keeps its rows and is named in a
    // notice; the others are rewritten. A single refused row is only left out.
    void refusedTable()
    {
        reset();
        Sql::exec(db(), "create exception STAT_REFUSED 'refused'");
        Sql::exec(db(), "create trigger TR_REFUSE_BETS for Client_Bets before delete as begin exception STAT_REFUSED; end");
        Sql::exec(db(), "create trigger TR_REFUSE_ONE for Client_Game before insert as begin "
                        "if (new.GAMECODE = 2) then exception STAT_REFUSED; end");
        MessageRecorder recorder;
        DayCloseRules rules(DM, m_stat);
        const auto [done, told] = rules.calcResults();
        Sql::exec(db(), "drop trigger TR_REFUSE_BETS");
        Sql::exec(db(), "drop trigger TR_REFUSE_ONE");
        Sql::exec(db(), "drop exception STAT_REFUSED");
        QVERIFY(done);
        QCOMPARE(rows(db(), "Client_Bets", "CDROP, CRESULT", Day), QStringList{"9|9"});
        QCOMPARE(rows(db(), "Client_Game", "CLIENTCODE, GAMECODE", Day), (QStringList{"1|1", "2|1"}));
        QCOMPARE(rows(db(), "Client_Cash", "CLIENTCODE, CDROP, CRESULT", Day), QStringList{"1|1000|-600"});
        QCOMPARE(told, (QList<DayMessage>{{DayMessage::Kind::Notice, "Статистика дня не записана в таблицу Client_Bets"}}));
        QCOMPARE(recorder.texts(), QStringList());
    }
};

ORLENTA_TEST_MAIN(TestDayStat)
#include "tst_daystat.moc"
