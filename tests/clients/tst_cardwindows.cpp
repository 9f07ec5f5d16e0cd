// The club-card register, the card monitor and the card reader window offscreen on the
// local server: what the register offers to whom and when, its list (search, sort, filter),
// its operations with their messages, history and audit rows, the layout it stores and
// its printout; the reader through a pseudo-terminal: the lines logged, the reactions to
// a card read, no reaction under a modal dialog, open and close, the factory settings and
// the stored keys.
#include "AdminDb.h"
#include "CardsGridModel.h"
#include "ClientWriter.h"
#include "ClientsModal.h"
#include "CardReadRule.h"
#include "ClubCards.h"
#include "DataModule.h"
#include "F_CardFlow.h"
#include "FormStorage.h"
#include "GridPrinter.h"
#include "IniFile.h"
#include "ListOrder.h"
#include "MessageRecorder.h"
#include "ReadEnd.h"
#include "Openers.h"
#include "Pty.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_Cards.h"
#include "u_CardsEdit.h"
#include "u_CardsFiltr.h"
#include "u_Clients.h"
#include "u_ClientsEdit.h"
#include "u_Comm.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// The moment both connections are set to in initTestCase, so times written on the server agree
// between this workstation and the second one.
const QDateTime serverNow = at(2025, 3, 10, 20);
// Client codes inserted in initTestCase: Guest is what the picker stub chooses unless pickClient
// changes, and Other is the client the second workstation issues cards to.
constexpr int Guest = 7;
constexpr int Other = 8;
using Search = CardListQuery::Search;

// Looks a named descendant up recursively and ends the whole run with qFatal when it is missing,
// so callers dereference the result without a null check.
template<class T> T *child(const QObject *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}
} // namespace

class TestCardWindows : public QObject
{
    Q_OBJECT
private:
    TestDatabase db{TestDatabase::Mode::Server};
    QTemporaryDir dir;
    // Opened from the same test database in initTestCase; changes made through it happen behind
    // the register's back, after the register has read its list.
    QSqlDatabase other; // a second workstation
    Tf_Clients *clients = nullptr;
    // Held by pointer so readerWindow can replace it with a fresh pseudo-terminal for each window;
    // cleanup resets it only after f_Comm is deleted.
    std::unique_ptr<Pty> pty;

    // What the modal dialogs were, in order: "card:<title>:<number>", "reason",
    // "picker", "client:<code>".
    QStringList dialogs;
    // Run by ClientsModalRunner on every card dialog before it answers cardAnswer, so a test can
    // click the dialog's buttons while it counts as open; init clears it.
    std::function<void(Tf_CardsEdit &)> onCard;
    int cardAnswer = QDialog::Rejected; // how the card dialogs end
    // The CLIENTCODE the picker stub locates in DM_Qel->ZQ_Clients before accepting; init sets it
    // back to Guest.
    int pickClient = Guest;

