// The client register, the client card, the monitor and the client history view,
// offscreen on a real database: what they list and offer, the search, sort and filter
// rules, add, edit and delete with their audit rows, and the card's checks.
#include "Application.h"
#include "AdminDb.h"
#include "ClientHistData.h"
#include "ClippedTexts.h"
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include "ClientPhotoView.h"
#include "ClientRules.h"
#include "ClientWriter.h"
#include "ClientsModal.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "F_ClientHist.h"
#include "GridLayoutStore.h"
#include "MessageRecorder.h"
#include "ReadEnd.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "U_Hash.h"
#include "u_ClientFiltr.h"
#include "u_Clients.h"
#include "u_ClientsEdit.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"
#include "IniFile.h"
#include "ListOrder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>

#include <QAction>
#include <QBuffer>
#include <QPushButton>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Start of the operational day the tests open. The OperDay row and the current day both run from
// this moment to the same hour of the next day.
const QDateTime dayBegin = at(2025, 3, 10, 8);
// Server clock pinned in initTestCase. Age checks, REGDATE and the "not seen for days" filter all
// measure from this moment, so results do not depend on when the tests run.
const QDateTime serverNow = at(2025, 3, 10, 20);
using Search = ClientRegisterQuery::Search;

// Finds a descendant widget by object name. qFatal ends the whole run when the name is absent, so
// a renamed widget stops every test at once instead of dereferencing null later.
template<class T> T *child(const QObject *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}
} // namespace

// One register window, built in initTestCase, serves every test. init empties the client tables
// and the filter before each test, so tests only see the clients they add themselves.
class TestClientWindows : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    // Holds the register's settings file and the bitmap written by editKeepsStoredPhotos; both go
    // when the directory is removed.
    QTemporaryDir dir;
    // Owned by the test object: created after the data module exists and deleted in
    // cleanupTestCase.
    Tf_Clients *reg = nullptr;

    // Writes a client straight to the program's connection, without the card. QVariantMap::insert
    // replaces existing keys, so CLIENTCODE, FIO and ISACTIVE = 1 always win over the same keys in
    // more.
    void addClient(int code, const QString &fio, const QVariantMap &more = {})
    {
        QVariantMap v = more;
        v.insert(QStringLiteral("CLIENTCODE"), code);
        v.insert(QStringLiteral("FIO"), fio);
        v.insert(QStringLiteral("ISACTIVE"), 1);
        ClientWriter(DM->ZConnection).insert(v);
    }
    // Waits for the register's read to end, then returns the chosen field of every row in the
    // list's current order. Sort and search checks compare these lists directly.
    QStringList listed(const QString &field = QStringLiteral("FIO"))
    {
        QStringList out;
        readEnd(DM_Qel->ZQ_Clients);
        for (int r = 0; r < DM_Qel->ZQ_Clients->rowCount(); ++r)
            out << DM_Qel->ZQ_Clients->textAt(r, field);
        return out;
    }
    // The current client once the register's read has ended.
    int currentClient()
    {
        // Without waiting, a read still handing over chunks could move the current row after the
        // code was taken.
        readEnd(DM_Qel->ZQ_Clients);
        return DM_Qel->currentClientCode().toInt();
    }
    QVariantMap clientRow(int code)
    {
        // QList::value(0) on an empty result gives an empty map, so a missing client reads as null
        // values rather than failing here.
        return Sql::rows(DM->ZConnection, QStringLiteral("select * from Client where CLIENTCODE = :c"), {{"c", code}})
            .value(0);
    }
    // Each audit row becomes OBJNAME|OPERNAME|PARNAME|PAROLDVALUE|PARNEWVALUE in LOGDATE order. A
    // null part shows as nothing between two bars, e.g. "Клиент|Добавлен|ФИО||Новиков Николай" has
    // no old value.
    QStringList auditRows()
    {
        QStringList out;
        for (const QVariantMap &r : Sql::rows(DM->ZConnection, QStringLiteral("select * from Logs order by LOGDATE")))
            out << QStringList{r.value("OBJNAME").toString(), r.value("OPERNAME").toString(), r.value("PARNAME").toString(),
                               r.value("PAROLDVALUE").toString(), r.value("PARNEWVALUE").toString()}
                       .join(QLatin1Char('|'));
        return out;
    }
    int column(const QString &field)
    {
        // static_cast presumes the register grid's model is a DatasetModel; columnOf maps a field
        // name to that model's column for sortByColumn and header checks.
        auto *model = static_cast<DatasetModel *>(reg->gr_Clients()->model());
        return model->columnOf(field);
    }

