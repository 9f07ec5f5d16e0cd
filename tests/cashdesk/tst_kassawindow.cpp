// The cash-desk monitor and its dialogs offscreen: the actions a user's rights show, a
// failing rights check, the caption by mode, the figures and the red rows of money or
// chips out of the desk, the page switch, a lost database, the closed-day refusal, an
// operation from the client card while the monitor is hidden, a new payment card, the
// amount input and an amount past the bound.
#include "Openers.h"
#include "Data_Kassa.h"
#include "DataModule.h"
#include "F_ChipChange.h"
#include "F_Kassa.h"
#include "F_NewCreditCard.h"
#include "KassaDialogs.h"
#include "MessageRecorder.h"
#include "Sql.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "U_Hash.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {
// The day from 9 to 10 March and the current day are open (DAYSTATE 1). The day from 8 to 9 March,
// inserted below, is closed.
const QDateTime kPastBegin = at(2025, 3, 9, 8);
const QDateTime kDayBegin = at(2025, 3, 10, 8);
const QDateTime kDayEnd = at(2025, 3, 11, 8);
const QDateTime kNoon = at(2025, 3, 10, 12);
} // namespace

class TestKassaWindow : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    // Records messages across every test; each test clears it before counting.
    MessageRecorder messages;
    TKassa *kassa = nullptr;

    void exec(const QString &sql, const QVariantMap &p = {}) { Sql::exec(DM->ZConnection, sql, p); }
    // Visibility of each operation action, in order. The desk has 11 of them.
    QList<bool> visibleOperations() const
    {
        QList<bool> out;
        for (QAction *a : kassa->operationActions())
            out << a->isVisible();
        return out;
    }
    // The rows of a grid drawn red.
    QList<bool> redRows(const QString &grid)
    {
        QAbstractItemModel *m = kassa->grid(grid)->model();
        QList<bool> out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << (m->data(m->index(r, 0), Qt::ForegroundRole).value<QBrush>().color() == QColor(Qt::red));
        return out;
    }
    QString cell(const QString &grid, int row, int column)
    {
        QAbstractItemModel *m = kassa->grid(grid)->model();
        return m->data(m->index(row, column)).toString();
    }
    // Runs the dialogs the desk opens with `work` in place of the user; answers their result.
    void answerDialogs(std::function<void(QDialog *)> work)
    {
        KassaDialogs::runModal = [work](QWidget *w) {
            auto *d = qobject_cast<QDialog *>(w);
            // Each dialog starts Rejected, so a work that never accepts returns Rejected as the
            // modal result.
            d->setResult(QDialog::Rejected);
            work(d);
            return d->result();
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(db.connectDM());
        // The current day has start cash 1000; lb_CashStart reads it.
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE, STARTCASH) values (:B, :E, 1, 1000)",
             {{"B", kDayBegin}, {"E", kDayEnd}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 1)", {{"B", kPastBegin}, {"E", kDayBegin}});
        exec("insert into OperDay (DAYBEGIN, DAYEND, DAYSTATE) values (:B, :E, 0)",
             {{"B", at(2025, 3, 8, 8)}, {"E", kPastBegin}});
        DM->curDayInsert(kDayBegin, kDayEnd, 0);
        DM->ZQ_CurDay->refresh();
        TestDatabase::setServerTime(DM->ZConnection, kNoon);
        db.addUser(1, "kass", "pw", 1, {"VX_Kassa:SIUD"});
        // kass holds VX_Kassa:SIUD and viewer holds only VX_Kassa:S. The rights pass is checked
        // against both.
        db.addUser(2, "viewer", "pw", 2, {"VX_Kassa:S"});
        signInAs("kass");
        Session::current().userCode = 1;
        exec("insert into Client (CLIENTCODE, NICKNAME, FIO, ISACTIVE) values (1, 'Альфа', 'Альфин', 1)");
        exec("insert into Stoly (STOLCODE, STOLNAME, ISACTIVE, STOLSTCODE, CHIPSUM) values (6, 'Открыт', 1, 1, 800)");
        exec("insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (1, 1, 'Инкассация')");
        exec("insert into CashFlow (CSHFLCODE, CSHFLSUBCODE, CLOPLNAME) values (0, 2, 'Зарплата')");
        exec("insert into Chips (CHIPCODE, CHIPNAME, CHIPPRICE, CHIPCOUNT, CHIPSUM) values (1, '100', 100, 10, 1000)");
        DM_Qel = new TDM_Qel(*DM, this);
        DM_Qel->openAll();
        // Client 1 must be current, because the client card's operations act on the located
        // client.
        QVERIFY(DM_Qel->ZQ_Clients->locate("CLIENTCODE", 1));
        DM_Kassa = new TDM_Kassa(this);
        kassa = Kassa = new TKassa;
        // The client card's cash operations go through the desk, which the test from the client
        // card relies on.
        openers().clientCash = kassa->clientOperations();
    }

    void cleanupTestCase()
    {
        // Restores the real modal runner and empty openers for whatever runs after this class.
        KassaDialogs::runModal = {};
        delete kassa;
        openers() = {};
    }

    void rights()
    {
        kassa->show();
        QCOMPARE(visibleOperations(), QList<bool>(11, true));
        kassa->hide();
        signInAs("viewer");
        kassa->show();
        // The viewer sees no operations, yet still gets Refrash and all six pages.
        QCOMPARE(visibleOperations(), QList<bool>(11, false));
        QVERIFY(kassa->action("Refrash")->isVisible());
        QCOMPARE(kassa->findChild<QTabWidget *>()->count(), 6);
        kassa->hide();
        // The show/hide as kass resets visibility before the failing check.
        signInAs("kass");
        kassa->show();
        kassa->hide();

        // A check that raises hides what it did not set, and says so.
        const UserRights rights = Session::current().rights;
        Session::current().rights = UserRights(QSqlDatabase(), "kass"); // on no connection: every read throws
        messages.clear();
        kassa->show();
        // Rights are restored before the checks, so later tests keep working rights.
        Session::current().rights = rights;
        QCOMPARE(visibleOperations(), QList<bool>(11, false));
        QCOMPARE(messages.blockingTexts(), QStringList{"Ошибка проверки прав!"});
        kassa->hide();
    }

    void captionByMode()
    {
        kassa->Mode = 1;
        kassa->show();
        QCOMPARE(kassa->windowTitle(), QStringLiteral("Редактирование кассы задним числом"));
        kassa->hide();
        kassa->Mode = 0;
        kassa->show();
        QCOMPARE(kassa->windowTitle(), QStringLiteral("Монитор кассы"));
        kassa->hide();
    }

    void figuresAndRedRows()
    {
        const auto clCash = [this](int op, int kind, double sum, int secs) {
            exec("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, CLIENTCODE, EVENTTIME, CASHTYPE, CASHSUM) "
                 "values (:O, :K, 1, :T, 0, :S)",
                 {{"O", op}, {"K", kind}, {"T", kNoon.addSecs(-secs)}, {"S", sum}});
        };
        // Newest first: out, in.
        for (int kind = 0; kind < 3; ++kind) {
            clCash(1, kind, 300, 20);
            clCash(0, kind, 120, 10);
        }
        exec("insert into CashHist (EVENTTIME, CASHVALUE, CSHFLCODE, CSHFLSUBCODE, USERCODE) values (:T, 50, 1, 1, 1)",
             {{"T", kNoon.addSecs(-20)}});
        exec("insert into CashHist (EVENTTIME, CASHVALUE, CSHFLCODE, CSHFLSUBCODE, USERCODE) values (:T, 20, 0, 2, 1)",
             {{"T", kNoon.addSecs(-10)}});
        exec("insert into ChipGeneral (CHSUBCODE, CHFLOWCODE, CHIPCODE, USERCODE, EVENTTIME, CHIPCOUNT, CHIPSUM) "
             "values (0, 1, 1, 1, :T, 2, 200)", {{"T", kNoon.addSecs(-20)}});
        exec("insert into ChipGeneral (CHSUBCODE, CHFLOWCODE, CHIPCODE, USERCODE, EVENTTIME, CHIPCOUNT, CHIPSUM) "
             "values (0, 0, 1, 1, :T, 1, 100)", {{"T", kNoon.addSecs(-10)}});
        kassa->takeCurrentDay();
        kassa->FormActivate();
        QCOMPARE(kassa->figureText("lb_ChipDrop"), QStringLiteral("300.00"));
        QCOMPARE(kassa->figureText("lb_ChipBought"), QStringLiteral("120.00"));
        QCOMPARE(kassa->figureText("lb_ChipResult"), QStringLiteral("180.00"));
        QCOMPARE(kassa->figureText("lb_CashStart"), QStringLiteral("1 000.00"));
        // 1030 matches 1000 plus the 50 in under flow 1 minus the 20 out under flow 0.
        QCOMPARE(kassa->figureText("lb_CashEnd"), QStringLiteral("1 030.00"));
        QCOMPARE(kassa->balanceTable()->item(0, 4)->text(), QStringLiteral("1 270.00"));
        QCOMPARE(kassa->balanceTable()->item(4, 0)->text(), QString()); // a dash
        QCOMPARE(kassa->dayPanelText(), QStringLiteral("10.03.2025"));
        // The chip page's amounts read like every other amount of the desk.
        QCOMPARE(kassa->figureText("lb_ChipStock"), QStringLiteral("1 000.00"));
        QCOMPARE(kassa->figureText("lb_ChipTables"), QStringLiteral("800.00"));
        QCOMPARE(cell("DBGrid1", 0, 1), QStringLiteral("100.00"));
        QCOMPARE(cell("DBGrid1", 0, 3), QStringLiteral("1 000.00"));
        QCOMPARE(cell("DBGrid3", 0, 1), QStringLiteral("800.00"));
        // ChipGeneral lists newest first, so row 0 is the 100 posted 10 s before noon.
        QCOMPARE(cell("DBGrid2", 0, 6), QStringLiteral("100.00"));

        auto *pages = kassa->findChild<QTabWidget *>();
        pages->setCurrentIndex(0);
        QCOMPARE(redRows("DBGrid8"), QList<bool>({true, false}));
        QCOMPARE(redRows("DBGrid4"), QList<bool>({true, false}));
        QCOMPARE(redRows("DBGrid2"), QList<bool>({true, false}));
        // One list of client operations, read again by kind on each page switch.
        pages->setCurrentIndex(3);
        QCOMPARE(DM_Kassa->ZQ_ChipClient->value("CSHFLSUBCODE2").toInt(), 2);
        QCOMPARE(redRows("DBGrid5"), QList<bool>({true, false}));
        pages->setCurrentIndex(4);
        QCOMPARE(DM_Kassa->ZQ_ChipClient->value("CSHFLSUBCODE2").toInt(), 1);
        QCOMPARE(redRows("DBGrid6"), QList<bool>({true, false}));
        pages->setCurrentIndex(0);
        QCOMPARE(DM_Kassa->ZQ_ChipClient->value("CSHFLSUBCODE2").toInt(), 0);
        // Later tests expect empty tables; the client-card test counts exactly one ClCash row.
        for (const char *t : {"ClCash", "CashHist", "ChipGeneral"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    }

    // With the database gone the activation's error shows once: closing the box
    // activates the monitor again without a second read, and the monitor can be closed.
    void lostDatabase()
    {
        kassa->show();
        messages.clear();
        // With the connection closed, the activation's read fails. The second FormActivate stands
        // for the re-activation after the box, and it must not read or report again.
        DM->ZConnection.close();
        kassa->FormActivate();
        kassa->FormActivate(); // the activation after the box
        QCOMPARE(messages.blockingTexts().size(), 1);
        kassa->reject();
        QVERIFY(!kassa->isVisible());
        QVERIFY(DM->ZConnection.open());
        // The server time is set again on the reopened connection, and the next activation adds no
        // message.
        TestDatabase::setServerTime(DM->ZConnection, kNoon);
        kassa->FormActivate();
        QCOMPARE(messages.blockingTexts().size(), 1);
    }

    void closedDayRefusesStock()
    {
        int calls = 0;
        // The opener counts its calls and always reports success, so calls shows whether the desk
        // reached it.
        openers().chipsOper = [&calls](int, const QDateTime &, const QDateTime &, double, int) { return ++calls > 0; };
        kassa->Mode = 1;
        // The day from 8 to 9 March is closed, so AddChips is refused before the opener runs.
        // takeCurrentDay returns to the open day, where DelChips reaches it.
        kassa->DayBegin = at(2025, 3, 8, 8);
        kassa->DayEnd = kPastBegin;
        messages.clear();
        kassa->action("AddChips")->trigger();
        QCOMPARE(messages.blockingTexts(), QStringList{"Нельзя изменять данные в закрытом операционном дне!"});
        QCOMPARE(calls, 0);
        kassa->takeCurrentDay();
        kassa->action("DelChips")->trigger();
        QCOMPARE(calls, 1);
        openers().chipsOper = nullptr;
    }

    // From the client card with the monitor hidden on an earlier day: the operation works
    // in the current day.
    void operationFromTheClientCard()
    {
        kassa->hide();
        kassa->Mode = 1;
        kassa->DayBegin = kPastBegin;
        kassa->DayEnd = kDayBegin;
        // The dialog gets 250 and its OK handler. Writing it must switch the hidden desk to Mode 0
        // and the current day.
        answerDialogs([](QDialog *d) {
            auto *change = qobject_cast<TChipChange *>(d);
            QVERIFY(change);
            QCOMPARE(change->windowTitle(), QStringLiteral("Продажа фишек клиенту"));
            change->findChild<QLineEdit *>("Edit1")->setText("250");
            change->Button1Click();
        });
        messages.clear();
        openers().clientCash.chipSell();
        QCOMPARE(messages.texts(), QStringList());
        QCOMPARE(kassa->Mode, 0);
        QCOMPARE(kassa->DayBegin, kDayBegin);
        const QList<QVariantMap> rows = Sql::rows(DM->ZConnection, "select * from ClCash");
        QCOMPARE(rows.size(), 1);
        // The operation is stamped with the server's noon, not with the backdated day.
        QCOMPARE(rows[0]["EVENTTIME"].toDateTime(), kNoon);
        QCOMPARE(rows[0]["CASHSUM"].toDouble(), 250.0);
        QCOMPARE(Sql::scalar(DM->ZConnection, "select CDROP from Client where CLIENTCODE = 1").toDouble(), 250.0);
        // The monitor's figures were read again.
        QCOMPARE(kassa->figureText("lb_ChipDrop"), QStringLiteral("250.00"));
    }

    void newCard()
    {
        int shown = 0;
        answerDialogs([&shown](QDialog *d) {
            auto *card = qobject_cast<TNewCreditCard *>(d);
            QVERIFY(card);
            ++shown;
            // The first OK with no number shows the message and leaves the dialog Rejected. The
            // second, with a number, saves the card.
            card->Button1Click(); // no number yet: stays open
            QCOMPARE(d->result(), int(QDialog::Rejected));
            card->findChild<QLineEdit *>("Edit1")->setText("7000-1");
            card->Button1Click();
        });
        messages.clear();
        kassa->action("CCardAdd")->trigger();
        QCOMPARE(shown, 1);
        QCOMPARE(messages.texts(), QStringList{"Введите номер карточки!"});
        QCOMPARE(DM_Qel->ZQ_CCard->value("CARDNAME").toString(), QStringLiteral("7000-1"));
        // The new card's date ends at 23:59:59.
        QCOMPARE(DM_Qel->ZQ_CCard->value("CARDDATE").toDateTime().time(), QTime(23, 59, 59));
    }

    // The amount fields follow the shared amount rule.
    void amountInput()
    {
        TChipChange dialog;
        auto *edit = dialog.findChild<QLineEdit *>("Edit1");
        // Of the typed separators only the one after "12" survives, and the letter is dropped,
        // leaving 12.53.
        QTest::keyClicks(edit, ",1.2,5,3a");
        QCOMPARE(edit->text(), QStringLiteral("12.53"));
    }

    // "Продать фишки" in its own modal loop: an amount past the bound is refused with the
    // dialog kept open and nothing written; the same dialog then saves the bound itself.
    void saleBeyondTheBoundRefused()
    {
        // Clearing runModal lets the dialog run its own modal loop. The timer fires inside it and
        // drives the dialog.
        KassaDialogs::runModal = {};
        kassa->show();
        kassa->Mode = 0;
        kassa->DayBegin = kDayBegin;
        kassa->DayEnd = kDayEnd;
        const auto stored = [this] {
            return Sql::rows(DM->ZConnection, "select count(*) N, sum(CASHSUM) S from ClCash")[0];
        };
        const auto client = [this] {
            return Sql::rows(DM->ZConnection, "select CDROP, CRESULT from Client where CLIENTCODE = 1")[0];
        };
        const QVariantMap rowsBefore = stored(), clientBefore = client();
        QStringList refusal;
        bool openAfterRefusal = false;
        bool nothingWritten = false;
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TChipChange *>(QApplication::activeModalWidget());
            if (!d)
                return;
            auto *edit = d->findChild<QLineEdit *>("Edit1");
            // 23 nines exceed the bound, so the first OK is refused. Then exactly 1 000 000 000 is
            // accepted: one more row, and 1e9 added to both the sum and CDROP.
            QTest::keyClicks(edit, "99999999999999999999999");
            messages.clear();
            d->findChild<QPushButton *>("Button1")->click();
            refusal = messages.texts();
            openAfterRefusal = d->isVisible();
            nothingWritten = stored() == rowsBefore && client() == clientBefore;
            edit->selectAll();
            QTest::keyClicks(edit, "1000000000");
            d->findChild<QPushButton *>("Button1")->click();
            // If the dialog is still open it is rejected, so trigger() always returns.
            if (d->isVisible())
                d->reject();
        });
        kassa->action("ChipSell")->trigger();
        QCOMPARE(refusal, QStringList{"Сумма не может быть больше 1 000 000 000.00!"});
        QVERIFY(openAfterRefusal);
        QVERIFY(nothingWritten);
        QCOMPARE(stored()["N"].toInt(), rowsBefore["N"].toInt() + 1);
        QCOMPARE(stored()["S"].toDouble(), rowsBefore["S"].toDouble() + 1e9);
        QCOMPARE(client()["CDROP"].toDouble(), clientBefore["CDROP"].toDouble() + 1e9);
        kassa->hide();
    }
};

ORLENTA_TEST_MAIN(TestKassaWindow)
#include "tst_kassawindow.moc"