    // Registers a card through ClubCards as "admin" with user code 1 and returns its CARDCODE. A
    // default QSqlDatabase is invalid, so the call falls back to DM's connection unless another
    // workstation's is passed. A refused registration ends the run instead of returning 0.
    int add(const QString &number, QSqlDatabase c = {})
    {
        const ClubCards::Outcome o = ClubCards(c.isValid() ? c : DM->ZConnection, "admin", 1)
                                         .registerCard(number, 1, at(2025, 1, 5, 12));
        if (!o.done())
            qFatal("card not registered");
        return o.cardCode;
    }
    QVariantMap card(int code)
    {
        // For a code with no row, value(0) gives an empty map, so a lookup on it gives an invalid
        // QVariant and toInt() gives 0.
        return Sql::rows(DM->ZConnection, "select * from cards where CARDCODE = :c", {{"c", code}}).value(0);
    }
    // History rows of a card as "flow/sub/state/client" ("-" for null), oldest first.
    QStringList history(int code)
    {
        QStringList out;
        // Null columns become "-", so a history row compares as plain text, e.g. a card given to
        // client 7 reads "0/2/-/7".
        auto t = [](const QVariant &v) { return v.isNull() ? QStringLiteral("-") : v.toString(); };
        // rdb$db_key breaks ties between rows with the same event and input time, so rows written
        // in one instant keep a stable order.
        for (const QVariantMap &r : Sql::rows(DM->ZConnection,
                                              "select * from CardHist where CARDCODE = :c order by EVENTTIME, INPUTTIME, rdb$db_key",
                                              {{"c", code}}))
            out << QStringList{t(r["FLOWCODE"]), t(r["SUBCODE"]), t(r["STATECODE"]), t(r["CLIENTCODE"])}.join('/');
        return out;
    }
    // Each "Карточка" log row becomes "OPERNAME:old>new", e.g. a number changed from 100 to 301
    // gives "Изменена:100>301" and a new card "Добавлена:>300".
    QStringList audit()
    {
        QStringList out;
        for (const QVariantMap &r : Sql::rows(DM->ZConnection, "select * from Logs where OBJNAME = :o order by LOGDATE",
                                              {{"o", QStringLiteral("Карточка")}}))
            out << r.value("OPERNAME").toString() + ':' + r.value("PAROLDVALUE").toString() + '>'
                       + r.value("PARNEWVALUE").toString();
        out.sort(); // rows of one second come in any order
        return out;
    }
    QStringList listed(Tf_Cards *w)
    {
        QStringList out;
        // readEnd waits until the dataset has read every chunk, so the names are those of the
        // whole list, in the order it is shown.
        const Dataset *ds = readEnd(w->ZQ_Cards);
        for (int r = 0; r < ds->rowCount(); ++r)
            out << ds->textAt(r, "CARDNAME");
        return out;
    }
    Tf_Cards *registerWindow()
    {
        // Each call builds a new register; tests do not delete it, cleanup does through f_Cards,
        // which closing the window clears.
        auto *w = new Tf_Cards;
        w->show();
        return w;
    }
    // A reader window on a fresh pseudo-terminal, its device stored in "Tavrel.ini".
    Tf_Comm *readerWindow()
    {
        pty = std::make_unique<Pty>();
        // Removed first so keys from an earlier test cannot reach the new window.
        QFile::remove(Tf_Comm::settingsFile());
        IniFile ini; // the stored settings but the device: the defaults
        ini.setValue("CARD_READER", "EditDevName_Text", pty->slavePath());
        ini.save(Tf_Comm::settingsFile());
        // The window reads the settings file when it is built, so the device must be stored before
        // this line.
        return new Tf_Comm;
    }
    // Sends a line and waits until it is logged and its reaction ran.
    void read(Tf_Comm *comm, const QByteArray &line)
    {
        // Waiting for the log to grow, not for a fixed time, ties the wait to this line being
        // read.
        const qsizetype before = comm->readLines().size();
        QVERIFY(pty->send(line));
        QTRY_VERIFY(comm->readLines().size() > before);
        QTest::qWait(20); // the reaction runs from the event loop
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        // The second workstation: its own connection to the same server database.
        other = db.openConnection("other");
        TestDatabase::setServerTime(DM->ZConnection, serverNow);
        TestDatabase::setServerTime(other, serverNow);
        // "admin" holds every right, "clerk" select and update on cards, "viewer" select only; the
        // rights test matches its hidden actions to these.
        db.addUser(1, "admin", "pw", 1, {"VX_Card:SIUD", "VX_Client:SIUD"});
        db.addUser(2, "viewer", "pw", 2, {"VX_Card:S"});
        db.addUser(3, "clerk", "pw", 3, {"VX_Card:SU"});
        signInAs("admin");
        Session::current().userCode = 1;
        FormStorage::directoryOverride = dir.path();
        // The register stores its layout in this file; the layout and placement tests read and
        // write it there.
        Tf_Clients::settingsFile = dir.filePath("Tavrel.ini");
        ClientWriter(DM->ZConnection).insert({{"CLIENTCODE", Guest}, {"FIO", "Гостев Иван"}, {"NICKNAME", "Гость"}, {"ISACTIVE", 1}});
        ClientWriter(DM->ZConnection).insert({{"CLIENTCODE", Other}, {"FIO", "Петров Пётр"}, {"NICKNAME", "Пётр"}, {"ISACTIVE", 1}});
        DM_Qel = new TDM_Qel(*DM, this);
        clients = new Tf_Clients;
        // Replaces exec() for every modal dialog: it records what was shown and answers at once.
        // Card dialogs get cardAnswer after onCard, the reason dialog accepts its first reason, a
        // client monitor is recorded with the current client and rejected, and the clients window
        // used as a picker selects pickClient.
        ClientsModalRunner = [this](QDialog *d) {
            if (auto *c = qobject_cast<Tf_CardsEdit *>(d)) {
                dialogs << "card:" + c->windowTitle() + ':' + c->number();
                if (onCard)
                    onCard(*c);
                return cardAnswer;
            }
            if (qobject_cast<TCardFlow *>(d)) {
                dialogs << "reason";
                return int(QDialog::Accepted); // the first reason
            }
            if (qobject_cast<Tf_ClientsEdit *>(d)) {
                dialogs << "client:" + DM_Qel->currentClientCode().toString();
                return int(QDialog::Rejected);
            }
            if (d == f_Clients) {
                dialogs << "picker";
                DM_Qel->ZQ_Clients->locate("CLIENTCODE", pickClient);
                // Set on the dialog as well as returned, so its result() agrees with the code the
                // caller gets.
                d->setResult(QDialog::Accepted);
                return int(QDialog::Accepted);
            }
            // Any other dialog is recorded by class name, so an unexpected one shows up in the
            // comparison.
            dialogs << d->metaObject()->className();
            return int(QDialog::Rejected);
        };
    }

    void cleanupTestCase()
    {
        delete f_Comm;
        delete f_Cards;
        delete clients;
        // Later dialogs run their own event loop again.
        ClientsModalRunner = [](QDialog *d) { return d->exec(); };
    }

    void init()
    {
        // Every test starts without cards, history or audit rows; photos go too since
        // monitorOperations stores one.
        clearTables(DM->ZConnection, {"CardHist", "cards", "Logs"});
        Sql::exec(DM->ZConnection, "update Client set PHOTO = null");
        dialogs.clear();
        onCard = nullptr;
        cardAnswer = QDialog::Rejected;
        pickClient = Guest;
        signInAs("admin");
        clients->RefrashExecute();
    }

    void cleanup()
    {
        // The hook set in openAndClose captures a local list by reference; left in place it would
        // write into a list that no longer exists.
        openers().readerState = nullptr;
        // The window closes its port before the pseudo-terminal behind it is destroyed.
        delete f_Comm;
        delete f_Cards;
        pty.reset();
    }

    // ---- Register ------------------------------------------------------------------------

