// What the reference books refuse to store: a row that other rows still use (put there by
// another workstation) is not deleted, and a shift of equal begin and end is a 24-hour
// shift only when its end is ticked for the next day.
#include "DataModule.h"
#include "MessageRecorder.h"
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
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

// Lets `RefBookId` be a data column and be fetched with `QFETCH`.
Q_DECLARE_METATYPE(RefBookId)

namespace {
// The confirmation question every delete asks first, compared word for word with what the recorder
// caught.
const QString confirmDelete = QStringLiteral("Подтвердить удаление?");
// The refusal shown when the database keeps the row because other rows still use it.
const QString deleteFailed = QStringLiteral("Не удалось удалить");

// Counts the rows in the book's table whose `field` equals `code`. The table and column names are
// put into the SQL text and only the code is bound. The result is 1 while a delete is refused and
// 0 once it succeeds.
int rowsWith(const RefBookDef &def, const QString &field, int code)
{
    return Sql::scalar(DM->ZConnection, QStringLiteral("select count(*) from %1 where %2 = :c").arg(def.table, field),
                       {{QStringLiteral("c"), code}})
        .toInt();
}
} // namespace

class TestRefBookGuards : public QObject
{
    Q_OBJECT
private:
    // Server mode, so a second named connection can be opened on the same database and act as a
    // separate workstation.
    TestDatabase db{TestDatabase::Mode::Server};
    QSqlDatabase other; // another workstation
    // Built in `initTestCase` and deleted in `cleanupTestCase`, so all rows share one window.
    Tf_SPR *window = nullptr;

    // Chooses the book afresh, so its grid reads what the other workstation wrote.
    void showBook(RefBookId id)
    {
        // Passing through `Markers` first means `id` is never simply the book already on screen.
        window->selectBook(RefBookId::Markers);
        window->selectBook(id);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        // The second workstation's connection is the one that writes the rows that keep a
        // reference row in use.
        other = db.openConnection(QStringLiteral("workstation2"));
        // User `demo` gets the `VX_Params:SU` right and is signed in before the window is built.
        db.addUser(1, QStringLiteral("demo"), QStringLiteral("demo"), 1, {QStringLiteral("VX_Params:SU")});
        signInAs(QStringLiteral("demo"));
        window = new Tf_SPR();
        window->show();
    }
    void cleanupTestCase() { delete window; }

    // Each row gives the book, its key column and code, the SQL that creates the row and puts it
    // in use, and the SQL that releases it.
    void deleteOfRowInUseRefused_data()
    {
        QTest::addColumn<RefBookId>("book");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("use");
        QTest::addColumn<QString>("release");
        QTest::newRow("denomination with stock")
            << RefBookId::ChipNom << "CHIPCODE" << 5
            << QStringList{"insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (5, '100', 100, 20, 2000)"}
            << "update Chips set CHIPCOUNT = 0, CHIPSUM = 0 where CHIPCODE = 5";
        // Here the denomination has no stock of its own. It is in use only through a table's chip
        // row.
        QTest::newRow("denomination on a table")
            << RefBookId::ChipNom << "CHIPCODE" << 6
            << QStringList{"insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE) values (6, '500', 500)",
                           "insert into CurChip (STOLCODE, CHIPCODE, CHIPCOUNT) values (1, 6, 3)"}
            << "delete from CurChip where CHIPCODE = 6";
        QTest::newRow("shift in the day roster")
            << RefBookId::Smen << "SMCODE" << 3
            << QStringList{"insert into Smena (SMCODE, SMNAME, SMBEGIN, SMEND) "
                           "values (3, 'Ночная', '2000-01-01 20:00', '2000-01-02 08:00')",
                           "insert into DayGraf (SMCODE, PERSCODE, WORKDATE) values (3, 1, '2026-03-05')"}
            << "delete from DayGraf where SMCODE = 3";
        QTest::newRow("position of a staff member")
            << RefBookId::Dolzh << "POSCODE" << 4
            << QStringList{"insert into Positions (POSCODE, POSNAME, POSPAY, POSDEALER) values (4, 'Крупье', 1000, 1)",
                           "insert into Person (PERSCODE, POSCODE, FIO, ISACTIVE) values (1, 4, 'Иванов', 1)"}
            << "update Person set POSCODE = null where PERSCODE = 1";
        // Card operations are keyed by direction and code together.
        QTest::newRow("card operation in card history")
            << RefBookId::CardOper << "SUBCODE" << 9
            << QStringList{"insert into CardFlow (FLOWCODE, SUBCODE, FLOWNAME) values (0, 9, 'Утеря')",
                           "insert into CardHist (CARDCODE, FLOWCODE, SUBCODE) values (1, 0, 9)"}
            << "delete from CardHist where SUBCODE = 9";
    }

