// Long results read in chunks between events, seen from a second workstation on the
// local server: the reading attachment holds its statement and transaction only while
// rows remain, a refresh, close or new read in the middle releases the old statement,
// the grid and the printer get every row, a hold keeps a read's chunks for later, and a
// fetch that fails is never taken for the end of the rows. Also: values come back from
// the compact rows as they were read.
#include "DataModule.h"
#include "DatasetModel.h"
#include "GridPrinter.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_DM_Qel.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {
constexpr int Clients = 3000;
constexpr int Chunk = 200;
const QString kCode = QStringLiteral("CLIENTCODE");
} // namespace

class TestLongRead : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase other;
    TDM_Qel *qel = nullptr;
    QVariant attachment;

    Dataset *clients() const { return qel->ZQ_Clients; }
    // What the reading workstation holds on the server, seen from the other one.
    int openStatements() const
    {
        return Sql::scalar(other,
                           QStringLiteral("select count(*) from MON$STATEMENTS "
                                          "where MON$ATTACHMENT_ID = :A and MON$STATE <> 0"),
                           {{QStringLiteral("A"), attachment}})
            .toInt();
    }
    int transactions() const
    {
        return Sql::scalar(other, QStringLiteral("select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = :A"),
                           {{QStringLiteral("A"), attachment}})
            .toInt();
    }
    // A server-side loop (its ":i" is the block's own variable, not a parameter).
    static void runBlock(const QSqlDatabase &on, const QString &block)
    {
        QSqlQuery q(on);
        QVERIFY2(q.exec(block), qPrintable(q.lastError().text()));
    }
    static QString addClients(int from, int to)
    {
        return QStringLiteral("execute block as declare i integer = %1; begin while (i <= %2) do begin "
                              "insert into Client (CLIENTCODE, STCODE, USERCODE, FIO, NICKNAME, DEBET, CREDIT, "
                              "CLUBMEMBER, ISACTIVE, REGDATE) values (:i, mod(:i, 2), 1, 'Клиент ' || :i, 'Ник' || :i, "
                              "mod(:i, 50), mod(:i, 7), mod(:i, 2), 1, dateadd(:i minute to timestamp "
                              "'2024-01-01 10:00:00')); i = i + 1; end end")
            .arg(from)
            .arg(to);
    }
    static bool waitFinished(Dataset *ds)
    {
        if (!ds->isReading())
            return true;
        QSignalSpy finished(ds, &Dataset::readFinished);
        return finished.wait(30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        other = db.openConnection(QStringLiteral("workstation2"));
        runBlock(DM->ZConnection, addClients(1, Clients));
        qel = new TDM_Qel(*DM, this);
        DM_Qel = qel;
        qel->openAll();
        qel->clientsQuery().setSort(kCode, false);
        qel->applyClientsQuery();
        attachment = Sql::scalar(DM->ZConnection, QStringLiteral("select current_connection from rdb$database"));
    }

    void init()
    {
        clients()->close();
        QCOMPARE(openStatements(), 0);
    }

    void statementHeldOnlyWhileRowsRemain()
    {
        Dataset *ds = clients();
        ds->openInChunks(Chunk);
        QVERIFY(ds->isReading());
        QVERIFY(ds->rowCount() > 0 && ds->rowCount() <= Chunk);
        QCOMPARE(ds->value(kCode).toInt(), 1);
        QCOMPARE(openStatements(), 1);
        QCOMPARE(transactions(), 1);

        // Another workstation commits while the rows are read.
        Sql::exec(other, QStringLiteral("update Client set FIO = 'Изменён' where CLIENTCODE = :C"),
                  {{QStringLiteral("C"), Clients}});
        Sql::exec(other, QStringLiteral("insert into Client (CLIENTCODE, FIO, ISACTIVE) values (:C, 'Новый', 1)"),
                  {{QStringLiteral("C"), Clients + 1}});

        QVERIFY(waitFinished(ds));
        QCOMPARE(openStatements(), 0);
        QCOMPARE(transactions(), 0);
        QCOMPARE(ds->rowCount(), Clients); // one snapshot from the first row to the last
        QCOMPARE(ds->textAt(Clients - 1, QStringLiteral("FIO")), QStringLiteral("Клиент %1").arg(Clients));

        // The next refresh sees what was committed meanwhile.
        ds->refreshInChunks(Chunk);
        QVERIFY(waitFinished(ds));
        QCOMPARE(ds->rowCount(), Clients + 1);
        QCOMPARE(ds->textAt(Clients - 1, QStringLiteral("FIO")), QStringLiteral("Изменён"));
        QCOMPARE(openStatements(), 0);
        QCOMPARE(transactions(), 0);

        Sql::exec(other, QStringLiteral("delete from Client where CLIENTCODE > :C"), {{QStringLiteral("C"), Clients}});
        Sql::exec(other, QStringLiteral("update Client set FIO = 'Клиент ' || CLIENTCODE where CLIENTCODE = :C"),
                  {{QStringLiteral("C"), Clients}});
    }

    void firstChunkShortLaterOnesGrow()
    {
        Dataset *ds = clients();
        QList<int> chunks;
        connect(ds, &Dataset::rowsAppended, this, [&](int first, int last) { chunks << last - first + 1; });
        ds->openInChunks(Chunk);
        QVERIFY(ds->isReading());
        QVERIFY(ds->rowCount() <= Chunk);
        QVERIFY(waitFinished(ds));
        disconnect(ds, &Dataset::rowsAppended, this, nullptr);
        QCOMPARE(ds->rowCount(), Clients);
        // Fewer turns of the event loop than chunks of the first one's size would take.
        QVERIFY2(*std::max_element(chunks.begin(), chunks.end()) > Chunk, qPrintable(QString::number(chunks.size())));
        QVERIFY2(chunks.size() < Clients / Chunk - 1, qPrintable(QString::number(chunks.size())));
    }

    // While a hold lives (nested ones too) the read takes no turn of the event loop; it goes
    // on to its last row when the last hold ends.
    void holdKeepsTheChunksForLater()
    {
        Dataset *ds = clients();
        ds->openInChunks(Chunk);
        const int first = ds->rowCount();
        QVERIFY(ds->isReading());
        {
            const Dataset::ChunkHold outer;
            {
                const Dataset::ChunkHold inner;
                for (int i = 0; i < 50; ++i)
                    QCoreApplication::processEvents();
            }
            for (int i = 0; i < 50; ++i)
                QCoreApplication::processEvents();
            QCOMPARE(ds->rowCount(), first);
            QVERIFY(ds->isReading());
        }
        QVERIFY(waitFinished(ds));
        QCOMPARE(ds->rowCount(), Clients);
        QCOMPARE(openStatements(), 0);
    }

    // However long the statement takes to its first row, the first chunk brings a screen of
    // rows: on a busy machine a list must not open on one row and grow under the user's eyes.
    void slowFirstRowStillBringsAScreen()
    {
        runBlock(DM->ZConnection,
                 QStringLiteral("create procedure SLOW_ROWS returns (N integer) as declare t timestamp; begin "
                                "t = dateadd(%1 millisecond to cast('now' as timestamp)); "
                                "while (cast('now' as timestamp) < t) do n = 0; "
                                "while (n < 120) do begin n = n + 1; suspend; end end")
                     .arg(4 * Dataset::ChunkMs));
        {
            Dataset slow(QStringLiteral("SlowRows"), QStringLiteral("select N from SLOW_ROWS"));
            slow.setDatabase(DM->ZConnection);
            slow.openInChunks(Chunk);
            QVERIFY2(slow.rowCount() >= Dataset::MinChunkRows, qPrintable(QString::number(slow.rowCount())));
            QVERIFY(waitFinished(&slow));
            QCOMPARE(slow.rowCount(), 120);
        }
        runBlock(DM->ZConnection, QStringLiteral("drop procedure SLOW_ROWS"));
    }

    void interruptedRead_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("statementsAfter"); // open statements right after the action
        QTest::newRow("refresh") << "refresh" << 0;
        QTest::newRow("close") << "close" << 0;
        QTest::newRow("open again in chunks") << "openInChunks" << 1;
        QTest::newRow("refresh in chunks") << "refreshInChunks" << 1;
        QTest::newRow("closed by a listener of a chunk") << "listenerCloses" << 0;
        QTest::newRow("reopened by a listener of a chunk") << "listenerReopens" << 0;
    }

    void interruptedRead()
    {
        QFETCH(QString, action);
        QFETCH(int, statementsAfter);
        Dataset *ds = clients();
        ds->openInChunks(Chunk);
        QVERIFY(ds->isReading());
        const int shown = ds->rowCount();
        QSignalSpy finished(ds, &Dataset::readFinished);
        QSignalSpy failed(ds, &Dataset::readFailed);

        if (action == QLatin1String("refresh")) {
            ds->refresh();
        } else if (action == QLatin1String("close")) {
            ds->close();
        } else if (action == QLatin1String("openInChunks")) {
            ds->openInChunks(Chunk);
        } else if (action == QLatin1String("refreshInChunks")) {
            ds->refreshInChunks(Chunk);
            QCOMPARE(ds->rowCount(), shown); // the rows read before stay until the new ones are in
        } else {
            const bool reopen = action == QLatin1String("listenerReopens");
            QSignalSpy closed(ds, &Dataset::closed);
            QMetaObject::Connection c;
            c = connect(ds, &Dataset::rowsAppended, this, [&] {
                disconnect(c);
                if (reopen)
                    ds->open();
                else
                    ds->close();
            });
            QTRY_VERIFY_WITH_TIMEOUT(!ds->isReading(), 30000);
            QCOMPARE(closed.count(), reopen ? 0 : 1);
        }
        QCOMPARE(openStatements(), statementsAfter);

        QVERIFY(waitFinished(ds));
        QTest::qWait(50); // the old read's chunks must not come back
        QCOMPARE(openStatements(), 0);
        QCOMPARE(transactions(), 0);
        QCOMPARE(failed.count(), 0);
        const bool closes = action == QLatin1String("close") || action == QLatin1String("listenerCloses");
        QCOMPARE(ds->isOpen(), !closes);
        QCOMPARE(ds->rowCount(), closes ? 0 : Clients);
        // Only a chunked read that ran to its end says so; synchronous reads say nothing.
        const bool chunkedToTheEnd = action == QLatin1String("openInChunks") || action == QLatin1String("refreshInChunks");
        QCOMPARE(finished.count(), chunkedToTheEnd ? 1 : 0);
    }

    void refreshInChunksKeepsShownRowsAndTheCurrentClient()
    {
        Dataset *ds = clients();
        ds->open();
        QVERIFY(ds->locate(kCode, 2500));
        Sql::exec(other, QStringLiteral("update Client set FIO = 'Переименован' where CLIENTCODE = 2500"));
        Sql::exec(other, QStringLiteral("delete from Client where CLIENTCODE <= 10"));

        QSignalSpy opened(ds, &Dataset::opened);
        QSignalSpy current(ds, &Dataset::currentRowChanged);
        ds->refreshInChunks(Chunk);
        QVERIFY(ds->isReading());
        // Meanwhile the program's current client and its rows are those read before.
        QCOMPARE(ds->rowCount(), Clients);
        QCOMPARE(qel->currentClientCode().toInt(), 2500);
        QCOMPARE(ds->text(QStringLiteral("FIO")), QStringLiteral("Клиент 2500"));
        QCOMPARE(current.count(), 0);
        // The user moves meanwhile: that row is the one kept.
        QVERIFY(ds->locate(kCode, 2600));
        current.clear();

        QVERIFY(waitFinished(ds));
        QCOMPARE(ds->rowCount(), Clients - 10);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(current.count(), 1); // the client's details follow once
        QCOMPARE(qel->currentClientCode().toInt(), 2600);
        QVERIFY(ds->locate(kCode, 2500));
        QCOMPARE(ds->text(QStringLiteral("FIO")), QStringLiteral("Переименован"));

        Sql::exec(other, QStringLiteral("update Client set FIO = 'Клиент 2500' where CLIENTCODE = 2500"));
        runBlock(other, addClients(1, 10));
    }

    void gridAndPrinterGetEveryRow()
    {
        Dataset *ds = clients();
        DatasetModel model(ds);
        QTableView view;
        view.setModel(&model);
        view.resize(800, 400);
        view.show();
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        ds->openInChunks(Chunk);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), ds->rowCount());
        QVERIFY(model.canFetchMore({}));
        // A view scrolled to the end asks for more: the rows come at once.
        const int before = model.rowCount();
        model.fetchMore({});
        QVERIFY(model.rowCount() > before);
        QCOMPARE(model.rowCount(), ds->rowCount());
        QVERIFY(waitFinished(ds));
        QCOMPARE(model.rowCount(), Clients);
        QVERIFY(inserted.count() >= 1);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.index(Clients - 1, model.columnOf(kCode)).data().toInt(), Clients);
        // Later rows carry their calculated fields and lookups.
        QCOMPARE(ds->valueAt(Clients - 1, QStringLiteral("Saldo")).toDouble(), double(Clients % 50 - Clients % 7));
        QCOMPARE(ds->textAt(Clients - 2, QStringLiteral("member")), QStringLiteral("да"));

        // Printing in the middle of a read prints the whole list.
        ds->openInChunks(Chunk);
        QVERIFY(ds->isReading());
        GridPrinter printer;
        printer.setModel(&model);
        const GridPrinter::Table table = printer.table();
        QCOMPARE(table.rows.size(), Clients);
        QVERIFY(!ds->isReading());
        QCOMPARE(openStatements(), 0);
    }

    void workNeedingEveryRowReadsTheRest()
    {
        Dataset *ds = clients();
        ds->openInChunks(Chunk);
        QVERIFY(ds->locate(kCode, Clients - 5));
        QVERIFY(!ds->isReading());
        QCOMPARE(ds->value(kCode).toInt(), Clients - 5);
        QCOMPARE(openStatements(), 0);

        // A walk over the rows (a list without details following its current row).
        Dataset list(QStringLiteral("ZQ_List"), QStringLiteral("select CLIENTCODE from Client order by CLIENTCODE"));
        list.setDatabase(DM->ZConnection);
        list.openInChunks(Chunk);
        QVERIFY(list.isReading());
        int walked = 0;
        for (list.first(); !list.eof(); list.next())
            QCOMPARE(list.value(kCode).toInt(), ++walked);
        QCOMPARE(walked, Clients);
        QVERIFY(!list.isReading());

        // Inside a transaction whose commit would end the cursor, every row is read at once.
        SqlTransaction tx(DM->ZConnection);
        ds->openInChunks(Chunk);
        QVERIFY(!ds->isReading());
        QCOMPARE(ds->rowCount(), Clients);
        tx.commit();
    }

    void failingFetchIsNotTheEndOfTheRows_data()
    {
        QTest::addColumn<bool>("inChunks");
        QTest::newRow("every row at once") << false;
        QTest::newRow("in chunks") << true;
    }

    void failingFetchOfAStatementIsNoResult()
    {
        const QString failing =
            QStringLiteral("select CLIENTCODE, 100 / (CLIENTCODE - 2900) as X from Client order by CLIENTCODE");
        QVERIFY_THROWS_EXCEPTION(DbError, Sql::rows(DM->ZConnection, failing));
        QVERIFY_THROWS_EXCEPTION(
            DbError, Sql::scalar(DM->ZConnection, QStringLiteral("select 1 / (CLIENTCODE - CLIENTCODE) from Client")));
    }

    void failingFetchIsNotTheEndOfTheRows()
    {
        QFETCH(bool, inChunks);
        // The statement fails at row 2900, after many rows were delivered.
        Dataset ds(QStringLiteral("ZQ_Failing"),
                   QStringLiteral("select CLIENTCODE, 100 / (CLIENTCODE - 2900) as X from Client order by CLIENTCODE"));
        ds.setDatabase(DM->ZConnection);
        QSignalSpy failed(&ds, &Dataset::readFailed);
        QSignalSpy finished(&ds, &Dataset::readFinished);
        bool thrown = false;
        try {
            if (inChunks)
                ds.openInChunks(Chunk);
            else
                ds.open();
        } catch (const DbError &e) {
            thrown = true;
            QVERIFY2(e.message().contains(QStringLiteral("divide"), Qt::CaseInsensitive), qPrintable(e.message()));
        }
        if (!thrown) {
            QVERIFY(inChunks);
            QVERIFY(failed.wait(30000));
            QVERIFY2(failed.first().first().toString().contains(QStringLiteral("divide"), Qt::CaseInsensitive),
                     qPrintable(failed.first().first().toString()));
        }
        QCOMPARE(finished.count(), 0);
        QVERIFY(!ds.isOpen());
        QCOMPARE(ds.rowCount(), 0);
        QCOMPARE(openStatements(), 0);
        QCOMPARE(transactions(), 0);
    }

    void valuesComeBackAsRead()
    {
        const QString sql = QStringLiteral(
            "select cast(5 as smallint) as S, cast(70000 as integer) as I, cast(9000000000 as bigint) as B, "
            "cast(1.5 as double precision) as D, cast(2.25 as numeric(9,2)) as N, cast('ab' as char(5)) as C, "
            "cast('x y  ' as varchar(10)) as V, cast('' as varchar(5)) as E, cast('   ' as char(3)) as BL, "
            "cast(null as varchar(5)) as NV, cast(null as integer) as NI, cast(null as timestamp) as NT, "
            "timestamp '2025-03-30 02:30:00.125' as T, timestamp '0001-01-01 00:00:00' as T0, "
            "date '2025-03-10' as DT, time '20:15:30.5' as TM, true as BO, "
            "cast(lpad('', 8000, 'z') as varchar(8000)) as LONGTEXT, "
            "cast(lpad('', 5000, 'я') as blob sub_type text) as MEMO from rdb$database");
        const QVariantMap read = Sql::rows(DM->ZConnection, sql).value(0);
        QVERIFY(!read.isEmpty());

        Dataset ds(QStringLiteral("ZQ_Values"), sql);
        ds.setDatabase(DM->ZConnection);
        // Calculated values of every kind, long text and the null string included.
        const QString huge(70000, QLatin1Char('q'));
        const QDateTime wall = at(2025, 3, 30, 2, 30, 0, 125);
        ds.addCalcField(QStringLiteral("HUGE"), [&](const DatasetRow &) { return QVariant(huge); });
        ds.addCalcField(QStringLiteral("NULLTEXT"), [](const DatasetRow &) { return QVariant(QString()); });
        ds.addCalcField(QStringLiteral("NONE"), [](const DatasetRow &) { return QVariant(); });
        ds.addCalcField(QStringLiteral("WALL"), [&](const DatasetRow &) { return QVariant(wall); });
        ds.addCalcField(QStringLiteral("TWICE"),
                        [](const DatasetRow &row) { return row.value(QStringLiteral("I")).toInt() * 2; });
        ds.addFieldAlias(QStringLiteral("alias"), QStringLiteral("V"));
        ds.openInChunks();
        QVERIFY(waitFinished(&ds));
        QCOMPARE(ds.rowCount(), 1);

        for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
            const QVariant v = ds.value(it.key());
            QVERIFY2(v.typeId() == it.value().typeId(), qPrintable(it.key()));
            QVERIFY2(v.isNull() == it.value().isNull(), qPrintable(it.key()));
            QVERIFY2(v == it.value(), qPrintable(it.key()));
        }
        QCOMPARE(ds.text(QStringLiteral("C")), QStringLiteral("ab"));
        QCOMPARE(ds.text(QStringLiteral("BL")), QString());
        QCOMPARE(ds.value(QStringLiteral("T")).toDateTime(), wall);
        QCOMPARE(ds.value(QStringLiteral("LONGTEXT")).toString().size(), 8000);
        QCOMPARE(ds.value(QStringLiteral("HUGE")).toString(), huge);
        QVERIFY(ds.value(QStringLiteral("NULLTEXT")).toString().isNull());
        QVERIFY(!ds.value(QStringLiteral("NULLTEXT")).isNull());
        QVERIFY(ds.value(QStringLiteral("NONE")).isNull());
        QCOMPARE(ds.value(QStringLiteral("WALL")).toDateTime(), wall);
        QCOMPARE(ds.value(QStringLiteral("TWICE")).toInt(), 140000);
        QCOMPARE(ds.value(QStringLiteral("ALIAS")), ds.value(QStringLiteral("V")));
        QVERIFY(ds.fieldNames().contains(QStringLiteral("ALIAS")));
    }
};

ORLENTA_TEST_MAIN(TestLongRead)
#include "tst_longread.moc"
