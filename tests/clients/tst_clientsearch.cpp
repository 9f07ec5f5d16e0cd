// The client register's search boxes on a register big enough that the engine passes many
// rows before it finds the first match: the register opened as the program opens it (the
// main window's clients action), the window answering while a search runs, a newer text
// superseding an older search (its connection and transaction released, the program's
// connection not asked), and a search that fails.
#include "DataModule.h"
#include "FormStorage.h"
#include "MessageRecorder.h"
#include "ProgramStart.h"
#include "ReadEnd.h"
#include "Sql.h"
#include "StartupModules.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_ClientFiltr.h"
#include "u_Clients.h"
#include "u_DM_Qel.h"
#include "WallTimeSession.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {
// Enough clients that a search for text inside the name takes the engine many turns of the
// window's event loop.
constexpr int Clients = 150000;
const QDateTime dayBegin = at(2025, 3, 10, 8);

// Notes, as a key press reaches the box, whether the list was still being read then.
class KeyWatch : public QObject
{
public:
    explicit KeyWatch(Dataset *list) : m_list(list) {}
    int keys = 0;
    int keysWhileReading = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            ++keys;
            if (m_list->isReading() && !m_list->isOpen())
                ++keysWhileReading;
        }
        return false;
    }

private:
    Dataset *m_list;
};
} // namespace

