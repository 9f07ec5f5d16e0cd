// Work against the local Firebird server: the connection errors users see, and several
// workstations on one database (reads that see each other's commits, keys that refuse
// the second of two simultaneous inserts).
#include "ConnectionWatch.h"
#include "DataModule.h"
#include "Dataset.h"
#include "MessageRecorder.h"
#include "Messages.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_GlobalFunction.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

class TestServer : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase other;
    // A port that takes connections (the system accepts them) and never answers.
    QTcpServer silent;

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        other = db.openConnection(QStringLiteral("workstation2"));
        QVERIFY(silent.listen(QHostAddress::LocalHost));
    }

    void connectionErrors_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        const QString good = TestDatabase::serverPassword();
        QTest::newRow("wrong path") << "localhost" << 3050 << "/nonexistent/hall.fdb" << good
                                    << "База данных не найдена: /nonexistent/hall.fdb";
        QTest::newRow("unreachable host") << "127.0.0.1" << 3059 << db.filePath() << good
                                          << "Ошибка подключения к серверу 127.0.0.1";
        QTest::newRow("wrong password") << "localhost" << 3050 << db.filePath() << good + "x"
                                        << "Неверно указаны имя пользователя и пароль";
        QTest::newRow("server does not answer") << "127.0.0.1" << int(silent.serverPort()) << db.filePath() << good
                                                << "Ошибка подключения к серверу 127.0.0.1";
        QTest::newRow("unknown host") << "no-such-host.invalid" << 3050 << db.filePath() << good
                                      << "Ошибка подключения к серверу no-such-host.invalid";
    }

    void connectionErrors()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, password);
        MessageRecorder messages;
        {
            // A data module of its own, so the test's connection stays as it is.
            TDM probe(nullptr, QStringLiteral("probe"));
            ConnectionSettings s;
            s.hostName = host;
            s.port = port;
            s.database = database;
            s.password = password;
            // The time limit a property line of database.ini may set (else 15 s).
            s.properties << QStringLiteral("isc_dpb_connect_timeout=2");
            QElapsedTimer waited;
            waited.start();
            QVERIFY(!probe.DB_connect(s));
            // Far below the client library's own three minutes.
            QVERIFY2(waited.elapsed() < 60000, qPrintable(QString::number(waited.elapsed())));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        QCOMPARE(messages.blockingTexts().size(), 1);
        QTEST(messages.blockingTexts().first(), "shown");
    }

    // A database file that another program's embedded engine holds is not "not found": the
    // box shows the engine's own text.
    void embeddedDatabaseHeldByAnotherProgram()
    {
        TestDatabase held;
        QVERIFY2(held.isValid(), qPrintable(held.error()));
        QProcess holder;
        holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), held.filePath()});
        QVERIFY(holder.waitForStarted());
        holder.write("select 'attached' from rdb$database;\n");
        QByteArray answered;
        QTRY_VERIFY_WITH_TIMEOUT((answered += holder.readAllStandardOutput()).contains("attached")
                                     || holder.state() == QProcess::NotRunning,
                                 30000);
        QCOMPARE(holder.state(), QProcess::Running);
        MessageRecorder messages;
        {
            TDM probe(nullptr, QStringLiteral("held"));
            ConnectionSettings s;
            s.database = held.filePath();
            QVERIFY(!probe.DB_connect(s));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("held"));
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
        QCOMPARE(messages.blockingTexts().size(), 1);
        const QString shown = messages.blockingTexts().first();
        QVERIFY2(shown.contains(QStringLiteral("Database already opened with engine instance")), qPrintable(shown));
        QVERIFY2(!shown.startsWith(QStringLiteral("База данных не найдена")), qPrintable(shown));
    }

    // Every kind of connect failure the client library reports, as the user reads it.
    void connectErrorTexts_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        QTest::newRow("older wording of a missing file") << "I/O error for file \"/srv/h.fdb\"" << "База данных не найдена: /srv/h.fdb";
        QTest::newRow("missing file") << "I/O error during \"open\" operation for file \"/srv/h.fdb\" - Error while trying to open file"
                                      << "База данных не найдена: /srv/h.fdb";
        QTest::newRow("no database") << "file /srv/h.fdb is not a valid database" << "База данных не найдена: /srv/h.fdb";
        const QString held = "I/O error during \"lock\" operation for file \"/srv/h.fdb\" - Database already opened with "
                             "engine instance, incompatible with current";
        QTest::newRow("held by another program") << held << held;
        QTest::newRow("refused") << "Unable to complete network request to host \"hall\". - Failed to establish a connection."
                                 << "Ошибка подключения к серверу hall";
        QTest::newRow("no answer") << "connection rejected by remote interface" << "Ошибка подключения к серверу hall";
        QTest::newRow("read") << "Error reading data from the connection." << "Ошибка подключения к серверу hall";
        QTest::newRow("encryption") << "Incompatible wire encryption levels requested on client and server"
                                    << "Ошибка подключения к серверу hall";
        QTest::newRow("credentials") << "Your user name and password are not defined. Ask your database administrator"
                                     << "Неверно указаны имя пользователя и пароль";
        QTest::newRow("login plug-in") << "Error occurred during login, please check server firebird.log for details"
                                       << "Неверно указаны имя пользователя и пароль";
        QTest::newRow("older database") << "unsupported on-disk structure for file /srv/h.fdb; found 11.2, support 12.0"
                                        << "Неподдерживаемая версия базы данных: /srv/h.fdb";
        QTest::newRow("shut down") << "database /srv/h.fdb shutdown" << "База данных остановлена администратором: /srv/h.fdb";
        QTest::newRow("no permission") << "no permission for read-write access to database /srv/h.fdb"
                                       << "Нет прав доступа к базе данных: /srv/h.fdb";
        QTest::newRow("other text shown as it is") << "internal Firebird consistency check" << "internal Firebird consistency check";
    }
    void connectErrorTexts()
    {
        QFETCH(QString, server);
        ConnectionSettings s;
        s.hostName = QStringLiteral("hall");
        s.database = QStringLiteral("/srv/h.fdb");
        QTEST(TDM::connectErrorText(server, s), "shown");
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

    // The program's attachment is killed from another connection (as an administrator or a
    // restarted server does): the next read fails with its error and one notice that
    // blocks nothing; the use after it connects again and works.
    void killedAttachmentIsToldOnceAndReconnects()
    {
        MessageRecorder messages;
        messages.closeNotices = false; // the notice stays on screen meanwhile
        // Answers the attachment killed.
        const auto kill = [this] {
            const QVariant mine = Sql::scalar(DM->ZConnection, QStringLiteral("select current_connection from rdb$database"));
            const int killed = Sql::exec(other, QStringLiteral("delete from mon$attachments where mon$attachment_id = :A"),
                                         {{QStringLiteral("A"), mine}});
            return killed == 1 ? mine : QVariant();
        };
        const QString zoneOfSession =
            QStringLiteral("select rdb$get_context('USER_SESSION', 'ORLENTA_WALL_ZONE') from rdb$database");
        const QString zoneBefore = Sql::scalar(DM->ZConnection, zoneOfSession).toString();
        QVERIFY(!zoneBefore.isEmpty());
        const QVariant first = kill();
        QVERIFY(first.isValid());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("connection .*orlenta.* lost")));
        QVERIFY_THROWS_EXCEPTION(DbError, DM->ZQ_CurDay->refresh());
        QCOMPARE(messages.notices(), QStringList{ConnectionWatch::lostText()});
        QCOMPARE(messages.blockingTexts(), QStringList());

        // The next use opens a new attachment that knows the workstation's zone as the first
        // did; the clock is the server's again.
        DM->ZQ_CurDay->refresh();
        QVERIFY(DM->ZQ_CurDay->isOpen());
        QVERIFY(Sql::scalar(DM->ZConnection, QStringLiteral("select current_connection from rdb$database")) != first);
        QCOMPARE(Sql::scalar(DM->ZConnection, zoneOfSession).toString(), zoneBefore);
        const QDateTime pinned(QDate(2026, 4, 1), QTime(9, 15), Qt::UTC);
        TestDatabase::setServerTime(DM->ZConnection, pinned);
        QCOMPARE(GetCurTime(), pinned);
        TestDatabase::setServerTime(DM->ZConnection, QDateTime());

        // Lost again while the notice is still on screen: logged, not told twice; a write
        // operation then works on the new attachment too.
        QVERIFY(kill().isValid());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("connection .*orlenta.* lost")));
        QVERIFY_THROWS_EXCEPTION(DbError, Sql::exec(DM->ZConnection, QStringLiteral("delete from Pits where PITCODE = 77")));
        Sql::runWrite(DM->ZConnection, [] {
            Sql::exec(DM->ZConnection, QStringLiteral("insert into Pits (PITCODE, PITNAME) values (77, 'Пит Г')"));
        });
        QCOMPARE(Sql::scalar(other, QStringLiteral("select PITNAME from Pits where PITCODE = 77")).toString(),
                 QStringLiteral("Пит Г"));
        QCOMPARE(messages.notices().size(), 1);
        QVERIFY(!ConnectionWatch::isLost(DM->ZConnection));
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