    void enabling_data()
    {
        // 0 means no card at all; otherwise 1 is active and 2 blocked.
        QTest::addColumn<int>("state");
        // 0 leaves the card free, another value is the client holding it.
        QTest::addColumn<int>("client");
        QTest::addColumn<QStringList>("enabled");
        // Every row lists names in the order the test checks them, so these come first.
        const QStringList always{"act_AddCard", "act_CardEdit", "act_CardDel", "act_show", "ReportCards"};
        QTest::newRow("active, free") << 1 << 0 << always + QStringList{"BlockCard", "ClientGive"};
        QTest::newRow("active, issued") << 1 << Guest << always + QStringList{"BlockCard", "ClientBack", "ClientShow"};
        QTest::newRow("blocked, free") << 2 << 0 << always + QStringList{"UnBlock", "ClientGive"};
        QTest::newRow("blocked, issued") << 2 << Guest << always + QStringList{"UnBlock", "ClientBack", "ClientShow"};
        // With no row only adding and the printout stay on.
        QTest::newRow("empty list") << 0 << 0 << QStringList{"act_AddCard", "ReportCards"};
    }
    void enabling()
    {
        QFETCH(int, state);
        QFETCH(int, client);
        QFETCH(QStringList, enabled);
        // The card's state and client are written straight into the table from the second
        // connection, so no operation or history row is involved.
        if (state != 0) {
            const int code = add("100");
            Sql::exec(other, "update cards set STATECODE = :s, CLIENTCODE = :c where CARDCODE = :k",
                      {{"s", state}, {"c", client == 0 ? QVariant() : QVariant(client)}, {"k", code}});
        }
        // Opened after the change so its first read already shows it.
        Tf_Cards *w = registerWindow();
        QStringList got;
        // The order here fixes the order of got, which must match enabled.
        for (const char *name : {"act_AddCard", "act_CardEdit", "act_CardDel", "act_show", "ReportCards", "BlockCard",
                                 "UnBlock", "ClientGive", "ClientBack", "ClientShow"})
            if (w->action(name)->isEnabled())
                got << name;
        QCOMPARE(got, enabled);
    }

