// The dataset layer's guards: a detail that cannot follow its master closes, logs and
// says so while the master stays usable, an error met while rows are fetched is raised,
// a field name the statement lacks is caught, and a read away gives what a read here gives.
#include "AwayRead.h"
#include "DataModule.h"
#include "FbConnect.h"
#include "HoldingProxy.h"
#include "Dataset.h"
#include "KeptStatement.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QSqlRecord>
#include <QtTest>

#include <atomic>
#include <thread>

class TestDataset : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        for (int code : {1, 2, 3})
            Sql::exec(DM->ZConnection, QStringLiteral("insert into Pits (PITCODE, PITNAME) values (:C, 'Пит')"),
                      {{QStringLiteral("C"), code}});
    }

    // The detail's statement fails when the master moves (the table it reads is gone).
    void detailThatCannotReopenLeavesMasterUsable()
    {
        Dataset master(QStringLiteral("ZQ_Pits"), QStringLiteral("select PITCODE, PITNAME from Pits order by PITCODE"));
        master.setDatabase(DM->ZConnection);
        master.setKeyFields({QStringLiteral("PITCODE")});
        Dataset detail(QStringLiteral("ZQ_PitNumber"),
                       QStringLiteral("select cast(:Code as integer) * 10 as N from rdb$database"));
        detail.setDatabase(DM->ZConnection);
        detail.setMaster(&master, {{QStringLiteral("Code"), QStringLiteral("PITCODE")}});
        Dataset nested(QStringLiteral("ZQ_Nested"), QStringLiteral("select cast(:N as integer) as M from rdb$database"));
        nested.setDatabase(DM->ZConnection);
        nested.setMaster(&detail, {{QStringLiteral("N"), QStringLiteral("N")}});
        master.open();
        detail.open();
        nested.open();
        QCOMPARE(detail.value(QStringLiteral("N")).toInt(), 10);
        QCOMPARE(nested.value(QStringLiteral("M")).toInt(), 10);
        QSignalSpy failed(&detail, &Dataset::failed);
        const QString good = detail.sql();
        detail.setSql(QStringLiteral("select N from NoSuchTable where PITCODE = :Code"));

        // The log names the place that caught the failure and the statement's own error.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^detail ZQ_PitNumber closed, it could not follow ZQ_Pits "
                                               "at Dataset\\.cpp:\\d+ \\(Dataset::\\w+\\): .*NOSUCHTABLE")));
        master.next(); // no exception reaches the master's caller
        QCOMPARE(master.value(QStringLiteral("PITCODE")).toInt(), 2);
        QVERIFY(!detail.isOpen());
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        // What hangs on the detail lets go of the old client's rows.
        QVERIFY(nested.value(QStringLiteral("M")).isNull());

        // The master re-reads and moves on as before; the detail follows again.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("detail .*ZQ_PitNumber.* closed")));
        master.refresh();
        QCOMPARE(master.value(QStringLiteral("PITCODE")).toInt(), 2);
        QCOMPARE(failed.size(), 2);
        detail.setSql(good);
        QVERIFY(master.next());
        QVERIFY(detail.isOpen());
        QCOMPARE(detail.value(QStringLiteral("N")).toInt(), 30);
        QCOMPARE(nested.value(QStringLiteral("M")).toInt(), 30);

        // A detail its user closed stays closed.
        detail.close();
        master.first();
        QVERIFY(!detail.isOpen());
        QCOMPARE(failed.size(), 2);
    }

    // Some errors come only while rows are fetched: they are raised, not read as no rows.
    void fetchErrorIsRaised()
    {
        const QString sql = QStringLiteral("select 100 / (PITCODE - 2) as N from Pits order by PITCODE");
        QVERIFY_THROWS_EXCEPTION(DbError, Sql::rows(DM->ZConnection, sql));
        QVERIFY_THROWS_EXCEPTION(
            DbError, Sql::scalar(DM->ZConnection, QStringLiteral("select 1 / (count(*) - 3) from Pits")));
        QCOMPARE(Sql::rows(DM->ZConnection, sql + QStringLiteral(" rows 1")).size(), 1);
    }

    // A reopened dataset runs the statement it prepared the first time (the server keeps
    // it: one statement of this connection, the same one) with its parameters bound
    // afresh, and still sees rows another connection committed meanwhile. A new text,
    // and a connection opened again, prepare anew.
    void reopenKeepsItsPreparedStatement()
    {
        const QString text = QStringLiteral("select /* kept */ PITCODE, PITNAME from Pits where PITCODE >= :From "
                                            "order by PITCODE");
        Dataset pits(QStringLiteral("ZQ_Pits"), text);
        pits.setDatabase(DM->ZConnection);
        const auto statements = [] {
            return Sql::rows(DM->ZConnection,
                             QStringLiteral("select MON$STATEMENT_ID from MON$STATEMENTS where MON$ATTACHMENT_ID = "
                                            "current_connection and MON$SQL_TEXT starting with 'select /* kept */'"));
        };
        pits.setParam(QStringLiteral("From"), 2);
        pits.open();
        QCOMPARE(pits.rowCount(), 2);
        const auto first = statements();
        QCOMPARE(first.size(), 1);

        QSqlDatabase other = db.openConnection(QStringLiteral("workstation2"));
        Sql::exec(other, QStringLiteral("insert into Pits (PITCODE, PITNAME) values (4, 'Новый')"));
        pits.refresh();
        QCOMPARE(pits.rowCount(), 3);
        pits.setParam(QStringLiteral("From"), 3);
        pits.open();
        QCOMPARE(pits.rowCount(), 2);
        QCOMPARE(pits.value(QStringLiteral("PITCODE")).toInt(), 3);
        QCOMPARE(statements(), first);
        Sql::exec(other, QStringLiteral("delete from Pits where PITCODE = 4"));
        pits.open();
        QCOMPARE(pits.rowCount(), 1);
        QCOMPARE(statements(), first);

        // A changed text is a new statement; the old one is let go.
        pits.setSql(QString(text).replace(QStringLiteral(">="), QStringLiteral(">")));
        pits.open();
        QCOMPARE(pits.rowCount(), 0);
        const auto second = statements();
        QCOMPARE(second.size(), 1);
        QVERIFY(second != first);

        // The connection opened again (as after a lost connection): prepared on the new one.
        DM->ZConnection.close();
        QVERIFY(DM->ZConnection.open());
        pits.setSql(text);
        pits.open();
        QCOMPARE(pits.rowCount(), 1);
        pits.open();
        QCOMPARE(statements().size(), 1);
    }

    // Values read through a kept statement are those the Qt driver gives: the same types,
    // nulls typed, texts, times and blobs alike.
    void keptValuesAreTheDriversValues()
    {
        const QString sql = QStringLiteral(
            "select cast(:I as smallint) as S, cast(:I as integer) as I, cast(:I as bigint) as B, "
            "cast(:D as double precision) as D, cast(:D as numeric(15, 2)) as N, cast(:D as float) as F, "
            "cast(:T as timestamp) as T, cast(:T as date) as DT, cast(:T as time) as TM, "
            "cast(:X as varchar(20)) as V, cast(:X as char(6)) as C, cast(cast(:X as varchar(20)) as blob sub_type 0) as BL, "
            "(1 = :I) as BO from rdb$database");
        const QVariantMap values{{QStringLiteral("I"), 1},
                                 {QStringLiteral("D"), 12.25},
                                 {QStringLiteral("T"), QDateTime(QDate(2026, 3, 10), QTime(12, 30, 15, 250), Qt::UTC)},
                                 {QStringLiteral("X"), QStringLiteral("Пит")}};
        for (const QVariantMap &params : {values, QVariantMap()}) {
            QSqlQuery q = Sql::run(DM->ZConnection, sql, params);
            QVERIFY(q.next());
            KeptStatement kept(DM->ZConnection, sql, QStringLiteral("test"));
            QVariantList row;
            QVERIFY(kept.run(params, [](const QStringList &) {}, [&row](const QVariantList &r) { row = r; }));
            QCOMPARE(row.size(), q.record().count());
            for (int i = 0; i < row.size(); ++i) {
                const QVariant want = q.value(i);
                QVERIFY2(row.at(i).metaType() == want.metaType() && row.at(i).isNull() == want.isNull()
                             && row.at(i) == want,
                         qPrintable(QStringLiteral("%1: %2 %3 %6, driver %4 %5 %7")
                                        .arg(q.record().fieldName(i), row.at(i).metaType().name(),
                                             row.at(i).toString(), want.metaType().name(), want.toString())
                                        .arg(row.at(i).isNull())
                                        .arg(want.isNull())));
            }
        }
    }

    void unknownFieldIsCaught()
    {
#ifndef QT_NO_DEBUG
        QSKIP("a debug build asserts on an unknown field");
#endif
        Dataset pits(QStringLiteral("ZQ_Pits"), QStringLiteral("select PITCODE, PITNAME from Pits order by PITCODE"));
        pits.setDatabase(DM->ZConnection);
        pits.open();
        QVERIFY(pits.hasField(QStringLiteral("pitname")));
        QVERIFY(!pits.hasField(QStringLiteral("PITNAM"))); // asking is no error
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ZQ_Pits.*has no field.*PITNAM")));
        QVERIFY(pits.value(QStringLiteral("PITNAM")).isNull());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ZQ_Pits.*has no field.*CODE")));
        QVERIFY(!pits.locate(QStringLiteral("CODE"), 1));
    }

    // A read away gives the rows a read here gives (the clock pinned on the session
    // included); work that needs every row waits for them; a newer read supersedes an older
    // one, whose rows never arrive.
    void readAway()
    {
        const QString sql = QStringLiteral("select PITCODE, PITNAME, getExactTimestamp() as NOW_ from Pits "
                                           "where PITCODE >= :From order by PITCODE");
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 10, 20));
        Dataset here(QStringLiteral("ZQ_Here"), sql);
        here.setDatabase(DM->ZConnection);
        here.setParam(QStringLiteral("From"), 1);
        here.open();
        Dataset away(QStringLiteral("ZQ_Away"), sql);
        away.setDatabase(DM->ZConnection);
        away.setParam(QStringLiteral("From"), 1);
        away.openAway();
        QVERIFY(away.isReading());
        QVERIFY(!away.isOpen());
        away.readRest();
        QVERIFY(!away.isReading());
        QCOMPARE(away.fieldNames(), here.fieldNames());
        QCOMPARE(away.rowCount(), 3);
        for (int r = 0; r < here.rowCount(); ++r)
            for (const QString &f : here.fieldNames())
                QCOMPARE(away.valueAt(r, f), here.valueAt(r, f));
        QCOMPARE(away.valueAt(0, QStringLiteral("NOW_")).toDateTime(), at(2025, 3, 10, 20));

        QSignalSpy opened(&away, &Dataset::opened);
        QSignalSpy finished(&away, &Dataset::readFinished);
        away.openAway();
        away.setParam(QStringLiteral("From"), 3);
        away.openAway();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(away.rowCount(), 1);
        QCOMPARE(away.value(QStringLiteral("PITCODE")).toInt(), 3);
        TestDatabase::setServerTime(DM->ZConnection, QDateTime());
    }

    // A read superseded while its rows come: pieces it handed over before it was stopped
    // (still waiting as events) never reach the rows of the newer read.
    void supersededReadDeliversNothingMore()
    {
        Dataset away(QStringLiteral("ZQ_Away"), EndlessRows);
        away.setDatabase(DM->ZConnection);
        away.openAway();
        QTRY_VERIFY(away.isOpen());
        QVERIFY(away.isReading());
        // The reading thread goes on handing pieces over; they wait for this thread.
        QThread::msleep(300);
        QSignalSpy finished(&away, &Dataset::readFinished);
        away.setSql(QStringLiteral("select PITCODE from Pits where PITCODE = 3"));
        away.openAway();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(away.fieldNames(), QStringList{"PITCODE"});
        QCOMPARE(away.rowCount(), 1);
        QCOMPARE(away.value(QStringLiteral("PITCODE")).toInt(), 3);
        QCOMPARE(statementsAway(DM->ZConnection), 0);
    }

    // A statement the engine works on long before a first row is cancelled on the server
    // when a newer read (or the dataset's end) supersedes it: the read after it runs at
    // once on the same connection, and nothing of it stays running.
    void supersededStatementIsCancelled_data()
    {
        QTest::addColumn<bool>("byDelete");
        QTest::newRow("a newer read") << false;
        QTest::newRow("the dataset deleted") << true;
    }
    void supersededStatementIsCancelled()
    {
        QFETCH(bool, byDelete);
        auto away = std::make_unique<Dataset>(QStringLiteral("ZQ_Away"), EndlessCount);
        away->setDatabase(DM->ZConnection);
        away->openAway();
        QTRY_COMPARE(statementsAway(DM->ZConnection), 1);
        if (byDelete) {
            away.reset();
            away = std::make_unique<Dataset>(QStringLiteral("ZQ_Away"));
            away->setDatabase(DM->ZConnection);
        }
        QSignalSpy finished(away.get(), &Dataset::readFinished);
        away->setSql(QStringLiteral("select count(*) as N from Pits"));
        away->openAway();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(away->value(QStringLiteral("N")).toInt(), 3);
        QTRY_COMPARE(statementsAway(DM->ZConnection), 0);
    }

    // A stop requested before its read's connection is known (the read between its look at
    // the stop and its statement) still cancels the statement: it does not run to its end.
    void stopBeforeItsConnectionIsKnown()
    {
        QSqlDatabase conn = db.openConnection(QStringLiteral("stopped early"));
        Away::Stop stop;
        stop.request();
        stop.setConnection(FbConnect::dbHandle(conn));
        // The test's own limit: the statement is cancelled after ten seconds at the latest.
        Away::Stop limit;
        limit.setConnection(FbConnect::dbHandle(conn));
        std::atomic<bool> ended{false};
        std::thread watch([&] {
            for (int i = 0; i < 100 && !ended; ++i)
                QThread::msleep(100);
            if (!ended)
                limit.request();
        });
        {
            QSqlQuery q(conn);
            const bool ran = q.prepare(EndlessCount) && q.exec() && q.next();
            ended = true;
            watch.join();
            QVERIFY(!ran);
            QVERIFY2(!limit.requested(), "the statement ran until the test's limit");
            stop.disarm();
            limit.disarm();
        }
        QCOMPARE(Sql::scalar(conn, QStringLiteral("select count(*) from rdb$database")).toInt(), 1);
    }

    // Through the local server, with a server that holds new attachments until told: a read
    // superseded while the connection opens runs no statement (one that sorts for hours
    // before its first row would hold the connection from the next read), and many reads
    // superseded at all points of their rows leave no connection or open transaction
    // behind. What it does not reach is a cancel left pending when a read ends: the engine
    // takes a cancel only while it runs a call of the connection (one raised between
    // calls is refused), so that needs a cancel that lands in a call's last instants,
    // after its last look at it, which no test can aim at; the read's disarm before it
    // releases its statement is there for it.
    void readsAwayOnServer()
    {
        QVERIFY2(server.isValid(), qPrintable(server.error()));
        QSqlDatabase admin = server.openConnection(QStringLiteral("admin"));
        HoldingProxy proxy;
        QSqlDatabase viaProxy = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("via-proxy"));
        viaProxy.setHostName(QStringLiteral("localhost"));
        viaProxy.setPort(proxy.port());
        viaProxy.setDatabaseName(server.filePath());
        viaProxy.setUserName(server.target().user);
        viaProxy.setPassword(server.target().password);
        viaProxy.setConnectOptions(QStringLiteral("ISC_DPB_CONNECT_TIMEOUT=20"));
        QVERIFY2(viaProxy.open(), qPrintable(viaProxy.lastError().text()));
        {
            Dataset away(QStringLiteral("ZQ_Away"), EndlessSort);
            away.setDatabase(viaProxy);
            QSignalSpy finished(&away, &Dataset::readFinished);
            proxy.hold();
            away.openAway();
            QTRY_COMPARE(proxy.held(), 1); // the read waits for its connection
            away.setSql(QStringLiteral("select count(*) as N from rdb$database"));
            away.openAway();
            proxy.release();
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(away.value(QStringLiteral("N")).toInt(), 1);
            QCOMPARE(statementsAway(viaProxy), 0);

            const int attachments = Sql::scalar(admin, QStringLiteral("select count(*) from mon$attachments")).toInt();
            const int transactions = Sql::scalar(admin, QStringLiteral("select count(*) from mon$transactions")).toInt();
            away.setSql(EndlessRows);
            for (int i = 0; i < 60; ++i) {
                away.openAway();
                QTest::qWait(i % 7 * 10);
            }
            away.setSql(QStringLiteral("select count(*) as N from rdb$database"));
            away.openAway();
            QTRY_COMPARE(finished.size(), 2);
            QCOMPARE(away.value(QStringLiteral("N")).toInt(), 1);
            QCOMPARE(statementsAway(viaProxy), 0);
            QCOMPARE(Sql::scalar(admin, QStringLiteral("select count(*) from mon$attachments")).toInt(), attachments);
            QCOMPARE(Sql::scalar(admin, QStringLiteral("select count(*) from mon$transactions")).toInt(), transactions);
        }
        viaProxy.close();
    }

