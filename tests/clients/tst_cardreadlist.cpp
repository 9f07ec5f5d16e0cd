// A card read on registers long enough to be read in several chunks, the reader on a
// pseudo-terminal and the windows made as the program makes them: the read finds its card's
// row, or waits for it while the window goes on, and never reads the rest of a list at once
// on the window's thread. The chunks are held back while the read is handled (as a slow
// server would leave them), so what the read itself read is seen before the rest comes.
#include "ClientsModal.h"
#include "DataModule.h"
#include "FormStorage.h"
#include "ListOrder.h"
#include "MessageRecorder.h"
#include "ProgramStart.h"
#include "ReadEnd.h"
#include "Sql.h"
#include "StartupModules.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_Cards.h"
#include "u_CardsEdit.h"
#include "u_Clients.h"
#include "u_ClientsEdit.h"
#include "u_Comm.h"
#include "u_DM_Qel.h"

#include <QAction>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

namespace {
// Several chunks of either list (a chunk is at most Dataset::DefaultChunkRows at first).
constexpr int Clients = 20000;
constexpr int Cards = 20000;
// A client late in the order of birth dates, and one in its middle (the user stood on it
// before the sort click); each holds a card.
constexpr int Late = 17;
constexpr int Middle = 23;
const QString kCode = QStringLiteral("CLIENTCODE");

QString number(int card) { return QStringLiteral("9%1").arg(card, 6, 10, QLatin1Char('0')); }
} // namespace

