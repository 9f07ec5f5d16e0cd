// The program as a process: SIGTERM and SIGINT end it within a few seconds whatever it is
// doing at start-up, an error box on screen or a connection that the server never answers.
#include "ProgramFolder.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#ifndef ORLENTA_PROGRAM
#error "ORLENTA_PROGRAM must name the built program"
#endif

class TestSignals : public QObject
{
    Q_OBJECT
private:
    // A port that takes connections (the system accepts them) and never answers.
    QTcpServer silent;

private slots:
    void initTestCase()
    {
        TestDatabase::installTestSecurity();
        QVERIFY(silent.listen(QHostAddress::LocalHost));
    }

    void endsOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("answering");
        QTest::newRow("TERM under the error box of a missing database") << int(SIGTERM) << true;
        QTest::newRow("INT under the error box of a missing database") << int(SIGINT) << true;
        QTest::newRow("TERM while the server does not answer") << int(SIGTERM) << false;
    }

    void endsOnSignal()
    {
        QFETCH(int, signal);
        QFETCH(bool, answering);
        // A missing file for the embedded engine, or a server that never answers.
        ConnectionSettings c;
        if (!answering) {
            c.hostName = QStringLiteral("127.0.0.1");
            c.port = silent.serverPort();
        }
        c.database = QStringLiteral("/nonexistent/hall.fdb");
        QTemporaryDir dir;
        const QString program = ProgramFolder::place(dir, QStringLiteral(ORLENTA_PROGRAM), c);
        QVERIFY(!program.isEmpty());

        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, {});
        QVERIFY(p.waitForStarted());
        QByteArray log;
        if (answering) {
            // The failure is logged just before its box is shown.
            QTRY_VERIFY_WITH_TIMEOUT((log += p.readAll()).contains("connection failed:")
                                         || p.state() != QProcess::Running,
                                     60000);
            QTest::qWait(500);
        } else {
            // The connection stays open and unanswered while the signal comes.
            QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 60000);
        }
        QVERIFY2(p.state() == QProcess::Running, log.constData());

        ::kill(static_cast<pid_t>(p.processId()), signal);
        const bool ended = p.waitForFinished(3000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        delete silent.nextPendingConnection();
        QVERIFY2(ended, "the program outlived the signal by three seconds");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 128 + signal);
    }
};

ORLENTA_TEST_MAIN(TestSignals)
#include "tst_signals.moc"
