// The program as a process, left through Файл → Выход by a user at its keyboard (UserProbe,
// loaded into it): with nothing open it ends within a second; while a search waits for a
// connection that the server holds, it ends at once all the same, the client library not
// let wait for that connection at the end.
#include "DemoHall.h"
#include "HoldingProxy.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "Pty.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifndef ORLENTA_PROGRAM
#error "ORLENTA_PROGRAM must name the built program"
#endif

namespace {
const QStringList AllRights = {"VX_Start:SIUD",  "VX_Stol:SIUD",  "VX_StolAuto:SIUD", "VX_Client:SIUD",
                               "VX_Card:SIUD",   "VX_Person:SIUD", "VX_PersTab:SIUD", "VX_Kassa:SIUD",
                               "VX_OperDay:SIUD", "VX_Stat:SIUD",  "VX_Params:SIUD"};

// The program in its folder, its card reader on a pseudo-terminal, with the user's hand.
class Program
{
public:
    Program(const ConnectionSettings &connection, const Pty &reader)
    {
        m_program = ProgramFolder::place(m_dir, QStringLiteral(ORLENTA_PROGRAM), connection);
        IniFile ini;
        ini.setValue(QStringLiteral("CARD_READER"), QStringLiteral("EditDevName_Text"), reader.slavePath());
        if (m_program.isEmpty() || !ini.save(m_dir.filePath(QStringLiteral("Tavrel.ini"))))
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORLENTA_USER_PROBE));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(m_program, {});
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess &process() { return m_process; }
    QString output() const { return QString::fromUtf8(m_out); }
    void order(const QByteArray &line) { m_process.write(line + '\n'); }

    // Waits at most `ms` for a line the probe (or the program) writes.
    bool said(const QByteArray &line, int ms = 60000)
    {
        return QTest::qWaitFor(
            [&] {
                m_out += m_process.readAll();
                return m_out.contains('\n' + line + '\n') || m_out.startsWith(line + '\n')
                    || m_process.state() == QProcess::NotRunning;
            },
            ms)
            && (m_out.contains('\n' + line + '\n') || m_out.startsWith(line + '\n'));
    }

    // The order to leave through Файл → Выход, and how long the process took from it to its
    // end (-1: still running after `ms`).
    qint64 exitTimed(int ms)
    {
        QElapsedTimer t;
        t.start();
        order("exit");
        const bool ended = m_process.waitForFinished(ms);
        const qint64 took = t.elapsed();
        m_out += m_process.readAll();
        return ended ? took : -1;
    }

private:
    QTemporaryDir m_dir;
    QString m_program;
    QProcess m_process;
    QByteArray m_out;
};
} // namespace

class TestExit : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    Pty reader;

    static ConnectionSettings settingsOf(const TestDatabase &db, const QString &host)
    {
        ConnectionSettings c;
        c.hostName = host;
        c.database = db.filePath();
        c.user = db.target().user;
        c.password = db.target().password;
        return c;
    }
    ConnectionSettings direct() const { return settingsOf(db, QStringLiteral("localhost")); }

    // The hall as the demo places it, with the administrator; the fixture's connections
    // closed after (the embedded engine's file is then free for the program).
    static void prepareHall(TestDatabase &hall)
    {
        QVERIFY2(hall.isValid(), qPrintable(hall.error()));
        QCOMPARE(DemoHall::fillHall(hall.target(), QStringLiteral(ORLENTA_DB_SCRIPTS)), QString());
        DemoHall::placeInTime(hall.openConnection(QStringLiteral("seed")));
        hall.addUser(1, QStringLiteral("admin"), QStringLiteral("pw"), 1, AllRights);
        for (const QString &name : {QStringLiteral("seed"), QStringLiteral("admin-fixture")}) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(reader.isValid());
        prepareHall(db);
    }

    // Signed in, nothing typed, no window open: "Выход" ends the process within a second
    // (it takes about a tenth of that on a quiet machine), on the server as on the
    // embedded engine, which releases the database as the process ends.
    void exitWithNothingOpen_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::newRow("the local server") << false;
        QTest::newRow("the embedded engine") << true;
    }
    void exitWithNothingOpen()
    {
        QFETCH(bool, embedded);
        std::unique_ptr<TestDatabase> file;
        if (embedded) {
            file = std::make_unique<TestDatabase>();
            prepareHall(*file);
            if (QTest::currentTestFailed())
                return;
        }
        Program program(embedded ? settingsOf(*file, {}) : direct(), reader);
        program.order("login admin pw");
        QVERIFY2(program.said("signed in"), qPrintable(program.output()));
        const qint64 took = program.exitTimed(10000);
        QVERIFY2(took >= 0, qPrintable(program.output()));
        qInfo() << "the exit took" << took << "ms";
        QVERIFY2(took < 1000, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
    }

    // A search waits for its connection, which the server holds (with a time limit of 30 s):
    // "Выход" ends the process within a few seconds all the same, and the search's
    // connection was still waiting when it ended.
    void exitWhileASearchWaitsForItsConnection()
    {
        HoldingProxy proxy;
        ConnectionSettings viaProxy = direct();
        viaProxy.port = proxy.port();
        viaProxy.properties << QStringLiteral("connect_timeout=30");
        Program program(viaProxy, reader);
        program.order("login admin pw");
        QVERIFY2(program.said("signed in"), qPrintable(program.output()));
        proxy.hold();
        program.order("search 1234");
        QVERIFY2(program.said("done search"), qPrintable(program.output()));
        QTRY_COMPARE(proxy.held(), 1);
        const qint64 took = program.exitTimed(10000);
        QVERIFY2(took >= 0, qPrintable(program.output()));
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        QVERIFY2(!program.output().contains(QStringLiteral("message ")), qPrintable(program.output()));
    }
};

ORLENTA_TEST_MAIN(TestExit)
#include "tst_exit.moc"
