// Business times are wall-clock values: a workstation in a zone with summer time must not
// see a stored time, a day or a minute move. The test runs as if in such a zone.
#include "DataModule.h"
#include "DatasetModel.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "WallTime.h"
#include "WallTimeSession.h"
#include "u_GlobalFunction.h"

#include <QGuiApplication>
#include <QTimeZone>
#include <QtTest>

class TestWallTime : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
    }

    void timesInsideTheSpringGapSurviveTheDatabase()
    {
        // 02:30 on the last Sunday of March does not exist on a Berlin clock.
        const QDateTime gap = WallTime::make(QDate(2026, 3, 29), QTime(2, 30, 15));
        Sql::exec(DM->ZConnection, QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)"),
                  {{QStringLiteral("B"), gap}, {QStringLiteral("E"), gap.addDays(1)}});
        DM->ZQ_CurDay->open();
        QCOMPARE(DM->ZQ_CurDay->value(QStringLiteral("DAYBEGIN")).toDateTime(), gap);
        QCOMPARE(DM->ZQ_CurDay->value(QStringLiteral("DAYEND")).toDateTime().time(), QTime(2, 30, 15));
        DM->curDayDelete(gap);
    }

    void dayArithmeticKeepsTheClockTime()
    {
        const QDateTime begin = WallTime::make(QDate(2026, 10, 24), QTime(8, 0));
        // Across the autumn change a day is still 24 hours of clock time and 1440 minutes.
        QCOMPARE(begin.addDays(1).time(), QTime(8, 0));
        QCOMPARE(begin.secsTo(begin.addDays(1)), 86400);
        QCOMPARE(begin.addSecs(86400), begin.addDays(1));
    }

    void workstationClockIsTheLocalZone()
    {
        const QDateTime berlin = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Berlin"));
        const QDateTime wall = WallTime::now();
        QVERIFY(qAbs(WallTime::make(berlin.date(), berlin.time()).secsTo(wall)) < 5);
    }

    void gridShowsCaptionsFormatsAndFieldNames()
    {
        Sql::exec(DM->ZConnection,
                  QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH) values (:B, :E, 1, 1234567.5)"),
                  {{QStringLiteral("B"), WallTime::make(QDate(2026, 8, 4), QTime(8, 0))},
                   {QStringLiteral("E"), WallTime::make(QDate(2026, 8, 5), QTime(8, 0))}});
        DM->ZQ_OperDay->open();
        DatasetModel model(DM->ZQ_OperDay);
        model.setColumns({{QStringLiteral("DAYBEGIN"), {}, {}, {}},
                          {QStringLiteral("STARTCASH"), {}, {}, {}},
                          {QStringLiteral("STATENAME"), QStringLiteral("Состояние дня"), {}, {}}});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Начало дня"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Состояние дня"));
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::UserRole).toString(), QStringLiteral("STARTCASH"));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("04.08  8:00"));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("1 234 567.50"));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("Открыт"));
        QCOMPARE(DatasetModel::formatValue(WallTime::make(QDate(2026, 8, 4)), QStringLiteral("d mmmm yyyy")),
                 QStringLiteral("4 августа 2026"));
    }

    void missingTableStopsTheDataModule()
    {
        Sql::exec(DM->ZConnection, QStringLiteral("drop table HGraf"));
        bool stopped = false;
        try {
            DM->Init();
        } catch (const DbError &e) {
            stopped = true;
            QVERIFY2(e.message().contains(QLatin1String("HGRAF"), Qt::CaseInsensitive), qPrintable(e.message()));
        }
        // Known fault: the statements kept on this attachment still see the table dropped in it.
        QEXPECT_FAIL("", "kept statements hold a table dropped in their own attachment", Continue);
        QVERIFY2(stopped, "the data module opened without a table it reads");
    }

    void embeddedEngineAnswersTheWorkstationsWallClock()
    {
        // The process keeps its clock in UTC; the business clock is still Berlin's.
        TestDatabase::setServerTime(DM->ZConnection, QDateTime());
        QVERIFY(qAbs(GetCurTime().secsTo(WallTime::now())) < 5);
        QVERIFY(qAbs(GetCurTime().secsTo(WallTime::wall(QDateTime::currentDateTimeUtc()))) > 3000);
    }

    void zoneScheduleListsTheComingChanges()
    {
        // Berlin: one hour ahead of UTC in winter, two in summer, a change every half year.
        const QStringList parts = WallTime::zoneSchedule().split(QLatin1Char(';'));
        QVERIFY(parts.first() == QLatin1String("3600") || parts.first() == QLatin1String("7200"));
        QVERIFY2(parts.size() >= 12, qPrintable(parts.join(QLatin1Char(';'))));
        qint64 previous = 0;
        for (const QString &change : parts.mid(1)) {
            const qint64 second = change.section(QLatin1Char(','), 0, 0).toLongLong();
            QVERIFY(second > previous);
            previous = second;
            QVERIFY(change.endsWith(QLatin1String(",3600")) || change.endsWith(QLatin1String(",7200")));
        }
        QVERIFY(WallTime::zoneSchedule().size() <= 255);
    }

    void sessionFollowsTheChangeThatHasBegun()
    {
        // A change an hour ago to +2 h, the next one an hour ahead: the engine's clock
        // (UTC in this process) reads two hours on.
        const qint64 nowUtc = QDateTime::currentSecsSinceEpoch();
        const QString schedule = QStringLiteral("3600;%1,7200;%2,3600").arg(nowUtc - 3600).arg(nowUtc + 3600);
        Sql::scalar(DM->ZConnection,
                    QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_WALL_ZONE', :Z) from rdb$database"),
                    {{QStringLiteral("Z"), schedule}});
        const QDateTime expected = WallTime::wall(QDateTime::currentDateTimeUtc()).addSecs(7200);
        QVERIFY(qAbs(GetCurTime().secsTo(expected)) < 5);
        WallTime::attachSession(DM->ZConnection);
        QVERIFY(qAbs(GetCurTime().secsTo(WallTime::now())) < 5);
    }

    void serverClockFallsBackToTheWorkstation()
    {
        DM->ZConnection.close();
        QVERIFY(qAbs(GetCurTime().secsTo(WallTime::now())) < 5);
    }
};

int main(int argc, char *argv[])
{
    qputenv("TZ", "Europe/Berlin");
    WallTime::initProcess();
    QGuiApplication app(argc, argv);
    TestWallTime tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_walltime.moc"