    void rights_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("every right") << "admin" << QStringList{};
        QTest::newRow("update only") << "clerk" << QStringList{"act_AddCard", "act_CardDel"};
        QTest::newRow("view only") << "viewer"
                                   << QStringList{"act_AddCard", "act_CardEdit", "act_CardDel", "BlockCard", "UnBlock",
                                                  "ClientGive", "ClientBack"};
    }
    void rights()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, hidden);
        // Added while signed in as admin, since add always writes as admin, before switching user.
        const int code = add("100");
        signInAs(login);
        Tf_Cards *w = registerWindow();
        QStringList got;
        // findChildren gives no fixed order, hence both lists are sorted before comparing.
        for (QAction *a : w->findChildren<QAction *>())
            if (!a->objectName().isEmpty() && !a->isVisible())
                got << a->objectName();
        got.sort();
        hidden.sort();
        QCOMPARE(got, hidden);
        // A hidden action run from code writes nothing either.
        MessageRecorder messages;
        // Every question is answered "no", so the delete below stops at its question; the test
        // only checks whether it was asked.
        messages.answer = false;
        // Called directly, past hidden actions, to check each operation's own rights guard.
        w->act_AddCardExecute();
        w->runOperation(CardOp::Block, code);
        w->act_CardDelExecute();
        // For admin and clerk BlockCard is visible, so the block writes STATECODE 2; for viewer
        // the row keeps 1.
        const bool mayUpdate = !hidden.contains("BlockCard");
        QCOMPARE(dialogs.contains("card:Ввод клубной карточки:"), !hidden.contains("act_AddCard"));
        QCOMPARE(card(code)["STATECODE"].toInt(), mayUpdate ? 2 : 1);
        QCOMPARE(messages.contains("Удалить карточку?"), !hidden.contains("act_CardDel"));
        // The monitor offers what the rights allow.
        Tf_CardsEdit *shown = nullptr;
        // The monitor's buttons follow the same rights: block needs update, write-off needs
        // delete, the owner button is always there.
        onCard = [&](Tf_CardsEdit &m) {
            QCOMPARE(m.operationButton(CardOp::Block)->isVisibleTo(&m), mayUpdate);
            QCOMPARE(m.operationButton(CardOp::WriteOff)->isVisibleTo(&m), !hidden.contains("act_CardDel"));
            QVERIFY(m.operationButton(CardOp::Owner)->isVisibleTo(&m));
            shown = &m;
        };
        w->showCard(code);
        QVERIFY(shown);
    }

    // Register and change through the dialog: the refusals, the rows written.
    void addAndChange_data()
    {
        // An empty message means the dialog's number was accepted; audit holds the rows the
        // operation must log.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("audit");
        const QString dup = ClubCards::duplicateMessage();
        QTest::newRow("add") << "add" << "300" << QString() << QStringList{"Добавлена:>300"};
        QTest::newRow("add empty") << "add" << "" << ClubCards::emptyNumberMessage() << QStringList{};
        QTest::newRow("add a live number") << "add" << "100" << dup << QStringList{};
        // A written-off card's number is free to register again.
        QTest::newRow("add a written-off number") << "add" << "200" << QString() << QStringList{"Добавлена:>200"};
        QTest::newRow("change") << "change" << "301" << QString() << QStringList{"Изменена:100>301"};
        // Saving the same number still writes an audit row.
        QTest::newRow("change unchanged") << "change" << "100" << QString() << QStringList{"Изменена:100>100"};
        QTest::newRow("change to a live number") << "change" << "101" << dup << QStringList{};
        QTest::newRow("change empty") << "change" << "" << ClubCards::emptyNumberMessage() << QStringList{};
    }
    void addAndChange()
    {
        QFETCH(QString, op);
        QFETCH(QString, number);
        QFETCH(QString, message);
        // Cards 100 and 101 live, 200 written off; the log is emptied so audit() shows only what
        // the dialog writes.
        const int first = add("100");
        add("101");
        const int gone = add("200");
        QVERIFY(ClubCards(DM->ZConnection, "admin", 1).writeOff(gone, 0).done());
        Sql::exec(DM->ZConnection, "delete from Logs");
        Tf_Cards *w = registerWindow();
        // The change rows edit the card "100".
        QVERIFY(w->locateCard(first));
        onCard = [&](Tf_CardsEdit &d) {
            child<QLineEdit>(&d, "e_CardName")->setText(number);
        };
        cardAnswer = QDialog::Accepted;
        MessageRecorder messages;
        if (op == "add")
            w->action("act_AddCard")->trigger();
        else
            w->action("act_CardEdit")->trigger();
        // section(':', 0, 1) keeps "card:<title>" and drops the number, which is empty for a new
        // card.
        QCOMPARE(dialogs.value(0).section(':', 0, 1),
                 op == "add" ? QStringLiteral("card:Ввод клубной карточки") : QStringLiteral("card:Изменение клубной карточки"));
        QCOMPARE(messages.blockingTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QTEST(audit(), "audit");
        // After a refusal nothing is written, so there is no current card to check.
        if (!message.isEmpty())
            return;
        // The card written is the current one, listed.
        const int code = readEnd(w->ZQ_Cards)->value("CARDCODE").toInt();
        QCOMPARE(readEnd(w->ZQ_Cards)->text("CARDNAME"), number);
        QCOMPARE(history(code), QStringList{"1/0/1/-"}); // a change writes none
        if (op == "add")
            QCOMPARE(card(code)["USERCODE"].toInt(), 1);
    }

    // Each operation of the monitor on the card it shows: the rows written, the state shown.
    void monitorOperations()
    {
        const int code = add("100");
        // A small blue PNG stored as Guest's photo, so hasPhoto turns true once the card goes to
        // Guest.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        Sql::exec(DM->ZConnection, "update Client set PHOTO = :p where CLIENTCODE = :c", {{"p", png}, {"c", Guest}});
        Tf_Cards *w = registerWindow();
        QStringList states;
        // Runs the whole sequence inside the open monitor: give (the picker chooses Guest), owner
        // (the client monitor on 7), block, unblock, give back, write-off.
        onCard = [&](Tf_CardsEdit &m) {
            QVERIFY(!m.hasPhoto());
            m.operationButton(CardOp::Give)->click();
            QCOMPARE(m.value("CLIENTCODE").toInt(), Guest);
            QVERIFY(m.hasPhoto());
            QVERIFY(!m.operationButton(CardOp::Give)->isEnabled());
            m.operationButton(CardOp::Owner)->click();
            m.operationButton(CardOp::Block)->click();
            states << m.stateText() + (m.stateColor() == QColor(Qt::red) ? " red" : " green");
            m.operationButton(CardOp::Unblock)->click();
            states << m.stateText() + (m.stateColor() == QColor(Qt::red) ? " red" : " green");
            m.operationButton(CardOp::GiveBack)->click();
            QVERIFY(m.value("CLIENTCODE").isNull());
            // Registration, give, block, unblock and give back; the write-off below adds the sixth
            // row checked later.
            QCOMPARE(m.ZQ_CardHist->rowCount(), 5);
            QCOMPARE(m.ZQ_CardHist->textAt(0, "FLOWNAME"), QStringLiteral("Регистрация"));
            QCOMPARE(m.ZQ_CardHist->textAt(1, "NICKNAME"), QStringLiteral("Гость"));
            QCOMPARE(m.ZQ_CardHist->textAt(2, "STATENAME"), QStringLiteral("Заблокирована"));
            // A state change has no flow, so its flow name is empty.
            QVERIFY(m.ZQ_CardHist->textAt(2, "FLOWNAME").isEmpty());
            MessageRecorder messages;
            // The recorder answers yes by default, so the write-off goes on; the "Удалена:100>"
            // audit row shows it did.
            m.operationButton(CardOp::WriteOff)->click();
            QCOMPARE(messages.texts(), QStringList{"Удалить карточку?"});
        };
        w->action("act_show")->trigger();
        QCOMPARE(dialogs, (QStringList{"card:Клубная карточка:100", "picker", "client:7", "reason"}));
        QCOMPARE(states, (QStringList{"Заблокирована red", "Активна green"}));
        // One row per step in order: registration, given to 7, blocked, unblocked, given back,
        // written off.
        QCOMPARE(history(code), (QStringList{"1/0/1/-", "0/2/-/7", "-/-/2/7", "-/-/1/7", "1/2/-/-", "0/0/-/-"}));
        QCOMPARE(audit(), (QStringList{"Добавлена:>100", "Удалена:100>"}));
        // A written-off card is no longer listed.
        QVERIFY(listed(w).isEmpty());
    }

    // A card changed on another workstation after the list was read: the operation's guard
    // tells, and the list shows the card as it is.
    void staleRowIsTold()
    {
        const int code = add("100");
        Tf_Cards *w = registerWindow();
        // The list still shows the card as free, so giving it is offered.
        QVERIFY(w->action("ClientGive")->isEnabled());
        // Given to Other on the second workstation after the list was read.
        QVERIFY(ClubCards(other, "kassa", 2).issue(code, Other).done());
        MessageRecorder messages;
        w->action("ClientGive")->trigger();
        // The give is refused with a write error: the database keeps Other, and the reread list
        // now shows Other with give-back enabled.
        QCOMPARE(messages.blockingTexts(), QStringList{"Ошибка записи в базу данных"});
        QCOMPARE(card(code)["CLIENTCODE"].toInt(), Other);
        QCOMPARE(readEnd(w->ZQ_Cards)->value("CLIENTCODE").toInt(), Other);
        QVERIFY(w->action("ClientBack")->isEnabled());
    }

    void searchSortFilter()
    {
        // A-100 goes to Guest and B-200 is blocked, leaving A-300 free and active for the filter
        // below.
        const int a = add("A-100");
        add("A-300");
        const int b = add("B-200");
        QVERIFY(ClubCards(DM->ZConnection, "admin", 1).issue(a, Guest).done());
        QVERIFY(ClubCards(DM->ZConnection, "admin", 1).block(b).done());
        Tf_Cards *w = registerWindow();
        QVERIFY(!w->p_Search()->isVisible());
        w->action("act_Search")->setChecked(true);
        // Lowercase "a-" finds both A cards, so the search ignores case.
        w->searchBox(Search::CardName)->setText("a-");
        QCOMPARE(listed(w), (QStringList{"A-100", "A-300"}));
        // "%" lists all three cards, so it is not taken as a literal percent sign.
        w->searchBox(Search::CardName)->setText("%");
        QCOMPARE(listed(w).size(), 3);
        // A text no card number can hold lists nothing, without an error; the boxes take
        // what their columns hold.
        {
            MessageRecorder messages;
            // The check mark cannot occur in a card number.
            w->searchBox(Search::CardName)->setText("a-\u2713");
            QCOMPARE(listed(w), QStringList());
            QCOMPARE(messages.texts(), QStringList());
        }
        QCOMPARE(w->searchBox(Search::CardName)->maxLength(),
                 AdminDb::columnLength(DM->ZConnection, QStringLiteral("CARDS"), QStringLiteral("CARDNAME")));
        QCOMPARE(w->searchBox(Search::Fio)->maxLength(),
                 AdminDb::columnLength(DM->ZConnection, QStringLiteral("CLIENT"), QStringLiteral("FIO")));
        w->searchBox(Search::CardName)->clear();
        // Matches "Гостев Иван", who holds A-100.
        w->searchBox(Search::Fio)->setText("гостев");
        QCOMPARE(listed(w), QStringList{"A-100"});
        // Unchecking clears the search boxes and lists every card again.
        w->action("act_Search")->setChecked(false);
        QVERIFY(w->searchBox(Search::Fio)->text().isEmpty());
        QCOMPARE(listed(w).size(), 3);

        // Sort: the first click ascending, the second reverses, another column keeps it.
        QHeaderView *h = w->gr_Cards()->horizontalHeader();
        // First click sorts names ascending, second descending; a click on another column keeps
        // descending.
        const int name = w->gridModel()->columnOf("CARDNAME");
        w->sortByColumn(name);
        QCOMPARE(listed(w), (QStringList{"A-100", "A-300", "B-200"}));
        QVERIFY(h->isSortIndicatorShown());
        QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
        w->sortByColumn(name);
        QCOMPARE(listed(w), (QStringList{"B-200", "A-300", "A-100"}));
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
        w->sortByColumn(w->gridModel()->columnOf("STATENAME"));
        QCOMPARE(listed(w).first(), QStringLiteral("B-200")); // "Заблокирована" after "Активна", descending
        QCOMPARE(h->sortIndicatorSection(), w->gridModel()->columnOf("STATENAME"));

        // Filter: blocked cards; then free cards of any state.
        Tf_CardsFiltr *f = w->filterDialog();
        child<QCheckBox>(f, "ch_st")->setChecked(true);
        auto *states = child<QComboBox>(f, "cb_State");
        // findData(2) picks the entry whose data is the blocked state's code.
        states->setCurrentIndex(states->findData(2));
        w->action("act_FiltrActive")->setChecked(true);
        QCOMPARE(listed(w), QStringList{"B-200"});
        QCOMPARE(w->panelText(), QStringLiteral("  Фильтр активен"));
        child<QCheckBox>(f, "ch_st")->setChecked(false);
        // Free cards are A-300 (active) and B-200 (blocked); B-200 comes first since the state
        // sort, descending, still holds.
        child<QRadioButton>(f, "rb_Free")->setChecked(true);
        w->ApplyFiltr();
        QCOMPARE(listed(w), (QStringList{"B-200", "A-300"}));
        w->action("act_FiltrActive")->setChecked(false);
        QCOMPARE(listed(w).size(), 3);
        QVERIFY(w->panelText().isEmpty());
    }

    // A long list shows its first rows at once and reads the rest between events; a newer
    // keystroke ends the read of the one before; each sort keeps its order from the first
    // chunk to the last.
    void longListReadInChunks()
    {
        // One chunk and 2000 rows more, so the list needs at least two chunks.
        const int total = Dataset::DefaultChunkRows + 2000;
        // The block's own :i is no parameter: run it unprepared.
        QVERIFY(DM->ZConnection.transaction());
        QSqlQuery fill(DM->ZConnection);
        // Client codes cycle by code modulo 3 (none, Guest, Other), every fifth card is blocked,
        // and each name is "7" followed by a six-digit padded value, so every name contains "7".
        QVERIFY2(fill.exec(QStringLiteral(
                     "execute block as declare i int = 1; begin while (i <= %1) do begin "
                     "insert into cards (CARDCODE, CARDTCODE, USERCODE, CLIENTCODE, STATECODE, CARDDATE, CARDNAME, "
                     "ISACTIVE) values (:i, 1, 1, iif(mod(:i, 3) = 0, null, iif(mod(:i, 3) = 1, %2, %3)), "
                     "iif(mod(:i, 5) = 0, 2, 1), dateadd(mod(:i * 7, 1000) day to timestamp '2022-01-01 10:00:00'), "
                     "'7' || lpad(mod(:i * 7919, 100003), 6, '0'), 1); i = i + 1; end end")
                                   .arg(total)
                                   .arg(Guest)
                                   .arg(Other)),
                 qPrintable(fill.lastError().text()));
        fill.finish();
        QVERIFY(DM->ZConnection.commit());
        Tf_Cards *w = registerWindow();
        Dataset *ds = w->ZQ_Cards;
        // Right after show the first chunk is in and the rest is still pending.
        QVERIFY(ds->isReading());
        QVERIFY(ds->rowCount() > 0 && ds->rowCount() < total);
        QTRY_VERIFY_WITH_TIMEOUT(!ds->isReading(), 30000);
        QCOMPARE(ds->rowCount(), total);

        // "7" (every card: more than a chunk, so its read is surely under way), then "71" before
        // its rows are all in: the list is that of "71", read once.
        QSignalSpy finished(ds, &Dataset::readFinished);
        w->action("act_Search")->setChecked(true);
        w->searchBox(Search::CardName)->setText("7");
        QVERIFY(ds->isReading());
        w->searchBox(Search::CardName)->setText("71");
        QTRY_VERIFY_WITH_TIMEOUT(!ds->isReading(), 30000);
        QTest::qWait(50); // no chunk of the older read comes back
        QCOMPARE(finished.count(), 1);
        const QStringList shown = listed(w);
        QStringList expected;
        // The expected set comes from the database; both sides are sorted since the search's own
        // order is not checked here.
        for (const QVariantMap &r : Sql::rows(DM->ZConnection, "select CARDNAME from cards where CARDNAME like '%71%'"))
            expected << r.value("CARDNAME").toString();
        QStringList sorted = shown;
        sorted.sort();
        expected.sort();
        QCOMPARE(sorted, expected);
        w->action("act_Search")->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(!ds->isReading(), 30000);

        // Each column the list sorts by, each way.
        for (int c = 0; c < w->gridModel()->columnCount(); ++c) {
            const QString field = w->gridModel()->fieldAt(c);
            if (!CardListQuery::canSortBy(field))
                continue;
            for (int click = 0; click < 2; ++click) {
                w->sortByColumn(c);
                QVERIFY2(ds->isReading(), qPrintable(field));
                QTRY_VERIFY_WITH_TIMEOUT(!ds->isReading(), 30000);
                QCOMPARE(ds->rowCount(), total);
                const bool descending = w->gr_Cards()->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
                const QString broken = ListOrder::breakIn(ds, field, descending);
                QVERIFY2(broken.isEmpty(), qPrintable(broken));
            }
        }
    }

    void layoutStoredAndReleasedOnClose()
    {
        Tf_Cards *w = registerWindow();
        // A width and a column move, to be stored on close and applied by the next register.
        w->gr_Cards()->setColumnWidth(0, 177);
        w->gr_Cards()->horizontalHeader()->moveSection(1, 0);
        QVERIFY(w->close());
        // Closing releases the register, so f_Cards becomes null.
        QTRY_VERIFY(f_Cards.isNull());
        IniFile ini;
        QVERIFY(ini.load(dir.filePath("Tavrel.ini")));
        QVERIFY(ini.hasKey("CARDS", "f_Cards_Width"));
        Tf_Cards *again = registerWindow();
        QCOMPARE(again->gr_Cards()->columnWidth(0), 177);
        QCOMPARE(again->gr_Cards()->horizontalHeader()->logicalIndex(0), 1);
    }

    // The register read "Tavrel.ini" when it opened; the reader window saves its settings
    // meanwhile; the register closing last keeps them.
    void windowsOpenAtOnceKeepEachOthersSettings()
    {
        Tf_Comm *comm = readerWindow();
        Tf_Cards *w = registerWindow();
        auto *device = comm->findChild<QLineEdit *>("EditDevName");
        QVERIFY(device);
        device->setText("/dev/ttyS7");
        // setText does not emit textEdited, so the signal the window reacts to is sent by hand.
        emit device->textEdited(device->text());
        comm->show();
        comm->hide(); // the settings are written
        QVERIFY(w->close());
        QTRY_VERIFY(f_Cards.isNull());
        delete comm;
        IniFile ini;
        QVERIFY(ini.load(dir.filePath("Tavrel.ini")));
        QCOMPARE(ini.value("CARD_READER", "EditDevName_Text"), QStringLiteral("/dev/ttyS7"));
        QVERIFY(ini.hasKey("CARDS", "f_Cards_Width"));
    }

    // A place stored for another screen comes back into the available one.
    void storedPlaceOutOfViewIsMovedIntoIt()
    {
        // Three stored places: beyond the bottom-right corner, far to the top-left, and larger
        // than the screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QList<QRect> stored = {QRect(screen.right() + 500, screen.bottom() + 400, 400, 300),
                                     QRect(-3000, -2000, 400, 300),
                                     QRect(screen.left() + 10, screen.top() + 10, screen.width() * 3, screen.height() * 2)};
        for (const QRect &place : stored) {
            QFile::remove(dir.filePath("Tavrel.ini"));
            IniFile ini;
            ini.setIntValue("CARDS", "f_Cards_Left", place.x());
            ini.setIntValue("CARDS", "f_Cards_Top", place.y());
            ini.setIntValue("CARDS", "f_Cards_Width", place.width());
            ini.setIntValue("CARDS", "f_Cards_Height", place.height());
            QVERIFY(ini.save(dir.filePath("Tavrel.ini")));
            Tf_Cards *w = registerWindow();
            const QRect shown = w->frameGeometry();
            QVERIFY2(screen.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y())
                                                            .arg(shown.width()).arg(shown.height())));
            // A stored size is kept only when it fits; a larger one shrinks.
            if (place.width() <= screen.width())
                QCOMPARE(w->size(), place.size());
            QVERIFY(w->close());
            QTRY_VERIFY(f_Cards.isNull());
        }
    }

    void printout()
    {
        add("100");
        Tf_Cards *w = registerWindow();
        GridPrinter *p = DM_Qel->frPrintGrid1;
        // Cleared first, so the comparison below shows the action set the title.
        p->setTitle(QString());
        // Runs once the preview's modal loop starts and closes it, so trigger() returns.
        QTimer::singleShot(0, [] {
            if (QWidget *preview = QApplication::activeModalWidget())
                preview->close();
        });
        w->action("ReportCards")->trigger();
        QCOMPARE(p->title(), QStringLiteral("Реестр клубных карточек"));
        QCOMPARE(p->orientation(), QPageLayout::Portrait);
    }

    // ---- Card reader ---------------------------------------------------------------------

    // What a read does, on this workstation, for a card as the other one left it.
    void reactions_data()
    {
        // "none" has no card; "off+live" writes the card off and registers its number again.
        QTest::addColumn<QString>("card");     // as the other workstation leaves it
        QTest::addColumn<QStringList>("texts"); // messages and questions
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hist");  // the card's history after the read
        QTest::newRow("unknown") << "none" << QStringList{"Карточка 555 не зарегестрирована! Зарегестрировать?"}
                                 << QStringList{"card:Ввод клубной карточки:555"} << QStringList{"1/0/1/-"};
        QTest::newRow("free") << "free" << QStringList{} << QStringList{"card:Клубная карточка:555"} << QStringList{"1/0/1/-"};
        QTest::newRow("issued") << "issued" << QStringList{} << QStringList{"client:8"}
                                << QStringList{"1/0/1/-", "0/2/-/8"};
        QTest::newRow("blocked, issued") << "blocked" << QStringList{"Карточка 555 заблокирована!"}
                                         << QStringList{"card:Клубная карточка:555"}
                                         << QStringList{"1/0/1/-", "0/2/-/8", "-/-/2/8"};
        QTest::newRow("written off") << "off" << QStringList{"Карточка 555 списана! Активировать?"}
                                     << QStringList{"reason", "card:Клубная карточка:555"}
                                     << QStringList{"1/0/1/-", "0/0/-/-", "1/1/-/-"};
        // A live card wins over a written-off one of the same number.
        QTest::newRow("written off, number live again") << "off+live" << QStringList{}
                                                        << QStringList{"card:Клубная карточка:555"}
                                                        << QStringList{"1/0/1/-", "0/0/-/-"};
    }
    void reactions()
    {
        QFETCH(QString, card);
        QFETCH(QStringList, hist);
        // The card is set up as user "kassa" on the second workstation, so the register has not
        // read it.
        ClubCards ws2(other, "kassa", 2);
        int code = 0;
        if (card != "none") {
            code = add("555", other);
            if (card == "issued" || card == "blocked")
                QVERIFY(ws2.issue(code, Other).done());
            if (card == "blocked")
                QVERIFY(ws2.block(code).done());
            if (card.startsWith("off"))
                QVERIFY(ws2.writeOff(code, 0).done());
            if (card == "off+live")
                add("555", other);
        }
        Tf_Comm *comm = readerWindow();
        QCOMPARE(comm->stateText(), QStringLiteral("Картридер вкл"));
        // Accepted, so the register dialog for the unknown card saves it and findByNumber below
        // finds it.
        cardAnswer = QDialog::Accepted;
        MessageRecorder messages;
        read(comm, "?555\r\n");
        QCOMPARE(comm->readLines(), QStringList{"?555"});
        QTEST(messages.texts(), "texts");
        QTEST(dialogs, "shown");
        // The unknown card only exists once the read has registered it.
        if (code == 0)
            code = ClubCards(DM->ZConnection, "admin", 1).findByNumber("555")->cardCode;
        QCOMPARE(history(code), hist);
        QVERIFY(f_Cards); // made, not shown
        QVERIFY(!f_Cards->isVisible());
    }

    // Under an input dialog of one operation a line is logged, not reacted to; a modal
    // working window (a monitor) does not stop the reaction.
    void reactionUnderADialog_data()
    {
        QTest::addColumn<bool>("inputDialog");
        QTest::addColumn<int>("reactions");
        QTest::newRow("input dialog") << true << 0;
        QTest::newRow("working window") << false << 1;
    }
    void reactionUnderADialog()
    {
        QFETCH(bool, inputDialog);
        Tf_Comm *comm = readerWindow();
        QDialog modal;
        // Marks the dialog as one under which reads are logged only.
        if (inputDialog)
            CardReadRule::logOnly(&modal);
        modal.setModal(true);
        modal.show();
        // The read must arrive while the dialog is the active modal widget.
        QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
        MessageRecorder messages;
        read(comm, "?555\r");
        // Extra time so a late reaction would still be caught.
        QTest::qWait(50);
        QCOMPARE(comm->readLines(), QStringList{"?555"});
        QTEST(int(messages.texts().size()), "reactions");
        // Once the dialog is gone the next read reacts again: one question for the unknown card.
        modal.close();
        messages.clear();
        read(comm, "?555\r");
        QCOMPARE(messages.texts().size(), 1);
    }

    void openAndClose()
    {
        Tf_Comm *comm = readerWindow();
        QStringList states;
        // Collects every reader state the window reports.
        openers().readerState = [&](const QString &s) { states << s; };
        MessageRecorder messages;
        // The port opened when the window was built, so this first open does nothing; of the
        // repeated clicks only one close and one open change anything.
        comm->ButtonOpenClick();
        comm->ButtonCloseClick();
        comm->ButtonCloseClick();
        comm->ButtonOpenClick();
        comm->ButtonOpenClick();
        const QString dev = pty->slavePath();
        // A pseudo-terminal refuses the control lines: no port error in the protocol for that.
        QCOMPARE(comm->protocolLines(), (QStringList{"Device closed: " + dev, "Device ready: " + dev}));
        QCOMPARE(states, (QStringList{"Картридер выкл", "Картридер вкл"}));
        QVERIFY(comm->readLines().isEmpty());
        // The reader hangs up: the port closes once.
        pty->hangUp();
        QTRY_COMPARE(comm->stateText(), QStringLiteral("Картридер выкл"));
        QTest::qWait(50);
        QCOMPARE(states.count("Картридер выкл"), 2);
        QCOMPARE(comm->protocolLines().filter("I/O error").size(), 1);
        QCOMPARE(comm->protocolLines().count("Error reading incoming data..."), 1);
        // Opening a device that is not there.
        child<QLineEdit>(comm, "EditDevName")->setText(dir.filePath("no-such-tty"));
        // The device path does not exist, so opening fails with a message.
        comm->ButtonOpenClick();
        QCOMPARE(messages.texts(), QStringList{"Ошибка подключения устройства"});
    }

    void factorySettings_data()
    {
        // The keys are read in order BaudRate, DataBits, Parity, StopBits and applied one by one
        // until the first bad one; positions at creation are 7, 4, 3, 0. "not a number" sets
        // BaudRate to 9 and stops at DataBits, giving 9, 4, 3, 0.
        QTest::addColumn<QString>("file"); // empty: no file
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("error"); // shown to the user, empty when restored
        QTest::newRow("good") << "[CR_SETTINGS]\nBaudRate=5\nDataBits=3\nParity=1\nStopBits=2\n" << QList<int>{5, 3, 1, 2}
                              << true << QString();
        QTest::newRow("not a number")
            << "[CR_SETTINGS]\nBaudRate=9\nDataBits=x\nParity=1\nStopBits=2\n" << QList<int>{9, 4, 3, 0} << false
            << "Файл CardReader.ini: значение параметра DataBits \"x\" не является целым числом";
        QTest::newRow("outside the list") << "[CR_SETTINGS]\nBaudRate=16\n" << QList<int>{7, 4, 3, 0} << false
                                          << "Файл CardReader.ini: значение параметра BaudRate (16) вне списка, "
                                             "допустимо от 0 до 15";
        // BaudRate 5 and DataBits 3 are applied, then Parity is missing, so StopBits keeps 0.
        QTest::newRow("missing key") << "[CR_SETTINGS]\nBaudRate=5\nDataBits=3\nStopBits=2\n" << QList<int>{5, 3, 3, 0}
                                     << false << "Файл CardReader.ini: нет параметра Parity в разделе [CR_SETTINGS]";
        QTest::newRow("no file") << "" << QList<int>{7, 4, 3, 0} << false
                                 << "Не найден файл " + Tf_Comm::factoryFile();
    }
    void factorySettings()
    {
        QFETCH(QString, file);
        QFETCH(QList<int>, positions);
        QFETCH(bool, restored);
        QFile::remove(Tf_Comm::factoryFile());
        if (!file.isEmpty()) {
            QFile f(Tf_Comm::factoryFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file.toLatin1());
        }
        Tf_Comm *comm = readerWindow();
        // All boxes unticked first, so a restore shows by ticking them again and a failure leaves
        // them off.
        checkAll(comm, false);
        MessageRecorder messages;
        comm->Button2Click();
        QList<int> got;
        for (auto l : {ReaderSettings::List::BaudRate, ReaderSettings::List::DataBits, ReaderSettings::List::Parity,
                       ReaderSettings::List::StopBits})
            got << comm->list(l)->currentIndex();
        QCOMPARE(got, positions);
        QFETCH(QString, error);
        QCOMPARE(messages.texts(), error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(comm->protocolLines(), restored ? QStringList{"Set default parameters"} : QStringList());
        // The check boxes go back to their states at creation (all ticked).
        QCOMPARE(comm->checkBox("ChRTS")->isChecked(), restored);
        // A failed restore leaves the port open.
        QVERIFY(comm->port().isOpen());
    }

    // The settings are written when the dialog closes and read back by the next window.
    void settingsReadBack()
    {
        Tf_Comm *comm = readerWindow();
        comm->show();
        comm->list(ReaderSettings::List::BaudRate)->activated(0); // "brUser": no line, kept
        // Index 13 is logged as "br115200"; activated is emitted by hand since setCurrentIndex
        // does not emit it.
        comm->list(ReaderSettings::List::BaudRate)->setCurrentIndex(13);
        emit comm->list(ReaderSettings::List::BaudRate)->activated(13);
        comm->list(ReaderSettings::List::StopBits)->setCurrentIndex(2);
        emit comm->list(ReaderSettings::List::StopBits)->activated(2);
        comm->checkBox("ChXON")->click();
        // Only the two lists changed through activated are logged.
        QCOMPARE(comm->protocolLines().filter(QRegularExpression("^(Baudrate|Databits|Parity|StopBits): ")),
                 (QStringList{"Baudrate: br115200", "StopBits: sb2"}));
        comm->hide();
        IniFile ini;
        QVERIFY(ini.load(Tf_Comm::settingsFile()));
        QCOMPARE(ini.value("CARD_READER", "comboBaudRate_ItemIndex"), QStringLiteral("13"));
        QCOMPARE(ini.value("CARD_READER", "VaComm1_Stopbits"), QStringLiteral("sb2"));
        // ChXON was ticked at creation and unticked by the click above.
        QCOMPARE(ini.value("CARD_READER", "ChXON_Checked"), QStringLiteral("False"));
        QCOMPARE(ini.value("CARD_READER", "EditDevName_Text"), pty->slavePath());
        delete comm;
        auto *again = new Tf_Comm;
        QCOMPARE(again->list(ReaderSettings::List::BaudRate)->currentIndex(), 13);
        QCOMPARE(again->list(ReaderSettings::List::StopBits)->currentIndex(), 2);
        QVERIFY(!again->checkBox("ChXON")->isChecked());
        // A box left alone keeps its ticked state from creation.
        QVERIFY(again->checkBox("ChRTS")->isChecked());
    }

private:
    // Clicks only boxes not already as wanted, so the window's own click handlers run.
    void checkAll(Tf_Comm *comm, bool on)
    {
        for (const char *b : {"ChRTS", "ChDTR", "ChBREAK", "ChXON"})
            if (comm->checkBox(b)->isChecked() != on)
                comm->checkBox(b)->click();
    }
};

ORLENTA_TEST_MAIN(TestCardWindows)
#include "tst_cardwindows.moc"
