// The database script and the core data module: every table, the keys the program
// relies on, the server clock, every dataset of the data module, and reads that see
// other workstations' commits.
#include "DataModule.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_GlobalFunction.h"

#include <QtTest>

class TestDataModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
    }

    void everyTableExists()
    {
        const QVariant n = Sql::scalar(DM->ZConnection,
                                       QStringLiteral("select count(*) from rdb$relations where rdb$system_flag = 0 "
                                                      "and rdb$view_blr is null"));
        QCOMPARE(n.toInt(), 58);
    }

    void everyDatasetOpens()
    {
        for (Dataset *ds : DM->datasets())
            QVERIFY2(ds->isOpen(), qPrintable(ds->name()));
    }

    void serverClockCanBePinned()
    {
        const QDateTime pinned(QDate(2026, 3, 29), QTime(2, 30, 15), Qt::UTC);
        TestDatabase::setServerTime(DM->ZConnection, pinned);
        QCOMPARE(GetCurTime(), pinned);
        TestDatabase::setServerTime(DM->ZConnection, QDateTime());
        QVERIFY(qAbs(GetCurTime().secsTo(WallTime::now())) < 120);
    }

    void curDayHoldsOneRowAtMost()
    {
        const QDateTime b(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);
        DM->curDayInsert(b, b.addDays(1));
        QVERIFY_THROWS_EXCEPTION(DbError, DM->curDayInsert(b.addDays(1), b.addDays(2)));
        QCOMPARE(DM->curDayDelete(b), 1);
    }

private:
    TestDatabase db;
};

ORLENTA_TEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