class TestCardReadList : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QTemporaryDir dir;
    Pty pty;
    StartupModules modules;
    Tf_Clients *reg = nullptr;
    // The monitors opened, in order: "card:<number>:<cards still reading>",
    // "client:<code>:<its name>".
    QStringList monitors;

    Dataset *clients() const { return DM_Qel->ZQ_Clients; }

    // Sends a card as the reader does and waits until the read was handled.
    void read(const QString &card)
    {
        const qsizetype before = f_Comm->readLines().size();
        QVERIFY(pty.send(QStringLiteral("?%1\r").arg(card).toLatin1()));
        QTRY_VERIFY(f_Comm->readLines().size() > before);
        QTest::qWait(20); // the reaction runs from the event loop
    }

    int column(const QString &field) const
    {
        const QAbstractItemModel *m = reg->gr_Clients()->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::UserRole).toString().compare(field, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    }

    // Stands on the middle client, clicks "Дата рождения" (going up) and reads the late
    // client's card, the chunks held by the caller: nothing more of the list is read for the
    // card and no monitor opens yet.
    void sortClickThenRead()
    {
        const int birth = column(QStringLiteral("BITHDAY"));
        QVERIFY(birth >= 0);
        QVERIFY(clients()->locate(kCode, Middle));
        reg->sortByColumn(birth);
        QCOMPARE(reg->sortState().field.toUpper(), QStringLiteral("BITHDAY"));
        QVERIFY(!reg->sortState().descending);
        read(number(1));
        QVERIFY(clients()->isReading());
        QVERIFY(clients()->rowCount() < Clients);
        QCOMPARE(monitors, QStringList());
        QVERIFY(clients()->value(kCode).toInt() != Late);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(dir.isValid());
        QVERIFY(pty.isValid());
        QVERIFY(db.connectDM());
        db.addUser(1, QStringLiteral("admin"), QStringLiteral("pw"), 1,
                   {"VX_Start:SIUD", "VX_Client:SIUD", "VX_Card:SIUD"});
        // Birth dates in an order of their own (7919 and 20011 share no factor), the two
        // clients' set apart; the first cards issued to the two clients, the others free.
        QVERIFY(DM->ZConnection.transaction());
        QSqlQuery fill(DM->ZConnection);
        QVERIFY2(fill.exec(QStringLiteral(
                     "execute block as declare i int = 1; begin "
                     "while (i <= %1) do begin insert into Client (CLIENTCODE, STCODE, FIO, ISACTIVE, BITHDAY) "
                     "values (:i, 0, 'Гость ' || :i, 1, dateadd(mod(:i * 7919, 20011) day to date '1940-01-01')); "
                     "i = i + 1; end "
                     "update Client set BITHDAY = iif(CLIENTCODE = %3, date '2000-01-01', date '1967-05-01') "
                     "where CLIENTCODE in (%3, %4); "
                     "i = 1; while (i <= %2) do begin insert into cards (CARDCODE, CARDTCODE, USERCODE, CLIENTCODE, "
                     "STATECODE, CARDDATE, CARDNAME, ISACTIVE) values (:i, 1, 1, "
                     "decode(:i, 1, %3, 2, %4, null), 1, timestamp '2025-01-05 12:00:00', "
                     "'9' || lpad(:i, 6, '0'), 1); i = i + 1; end end")
                                   .arg(Clients)
                                   .arg(Cards)
                                   .arg(Late)
                                   .arg(Middle)),
                 qPrintable(fill.lastError().text()));
        fill.finish();
        QVERIFY(DM->ZConnection.commit());

        FormStorage::directoryOverride = dir.path();
        QVERIFY(ProgramStart::readerOn(pty));
        modules.createMainWindow();
        modules.createLongLived();
        QVERIFY(f_Comm && f_Comm->port().isOpen());
        ProgramStart::typedLogin(QStringLiteral("admin"), QStringLiteral("pw"));
        VX_main->show();
        QTRY_COMPARE(Session::current().login, QStringLiteral("admin"));
        VX_main->action(QStringLiteral("ClientsShow"))->trigger();
        reg = f_Clients;
        QVERIFY(reg && reg->isVisible());
        QCOMPARE(readEnd(clients())->rowCount(), Clients);
        ClientsModalRunner = [this](QDialog *d) {
            if (auto *c = qobject_cast<Tf_CardsEdit *>(d))
                monitors << QStringLiteral("card:%1:%2").arg(c->number()).arg(f_Cards->ZQ_Cards->isReading());
            else if (qobject_cast<Tf_ClientsEdit *>(d))
                monitors << QStringLiteral("client:%1:%2")
                                .arg(DM_Qel->currentClientCode().toString(), clients()->text(QStringLiteral("FIO")));
            else
                monitors << QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Rejected);
        };
    }

    void cleanupTestCase()
    {
        ClientsModalRunner = [](QDialog *d) { return d->exec(); };
        StartupModules::releaseMainWindow();
    }

    void init()
    {
        monitors.clear();
        // Sorted by name, read to the end: a click on "Дата рождения" then sorts going up.
        if (!reg->sortState().field.isEmpty())
            reg->sortByColumn(column(QStringLiteral("FIO")));
        readEnd(clients());
    }

    // The session's first card read makes the card register (not shown): its card monitor
    // shows at once, the card list read so far only; its row becomes current when the rest
    // of the list, read between events, brings it.
    void firstReadShowsTheCardWhileItsListReads()
    {
        QVERIFY(!f_Cards);
        const int card = Cards - 100;
        MessageRecorder messages;
        {
            Dataset::ChunkHold hold;
            read(number(card));
            QVERIFY(f_Cards && !f_Cards->isVisible());
            QCOMPARE(monitors, QStringList{QStringLiteral("card:%1:1").arg(number(card))});
            QVERIFY(f_Cards->ZQ_Cards->isReading());
            QVERIFY(f_Cards->ZQ_Cards->rowCount() < Cards);
        }
        QCOMPARE(readEnd(f_Cards->ZQ_Cards)->rowCount(), Cards);
        QCOMPARE(f_Cards->ZQ_Cards->value(QStringLiteral("CARDCODE")).toInt(), card);
        QCOMPARE(messages.texts(), QStringList());
        delete f_Cards;
    }

    // A card read right after a sort click, for a client late in the new order: the read
    // leaves the list as it was read so far; the client's monitor opens when its row comes,
    // on that client, even though the row the user stood on before the click comes first
    // and was to become current; a row the user takes meanwhile stays and no monitor opens.
    void clientMonitorWaitsForItsRowAfterSort_data()
    {
        QTest::addColumn<bool>("rowTaken");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("waits for its row") << false
                                           << QStringList{QStringLiteral("client:%1:Гость %1").arg(Late)};
        QTest::newRow("another row taken meanwhile") << true << QStringList{};
    }
    void clientMonitorWaitsForItsRowAfterSort()
    {
        QFETCH(bool, rowTaken);
        MessageRecorder messages;
        int taken = 0;
        {
            Dataset::ChunkHold hold;
            sortClickThenRead();
            if (rowTaken) {
                reg->gr_Clients()->setCurrentIndex(reg->gr_Clients()->model()->index(3, 0));
                taken = clients()->value(kCode).toInt();
                QCOMPARE(clients()->currentRow(), 3);
            }
        }
        QFETCH(QStringList, shown);
        readEnd(clients());
        QTRY_COMPARE(monitors, shown);
        QTest::qWait(20);
        QCOMPARE(monitors, shown);
        QCOMPARE(clients()->rowCount(), Clients);
        QCOMPARE(ListOrder::breakIn(clients(), QStringLiteral("BITHDAY"), false), QString());
        QCOMPARE(clients()->value(kCode).toInt(), rowTaken ? taken : Late);
        QVERIFY(clients()->currentRow() > Clients * 3 / 4 || rowTaken);
        QCOMPARE(messages.texts(), QStringList());
    }

    // A monitor the user opens on the current client while the read waits keeps its client:
    // the awaited row does not take its place when it comes, and no second monitor follows.
    void monitorOpenedMeanwhileKeepsItsClient()
    {
        std::optional<Dataset::ChunkHold> hold(std::in_place);
        sortClickThenRead();
        const QString stood = DM_Qel->currentClientCode().toString();
        QStringList whileOpen;
        const auto runner = ClientsModalRunner;
        ClientsModalRunner = [&](QDialog *d) {
            const int result = runner(d);
            hold.reset();
            readEnd(clients());
            QTest::qWait(20);
            whileOpen << DM_Qel->currentClientCode().toString();
            return result;
        };
        reg->ViewCard->trigger();
        ClientsModalRunner = runner;
        QTest::qWait(20);
        QCOMPARE(whileOpen, QStringList{stood});
        QCOMPARE(monitors.size(), 1);
        QVERIFY(monitors.first().startsWith(QStringLiteral("client:%1:").arg(stood)));
    }
};

ORLENTA_TEST_MAIN(TestCardReadList)
#include "tst_cardreadlist.moc"
