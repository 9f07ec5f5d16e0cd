// The reference-book window and its editors: the editors' checks, adding, editing and
// deleting on every book that allows it, the rows the window leaves alone, code numbering,
// the shift base dates, and the tool bars a user without the right to change never sees.
#include "AmountRule.h"
#include "ClippedTexts.h"
#include "DataModule.h"
#include "MessageRecorder.h"
#include "RefBookEditor.h"
#include "RefBookRules.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_GlobalConstant.h"
#include "u_SPR.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <functional>

// Lets `RefBookId` be a data column and be fetched with `QFETCH`.
Q_DECLARE_METATYPE(RefBookId)

namespace {
// Runs f on the modal dialog that the next call opens (null when none opens).
void onModal(std::function<void(QDialog *)> f)
{
    // The timer fires inside the event loop that the modal dialog starts. So `onModal` must be
    // called before the triggering action, which blocks until the dialog closes.
    QTimer::singleShot(0, [f] { f(qobject_cast<QDialog *>(QApplication::activeModalWidget())); });
}

// Types the texts into the editor's edits, named after their columns (the single edit of the
// name-only editor is "NameEdit").
void fill(QDialog *dlg, const QVariantMap &texts)
{
    // Each key is tried first as an edit's object name, then falls back to the single `NameEdit`.
    // A missing edit fails through `QVERIFY2`, which returns only from `fill`, so the test goes on
    // and reports the failure.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        auto *edit = dlg->findChild<QLineEdit *>(it.key());
        if (!edit)
            edit = dlg->findChild<QLineEdit *>(QStringLiteral("NameEdit"));
        QVERIFY2(edit, qPrintable(it.key()));
        edit->setText(it.value().toString());
    }
}

void click(QDialog *dlg, const char *button) { dlg->findChild<QPushButton *>(QLatin1String(button))->click(); }

// Presses OK; a dialog that refuses to close is cancelled so that the test fails, not hangs.
void confirm(QDialog *dlg)
{
    click(dlg, "btnOK");
    if (dlg->isVisible())
        click(dlg, "btnCancel");
}

// Counts every row of a table. The name is put into the SQL text, not bound.
int count(const QString &table)
{
    return Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from %1").arg(table)).toInt();
}

// Builds the typed texts. Column names are read as Latin-1, and values as UTF-8 so Cyrillic
// literals come through intact.
QVariantMap texts(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QVariantMap m;
    for (const auto &p : list)
        m.insert(QString::fromLatin1(p.first), QString::fromUtf8(p.second));
    return m;
}
} // namespace

