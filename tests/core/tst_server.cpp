// Work against the local Firebird server: the connection errors users see, and several
// workstations on one database (reads that see each other's commits, keys that refuse
// the second of two simultaneous inserts).
#include "DataModule.h"
#include "Dataset.h"
#include "Messages.h"
#include "PasswordHash.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "U_Hash.h"
#include "u_GlobalFunction.h"

#include <QtTest>

class TestServer : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase other;

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        other = db.openConnection(QStringLiteral("workstation2"));
    }

    void connectionErrors_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        const QString good = TestDatabase::serverPassword();
        QTest::newRow("wrong path") << "127.0.0.1" << 3050 << "/nonexistent/hall.fdb" << good
                                    << "База данных не найдена: /nonexistent/hall.fdb";
        QTest::newRow("unreachable host") << "127.0.0.1" << 3059 << db.filePath() << good
                                          << "Ошибка подключения к серверу 127.0.0.1";
        QTest::newRow("wrong password") << "127.0.0.1" << 3050 << db.filePath() << good + "x"
                                        << "Неверно указаны имя пользователя и пароль";
    }

    void connectionErrors()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, password);
        QStringList shown;
        Messages::setHandler([&](const Messages::Shown &m) {
            shown << m.text;
            return true;
        });
        {
            // A data module of its own, so the test's connection stays as it is.
            TDM probe(nullptr, QStringLiteral("probe"));
            ConnectionSettings s;
            s.hostName = host;
            s.port = port;
            s.database = database;
            s.password = password;
            QVERIFY(!probe.DB_connect(s));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        Messages::clearHandler();
        QCOMPARE(shown.size(), 1);
        QTEST(shown.first(), "shown");
    }

    void refreshSeesAnotherWorkstationsCommit()
    {
        Dataset pits(QStringLiteral("ZQ_Pits"), QStringLiteral("select PITCODE, PITNAME from Pits order by PITCODE"));
        pits.setDatabase(DM->ZConnection);
        pits.setKeyFields({QStringLiteral("PITCODE")});
        pits.open();
        QCOMPARE(pits.rowCount(), 0);
        Sql::exec(other, QStringLiteral("insert into Pits (PITCODE, PITNAME) values (5, 'Пит А')"));
        Sql::exec(other, QStringLiteral("insert into Pits (PITCODE, PITNAME) values (9, 'Пит Б')"));
        pits.refresh();
        QCOMPARE(pits.rowCount(), 2);
        QVERIFY(pits.locate(QStringLiteral("PITCODE"), 9));
        Sql::exec(other, QStringLiteral("insert into Pits (PITCODE, PITNAME) values (1, 'Пит В')"));
        Sql::exec(other, QStringLiteral("update Pits set PITNAME = 'Пит Б2' where PITCODE = 9"));
        pits.refresh();
        QCOMPARE(pits.rowCount(), 3);
        // The current row is kept by its key, not by its position.
        QCOMPARE(pits.value(QStringLiteral("PITCODE")).toInt(), 9);
        QCOMPARE(pits.text(QStringLiteral("PITNAME")), QStringLiteral("Пит Б2"));
    }

    void simultaneousInsertRefusedByTheKey()
    {
        // Both workstations read the same next code before either inserts.
        const int mine = GetNextCode(QStringLiteral("Client"), QStringLiteral("CLIENTCODE"));
        const int theirs =
            Sql::scalar(other, QStringLiteral("select max(CLIENTCODE) from Client")).toInt() + 1;
        QCOMPARE(mine, theirs);
        Sql::exec(other, QStringLiteral("insert into Client (CLIENTCODE, FIO, ISACTIVE) values (:C, 'Первый', 1)"),
                  {{QStringLiteral("C"), theirs}});
        QVERIFY_THROWS_EXCEPTION(
            DbError, Sql::exec(DM->ZConnection,
                               QStringLiteral("insert into Client (CLIENTCODE, FIO, ISACTIVE) values (:C, 'Второй', 1)"),
                               {{QStringLiteral("C"), mine}}));
        QCOMPARE(GetNextCode(QStringLiteral("Client"), QStringLiteral("CLIENTCODE")), mine + 1);
    }

    void olderPasswordBroughtOverOnceAcrossWorkstations()
    {
        // A user still in the checksum form logs in at one workstation, then at another:
        // the first login writes the hash, the second finds and checks it.
        TestDatabase::putOldFormUser(other, 30, QStringLiteral("old"), QStringLiteral("Az"));
        Dataset here(QStringLiteral("here"), checkUserSql());
        here.setDatabase(DM->ZConnection);
        Dataset there(QStringLiteral("there"), checkUserSql());
        there.setDatabase(other);
        auto stored = [this] {
            return Sql::scalar(other, QStringLiteral("select PASS from Users where USERCODE = 30")).toString();
        };
        QVERIFY(CheckUser(here, QStringLiteral("old"), QStringLiteral("Az")));
        const QString hashed = stored();
        QVERIFY(PasswordHash::isHashed(hashed));
        QVERIFY(!CheckUser(there, QStringLiteral("old"), QStringLiteral("jR")));
        QVERIFY(CheckUser(there, QStringLiteral("old"), QStringLiteral("Az")));
        QCOMPARE(stored(), hashed);
    }

    void serverKeepsItsOwnClock()
    {
        // The workstation's zone (told to every session it opens) plays no part on a
        // server: its clock is the hall's, whatever zone the workstation runs in.
        Sql::scalar(DM->ZConnection,
                    QStringLiteral("select rdb$set_context('USER_SESSION', 'ORLENTA_WALL_ZONE', '7200') "
                                   "from rdb$database"));
        const QVariant drift = Sql::scalar(
            DM->ZConnection,
            QStringLiteral("select datediff(second from current_timestamp to getExactTimestamp()) from rdb$database"));
        QVERIFY2(qAbs(drift.toLongLong()) < 2, qPrintable(drift.toString()));
    }
};

ORLENTA_TEST_MAIN(TestServer)
#include "tst_server.moc"
