// Two workstations on the local server change the days at the same moment: the database
// keeps one row per day and one current day, and the workstation that comes second is
// told so instead of overwriting the other's work.
#include "DayFixture.h"
#include "DriverTransaction.h"
#include "MessageRecorder.h"
#include "OperDayRules.h"
#include "u_GlobalConstant.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <thread>

using namespace DayFixture;
using R = OperDayRules;

namespace {
// The other workstation, on a thread and a connection of its own: it writes in a
// transaction it keeps open until this workstation's statement containing `waitFor` is
// seen waiting for it in the server's monitoring tables (no text: until this workstation
// waits to start its transaction), then commits. So this
// workstation has read the tables before the other's write was committed, and meets it
// only when it writes.
class OtherWorkstation
{
public:
    OtherWorkstation(const AdminDb::Target &target, const QString &sql, const QVariantMap &params, const QString &waitFor)
        : m_thread([=, this] { run(target, sql, params, waitFor); })
    {
        m_written.acquire();
    }
    ~OtherWorkstation()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Waits for the commit; true when this workstation was seen waiting before it.
    bool finish()
    {
        m_thread.join();
        return m_sawWait;
    }

private:
    void run(const AdminDb::Target &target, const QString &sql, const QVariantMap &params, const QString &waitFor)
    {
        try {
            work(target, sql, params, waitFor);
        } catch (const std::exception &e) {
            qWarning() << "other workstation failed:" << e.what();
            m_written.release();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QSqlDatabase::removeDatabase(QStringLiteral("monitor"));
    }

    void work(const AdminDb::Target &target, const QString &sql, const QVariantMap &params, const QString &waitFor)
    {
        {
            QSqlDatabase other = AdminDb::open(target, QStringLiteral("other"));
            QSqlDatabase monitor = AdminDb::open(target, QStringLiteral("monitor"));
            const QVariant otherId = Sql::scalar(other, QStringLiteral("select current_connection from rdb$database"));
            other.transaction();
            Sql::exec(other, sql, params);
            m_written.release();
            // A safety limit only: the statement normally shows within milliseconds.
            for (int i = 0; i < 600 && !m_sawWait; ++i) {
                // No text: this workstation waits to start its transaction, for the days
                // the other's write holds.
                m_sawWait = waitFor.isEmpty() ? DriverTransaction::startsUnderWay() > 0 : Sql::scalar(monitor,
                                        QStringLiteral("select count(*) from mon$statements where mon$state = 1 "
                                                       "and mon$attachment_id <> :Other "
                                                       "and mon$attachment_id <> current_connection "
                                                       "and mon$sql_text containing :Text"),
                                        {{QStringLiteral("Other"), otherId}, {QStringLiteral("Text"), waitFor}})
                                .toInt()
                    > 0;
                if (!m_sawWait)
                    QThread::msleep(100);
            }
            other.commit();
            other.close();
            monitor.close();
        }
    }

    QSemaphore m_written;
    bool m_sawWait = false;
    std::thread m_thread;
};
} // namespace

class TestDayRace : public QObject
{
    Q_OBJECT
private:
    TestDatabase tdb{TestDatabase::Mode::Server};
    QSqlDatabase db() const { return DM->ZConnection; }

private slots:
    void initTestCase()
    {
        QVERIFY2(tdb.isValid(), qPrintable(tdb.error()));
        QVERIFY(tdb.connectDM());
        signInAs(QStringLiteral("demo"));
    }

    void init()
    {
        clear(db());
        setParam(tdb, QStringLiteral("MaxDaysOpened"), QStringLiteral("2"));
        TestDatabase::setServerTime(db(), at(2026, 3, 10, 12, 0));
        DM->ZQ_CurDay->refresh();
    }

    // Both make a day current while there is none: the other's insert commits first, this
    // one's insert is refused by the single-row index, and its rerun finds the table
    // changed: it gives up with its message, and the other's day stays current.
    void makeCurrentTogether()
    {
        addDay(db(), QDate(2026, 3, 9), 1);
        addDay(db(), QDate(2026, 3, 10), 1);
        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        QVERIFY(rules.list()->locate(QStringLiteral("DAYBEGIN"), at(2026, 3, 10, 8)));

        OtherWorkstation other(tdb.target(),
                               QStringLiteral("insert into CurDay (DAYBEGIN, DAYEND) values (:B, :E)"),
                               {{QStringLiteral("B"), at(2026, 3, 9, 8)}, {QStringLiteral("E"), at(2026, 3, 10, 8)}},
                               QStringLiteral("insert into CurDay"));
        const auto [result, told] = rules.SetCurDay(attended());
        QVERIFY(other.finish());
        QCOMPARE(result, R::CurDay::Failed);
        QCOMPARE(recorder.texts() + texts(told),
                 (QStringList{"День станет текущим для всей системы! Изменить текущий день?",
                              "Ошибка установки текущего дня!"}));
        QCOMPARE(curDays(db()), QList<QDateTime>{at(2026, 3, 9, 8)});
        QCOMPARE(audit(db()), QStringList());
    }

    // The other replaces the current day while this one does the same: this one's delete
    // waits, then finds the row gone, and gives up.
    void replaceCurrentTogether()
    {
        addDay(db(), QDate(2026, 3, 8), 1);
        addDay(db(), QDate(2026, 3, 9), 1);
        addDay(db(), QDate(2026, 3, 10), 1);
        setCurDay(db(), at(2026, 3, 8, 8));
        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        QVERIFY(rules.list()->locate(QStringLiteral("DAYBEGIN"), at(2026, 3, 10, 8)));

        OtherWorkstation other(tdb.target(),
                               QStringLiteral("delete from CurDay where DAYBEGIN = :Old"),
                               {{QStringLiteral("Old"), at(2026, 3, 8, 8)}}, QStringLiteral("delete from CurDay"));
        const auto [result, told] = rules.SetCurDay(attended());
        QVERIFY(other.finish());
        QCOMPARE(result, R::CurDay::Failed);
        QVERIFY(texts(told).contains(QStringLiteral("Ошибка установки текущего дня!")));
        QVERIFY(curDays(db()).isEmpty());
    }

    // Both open the same day: the second insert meets the key, the write helper runs the
    // operation again, and it finds the day there.
    void openSameDayTogether()
    {
        MessageRecorder recorder;
        R rules(DM);
        rules.SetFullPeriod();
        OtherWorkstation other(
            tdb.target(), QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)"),
            {{QStringLiteral("B"), at(2026, 3, 10, 8)}, {QStringLiteral("E"), at(2026, 3, 11, 8)}}, QString());
        const auto [result, told] = rules.OpenDay(attended(), [] { return std::optional<QDate>(QDate(2026, 3, 10)); });
        QVERIFY(other.finish());
        QCOMPARE(result, R::NewDay::Exists);
        QCOMPARE(recorder.texts() + texts(told), QStringList{"День с такой датой уже есть!"});
        QCOMPARE(Sql::scalar(db(), QStringLiteral("select count(*) from OperDay")).toInt(), 1);
        QCOMPARE(audit(db()), QStringList());
    }
};

ORLENTA_TEST_MAIN(TestDayRace)
#include "tst_dayrace.moc"