class TestRefBooks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        // `demo` holds the `VX_Params:SU` right and `viewer` only `VX_Params:S`.
        // `toolBarsFollowTheRight` expects the first to see the tool bars and the second not to.
        db.addUser(1, QStringLiteral("demo"), QStringLiteral("demo"), 1, {QStringLiteral("VX_Params:SU")});
        db.addUser(2, QStringLiteral("viewer"), QStringLiteral("viewer"), 2, {QStringLiteral("VX_Params:S")});
        signInAs(QStringLiteral("demo"));
        window = new Tf_SPR();
        window->show();
    }
    void cleanupTestCase() { delete window; }
    // Runs before every test function and row. It clears the recorded messages and answers yes to
    // questions again, so a test that answers no does not affect the next.
    void init() { messages.clear(); messages.answer = true; }

    // Each row gives the book, what is typed into each edit, the expected window caption and the
    // single message the failing check shows.
    void editorChecks_data()
    {
        QTest::addColumn<RefBookId>("book");
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        const QString noMatter;
        QTest::newRow("game: name blank") << RefBookId::GameType << texts({{"GAMENAME", "  "}, {"BETMIN", "1"}, {"BETMAX", "2"}, {"RISK", "1"}})
                                          << "Добавить игру" << "Введите название игры";
        QTest::newRow("game: least bet") << RefBookId::GameType << texts({{"GAMENAME", "Покер"}, {"BETMIN", ""}, {"BETMAX", "2"}, {"RISK", "1"}})
                                         << "Добавить игру" << "Введите минимальную ставку";
        QTest::newRow("game: largest bet") << RefBookId::GameType << texts({{"GAMENAME", "Покер"}, {"BETMIN", "1"}, {"BETMAX", ""}, {"RISK", "1"}})
                                           << "Добавить игру" << "Введите максимальную ставку";
        // A lone comma is not a number, so the coefficient check fails.
        QTest::newRow("game: coefficient not a number") << RefBookId::GameType << texts({{"GAMENAME", "Покер"}, {"BETMIN", "1"}, {"BETMAX", "2"}, {"RISK", ","}})
                                                        << "Добавить игру" << "Введите коэфициент";
        QTest::newRow("chip: name") << RefBookId::ChipNom << texts({{"CHIPNAME", ""}, {"CHIPPRICE", "5"}})
                                    << "Добавить номинал фишек" << "Введите название фишки";
        QTest::newRow("chip: price") << RefBookId::ChipNom << texts({{"CHIPNAME", "5"}, {"CHIPPRICE", " "}})
                                     << "Добавить номинал фишек" << "Введите номинал фишки";
        QTest::newRow("pit") << RefBookId::Pit << texts({{"PITNAME", " "}}) << "Добавить пит" << "Введите название";
        QTest::newRow("payment card") << RefBookId::CCardType << texts({{"CCARDTNAME", ""}}) << "Добавить тип" << "Введите название";
        // The rows expect the cash-article add dialog to carry the edit caption.
        QTest::newRow("cash article") << RefBookId::CashFlow << texts({{"CLOPLNAME", ""}}) << "Редактировать операцию"
                                      << "Введите название операции";
        QTest::newRow("card type: name") << RefBookId::CardType << texts({{"CARDTNAME", ""}, {"CARDBET", "10"}})
                                         << "Добавить тип" << "Введите название карточки";
        QTest::newRow("card type: bet") << RefBookId::CardType << texts({{"CARDTNAME", "Золотая"}, {"CARDBET", ""}})
                                        << "Добавить тип" << "Введите номинал минимальной ставки";
        QTest::newRow("card operation") << RefBookId::CardOper << texts({{"FLOWNAME", " "}}) << "Редактировать операцию"
                                        << "Введите название операции";
        QTest::newRow("client type") << RefBookId::ClientType << texts({{"CLIENTTNAME", ""}}) << "Название типа" << "Введите название";
        QTest::newRow("position") << RefBookId::Dolzh << texts({{"POSNAME", ""}, {"POSPAY", "100"}})
                                  << "Добавить должность" << "Введите название должности";
        QTest::newRow("staff state") << RefBookId::PersState << texts({{"STATENAME", ""}}) << "Название сосояния" << "Введите название";
        QTest::newRow("shift") << RefBookId::Smen << texts({{"SMNAME", ""}}) << "Добавить смену" << "Введите название смены";
        // Money columns past the amount bound.
        const QString tooLarge = "Сумма не может быть больше 1 000 000 000.00!";
        // One cent past 1 000 000 000.00, written with the comma decimal separator.
        QTest::newRow("chip: price past the bound") << RefBookId::ChipNom << texts({{"CHIPNAME", "Миллиард"}, {"CHIPPRICE", "1000000000,01"}})
                                                    << "Добавить номинал фишек" << tooLarge;
        QTest::newRow("game: largest bet past the bound")
            << RefBookId::GameType << texts({{"GAMENAME", "Покер"}, {"BETMIN", "1"}, {"BETMAX", "99999999999999999999999"}, {"RISK", "1"}})
            << "Добавить игру" << tooLarge;
        QTest::newRow("card type: bet past the bound") << RefBookId::CardType << texts({{"CARDTNAME", "Золотая"}, {"CARDBET", "2000000000"}})
                                                       << "Добавить тип" << tooLarge;
        QTest::newRow("position: pay past the bound") << RefBookId::Dolzh << texts({{"POSNAME", "Крупье"}, {"POSPAY", "2000000000"}})
                                                      << "Добавить должность" << tooLarge;
        // Half a cent has a fraction of a kopeck and is refused.
        QTest::newRow("chip: price below the cent") << RefBookId::ChipNom << texts({{"CHIPNAME", "Полушка"}, {"CHIPPRICE", "0,005"}})
                                                    << "Добавить номинал фишек" << "Сумма не может содержать долей копейки!";
    }

    // Each failing check shows its message and keeps the dialog open; Cancel then stores nothing.
    void editorChecks()
    {
        QFETCH(RefBookId, book);
        QFETCH(QVariantMap, typed);
        QFETCH(QString, caption);
        QFETCH(QString, message);
        const QString table = RefBooks::book(book).table;
        const int before = count(table);
        window->selectBook(book);
        QString title;
        bool stayedOpen = false;
        onModal([&](QDialog *dlg) {
            if (!dlg)
                return;
            title = dlg->windowTitle();
            fill(dlg, typed);
            // OK is pressed, the dialog's visibility is recorded, and Cancel is pressed in any
            // case, so the action always returns.
            click(dlg, "btnOK");
            stayedOpen = dlg->isVisible();
            click(dlg, "btnCancel");
        });
        window->action(book, QStringLiteral("Add"))->trigger();
        QCOMPARE(title, caption);
        // Exactly one message, the one the failing check shows.
        QCOMPARE(messages.texts(), QStringList{message});
        QVERIFY(stayedOpen);
        QCOMPARE(count(table), before);
    }

    // Each row gives the book, the texts for the new row, the texts for its edit, the column that
    // holds the name and the edit dialog's caption.
    void everyBookAddsEditsDeletes_data()
    {
        QTest::addColumn<RefBookId>("book");
        QTest::addColumn<QVariantMap>("added");
        QTest::addColumn<QVariantMap>("edited");
        QTest::addColumn<QString>("nameField");
        QTest::addColumn<QString>("editCaption");
        QTest::newRow("games") << RefBookId::GameType << texts({{"GAMENAME", "Рулетка"}, {"BETMIN", "10"}, {"BETMAX", "1000"}, {"RISK", "1,5"}})
                               << texts({{"GAMENAME", "Блэкджек"}}) << "GAMENAME" << "Редактировать игру";
        QTest::newRow("chips") << RefBookId::ChipNom << texts({{"CHIPNAME", "25"}, {"CHIPPRICE", "25"}})
                               << texts({{"CHIPNAME", "50"}}) << "CHIPNAME" << "Редактировать номинал фишек";
        QTest::newRow("pits") << RefBookId::Pit << texts({{"PITNAME", "Пит 1"}}) << texts({{"PITNAME", "Пит 2"}}) << "PITNAME"
                              << "Редактировать пит";
        QTest::newRow("payment cards") << RefBookId::CCardType << texts({{"CCARDTNAME", "Visa"}}) << texts({{"CCARDTNAME", "Мир"}})
                                       << "CCARDTNAME" << "Редактировать тип";
        QTest::newRow("cash articles") << RefBookId::CashFlow << texts({{"CLOPLNAME", "Инкассация"}})
                                       << texts({{"CLOPLNAME", "Размен"}}) << "CLOPLNAME" << "Редактировать операцию";
        QTest::newRow("card types") << RefBookId::CardType << texts({{"CARDTNAME", "Золотая"}, {"CARDBET", "100"}})
                                    << texts({{"CARDTNAME", "Серебряная"}}) << "CARDTNAME" << "Редактировать тип";
        QTest::newRow("card operations") << RefBookId::CardOper << texts({{"FLOWNAME", "Подарок"}})
                                         << texts({{"FLOWNAME", "Обмен"}}) << "FLOWNAME" << "Редактировать операцию";
        QTest::newRow("client types") << RefBookId::ClientType << texts({{"CLIENTTNAME", "VIP"}})
                                      << texts({{"CLIENTTNAME", "Постоянный"}}) << "CLIENTTNAME" << "Редактировать тип";
        QTest::newRow("positions") << RefBookId::Dolzh << texts({{"POSNAME", "Пит-босс"}, {"POSPAY", "5000"}})
                                   << texts({{"POSNAME", "Инспектор"}}) << "POSNAME" << "Редактировать должность";
        QTest::newRow("shifts") << RefBookId::Smen << texts({{"SMNAME", "Ночная"}}) << texts({{"SMNAME", "Дневная"}})
                                << "SMNAME" << "Редактировать смену";
    }

    // Add stores the row under the next code and makes it current; edit changes that row
    // only; delete asks, keeps the row on No and removes it on Yes.
    void everyBookAddsEditsDeletes()
    {
        QFETCH(RefBookId, book);
        QFETCH(QVariantMap, added);
        QFETCH(QVariantMap, edited);
        QFETCH(QString, nameField);
        QFETCH(QString, editCaption);
        const RefBookDef &def = RefBooks::book(book);
        window->selectBook(book);
        const int before = count(def.table);
        // The next code is the largest stored code plus one, or 1 in an empty table. For example,
        // codes 1, 2 and 5 give 6.
        const int expectedCode = Sql::scalar(DM->ZConnection, QStringLiteral("select coalesce(max(%1), 0) + 1 from %2")
                                                                  .arg(def.codeField, def.table)).toInt();

        onModal([&](QDialog *dlg) {
            if (!dlg)
                return;
            fill(dlg, added);
            // A new shift's times both start at the present time; equal times are refused.
            if (auto *end = dlg->findChild<QTimeEdit *>(QStringLiteral("SMEND")))
                end->setTime(end->time().addSecs(8 * 3600));
            confirm(dlg);
        });
        window->action(book, QStringLiteral("Add"))->trigger();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(count(def.table), before + 1);
        // After the add, `DS` is the book's own query, the new row is current in it, and the
        // grid's current row is the same row.
        Dataset *ds = window->DS;
        QCOMPARE(ds, window->query(book));
        QCOMPARE(ds->value(def.codeField).toInt(), expectedCode);
        QCOMPARE(ds->value(nameField).toString(), added.value(nameField).toString());
        QCOMPARE(window->grid(book)->currentIndex().row(), ds->currentRow());

        QString title;
        onModal([&](QDialog *dlg) {
            if (!dlg)
                return;
            title = dlg->windowTitle();
            fill(dlg, edited);
            confirm(dlg);
        });
        window->action(book, QStringLiteral("Edit"))->trigger();
        QCOMPARE(title, editCaption);
        QCOMPARE(count(def.table), before + 1);
        // The new name is read straight from the table by the new code, so the check does not
        // depend on the window's dataset.
        const QVariant stored = Sql::scalar(DM->ZConnection, QStringLiteral("select %1 from %2 where %3 = :c")
                                                                 .arg(nameField, def.table, def.codeField),
                                            {{QStringLiteral("c"), expectedCode}});
        QCOMPARE(stored.toString(), edited.value(nameField).toString());

        // Answering No records the question and keeps the row.
        messages.answer = false;
        window->action(book, QStringLiteral("Del"))->trigger();
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Подтвердить удаление?")});
        QCOMPARE(count(def.table), before + 1);
        messages.answer = true;
        // Messages are not cleared here. Only the row count is checked after the Yes answer.
        window->action(book, QStringLiteral("Del"))->trigger();
        QCOMPARE(count(def.table), before);
    }

    // Staff states may only be added; the read-only books offer no action at all.
    void booksWithoutChanges()
    {
        // Staff states offer Add only, with no Edit or Del action.
        QVERIFY(window->action(RefBookId::PersState, QStringLiteral("Add")));
        QVERIFY(!window->action(RefBookId::PersState, QStringLiteral("Edit")));
        QVERIFY(!window->action(RefBookId::PersState, QStringLiteral("Del")));
        // The read-only books have empty tool bars, yet their grids still list rows.
        for (RefBookId id : {RefBookId::CardState, RefBookId::ClientState}) {
            QVERIFY(window->toolBar(id)->actions().isEmpty());
            window->selectBook(id);
            QVERIFY(window->DS->rowCount() > 0);
        }
        // `Markers` is not a book. Choosing it leaves no book chosen and no dataset.
        window->selectBook(RefBookId::Markers);
        QVERIFY(!window->bookChosen());
        QCOMPARE(window->DS, nullptr);
    }

    // The black-list client type opens no editor and asks no question.
    void blackListTypeIsLeftAlone()
    {
        window->selectBook(RefBookId::ClientType);
        // The row with code 13 is the one this book must neither edit nor delete.
        QVERIFY(window->DS->locate(QStringLiteral("CLIENTTCODE"), 13));
        bool editorOpened = false;
        // If any editor opens, it is rejected at once and the flag records that it opened.
        onModal([&](QDialog *dlg) { if (dlg) { editorOpened = true; dlg->reject(); } });
        window->action(RefBookId::ClientType, QStringLiteral("Edit"))->trigger();
        window->action(RefBookId::ClientType, QStringLiteral("Del"))->trigger();
        // Lets the armed single-shot run now, so it is used up here and cannot fire during a later
        // test's dialog.
        QCoreApplication::processEvents();
        QVERIFY(!editorOpened);
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from CLIENTTYPE where CLIENTTCODE = 13")).toInt(), 1);
    }

    // The cash desk's reserved chip row is never listed, yet new codes count it.
    void reservedChipHidden()
    {
        // The reserved row is inserted under code 777 with a stock sum, next to an ordinary chip
        // with code 3.
        Sql::exec(DM->ZConnection, QStringLiteral("insert into CHIPS (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPSUM) values (777, 'Деньги', 1, 500)"));
        Sql::exec(DM->ZConnection, QStringLiteral("insert into CHIPS (CHIPCODE, CHIPNAME, CHIPPRICE) values (3, '100', 100)"));
        window->selectBook(RefBookId::ChipNom);
        Dataset *ds = window->DS;
        QVERIFY(!ds->locate(QStringLiteral("CHIPCODE"), ReservedChipCode));
        QVERIFY(ds->locate(QStringLiteral("CHIPCODE"), 3));
        onModal([&](QDialog *dlg) { if (dlg) { fill(dlg, texts({{"CHIPNAME", "1000"}, {"CHIPPRICE", "1000"}})); confirm(dlg); } });
        window->action(RefBookId::ChipNom, QStringLiteral("Add"))->trigger();
        // The new code is 777 + 1 = 778, so the hidden row counts toward numbering.
        QCOMPARE(ds->value(QStringLiteral("CHIPCODE")).toInt(), 778);
        // The stock columns of the reserved row stay as they were.
        QCOMPARE(Sql::scalar(DM->ZConnection, QStringLiteral("select CHIPSUM from CHIPS where CHIPCODE = 777")).toDouble(), 500.0);
    }

    // A price stored before the amount rule (a third decimal) keeps no one from renaming
    // its chip; a price the edit changes is held to the rule.
    void storedAmountKeepsARename()
    {
        // A price with three decimals, written directly so the amount rule never checked it.
        Sql::exec(DM->ZConnection, QStringLiteral("insert into CHIPS (CHIPCODE, CHIPNAME, CHIPPRICE) values (5, 'Старая', 100.005)"));
        const auto stored = [] {
            return Sql::rows(DM->ZConnection, QStringLiteral("select CHIPNAME, CHIPPRICE from CHIPS where CHIPCODE = 5")).value(0);
        };
        // Chosen anew, the book is read again.
        window->selectBook(RefBookId::Pit);
        window->selectBook(RefBookId::ChipNom);
        QVERIFY(window->DS->locate(QStringLiteral("CHIPCODE"), 5));
        // Only the name is typed, so no message appears and the old price is written back
        // unchanged.
        onModal([&](QDialog *dlg) { if (dlg) { fill(dlg, texts({{"CHIPNAME", "Новая"}})); confirm(dlg); } });
        window->action(RefBookId::ChipNom, QStringLiteral("Edit"))->trigger();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(stored().value(QStringLiteral("CHIPNAME")).toString(), QStringLiteral("Новая"));
        QCOMPARE(stored().value(QStringLiteral("CHIPPRICE")).toDouble(), 100.005);

        QVERIFY(window->DS->locate(QStringLiteral("CHIPCODE"), 5));
        // Changing the price to 100,006 is held to the rule: the message is shown and the stored
        // price stays at 100.005.
        onModal([&](QDialog *dlg) { if (dlg) { fill(dlg, texts({{"CHIPPRICE", "100,006"}})); confirm(dlg); } });
        window->action(RefBookId::ChipNom, QStringLiteral("Edit"))->trigger();
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Сумма не может содержать долей копейки!")});
        QCOMPARE(stored().value(QStringLiteral("CHIPPRICE")).toDouble(), 100.005);
        // The writer holds a changed price to the rule whoever calls it.
        const QVariantMap key{{QStringLiteral("CHIPCODE"), 5}};
        // Calling the writer directly, without the dialog, throws `AmountRule::Refused` for the
        // same changed price.
        QVERIFY_THROWS_EXCEPTION(AmountRule::Refused,
                                 RefBookStore::update(DM->ZConnection, RefBooks::book(RefBookId::ChipNom), key,
                                                      {{QStringLiteral("CHIPNAME"), QStringLiteral("Новая")},
                                                       {QStringLiteral("CHIPPRICE"), 100.006}}));
        // The row is removed, so the later tests that use this table do not see it.
        Sql::exec(DM->ZConnection, QStringLiteral("delete from CHIPS where CHIPCODE = 5"));
    }

    // Article codes run over the whole table, whichever the direction; the grid names it.
    void cashArticlesNumberedAcrossTypes()
    {
        // Two articles in different directions (`CSHFLCODE` 1 and 0) with sub-codes 40 and 7.
        Sql::exec(DM->ZConnection, QStringLiteral("insert into CASHFLOW (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (1, 40, 'Приход А')"));
        Sql::exec(DM->ZConnection, QStringLiteral("insert into CASHFLOW (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (0, 7, 'Расход Б')"));
        window->selectBook(RefBookId::CashFlow);
        onModal([&](QDialog *dlg) { if (dlg) { fill(dlg, texts({{"CLOPLNAME", "Расход В"}})); confirm(dlg); } });
        window->action(RefBookId::CashFlow, QStringLiteral("Add"))->trigger();
        Dataset *ds = window->DS;
        // The new article in direction 0 gets 41, which is the largest sub-code over the whole
        // table plus one, not 8 from its own direction.
        QCOMPARE(ds->value(QStringLiteral("CSHFLSUBCODE")).toInt(), 41);
        QCOMPARE(ds->value(QStringLiteral("CSHFLCODE")).toInt(), 0);
        QTableView *grid = window->grid(RefBookId::CashFlow);
        // Column 1 shows the direction by name: direction 0 reads as "Расход" and direction 1 as
        // "Приход".
        QCOMPARE(grid->currentIndex().siblingAtColumn(1).data().toString(), QStringLiteral("Расход"));
        QVERIFY(ds->locate(QStringLiteral("CSHFLSUBCODE"), 40));
        QCOMPARE(grid->model()->index(ds->currentRow(), 1).data().toString(), QStringLiteral("Приход"));
    }

    // Shifts are stored on the base dates 1 and 2 January 2000. With the choices untouched, an end
    // earlier than the begin goes to the second date. Ticking the next day moves that time to the
    // second date, as in the after-midnight row where both are on it.
    void shiftEncoding_data()
    {
        QTest::addColumn<QTime>("beginTime");
        QTest::addColumn<int>("beginTick"); // -1 untouched, 0 current day, 1 next day
        QTest::addColumn<QTime>("endTime");
        QTest::addColumn<int>("endTick");
        QTest::addColumn<QDateTime>("begin");
        QTest::addColumn<QDateTime>("end");
        const QDate d1(2000, 1, 1), d2(2000, 1, 2);
        QTest::newRow("day shift, untouched") << QTime(8, 0) << -1 << QTime(20, 0) << -1
                                              << WallTime::make(d1, QTime(8, 0)) << WallTime::make(d1, QTime(20, 0));
        QTest::newRow("night shift, untouched") << QTime(20, 0) << -1 << QTime(8, 0) << -1
                                                << WallTime::make(d1, QTime(20, 0)) << WallTime::make(d2, QTime(8, 0));
        QTest::newRow("night shift, ticked") << QTime(22, 0) << 0 << QTime(6, 0) << 1
                                             << WallTime::make(d1, QTime(22, 0)) << WallTime::make(d2, QTime(6, 0));
        QTest::newRow("after midnight") << QTime(2, 0) << 1 << QTime(7, 30) << 1
                                        << WallTime::make(d2, QTime(2, 0)) << WallTime::make(d2, QTime(7, 30));
    }

    // New shifts are stored on the base dates; editing shows the stored choices back and a
    // confirmed edit keeps the same times.
    void shiftEncoding()
    {
        QFETCH(QTime, beginTime);
        QFETCH(int, beginTick);
        QFETCH(QTime, endTime);
        QFETCH(int, endTick);
        QFETCH(QDateTime, begin);
        QFETCH(QDateTime, end);
        window->selectBook(RefBookId::Smen);
        auto setTimes = [&](QDialog *dlg) {
            fill(dlg, texts({{"SMNAME", "Смена"}}));
            dlg->findChild<QTimeEdit *>(QStringLiteral("SMBEGIN"))->setTime(beginTime);
            dlg->findChild<QTimeEdit *>(QStringLiteral("SMEND"))->setTime(endTime);
            if (beginTick >= 0)
                dlg->findChild<QRadioButton *>(beginTick ? "rbSMBEGINNext" : "rbSMBEGINCur")->setChecked(true);
            if (endTick >= 0)
                dlg->findChild<QRadioButton *>(endTick ? "rbSMENDNext" : "rbSMENDCur")->setChecked(true);
            confirm(dlg);
        };
        onModal([&](QDialog *dlg) { if (dlg) setTimes(dlg); });
        window->action(RefBookId::Smen, QStringLiteral("Add"))->trigger();
        QCOMPARE(messages.texts(), QStringList());
        Dataset *ds = window->DS;
        // The code is kept to read the stored row back after the edit.
        const int code = ds->value(QStringLiteral("SMCODE")).toInt();
        QCOMPARE(ds->value(QStringLiteral("SMBEGIN")).toDateTime(), begin);
        QCOMPARE(ds->value(QStringLiteral("SMEND")).toDateTime(), end);

        // The edit dialog is expected to tick the next-day choice exactly when the stored date is
        // the second base date, which `day() == 2` tells apart from the first.
        bool beginNext = false, endNext = false;
        QTime shownBegin;
        onModal([&](QDialog *dlg) {
            if (!dlg)
                return;
            beginNext = dlg->findChild<QRadioButton *>("rbSMBEGINNext")->isChecked();
            endNext = dlg->findChild<QRadioButton *>("rbSMENDNext")->isChecked();
            shownBegin = dlg->findChild<QTimeEdit *>(QStringLiteral("SMBEGIN"))->time();
            confirm(dlg);
        });
        window->action(RefBookId::Smen, QStringLiteral("Edit"))->trigger();
        QCOMPARE(beginNext, begin.date().day() == 2);
        QCOMPARE(endNext, end.date().day() == 2);
        QCOMPARE(shownBegin, beginTime);
        // Confirming the edit without changes leaves the stored begin and end as they were.
        const auto row = Sql::rows(DM->ZConnection, QStringLiteral("select SMBEGIN, SMEND from SMENA where SMCODE = :c"),
                                   {{QStringLiteral("c"), code}});
        QCOMPARE(row.value(0).value(QStringLiteral("SMBEGIN")).toDateTime(), begin);
        QCOMPARE(row.value(0).value(QStringLiteral("SMEND")).toDateTime(), end);
    }

    // A shift that would end before it begins is refused rather than stored.
    void shiftEndingBeforeItBeginsRefused()
    {
        window->selectBook(RefBookId::Smen);
        const int before = count(QStringLiteral("SMENA"));
        bool stayedOpen = false;
        onModal([&](QDialog *dlg) {
            if (!dlg)
                return;
            fill(dlg, texts({{"SMNAME", "Ночь"}}));
            dlg->findChild<QTimeEdit *>(QStringLiteral("SMBEGIN"))->setTime(QTime(20, 0));
            dlg->findChild<QTimeEdit *>(QStringLiteral("SMEND"))->setTime(QTime(8, 0));
            // With both times ticked for the current day, 08:00 comes before 20:00, so the shift
            // is refused.
            dlg->findChild<QRadioButton *>("rbSMBEGINCur")->setChecked(true);
            dlg->findChild<QRadioButton *>("rbSMENDCur")->setChecked(true);
            click(dlg, "btnOK");
            stayedOpen = dlg->isVisible();
            click(dlg, "btnCancel");
        });
        window->action(RefBookId::Smen, QStringLiteral("Add"))->trigger();
        QVERIFY(stayedOpen);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Конец смены должен быть позже начала смены")});
        QCOMPARE(count(QStringLiteral("SMENA")), before);
    }

    void toolBarsFollowTheRight_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("visible");
        QTest::newRow("may change") << "demo" << true;
        QTest::newRow("may only look") << "viewer" << false;
    }

    void toolBarsFollowTheRight()
    {
        QFETCH(QString, login);
        QFETCH(bool, visible);
        // The right in force when the window is shown decides its tool bars. Signing back in as
        // `demo` afterwards is expected not to change them.
        signInAs(login);
        window->hide();
        window->show();
        signInAs(QStringLiteral("demo"));
        // For each book, the tool bar follows the right, while the grid is visible either way.
        for (RefBookId id : {RefBookId::GameType, RefBookId::Pit, RefBookId::PersState, RefBookId::Smen}) {
            window->selectBook(id);
            QCOMPARE(window->toolBar(id)->isVisible(), visible);
            QVERIFY(window->grid(id)->isVisible());
        }
    }

    // Every book's column captions show whole ("Минимальная ставка", not "имальная ста").
    void captionsShowWhole()
    {
        for (const RefBookDef &book : RefBooks::all()) {
            // Books without data have no grid to check.
            if (!book.hasData())
                continue;
            window->selectBook(book.id);
            QTableView *grid = window->grid(book.id);
            QVERIFY2(grid->model()->columnCount() > 0, qPrintable(book.title));
            QCOMPARE(clippedTexts(grid), QStringList());
        }
    }

    // Books that cannot be read, on showing the window and on choosing a book, show no box
    // (no English text of the database): each failed read goes to the log.
    void unreadableBooksAreLogged()
    {
        // The expected warning names the book and the source line that failed, and ends with the
        // no-connection text.
        const QRegularExpression logged(QStringLiteral(
            "^reference book \\S+ not read at u_SPR\\.cpp:\\d+ .*Нет соединения с базой данных"));
        // With the connection closed, every read fails.
        DM->ZConnection.close();
        // One warning is expected for each book with data when the window is shown, and one more
        // when Pit is chosen.
        for (const RefBookDef &book : RefBooks::all())
            if (book.hasData())
                QTest::ignoreMessage(QtWarningMsg, logged);
        window->hide();
        window->show();
        QTest::ignoreMessage(QtWarningMsg, logged);
        window->selectBook(RefBookId::Pit);
        // The grid is still shown even though its book could not be read.
        QVERIFY(window->grid(RefBookId::Pit)->isVisible());
        QVERIFY(DM->ZConnection.open());
        QCOMPARE(messages.texts(), QStringList());
        // After reopening, showing the window and choosing Pit read cleanly, with no messages and
        // an open query.
        window->hide();
        window->show();
        window->selectBook(RefBookId::Pit);
        QCOMPARE(messages.texts(), QStringList());
        QVERIFY(window->query(RefBookId::Pit)->isOpen());
    }

private:
    TestDatabase db;
    Tf_SPR *window = nullptr;
    // The recorder lives as long as the test object, so it collects across tests. `init` clears it
    // before each one.
    MessageRecorder messages;
};

ORLENTA_TEST_MAIN(TestRefBooks)
#include "tst_refbooks.moc"