    // The delete asks, then refuses with the book's message while the row is used, and
    // deletes it once nothing uses it any more.
    void deleteOfRowInUseRefused()
    {
        QFETCH(RefBookId, book);
        QFETCH(QString, field);
        QFETCH(int, code);
        QFETCH(QStringList, use);
        QFETCH(QString, release);
        const RefBookDef &def = RefBooks::book(book);
        // The rows go in through the other connection, so the window's data module never saw them.
        for (const QString &sql : use)
            Sql::exec(other, sql);

        MessageRecorder messages;
        showBook(book);
        // Locating makes the row current, which is the row the Del action works on.
        QVERIFY(window->DS->locate(field, code));
        window->action(book, QStringLiteral("Del"))->trigger();
        // The user is asked to confirm and then told the delete failed, while the row stays
        // stored.
        QCOMPARE(messages.blockingTexts(), (QStringList{confirmDelete, deleteFailed}));
        QCOMPARE(rowsWith(def, field, code), 1);

        // Once nothing uses the row, the same delete asks once and removes it.
        Sql::exec(other, release);
        messages.clear();
        showBook(book);
        QVERIFY(window->DS->locate(field, code));
        window->action(book, QStringLiteral("Del"))->trigger();
        QCOMPARE(messages.blockingTexts(), QStringList{confirmDelete});
        QCOMPARE(rowsWith(def, field, code), 0);
    }

    // Begin and end are both 09:00. Only the case that leaves the begin day untouched and ticks
    // the end for the next day stores a shift.
    void shiftOfEqualTimes_data()
    {
        QTest::addColumn<int>("beginTick"); // -1 untouched, 0 current day, 1 next day
        QTest::addColumn<int>("endTick");
        QTest::addColumn<bool>("stored");
        QTest::newRow("days untouched") << -1 << -1 << false;
        QTest::newRow("end on the current day") << 0 << 0 << false;
        // Both on the next day gives the same moment for begin and end, so it is refused.
        QTest::newRow("both on the next day") << 1 << 1 << false;
        QTest::newRow("end ticked for the next day") << -1 << 1 << true;
    }

    // Equal times are refused like an end before the begin, unless the end is ticked for
    // the next day: then the shift lasts 24 hours.
    void shiftOfEqualTimes()
    {
        QFETCH(int, beginTick);
        QFETCH(int, endTick);
        QFETCH(bool, stored);
        // Empties the shifts so the row count below sees only this add.
        Sql::exec(DM->ZConnection, QStringLiteral("delete from Smena"));
        showBook(RefBookId::Smen);
        MessageRecorder messages;
        bool stayedOpen = false;
        // The Add action blocks in the dialog's modal loop. This zero-delay timer runs inside that
        // loop, once the dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // If no modal dialog opened, nothing is filled and the checks below fail.
            if (!dlg)
                return;
            dlg->findChild<QLineEdit *>(QStringLiteral("SMNAME"))->setText(QStringLiteral("Сутки"));
            dlg->findChild<QTimeEdit *>(QStringLiteral("SMBEGIN"))->setTime(QTime(9, 0));
            dlg->findChild<QTimeEdit *>(QStringLiteral("SMEND"))->setTime(QTime(9, 0));
            if (beginTick >= 0)
                dlg->findChild<QRadioButton *>(beginTick ? "rbSMBEGINNext" : "rbSMBEGINCur")->setChecked(true);
            if (endTick >= 0)
                dlg->findChild<QRadioButton *>(endTick ? "rbSMENDNext" : "rbSMENDCur")->setChecked(true);
            dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
            // A refused dialog stays visible after OK. Cancel then closes it so the Add action
            // returns.
            stayedOpen = dlg->isVisible();
            if (stayedOpen)
                dlg->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        window->action(RefBookId::Smen, QStringLiteral("Add"))->trigger();
        QCOMPARE(stayedOpen, !stored);
        const auto rows = Sql::rows(DM->ZConnection, QStringLiteral("select SMBEGIN, SMEND from Smena"));
        if (!stored) {
            QCOMPARE(messages.blockingTexts(), QStringList{QStringLiteral("Конец смены должен быть позже начала смены")});
            QCOMPARE(rows.size(), 0);
            return;
        }
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(rows.size(), 1);
        // The 24-hour shift is stored from 09:00 on the first base date to 09:00 on the second.
        QCOMPARE(rows.first().value(QStringLiteral("SMBEGIN")).toDateTime(), at(2000, 1, 1, 9, 0));
        QCOMPARE(rows.first().value(QStringLiteral("SMEND")).toDateTime(), at(2000, 1, 2, 9, 0));
    }
};

ORLENTA_TEST_MAIN(TestRefBookGuards)
#include "tst_refbookguards.moc"