class TestClientSearch : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QTemporaryDir dir;
    StartupModules modules;
    Tf_Clients *reg = nullptr;

    Dataset *list() const { return DM_Qel->ZQ_Clients; }
    // Another workstation's connection, for the engine's monitoring tables.
    QSqlDatabase monitorConnection()
    {
        const QString name = QStringLiteral("monitor");
        return QSqlDatabase::contains(name) ? QSqlDatabase::database(name) : db.openConnection(name);
    }
    QLineEdit *fioBox() const { return reg->searchBox(ClientRegisterQuery::Search::Fio); }
    QStringList listed()
    {
        QStringList out;
        readEnd(list());
        for (int r = 0; r < list()->rowCount(); ++r)
            out << list()->textAt(r, QStringLiteral("FIO"));
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(dir.isValid());
        QVERIFY(db.connectDM());
        db.addUser(1, QStringLiteral("admin"), QStringLiteral("pw"), 1, {"VX_Start:SIUD", "VX_Client:SIUD"});
        Sql::exec(DM->ZConnection, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, :e, 1)"),
                  {{"b", dayBegin}, {"e", dayBegin.addDays(1)}});
        DM->curDayInsert(dayBegin, dayBegin.addDays(1), 0);
        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 10, 20));
        // The block's own :i is no parameter: run it unprepared.
        QVERIFY(DM->ZConnection.transaction());
        QSqlQuery fill(DM->ZConnection);
        QVERIFY2(fill.exec(QStringLiteral("execute block as declare i int = 1; begin while (i <= %1) do begin "
                                          "insert into Client (CLIENTCODE, STCODE, FIO, ISACTIVE) "
                                          "values (:i, 0, 'Гость ' || :i, 1); i = i + 1; end "
                                          "insert into ClientInOut (CLIENTCODE, CLIENTIN, CLIENTOUT) "
                                          "select CLIENTCODE, timestamp '2025-01-10 20:00:00', "
                                          "timestamp '2025-01-10 22:00:00' from Client; end")
                               .arg(Clients)),
                 qPrintable(fill.lastError().text()));
        fill.finish();
        QVERIFY(DM->ZConnection.commit());

        FormStorage::directoryOverride = dir.path();
        modules.createMainWindow();
        modules.createLongLived();
        ProgramStart::typedLogin(QStringLiteral("admin"), QStringLiteral("pw"));
        VX_main->show();
        QTRY_COMPARE(Session::current().login, QStringLiteral("admin"));
        // The register as the user opens it.
        VX_main->action(QStringLiteral("ClientsShow"))->trigger();
        reg = f_Clients;
        QVERIFY(reg && reg->isVisible());
        QCOMPARE(readEnd(list())->rowCount(), Clients);
        reg->act_Search->setChecked(true);
    }

    void cleanupTestCase() { StartupModules::releaseMainWindow(); }

    void cleanup()
    {
        fioBox()->clear();
        readEnd(list());
    }

    // Typed letter by letter, each keystroke starts a pass over every client; meanwhile
    // the window takes the next keystroke and fires its timers, and the list ends as the
    // whole text finds it.
    void windowAnswersWhileSearching()
    {
        KeyWatch watch(list());
        fioBox()->installEventFilter(&watch);
        fioBox()->setFocus();
        QTest::keyClicks(fioBox(), QStringLiteral("9876"));
        // Each keystroke was handled at once: the search it started is still under way.
        QCOMPARE(fioBox()->text(), QStringLiteral("9876"));
        QVERIFY(list()->isReading());
        QVERIFY(!list()->isOpen());
        // A timer and a keystroke through the event loop while the search runs.
        bool fired = false;
        bool firedWhileReading = false;
        QTimer::singleShot(0, this, [&] {
            fired = true;
            firedWhileReading = list()->isReading() && !list()->isOpen();
        });
        QCoreApplication::postEvent(fioBox(), new QKeyEvent(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5")));
        QTRY_VERIFY(fired);
        QVERIFY(firedWhileReading);
        // Every keystroke after the first reached the box while the one before it searched.
        QTRY_COMPARE(watch.keys, 5);
        QCOMPARE(watch.keysWhileReading, 4);
        fioBox()->removeEventFilter(&watch);
        // Nothing typed was lost; the list is what the whole text finds.
        QCOMPARE(fioBox()->text(), QStringLiteral("98765"));
        QCOMPARE(listed(), QStringList{"Гость 98765"});
        QCOMPARE(DM_Qel->currentClientCode().toInt(), 98765);
    }

    // A text typed while an older search hands its rows over: the older search's pieces
    // still on their way never show, only the newer text's rows do.
    void newerSearchWins()
    {
        // The older text finds every client with a 1 in the name: rows come at once.
        fioBox()->setText(QStringLiteral("1"));
        QTRY_VERIFY(list()->isOpen());
        QVERIFY(list()->isReading());
        // The search goes on handing pieces over; they wait for the window's thread.
        QThread::msleep(300);
        QStringList everShown;
        const auto look = [&] {
            for (int r = 0; r < list()->rowCount(); ++r)
                everShown << list()->textAt(r, QStringLiteral("FIO"));
        };
        const QMetaObject::Connection opened = connect(list(), &Dataset::opened, this, look);
        const QMetaObject::Connection appended = connect(list(), &Dataset::rowsAppended, this, look);
        fioBox()->setText(QStringLiteral("77777"));
        QCOMPARE(listed(), QStringList{"Гость 77777"});
        disconnect(opened);
        disconnect(appended);
        everShown.removeDuplicates();
        QCOMPARE(everShown, QStringList{"Гость 77777"});
    }

    // Sixty texts, each superseding the search before it at some point of its read: the
    // search's one connection stays, with no transaction left open, and the last text's
    // rows show.
    void supersededSearchesLeaveNothingBehind()
    {
        fioBox()->setText(QStringLiteral("2"));
        readEnd(list());
        QSqlDatabase monitor = monitorConnection();
        const auto count = [&](const char *table) {
            return Sql::scalar(monitor, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
        };
        const int attachments = count("mon$attachments");
        const int transactions = count("mon$transactions");
        for (int i = 0; i < 60; ++i) {
            fioBox()->setText(QString::number(i % 2 ? 1 : 12 + i));
            QTest::qWait(i % 7 * 10);
        }
        fioBox()->setText(QStringLiteral("77777"));
        QCOMPARE(listed(), QStringList{"Гость 77777"});
        QCOMPARE(count("mon$attachments"), attachments);
        QCOMPARE(count("mon$transactions"), transactions);
    }

    // A keystroke in a search box runs no statement on the program's connection: the pinned
    // clock goes to the search as it was remembered when it was set.
    void keystrokeAsksNothingOfTheProgramsConnection()
    {
        const QVariant programs = Sql::scalar(DM->ZConnection, QStringLiteral("select current_connection from rdb$database"));
        QSqlDatabase monitor = monitorConnection();
        const auto reads = [&] {
            return Sql::scalar(monitor,
                               QStringLiteral("select r.mon$record_seq_reads + r.mon$record_idx_reads "
                                              "from mon$attachments a join mon$record_stats r on r.mon$stat_id = a.mon$stat_id "
                                              "where a.mon$attachment_id = :A"),
                               {{QStringLiteral("A"), programs}})
                .toLongLong();
        };
        const qint64 before = reads();
        // Without a turn of the event loop: no timer of the window reads meanwhile.
        for (const char *text : {"9", "98", "987", "9876", "98765"})
            fioBox()->setText(QString::fromLatin1(text));
        QCOMPARE(reads(), before);
        QCOMPARE(listed(), QStringList{"Гость 98765"});
    }

    // The search's connection, kept for the session, ended on the server (as by a restart
    // or a network break): the next search opens it again and gives its rows, with no word
    // to the user.
    void searchAfterItsConnectionWasCut()
    {
        fioBox()->setText(QStringLiteral("98765"));
        QCOMPARE(listed(), QStringList{"Гость 98765"});
        QSqlDatabase monitor = monitorConnection();
        const QVariant program = Sql::scalar(DM->ZConnection, QStringLiteral("select current_connection from rdb$database"));
        // The search's session, beside the program's, has the clock pinned.
        const QString search = QStringLiteral("from mon$attachments a where a.mon$attachment_id <> :P and exists "
                                              "(select 1 from mon$context_variables v where v.mon$attachment_id = "
                                              "a.mon$attachment_id and v.mon$variable_name = 'ORLENTA_CLOCK')");
        QCOMPARE(Sql::scalar(monitor, QStringLiteral("select count(*) ") + search, {{"P", program}}).toInt(), 1);
        Sql::exec(monitor, QStringLiteral("delete ") + search, {{"P", program}});

        MessageRecorder messages;
        fioBox()->setText(QStringLiteral("54321"));
        QCOMPARE(listed(), QStringList{"Гость 54321"});
        QCOMPARE(messages.texts(), QStringList());
    }

    // A search the server fails is told with the server's message, and the list is closed
    // (as a failed read of the register's list always is); the next search reads again.
    void failedSearchIsReported()
    {
        // Not seen for 15 days; then the clock of the workstation's session broken, so the
        // condition fails on the server while it reads.
        reg->filterDialog()->check(ClientFilterSettings::NotSince)->setChecked(true);
        reg->act_FiltrActive->setChecked(true);
        QCOMPARE(readEnd(list())->rowCount(), Clients);
        WallTime::pinClock(DM->ZConnection, QStringLiteral("не время"));
        QString expected;
        try {
            Sql::scalar(DM->ZConnection, QStringLiteral("select getExactTimestamp() from rdb$database"));
        } catch (const DbError &e) {
            expected = e.message();
        }
        QVERIFY(!expected.isEmpty());
        MessageRecorder messages;
        fioBox()->setText(QStringLiteral("77"));
        QTRY_COMPARE(messages.texts(), QStringList{expected});
        QVERIFY(!list()->isOpen());
        QVERIFY(!list()->isReading());

        TestDatabase::setServerTime(DM->ZConnection, at(2025, 3, 10, 20));
        fioBox()->setText(QStringLiteral("777"));
        QCOMPARE(listed().size(), 375);
        QCOMPARE(messages.texts().size(), 1);
        reg->act_FiltrActive->setChecked(false);
        reg->filterDialog()->check(ClientFilterSettings::NotSince)->setChecked(false);
    }
};

ORLENTA_TEST_MAIN(TestClientSearch)
#include "tst_clientsearch.moc"