private:
    // Rows without end, as fast as the engine reads them; a count the engine works on for
    // hours before its one row, and a sort it works on for hours when the statement runs
    // (of no rows: nothing spills to disk).
    inline static const QString EndlessRows =
        QStringLiteral("select a.RDB$TYPE as N, b.RDB$TYPE_NAME as NAME from RDB$TYPES a, RDB$TYPES b, RDB$TYPES c");
    inline static const QString EndlessSort =
        QStringLiteral("select a.RDB$TYPE as N from RDB$TYPES a, RDB$TYPES b, RDB$TYPES c, RDB$TYPES d, RDB$TYPES e "
                       "where a.RDB$TYPE + b.RDB$TYPE + c.RDB$TYPE + d.RDB$TYPE + e.RDB$TYPE < 0 order by 1");
    inline static const QString EndlessCount =
        QStringLiteral("select count(*) as N from RDB$TYPES a, RDB$TYPES b, RDB$TYPES c, RDB$TYPES d, RDB$TYPES e");

    // Statements running on attachments other than the connection's own (the reads away).
    static int statementsAway(const QSqlDatabase &db)
    {
        return Sql::scalar(db, QStringLiteral("select count(*) from mon$statements where mon$state = 1 "
                                              "and mon$attachment_id <> current_connection"))
            .toInt();
    }

    TestDatabase db;
    TestDatabase server{TestDatabase::Mode::Server};
};

ORLENTA_TEST_MAIN(TestDataset)
#include "tst_dataset.moc"
