// The dataset layer's guards: a detail that cannot follow its master closes, logs and
// says so while the master stays usable, an error met while rows are fetched is raised,
// and a field name the statement lacks is caught.
#include "DataModule.h"
#include "Dataset.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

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

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("detail .*ZQ_PitNumber.* closed.*ZQ_Pits")));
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

private:
    TestDatabase db;
};

ORLENTA_TEST_MAIN(TestDataset)
#include "tst_dataset.moc"