private slots:
    void initTestCase()
    {
        OrlentaApplication::setRussianLocale(); // the windows run in the program's locale
        // Stops the run here if the test database could not be made, showing its error.
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        Sql::exec(DM->ZConnection, QStringLiteral("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:b, :e, 1)"),
                  {{"b", dayBegin}, {"e", dayBegin.addDays(1)}});
        // Makes the row just inserted the program's current day; the refresh that follows lets
        // ZQ_CurDay show it to the windows.
        DM->curDayInsert(dayBegin, dayBegin.addDays(1), 0);
        DM->ZQ_CurDay->refresh();
        // From here on every server-side "now" is serverNow, which card checks and registration
        // dates rely on.
        TestDatabase::setServerTime(DM->ZConnection, serverNow);
        // Three logins with different client rights. actionsFollowRights and monitorEnabling
        // expect admin to add, edit, delete and see the cash part; clerk only to change; viewer
        // only to look.
        db.addUser(1, QStringLiteral("admin"), QStringLiteral("pw"), 1,
                   {"VX_Client:SIUD", "VX_Kassa:U"});
        db.addUser(2, QStringLiteral("viewer"), QStringLiteral("pw"), 2, {"VX_Client:S"});
        db.addUser(3, QStringLiteral("clerk"), QStringLiteral("pw"), 3, {"VX_Client:SU"});
        signInAs(QStringLiteral("admin"));
        // Clients added through the card take this user code; addThroughTheCard expects USERCODE
        // 1.
        Session::current().userCode = 1;
        // Table 1 exists so monitorEnabling can seat a client at it.
        Sql::exec(DM->ZConnection, QStringLiteral("insert into Stoly (STOLCODE, STOLNAME, GAMECODE, STOLSTCODE, ISACTIVE) "
                                                  "values (1, 'Рулетка 1', null, 1, 1)"));
        // The register's data module must exist before Tf_Clients is built, since the register
        // reads ZQ_Clients through DM_Qel.
        DM_Qel = new TDM_Qel(*DM, this);
        // Set before the register is constructed, so its column layout is read from and stored in
        // the temporary directory.
        Tf_Clients::settingsFile = dir.filePath(QStringLiteral("Tavrel.ini"));
        reg = new Tf_Clients;
        // Without a stored layout every column caption shows whole.
        QCOMPARE(clippedTexts(reg->gr_Clients()), QStringList());
    }

    void cleanupTestCase()
    {
        delete reg;
        // Later code that runs a client dialog gets a real modal loop again instead of a test
        // runner.
        ClientsModalRunner = [](QDialog *d) { return d->exec(); };
    }

    void init()
    {
        // Empties every table the tests fill, Client last, so each test starts with an empty
        // register and an empty audit log.
        for (const char *t : {"ClientInOut", "ClientHist", "Logs", "CCards", "cards", "Client"})
            Sql::exec(DM->ZConnection, QStringLiteral("delete from ") + QString::fromLatin1(t));
        // No filter left over from a test before.
        for (int c = 0; c < ClientFilterSettings::ConditionCount; ++c)
            reg->filterDialog()->check(static_cast<ClientFilterSettings::Condition>(c))->setChecked(false);
        {
            // The blocker keeps this untick from firing the action's own filter handling. The
            // filter is then applied once by ApplyFiltr and the list read again by RefrashExecute.
            const QSignalBlocker block(reg->act_FiltrActive);
            reg->act_FiltrActive->setChecked(false);
        }
        reg->ApplyFiltr();
        reg->RefrashExecute();
    }

    // ---- Rules ----

    void cardChecks_data()
    {
        // Each row gives a name and a birth moment and the message cardCheck must return; an empty
        // message means the card is accepted.
        QTest::addColumn<QString>("fio");
        QTest::addColumn<QDateTime>("birth");
        QTest::addColumn<QString>("message");
        // 18 × 365.25 = 6574.5 days, i.e. 568 036 800 000 ms before serverNow. A birth exactly
        // then is old enough; one day later is not.
        const QDateTime eighteen = serverNow.addMSecs(-qint64(18 * 365.25 * 86400000.0));
        QTest::newRow("18 years of 365.25 days") << "Иванов" << eighteen << QString();
        QTest::newRow("a day less") << "Иванов" << eighteen.addDays(1) << ClientRules::UnderAgeText;
        // A birth date after today also gets the under-age message, not a separate one.
        QTest::newRow("born in the future") << "Иванов" << serverNow.addYears(20) << ClientRules::UnderAgeText;
        // The name is checked before the age: a blank name with a future birth gets only the name
        // message.
        QTest::newRow("blank name first") << "   " << serverNow.addYears(1) << ClientRules::NoFioText;
    }

    void cardChecks()
    {
        QFETCH(QString, fio);
        QFETCH(QDateTime, birth);
        // The message column is compared with cardCheck's result, measured against serverNow
        // rather than the local clock.
        QTEST(ClientRules::cardCheck(fio, serverNow, birth), "message");
    }

    void nicknameDefault_data()
    {
        // Each row gives a full name and the nickname the card proposes from it.
        QTest::addColumn<QString>("fio");
        QTest::addColumn<QString>("nick");
        QTest::newRow("first word") << "Сидоров Иван" << "Сидоров";
        QTest::newRow("no blank") << "Мононим" << "Мононим";
        // Leading blanks are skipped before the first word is taken.
        QTest::newRow("leading blanks") << "  Петров Пётр" << "Петров";
        // The first word has 22 letters; the nickname keeps the first 20.
        QTest::newRow("cut to 20") << "Абвгдеёжзийклмнопрстуф Ф" << "Абвгдеёжзийклмнопрст";
    }

    void nicknameDefault()
    {
        QFETCH(QString, fio);
        QTEST(ClientRules::defaultNickname(fio), "nick");
    }

    // ---- Register ----

    void searchBoxes_data()
    {
        // box is the search box as int, so it can go through the data table; names is the expected
        // FIO list in the descending name order searchBoxes sets.
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // A single quote is matched literally and must not break the search statement.
        QTest::newRow("quote") << int(Search::Fio) << "'" << QStringList{"О'Брайен"};
        // Lower-case Cyrillic matches regardless of case: "иван" finds both "иванова" and "Иванов
        // Иван".
        QTest::newRow("small Cyrillic") << int(Search::Fio) << "иван" << QStringList{"иванова", "Иванов Иван"};
        // A typed % still matches any run of characters: в, anything, в.
        QTest::newRow("percent keeps its meaning") << int(Search::Fio) << "в%в" << QStringList{"иванова", "Иванов Иван"};
        // A typed _ still matches exactly one character: р, one letter, й appears only in
        // "О'Брайен".
        QTest::newRow("underscore keeps its meaning") << int(Search::Fio) << "р_й" << QStringList{"О'Брайен"};
        // Matches the phone as stored: "55" is inside both "555" and "1-55".
        QTest::newRow("phone as typed") << int(Search::Phone) << "55" << QStringList{"Петров", "Иванов Иван"};
        // The numeric ID is searched as text: "12" is inside 1200 and 312, not in 9 or 7.
        QTest::newRow("code as text") << int(Search::Id) << "12" << QStringList{"Петров", "О'Брайен"};
        // Both cards contain "ab" in another case, but only card 1 is active, so only its client,
        // code 2, is listed.
        QTest::newRow("live card only") << int(Search::CardName) << "ab" << QStringList{"иванова"};
        // The box keeps the first 20 characters, which the nickname column holds.
        QTest::newRow("nickname typed past its column") << int(Search::Nickname) << "абвгдежзийклмнопрстуфхцчшщ"
                                                        << QStringList{"иванова"};
        // A Greek letter cannot be stored in the name column, so nothing matches and no message
        // appears.
        QTest::newRow("name outside the code page") << int(Search::Fio) << "иван\u03B1" << QStringList{};
        // Likewise for a card number: a check mark cannot be in CARDNAME, so the list is empty and
        // no message appears.
        QTest::newRow("card number outside the code page") << int(Search::CardName) << "ab\u2713" << QStringList{};
    }

    void searchBoxes()
    {
        QFETCH(int, box);
        QFETCH(QString, text);
        // Four clients whose phones, IDs and nicknames are chosen to match or miss the data rows
        // above.
        addClient(1, QStringLiteral("Иванов Иван"), {{"PHONE", "555"}, {"ID", 9}});
        addClient(2, QStringLiteral("иванова"), {{"ID", 7}, {"NICKNAME", "Абвгдежзийклмнопрсту"}});
        addClient(3, QStringLiteral("О'Брайен"), {{"ID", 1200}});
        addClient(4, QStringLiteral("Петров"), {{"PHONE", "1-55"}, {"ID", 312}});
        // Card 1, active, belongs to client 2; card 2, inactive, to client 1.
        Sql::exec(DM->ZConnection, QStringLiteral("insert into cards (CARDCODE, CLIENTCODE, CARDNAME, ISACTIVE) "
                                                  "values (1, 2, 'AB-1', 1)"));
        Sql::exec(DM->ZConnection, QStringLiteral("insert into cards (CARDCODE, CLIENTCODE, CARDNAME, ISACTIVE) "
                                                  "values (2, 1, 'AB-2', 0)"));
        reg->RefrashExecute();
        // Sorted by name, descending, before the search: the order stays.
        reg->sortByColumn(column(QStringLiteral("FIO")));
        if (!reg->sortState().descending)
            reg->sortByColumn(column(QStringLiteral("FIO")));
        // Order before the search, to check it survives hiding the panel.
        const QStringList sorted = listed();
        // Records every message box while in scope; a search must raise none.
        MessageRecorder messages;
        reg->act_Search->setChecked(true);
        // Setting the text starts the search in that box; listed then waits for its read to end.
        reg->searchBox(static_cast<Search>(box))->setText(text);
        QTEST(listed(), "names");
        QCOMPARE(messages.texts(), QStringList());
        // Hiding the panel empties the boxes; the order stays.
        reg->act_Search->setChecked(false);
        QVERIFY(reg->searchBox(static_cast<Search>(box))->text().isEmpty());
        QCOMPARE(listed(), sorted);
    }

    // For each search box, its length limit must equal the declared length of the column it
    // searches, read from the database's own metadata.
    void searchBoxesTakeWhatTheirColumnsHold()
    {
        // Box, table and column for each searchable field; only the card number lives in CARDS.
        const struct
        {
            Search box;
            const char *table;
            const char *column;
        } boxes[] = {
            {Search::Fio, "CLIENT", "FIO"},           {Search::Adres, "CLIENT", "ADRES"},
            {Search::Workplace, "CLIENT", "WORKPLACE"}, {Search::Phone, "CLIENT", "PHONE"},
            {Search::Passport, "CLIENT", "PASSPORT"}, {Search::Nickname, "CLIENT", "NICKNAME"},
            {Search::LoveGame, "CLIENT", "LOVEGAME"}, {Search::Haracter, "CLIENT", "HARACTER"},
            {Search::Car, "CLIENT", "CAR"},           {Search::CardName, "CARDS", "CARDNAME"},
        };
        // QCOMPARE returns from the test at the first box that differs.
        for (const auto &b : boxes)
            QCOMPARE(reg->searchBox(b.box)->maxLength(),
                     AdminDb::columnLength(DM->ZConnection, QString::fromLatin1(b.table), QString::fromLatin1(b.column)));
    }

    void sortByMembershipAndLookup()
    {
        // Members A and B, non-member Б, to check sorting by the membership column.
        addClient(1, QStringLiteral("А"), {{"CLUBMEMBER", 1}});
        addClient(2, QStringLiteral("Б"), {{"CLUBMEMBER", 0}});
        addClient(3, QStringLiteral("В"), {{"CLUBMEMBER", 1}});
        reg->RefrashExecute();
        // Ends up sorted by name ascending, whatever direction the previous test left.
        reg->sortByColumn(column(QStringLiteral("FIO")));
        if (reg->sortState().descending)
            reg->sortByColumn(column(QStringLiteral("FIO")));
        // Another column keeps the direction (ascending here).
        reg->sortByColumn(column(QStringLiteral("member")));
        // Ascending membership puts the non-member's 0 first.
        QCOMPARE(listed(QStringLiteral("CLUBMEMBER")).first(), QStringLiteral("0"));
        QVERIFY(!reg->sortState().descending);
        // A second click on the same column turns it descending, so the 0 goes last.
        reg->sortByColumn(column(QStringLiteral("member")));
        QCOMPARE(listed(QStringLiteral("CLUBMEMBER")).last(), QStringLiteral("0"));
        QVERIFY(reg->sortState().descending);
        QHeaderView *h = reg->gr_Clients()->horizontalHeader();
        // The header's sort arrow follows the list's sort state.
        QCOMPARE(h->sortIndicatorSection(), column(QStringLiteral("member")));
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
        // "Регистратор" cannot order the list: list, order and client stay.
        DM_Qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 3);
        const QStringList before = listed();
        reg->sortByColumn(column(QStringLiteral("username")));
        QVERIFY(DM_Qel->ZQ_Clients->isOpen());
        QCOMPARE(listed(), before);
        QCOMPARE(currentClient(), 3);
        // The stored sort is still membership, not the refused column.
        QCOMPARE(reg->sortState().field, QStringLiteral("member"));
    }

    void filterFlagsAndPanel()
    {
        addClient(1, QStringLiteral("Член"), {{"CLUBMEMBER", 1}, {"SEX", "Ж"}});
        addClient(2, QStringLiteral("Гость"), {{"CLUBMEMBER", 0}, {"SEX", "Ж"}});
        // STCODE 0: a new client who has never arrived.
        addClient(3, QStringLiteral("Новый"), {{"STCODE", 0}});
        reg->RefrashExecute();
        Tf_ClientFiltr *f = reg->filterDialog();
        // Ticking a condition enables its own controls only; the bonus box stays disabled because
        // its condition is not ticked.
        f->check(ClientFilterSettings::Member)->setChecked(true);
        QVERIFY(child<QCheckBox>(f, "cb_Member")->isEnabled());
        QVERIFY(!child<QLineEdit>(f, "e_Bonus")->isEnabled());
        child<QCheckBox>(f, "cb_Member")->setChecked(true);
        f->check(ClientFilterSettings::Sex)->setChecked(true);
        child<QRadioButton>(f, "rb_F")->setChecked(true);
        // The filter dialog is accepted at once instead of waiting in a modal loop; invokeMethod
        // in the same thread calls accept directly.
        ClientsModalRunner = [](QDialog *d) {
            QMetaObject::invokeMethod(d, "accept");
            return d->result();
        };
        // Accepting the dialog turns the filter on and writes its conditions into the list's
        // parameters.
        reg->act_Filtr->trigger();
        QVERIFY(reg->act_FiltrActive->isChecked());
        // Ticked conditions give parameter 1, unticked ones 0.
        QCOMPARE(DM_Qel->ZQ_Clients->param(QStringLiteral("ch_member")).toInt(), 1);
        QCOMPARE(DM_Qel->ZQ_Clients->param(QStringLiteral("ch_sex")).toInt(), 1);
        QCOMPARE(DM_Qel->ZQ_Clients->param(QStringLiteral("ch_bonus")).toInt(), 0);
        // Only the female club member passes both conditions.
        QCOMPARE(listed(), QStringList{"Член"});
        QCOMPARE(reg->panelText(3), QStringLiteral("  Фильтр активен"));
        // The counters keep their panels.
        reg->RefrashExecute();
        // The total counts all three clients, though the filter lists only one.
        QCOMPARE(reg->panelText(0), QStringLiteral(" Всего: 3"));
        QCOMPARE(reg->panelText(3), QStringLiteral("  Фильтр активен"));
        // The state filter lists a new client "not in the hall".
        reg->act_FiltrActive->setChecked(false);
        // With the filter off, the new client with STCODE 0 is listed too.
        QCOMPARE(listed().size(), 3);
        QCOMPARE(reg->panelText(3), QString());
        QCOMPARE(DM_Qel->ZQ_Clients->param(QStringLiteral("ch_member")).toInt(), 0);
        // Conditions unticked here as well, so the dialog's state does not leak even if init
        // changes.
        f->check(ClientFilterSettings::Member)->setChecked(false);
        f->check(ClientFilterSettings::Sex)->setChecked(false);
    }

    void notSeenForDays()
    {
        addClient(1, QStringLiteral("Давно"));
        addClient(2, QStringLiteral("Недавно"));
        addClient(3, QStringLiteral("Никогда"));
        // Client 1 last arrived 2025-02-01, 37 days before serverNow; client 2 on 2025-03-08, only
        // 2 days before. With 15 days as the default, only client 1 qualifies.
        for (const auto &[c, t] : {std::pair{1, at(2025, 2, 1)}, std::pair{2, at(2025, 3, 8)}})
            Sql::exec(DM->ZConnection, QStringLiteral("insert into ClientInOut (CLIENTCODE, CLIENTIN) values (:c, :t)"),
                      {{"c", c}, {"t", t}});
        reg->RefrashExecute();
        Tf_ClientFiltr *f = reg->filterDialog();
        f->check(ClientFilterSettings::NotSince)->setChecked(true);
        reg->act_FiltrActive->setChecked(true);
        // 15 days by default; a client without any arrival is never listed.
        QCOMPARE(listed(), QStringList{"Давно"});
    }

    void failingFilterReturnsToTheLastOne()
    {
        // Two non-members, both last seen 2025-03-01, so the list filtered by non-membership holds
        // both.
        addClient(1, QStringLiteral("А"), {{"CLUBMEMBER", 0}});
        addClient(2, QStringLiteral("Б"), {{"CLUBMEMBER", 0}});
        for (int c : {1, 2})
            Sql::exec(DM->ZConnection, QStringLiteral("insert into ClientInOut (CLIENTCODE, CLIENTIN) values (:c, :t)"),
                      {{"c", c}, {"t", at(2025, 3, 1)}});
        reg->RefrashExecute();
        // Client 2 is current so the test can check it survives the failed filter.
        DM_Qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 2);
        MessageRecorder rec;
        // Filtering by membership, on client 2.
        Tf_ClientFiltr *f = reg->filterDialog();
        f->check(ClientFilterSettings::Member)->setChecked(true);
        // Membership ticked with the box cleared filters for non-members, which both are.
        child<QCheckBox>(f, "cb_Member")->setChecked(false);
        reg->act_FiltrActive->setChecked(true);
        QCOMPARE(listed().size(), 2);
        QVERIFY(DM_Qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 2));
        // A ticked number box left blank (not confirmed with "Подтвердить") cannot be applied.
        f->check(ClientFilterSettings::Bonus)->setChecked(true);
        f->check(ClientFilterSettings::NotSince)->setChecked(true);
        // Changing the active tick re-applies the dialog's current conditions; the ticked but
        // blank bonus makes that fail.
        reg->act_FiltrActive->setChecked(false);
        // Exact text as the program shows it.
        QCOMPARE(rec.texts(), QStringList{"Ошибка филтрации клиентов!"});
        // The failed filter leaves the list open with its rows and current client.
        QVERIFY(DM_Qel->ZQ_Clients->isOpen());
        QCOMPARE(listed().size(), 2);
        QCOMPARE(currentClient(), 2);
        // Back to the filter last applied: its tick, its conditions, its list.
        QVERIFY(reg->act_FiltrActive->isChecked());
        QVERIFY(f->check(ClientFilterSettings::Member)->isChecked());
        QVERIFY(!f->check(ClientFilterSettings::NotSince)->isChecked());
        QVERIFY(!f->check(ClientFilterSettings::Bonus)->isChecked());
        // Parameters are those of the membership filter: ch_member on, the arrival condition ch_in
        // off.
        QCOMPARE(DM_Qel->ZQ_Clients->param(QStringLiteral("ch_member")).toInt(), 1);
        QCOMPARE(DM_Qel->ZQ_Clients->param(QStringLiteral("ch_in")).toInt(), 0);
        QCOMPARE(reg->panelText(3), QStringLiteral("  Фильтр активен"));
    }

    void emptyListDisablesActions()
    {
        // After init the register is empty.
        reg->RefrashExecute();
        for (QAction *a : {reg->act_ClientEdit, reg->act_ClientDel, reg->ViewCard, reg->Hrono})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        // The picker cannot confirm "no client".
        QVERIFY(!child<QPushButton>(reg, "b_Confirm")->isEnabled());
        QVERIFY(reg->act_ClientAdd->isEnabled());
        // One client is enough to enable every per-client action.
        addClient(1, QStringLiteral("А"));
        reg->RefrashExecute();
        for (QAction *a : {reg->act_ClientEdit, reg->act_ClientDel, reg->ViewCard, reg->Hrono})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    }

    void actionsFollowRights_data()
    {
        QTest::addColumn<QString>("login");
        // One character per action, 1 for visible; e.g. "010" is edit only.
        QTest::addColumn<QString>("visible"); // add, edit, delete
        QTest::newRow("all rights") << "admin" << "111";
        QTest::newRow("change only") << "clerk" << "010";
        QTest::newRow("view only") << "viewer" << "000";
    }

    void actionsFollowRights()
    {
        QFETCH(QString, login);
        addClient(1, QStringLiteral("А"));
        // Visibility is taken while shown under the row's login.
        signInAs(login);
        reg->show();
        QString seen;
        for (QAction *a : {reg->act_ClientAdd, reg->act_ClientEdit, reg->act_ClientDel})
            seen += a->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        reg->hide();
        // Signing back as admin and showing once more resets the actions for later tests.
        signInAs(QStringLiteral("admin"));
        reg->show();
        reg->hide();
        // Compared only after admin is restored, so a failing row does not leave another login
        // signed in.
        QTEST(seen, "visible");
    }

    void picker_data()
    {
        // true accepts the picker's dialog, false rejects it.
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Подтвердить") << true;
        QTest::newRow("Отменить") << false;
    }

    void picker()
    {
        QFETCH(bool, confirm);
        addClient(1, QStringLiteral("А"));
        addClient(2, QStringLiteral("Б"));
        reg->RefrashExecute();
        bool panelShown = false;
        // Records whether the picker panel is shown while the dialog runs, moves to client 2, then
        // closes the dialog the row's way without a modal loop.
        ClientsModalRunner = [&](QDialog *d) {
            panelShown = reg->p_Modal()->isVisibleTo(reg);
            DM_Qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 2);
            QMetaObject::invokeMethod(d, confirm ? "accept" : "reject");
            return d->result();
        };
        // pickClient returns whether the choice was confirmed.
        QCOMPARE(reg->pickClient(), confirm);
        QVERIFY(panelShown);
        // The picker panel is hidden again after the dialog, whichever way it closed.
        QVERIFY(!reg->p_Modal()->isVisibleTo(reg));
        // Client 2 stays current on cancel too: rejecting does not restore the earlier row.
        QCOMPARE(currentClient(), 2);
    }

    void photoTilesReadOnlyWhatShows()
    {
        // A small blue PNG kept in memory, stored as every client's photo.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Sixty clients with photos, more than the photo view can show at once.
        for (int i = 1; i <= 60; ++i)
            addClient(i, QStringLiteral("Гость %1").arg(i), {{"PHOTO", png}});
        reg->RefrashExecute();
        // More rows than a first chunk need bring: the new list shows once they are all in.
        QTRY_VERIFY(!DM_Qel->ZQ_Clients->isReading());
        // Fixed sizes so the photo grid's layout is the same on every run.
        reg->resize(700, 600);
        reg->FotoShow->setChecked(true);
        ClientPhotoView *view = reg->DBCtrlGrid1();
        view->resize(560, 440);
        // grab paints the view offscreen, which makes the tile model read the photos of the tiles
        // drawn.
        view->grab();
        const int read = reg->tileModel()->photosRead();
        // Some photos but not all sixty were read: only those of tiles that show.
        QVERIFY2(read > 0 && read < 60, qPrintable(QString::number(read)));
        // A 560 × 440 view fits four tiles across and two down.
        QCOMPARE(view->tileColumns(), 4);
        QCOMPARE(view->tileRows(), 2);
        // Photo view off again for later tests.
        reg->FotoShow->setChecked(false);
    }

    void longRegisterShowsAtOnceAndGrows()
    {
        // Three chunks' worth, so the read takes several hand-overs.
        const int total = 3 * Dataset::DefaultChunkRows;
        // The block's own :i is no parameter: run it unprepared by the statement helper.
        QVERIFY(DM->ZConnection.transaction());
        QSqlQuery fill(DM->ZConnection);
        QVERIFY2(fill.exec(QStringLiteral("execute block as declare i int = 1; begin "
                                          "while (i <= %1) do begin "
                                          "insert into Client (CLIENTCODE, FIO, ISACTIVE) values (:i, 'Гость ' || :i, 1); "
                                          "i = i + 1; end end").arg(total)),
                 qPrintable(fill.lastError().text()));
        // finish frees the block's statement before the transaction is committed.
        fill.finish();
        QVERIFY(DM->ZConnection.commit());
        Dataset *ds = DM_Qel->ZQ_Clients;
        // Closed so the refresh starts a fresh read while the spy already listens.
        ds->close();
        // Records each row insertion the photo view's model reports as chunks arrive.
        QSignalSpy tilesAdded(reg->tileModel(), &QAbstractItemModel::rowsInserted);
        reg->RefrashExecute();
        // The first rows are there while the rest is still being read.
        QVERIFY(ds->isReading());
        QVERIFY(ds->rowCount() > 0 && ds->rowCount() < total);
        // The first row is current as soon as the first chunk shows.
        QCOMPARE(ds->currentRow(), 0);
        // A generous timeout for reading three chunks of clients.
        QTRY_COMPARE_WITH_TIMEOUT(reg->gr_Clients()->model()->rowCount(), total, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(reg->tileModel()->rowCount(), total, 30000);
        QVERIFY(!ds->isReading());
        // The photo view was told of the rows read after it opened.
        QVERIFY(!tilesAdded.isEmpty());
        // rowsInserted gives parent, first and last; the last insertion ends at the final row,
        // index total − 1.
        QCOMPARE(tilesAdded.last().at(2).toInt(), total - 1);

        // A refresh reads again in chunks and keeps the client the user stands on.
        QVERIFY(ds->locate(QStringLiteral("CLIENTCODE"), total - 10));
        reg->RefrashExecute();
        QVERIFY(ds->isReading());
        QTRY_VERIFY_WITH_TIMEOUT(!ds->isReading(), 30000);
        // The client chosen before the refresh is current again once the chunked read ends.
        QCOMPARE(currentClient(), total - 10);
        // The grid's selection follows the list's current row.
        QCOMPARE(reg->gr_Clients()->currentIndex().row(), ds->currentRow());
        QCOMPARE(reg->tileModel()->rowCount(), total);
    }

    void startUpReadsTheListOnce()
    {
        for (int i = 1; i <= 3; ++i)
            addClient(i, QStringLiteral("Гость %1").arg(i));
        // Closed so the new register has to read the list itself.
        DM_Qel->ZQ_Clients->close();
        QSignalSpy opened(DM_Qel->ZQ_Clients, &Dataset::opened);
        // Constructing a register starts its first read; the spy shows it reads exactly once.
        auto *made = new Tf_Clients;
        QTRY_VERIFY(!DM_Qel->ZQ_Clients->isReading());
        QCOMPARE(opened.count(), 1);
        QCOMPARE(DM_Qel->ZQ_Clients->rowCount(), 3);
        delete made;
        // f_Clients points back to the test's register after the second one is deleted.
        f_Clients = reg;
    }

    void sortByEachColumnAcrossChunks()
    {
        // Just over one chunk, so every sort has to order rows across chunk boundaries.
        const int total = Dataset::DefaultChunkRows + 2000;
        // Values that repeat and nulls in every sortable column; the block's own :i is no
        // parameter: run it unprepared.
        QVERIFY(DM->ZConnection.transaction());
        QSqlQuery fill(DM->ZConnection);
        // The mod and iif patterns repeat values and leave regular nulls in each sortable column;
        // e.g. every eleventh client has no nickname, address, phone or other text.
        QVERIFY2(fill.exec(QStringLiteral(
                     "execute block as declare i int = 1; declare t varchar(12); begin while (i <= %1) do begin "
                     "t = iif(mod(:i, 11) = 0, null, 'Т' || mod(:i * 7919, 997)); "
                     "insert into Client (CLIENTCODE, STCODE, USERCODE, CLIENTTCODE, GAMECODE, REGDATE, NICKNAME, FIO, "
                     "ADRES, PHONE, PASSPORT, BITHDAY, ID, WORKPLACE, HARACTER, CLUBMEMBER, BETMIN, BETMAX, LOOSEMAX, "
                     "WINMAX, LOVEGAME, PLAYSYSTEM, BONUS, DEBET, CREDIT, CRESULT, CDROP, ISACTIVE, SEX, CAR) values "
                     "(:i, mod(:i, 5), 1, iif(mod(:i, 7) = 0, null, mod(:i, 3) + 1), iif(mod(:i, 4) = 0, null, 1), "
                     "dateadd(mod(:i * 13, 3000) day to timestamp '2010-01-01 12:00:00'), :t, 'Ф' || mod(:i * 31, 1009), "
                     ":t, :t, :t, iif(mod(:i, 9) = 0, null, dateadd(mod(:i * 7, 20000) day to timestamp '1940-01-01')), "
                     "iif(mod(:i, 6) = 0, null, mod(:i * 17, 5003)), :t, :t, mod(:i, 2), mod(:i, 50), mod(:i, 70), "
                     "mod(:i, 90), iif(mod(:i, 8) = 0, null, mod(:i, 30)), :t, :t, mod(:i, 40), mod(:i * 3, 101), "
                     "mod(:i * 5, 103), mod(:i, 107) - 50, mod(:i, 109), 1, iif(mod(:i, 3) = 0, 'Ж', 'М'), :t); "
                     "i = i + 1; end end")
                                   .arg(total)),
                 qPrintable(fill.lastError().text()));
        fill.finish();
        QVERIFY(DM->ZConnection.commit());
        Dataset *ds = DM_Qel->ZQ_Clients;
        auto *model = qobject_cast<DatasetModel *>(reg->gr_Clients()->model());
        // Tries every grid column the register allows to sort by, skipping the others.
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString field = model->fieldAt(c);
            if (!ClientRegisterQuery::canSortBy(field))
                continue;
            // "Член клуба" shows a text of CLUBMEMBER and sorts by it.
            const QString by = field.compare(QStringLiteral("member"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("CLUBMEMBER")
                : field;
            // Two clicks per column: one direction, then the other.
            for (int click = 0; click < 2; ++click) {
                reg->sortByColumn(c);
                // Each sort starts a new read of the whole list.
                QVERIFY2(ds->isReading(), qPrintable(field));
                QTRY_VERIFY_WITH_TIMEOUT(!ds->isReading(), 30000);
                QCOMPARE(ds->rowCount(), total);
                // The state, client type and game names are looked up, with nulls placed last. For
                // every other column, nulls sit where the server puts them.
                const bool bookName = QStringList{"STATENAME", "CLIENTTNAME", "GAMENAME"}.contains(by.toUpper());
                // An empty text means every row keeps the order the sort state asks for; otherwise
                // it names where the order breaks, shown in the failure.
                const QString broken = ListOrder::breakIn(ds, by, reg->sortState().descending,
                                                          bookName ? ListOrder::Nulls::Last : ListOrder::Nulls::AsServer);
                QVERIFY2(broken.isEmpty(), qPrintable(broken));
            }
        }
        // Clears the sort and reads again, so later tests start unsorted.
        DM_Qel->clientsQuery().clearSort();
        DM_Qel->applyClientsQuery();
    }

    // ---- Add, edit, delete ----

    void addThroughTheCard()
    {
        // A client with code 5 already exists, so the card's new client gets code 6.
        addClient(5, QStringLiteral("Старый"));
        reg->RefrashExecute();
        MessageRecorder rec;
        QString caption;
        ClientsModalRunner = [&](QDialog *d) {
            // Records the card's caption, then tries to accept it several times; each refused try
            // leaves the card open.
            auto *card = qobject_cast<Tf_ClientsEdit *>(d);
            caption = card->windowTitle();
            // The first try is refused by the age check (a birth date 17 years back).
            card->accept();
            card->edit(QStringLiteral("FIO"))->setText(QStringLiteral("Новиков Николай"));
            // Name filled but the default birth date is too recent, so the age message follows.
            card->accept();
            // A birth in 1980 passes the age check, so the last accept stores the client.
            child<QDateEdit>(card, "dtp_Birth")->setDate(QDate(1980, 5, 6));
            // The female choice is stored as SEX 'Ж'.
            child<QRadioButton>(card, "rb_F")->click();
            card->accept();
            return d->result();
        };
        reg->act_ClientAdd->trigger();
        QCOMPARE(caption, QStringLiteral("Новый клиент"));
        // Exactly two refusals, in the order the tries were made.
        QCOMPARE(rec.texts(), (QStringList{ClientRules::NoFioText, ClientRules::UnderAgeText}));
        const QVariantMap c = clientRow(6);
        QCOMPARE(c.value("FIO").toString(), QStringLiteral("Новиков Николай"));
        // The nickname defaults to the first word of the name.
        QCOMPARE(c.value("NICKNAME").toString(), QStringLiteral("Новиков"));
        QCOMPARE(c.value("STCODE").toInt(), 0);
        // STCODE is stored as 0, not left null.
        QVERIFY(!c.value("STCODE").isNull());
        QCOMPARE(c.value("ISACTIVE").toInt(), 1);
        QCOMPARE(c.value("USERCODE").toInt(), 1);
        QCOMPARE(c.value("SEX").toString(), QStringLiteral("Ж"));
        QCOMPARE(c.value("CLUBMEMBER").toInt(), 0);
        // The registration date is the server's date, pinned to serverNow.
        QCOMPARE(c.value("REGDATE").toDateTime().date(), serverNow.date());
        QCOMPARE(currentClient(), 6);
        QCOMPARE(auditRows(), QStringList{"Клиент|Добавлен|ФИО||Новиков Николай"});
        // The card's edit mode is reset once it closes.
        QCOMPARE(Session::current().clientEditMode, quint8(0));
        // Cancel writes nothing.
        ClientsModalRunner = [](QDialog *d) {
            qobject_cast<Tf_ClientsEdit *>(d)->edit(QStringLiteral("FIO"))->setText(QStringLiteral("Отмена"));
            QMetaObject::invokeMethod(d, "reject");
            return d->result();
        };
        reg->act_ClientAdd->trigger();
        // Only the client from before and the one just added exist.
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from Client")).toInt(), 2);
        QCOMPARE(auditRows().size(), 1);
    }

    void editKeepsStoredPhotos()
    {
        // Two stored photos and a state, to check that an edit leaves them untouched.
        addClient(1, QStringLiteral("Сидоров Сидор"), {{"NICKNAME", "Сид"}, {"PHOTO", QByteArray("stored-1")},
                                                      {"PHOTO2", QByteArray("stored-2")}, {"STCODE", 1}});
        reg->RefrashExecute();
        DM_Qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 1);
        // A picture file is stored with its bytes as they are.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString bmp = dir.filePath(QStringLiteral("p.bmp"));
        QVERIFY(image.save(bmp, "BMP"));
        // The file's exact bytes, to compare with what is stored.
        QFile f(bmp);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bmpBytes = f.readAll();
        QString caption;
        ClientsModalRunner = [&](QDialog *d) {
            auto *card = qobject_cast<Tf_ClientsEdit *>(d);
            caption = card->windowTitle();
            card->edit(QStringLiteral("ADRES"))->setText(QStringLiteral("Ленина 5"));
            // The third photo tab makes the loaded file go into PHOTO3.
            child<QTabWidget>(card, "tc_Photo")->setCurrentIndex(2);
            card->loadPhotoFromFile(bmp);
            card->accept();
            return d->result();
        };
        reg->act_ClientEdit->trigger();
        // The card opened for an existing client carries the edit caption.
        QCOMPARE(caption, QStringLiteral("Редактирование данных клиента"));
        const QVariantMap c = clientRow(1);
        QCOMPARE(c.value("ADRES").toString(), QStringLiteral("Ленина 5"));
        // Photos not touched in the card keep their stored bytes.
        QCOMPARE(c.value("PHOTO").toByteArray(), QByteArray("stored-1"));
        QCOMPARE(c.value("PHOTO2").toByteArray(), QByteArray("stored-2"));
        // The file's bytes are stored unchanged, not re-encoded.
        QCOMPARE(c.value("PHOTO3").toByteArray(), bmpBytes);
        QCOMPARE(c.value("NICKNAME").toString(), QStringLiteral("Сид"));
        QCOMPARE(c.value("STCODE").toInt(), 1);
        // An edit is audited under the client's name, with no old value.
        QCOMPARE(auditRows(), QStringList{"Клиент|Изменен|ФИО||Сидоров Сидор"});
    }

    // Amounts of the card read and write with a "." before the decimals in the Russian locale:
    // a stored one comes back unchanged, a typed one is taken.
    void cardAmountsInTheProgramsLocale()
    {
        // 1500.5 stored, to see how the card shows a stored amount.
        addClient(1, QStringLiteral("Сидоров Сидор"), {{"BETMAX", 1500.5}, {"STCODE", 1}});
        reg->RefrashExecute();
        DM_Qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 1);
        QString shown;
        // Starts at Invalid, so the check fails unless the validator really ran.
        int typed = QValidator::Invalid;
        ClientsModalRunner = [&](QDialog *d) {
            auto *card = qobject_cast<Tf_ClientsEdit *>(d);
            shown = card->edit(QStringLiteral("BETMAX"))->text();
            QLineEdit *bonus = card->edit(QStringLiteral("BONUS"));
            QString text = QStringLiteral("250.75");
            int at = 0;
            // A dot before the decimals is accepted though the locale's own decimal sign is a
            // comma.
            typed = bonus->validator()->validate(text, at);
            bonus->setText(text);
            card->accept();
            return d->result();
        };
        reg->act_ClientEdit->trigger();
        // The stored amount is shown with a dot and no trailing zeros.
        QCOMPARE(shown, QStringLiteral("1500.5"));
        QCOMPARE(typed, int(QValidator::Acceptable));
        const QVariantMap c = clientRow(1);
        QCOMPARE(c.value("BETMAX").toDouble(), 1500.5);
        // The typed bonus is stored as the number typed.
        QCOMPARE(c.value("BONUS").toDouble(), 250.75);
    }

    // An amount of the card past the bound, typed with an exponent or below the cent: the
    // card says so and stays; the bound itself is stored. The bonus is a number, not an
    // amount: past the bound it is stored as typed.
    void cardAmountsHeldToTheBound()
    {
        addClient(1, QStringLiteral("Сидоров Сидор"), {{"BETMAX", 1500.5}, {"STCODE", 1}});
        reg->RefrashExecute();
        DM_Qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 1);
        MessageRecorder rec;
        // Validator results for the two typed texts, in order.
        QList<int> validated;
        bool stayed = false;
        ClientsModalRunner = [&](QDialog *d) {
            auto *card = qobject_cast<Tf_ClientsEdit *>(d);
            QLineEdit *betMax = card->edit(QStringLiteral("BETMAX"));
            // An exponent and a third decimal are both refused by the amount validator.
            for (QString text : {QStringLiteral("1e23"), QStringLiteral("1.234")}) {
                int at = 0;
                validated << betMax->validator()->validate(text, at);
            }
            // setText bypasses the validator, so the bound check on accept has to catch this
            // value.
            betMax->setText(QStringLiteral("99999999999999999999999"));
            card->accept();
            // Refused: the card stays open and the stored amount is unchanged.
            stayed = d->result() != QDialog::Accepted && clientRow(1).value("BETMAX").toDouble() == 1500.5;
            // Exactly the bound is accepted.
            betMax->setText(QStringLiteral("1000000000"));
            // A bonus past the amount bound is still accepted.
            card->edit(QStringLiteral("BONUS"))->setText(QStringLiteral("2000000000"));
            card->accept();
            return d->result();
        };
        reg->act_ClientEdit->trigger();
        QCOMPARE(validated, (QList<int>{QValidator::Invalid, QValidator::Invalid}));
        // Only the amount past the bound raised a message.
        QCOMPARE(rec.texts(), QStringList{"Сумма не может быть больше 1 000 000 000.00!"});
        QVERIFY(stayed);
        QCOMPARE(clientRow(1).value("BETMAX").toDouble(), 1e9);
        QCOMPARE(clientRow(1).value("BONUS").toDouble(), 2e9);
    }

    void deleteAsksAndKeepsCards()
    {
        addClient(1, QStringLiteral("Уходящий"));
        addClient(2, QStringLiteral("Остающийся"));
        // Client 1 holds a card; deleting the client must leave it.
        Sql::exec(DM->ZConnection, QStringLiteral("insert into cards (CARDCODE, CLIENTCODE, CARDNAME, ISACTIVE) "
                                                  "values (1, 1, 'C-1', 1)"));
        reg->RefrashExecute();
        // Panel 0 counts the clients before the deletion.
        QCOMPARE(reg->panelText(0), QStringLiteral(" Всего: 2"));
        DM_Qel->ZQ_Clients->locate(QStringLiteral("CLIENTCODE"), 1);
        MessageRecorder rec;
        // The recorder answers the confirmation question with no.
        rec.answer = false;
        reg->act_ClientDel->trigger();
        // Declined: the client stays active.
        QCOMPARE(clientRow(1).value("ISACTIVE").toInt(), 1);
        rec.answer = true;
        reg->act_ClientDel->trigger();
        QCOMPARE(rec.texts(), (QStringList{"Подтвердить удаление?", "Подтвердить удаление?"}));
        // Deletion clears ISACTIVE; the row stays in Client.
        QCOMPARE(clientRow(1).value("ISACTIVE").toInt(), 0);
        // An inactive client is no longer listed.
        QCOMPARE(listed(), QStringList{"Остающийся"});
        reg->RefrashExecute();
        QCOMPARE(reg->panelText(0), QStringLiteral(" Всего: 1"));
        // The card row still points at the deleted client.
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select CLIENTCODE from cards")).toInt(), 1);
        // The deletion is audited with the name as old value and none as new.
        QCOMPARE(auditRows(), QStringList{"Клиент|Удален|ФИО|Уходящий|"});
    }

    // ---- Monitor ----

    void monitorEnabling_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("stCode");
        QTest::addColumn<QVariant>("stol");
        // One character per control, 1 for enabled or shown.
        QTest::addColumn<QString>("enabled"); // in, out, seat, unseat, finance
        // Not in the hall: only arrival is allowed.
        QTest::newRow("not in the hall") << "admin" << 0 << QVariant() << "10000";
        // In the hall, not seated: leave, sit down and the finance part.
        QTest::newRow("in the hall") << "admin" << 1 << QVariant() << "01101";
        // Seated at table 1: leave, stand up and finance; sitting again is off.
        QTest::newRow("seated") << "admin" << 1 << QVariant(1) << "01011";
        // Without the cash-desk right the finance part is hidden.
        QTest::newRow("in the hall, no cash-desk right") << "clerk" << 1 << QVariant() << "01100";
        // Without the right to change clients, nothing is enabled.
        QTest::newRow("no right to change clients") << "viewer" << 1 << QVariant() << "00000";
    }

    void monitorEnabling()
    {
        QFETCH(QString, login);
        QFETCH(int, stCode);
        QFETCH(QVariant, stol);
        signInAs(login);
        // A null QVariant leaves STOLCODE empty, i.e. not seated.
        addClient(1, QStringLiteral("Гость"), {{"STCODE", stCode}, {"STOLCODE", stol}});
        reg->RefrashExecute();
        QString seen, caption;
        bool visitsVisible = false;
        bool monitorLayout = false;
        // Shows the card so visibility is real, records it, then closes it as rejected without a
        // modal loop.
        ClientsModalRunner = [&](QDialog *d) {
            auto *card = qobject_cast<Tf_ClientsEdit *>(d);
            card->show();
            caption = card->windowTitle();
            for (QAction *a : {card->ClientIn, card->ClientOut, card->Stolin, card->StolOut})
                seen += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
            seen += child<QGroupBox>(card, "gb_Finance")->isVisibleTo(card) ? QLatin1Char('1') : QLatin1Char('0');
            visitsVisible = card->ClientIn->isVisible();
            // Monitor layout: operations panel shown, confirm panel hidden, name read-only.
            monitorLayout = child<QWidget>(card, "p_Oper")->isVisibleTo(card)
                && !child<QWidget>(card, "p_Confirm")->isVisibleTo(card) && card->edit(QStringLiteral("FIO"))->isReadOnly();
            card->hide();
            return int(QDialog::Rejected);
        };
        // The monitor opens for client 1.
        QVERIFY(reg->showMonitor(1));
        // Admin is restored before any check, so a failing row does not leave another login signed
        // in.
        signInAs(QStringLiteral("admin"));
        QCOMPARE(caption, QStringLiteral("Монитор клиента"));
        QTEST(seen, "enabled");
        QVERIFY(monitorLayout);
        // The visit actions need the right to change clients.
        QCOMPARE(visitsVisible, login != QLatin1String("viewer"));
    }

    void monitorArrivalShowsFinance()
    {
        addClient(1, QStringLiteral("Гость"), {{"STCODE", 0}});
        reg->RefrashExecute();
        MessageRecorder rec;
        QString before, after;
        ClientsModalRunner = [&](QDialog *d) {
            auto *card = qobject_cast<Tf_ClientsEdit *>(d);
            card->show();
            before = child<QGroupBox>(card, "gb_Finance")->isVisibleTo(card) ? "shown" : "hidden";
            // Arrival writes a visit and shows the finance part at once.
            card->ClientIn->trigger();
            after = child<QGroupBox>(card, "gb_Finance")->isVisibleTo(card) ? "shown" : "hidden";
            // Disabled now: executing it again does nothing.
            card->ClientIn->trigger();
            card->hide();
            return int(QDialog::Rejected);
        };
        reg->showMonitor(1);
        QCOMPARE(before, QStringLiteral("hidden"));
        QCOMPARE(after, QStringLiteral("shown"));
        // Neither trigger raised a message.
        QCOMPARE(rec.texts(), QStringList());
        // Two triggers but one visit row, since the second did nothing.
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from ClientInOut")).toInt(), 1);
        // Panel 2 counts clients now in the hall: the new arrival.
        QCOMPARE(reg->panelText(2), QStringLiteral(" Сейчас: 1"));
    }

    void monitorDeletesPaymentCard()
    {
        addClient(1, QStringLiteral("Гость"), {{"STCODE", 0}});
        addClient(2, QStringLiteral("Другой"), {{"STCODE", 0}});
        // Each client has one payment card; only client 1's may go.
        Sql::exec(DM->ZConnection, QStringLiteral("insert into CCards (CCARDCODE, CLIENTCODE, CARDNAME) values (1, 1, 'V-1')"));
        Sql::exec(DM->ZConnection, QStringLiteral("insert into CCards (CCARDCODE, CLIENTCODE, CARDNAME) values (2, 2, 'V-2')"));
        reg->RefrashExecute();
        MessageRecorder rec;
        QStringList enabled;
        ClientsModalRunner = [&](QDialog *d) {
            auto *card = qobject_cast<Tf_ClientsEdit *>(d);
            card->show();
            // Deleting is enabled while the client has a payment card.
            enabled << (card->CCardDel->isEnabled() ? "on" : "off");
            // The first trigger is declined, the second confirmed.
            rec.answer = false;
            card->CCardDel->trigger();
            rec.answer = true;
            card->CCardDel->trigger();
            // With no card left the action turns off.
            enabled << (card->CCardDel->isEnabled() ? "on" : "off");
            card->hide();
            return int(QDialog::Rejected);
        };
        reg->showMonitor(1);
        QCOMPARE(enabled, (QStringList{"on", "off"}));
        QCOMPARE(rec.texts(), (QStringList{"Подтвердить удаление?", "Подтвердить удаление?"}));
        // list() joins the codes left: only client 2's card.
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select list(CCARDCODE) from CCards")).toString(),
                 QStringLiteral("2"));
    }

    // ---- History view ----

    void historyView()
    {
        addClient(1, QStringLiteral("Гость"));
        reg->RefrashExecute();
        // Adds one history event of the given code and moment for client 1.
        const auto hist = [](int code, const QDateTime &t) {
            Sql::exec(DM->ZConnection,
                      QStringLiteral("insert into ClientHist (CLIENTCODE, STCODE, EVENTTIME) values (1, :s, :t)"),
                      {{"s", code}, {"t", t}});
        };
        // The history view is made once and shared with historyTypesShowWhole.
        if (!ClientHist)
            ClientHist = new TClientHist(reg);
        // Period from 10 March 08:00 to 11 March 08:00.
        child<QDateTimeEdit>(ClientHist, "DateBegin")->setDateTime(at(2025, 3, 10, 8));
        child<QDateTimeEdit>(ClientHist, "DateEnd")->setDateTime(at(2025, 3, 11, 8));
        QListWidget *types = child<QListWidget>(ClientHist, "CheckListBox1");
        hist(1, at(2025, 3, 10, 8));   // at the start: listed
        hist(8, at(2025, 3, 10, 12));
        hist(9, at(2025, 3, 10, 12));  // same moment: the higher code first
        hist(0, at(2025, 3, 11, 8));   // at the end: not listed
        // Read again so the events inserted above show.
        ClientHist->data()->reopen();
        Dataset *h = ClientHist->data()->ZQ_ClientHist;
        QStringList codes;
        for (int r = 0; r < h->rowCount(); ++r)
            codes << h->textAt(r, QStringLiteral("STCODE")) + QLatin1Char(':') + h->textAt(r, QStringLiteral("StateName"));
        // The start is included and the end excluded; events at the same moment come with the
        // higher code first.
        QCOMPARE(codes, (QStringList{"1:Пришел", "9:Встал из-за стола", "8:Сел за стол"}));
        // Clearing every type empties the list; one type lists only its events.
        for (int i = 0; i < types->count(); ++i)
            types->item(i)->setCheckState(Qt::Unchecked);
        QCOMPARE(h->rowCount(), 0);
        // The entry at index 8, checked alone, lists only the event with code 8.
        types->item(8)->setCheckState(Qt::Checked);
        QCOMPARE(h->rowCount(), 1);
        QCOMPARE(h->valueAt(0, QStringLiteral("STCODE")).toInt(), 8);
        // The print title names the client and the period.
        QVERIFY(ClientHist->printTitle().startsWith(QStringLiteral("Трекинг клиента Гость в период с ")));
        QVERIFY(ClientHist->printTitle().contains(QStringLiteral(" по ")));
    }

    // The history view's event types show whole.
    void historyTypesShowWhole()
    {
        if (!ClientHist)
            ClientHist = new TClientHist(reg);
        QListWidget *types = child<QListWidget>(ClientHist, "CheckListBox1");
        ClientHist->show();
        // Waiting until the window is exposed gives the list its real geometry.
        QVERIFY(QTest::qWaitForWindowExposed(ClientHist));
        QVERIFY(types->count() > 0);
        for (int i = 0; i < types->count(); ++i) {
            const QModelIndex index = types->model()->index(i, 0);
            // Each entry's shown width must be at least its text's preferred width.
            QVERIFY2(types->visualRect(index).width() >= types->sizeHintForIndex(index).width(),
                     qPrintable(types->item(i)->text()));
        }
        ClientHist->hide();
    }

    void historyDefaultPeriod_data()
    {
        // Begin and end times as text, and the period expected on 10 March.
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("finish");
        QTest::newRow("08:00 both") << "08:00" << "08:00" << at(2025, 3, 10, 8) << at(2025, 3, 11, 8);
        // The start lies on the given day and the end on the next day, each at the time given.
        QTest::newRow("other times") << "09:30" << "07:00" << at(2025, 3, 10, 9, 30) << at(2025, 3, 11, 7);
        // An unreadable or empty time falls back to 08:00.
        QTest::newRow("not a time") << "утро" << "" << at(2025, 3, 10, 8) << at(2025, 3, 11, 8);
    }

    void historyDefaultPeriod()
    {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QTEST(ClientHistData::defaultStart(QDate(2025, 3, 10), begin), "start");
        QTEST(ClientHistData::defaultEnd(QDate(2025, 3, 10), end), "finish");
    }

    // ---- Layout ----

    void columnLayoutStored()
    {
        QTableView *grid = reg->gr_Clients();
        QHeaderView *h = grid->horizontalHeader();
        const int fio = column(QStringLiteral("FIO"));
        const int phone = column(QStringLiteral("PHONE"));
        // FIO moved to the first visual place, widened to 222 and the phone column hidden, then
        // the layout stored.
        h->moveSection(h->visualIndex(fio), 0);
        h->resizeSection(fio, 222);
        grid->setColumnHidden(phone, true);
        reg->storeLayout();
        IniFile ini;
        QVERIFY(ini.load(Tf_Clients::settingsFile));
        const QStringList lines = ini.stringList(QStringLiteral("CLIENTS"), QStringLiteral("gr_Clients_Columns"));
        // The first stored line is FIO with its width.
        QCOMPARE(lines.first(), QStringLiteral("FIO,222,True"));
        // A second grid over the same model takes the layout; an unreadable one keeps its defaults.
        QTableView other;
        other.setObjectName(QStringLiteral("gr_Clients"));
        other.setModel(grid->model());
        // A width that is not a number makes restore fail and leaves the default order.
        QVERIFY(!GridLayoutStore::restore(&other, {QStringLiteral("FIO,wide,True")}));
        QCOMPARE(other.horizontalHeader()->logicalIndex(0), 0);
        // Loading the stored section applies order, width and hidden columns to the other grid.
        GridLayoutStore::load(&other, ini, QStringLiteral("CLIENTS"));
        QCOMPARE(other.horizontalHeader()->logicalIndex(0), fio);
        QCOMPARE(other.columnWidth(fio), 222);
        QVERIFY(other.isColumnHidden(phone));
        // The phone column shows again for later tests; the stored file keeps the layout.
        grid->setColumnHidden(phone, false);
    }

    // A layout that cannot be written (its folder gone) is logged, as every window's is.
    void columnLayoutNotWrittenIsLogged()
    {
        // The path is kept to be restored once the failing write is done.
        const QString kept = Tf_Clients::settingsFile;
        Tf_Clients::settingsFile = dir.filePath(QStringLiteral("gone/Tavrel.ini"));
        // The warning must be issued; QTest fails the test if the expected message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^window settings not written: .*gone/Tavrel.ini")));
        reg->storeLayout();
        Tf_Clients::settingsFile = kept;
    }
};

ORLENTA_TEST_MAIN(TestClientWindows)
#include "tst_clientwindows.moc"
