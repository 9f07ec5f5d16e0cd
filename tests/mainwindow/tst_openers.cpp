// The windows as the program opens them: the main window and the start-up modules of
// src/app on the demo hall, the real openers, modal windows run by their own loops (the
// test acts from timers inside them), the card reader on a pseudo-terminal.
#include "CardReadRule.h"
#include "ClippedTexts.h"
#include "CardReaderPort.h"
#include "DataModule.h"
#include "Data_Stol.h"
#include "DemoHall.h"
#include "F_FormFilter.h"
#include "F_Kassa.h"
#include "F_Login.h"
#include "F_NewClientBet.h"
#include "F_StolCard.h"
#include "F_StolHistory.h"
#include "F_StolTime.h"
#include "F_Stoly.h"
#include "F_VX_main.h"
#include "FormStorage.h"
#include "IniFile.h"
#include "MessageRecorder.h"
#include "Pty.h"
#include "Sql.h"
#include "StartupModules.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "u_ClientsEdit.h"
#include "u_Comm.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QStringList AllRights = {"VX_Start:SIUD",  "VX_Stol:SIUD",  "VX_StolAuto:SIUD", "VX_Client:SIUD",
                               "VX_Card:SIUD",   "VX_Person:SIUD", "VX_PersTab:SIUD", "VX_Kassa:SIUD",
                               "VX_OperDay:SIUD", "VX_Stat:SIUD",  "VX_Params:SIUD"};

// Closes every modal window in turn, so that a test that waited in vain ends.
void closeModals()
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (QWidget *m = QApplication::activeModalWidget())
            m->close();
        else
            timer->deleteLater();
    });
    timer->start(50);
}

// Runs `step` from the event loop once `ready` holds (the modal window it waits for is up),
// inside whatever loop is running then; after ten seconds it fails and closes the modal windows.
void when(const std::function<bool()> &ready, const std::function<void()> &step)
{
    auto *timer = new QTimer;
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        const bool now = ready();
        if (!now && elapsed->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        if (now) {
            step();
        } else {
            QTest::qFail("the awaited window did not come", __FILE__, __LINE__);
            closeModals();
        }
    });
    timer->start(20);
}

bool modalIs(QWidget *w) { return w && QApplication::activeModalWidget() == w && w->isVisible(); }

void clickRow(QTableView *grid, int row)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
}

QTableView *listGrid() { return FormFilter ? FormFilter->findChild<QTableView *>(QStringLiteral("DBGrid1")) : nullptr; }
bool listShown() { return FormFilter && FormFilter->isVisible() && listGrid() && listGrid()->model(); }
} // namespace

class TestOpeners : public QObject
{
    Q_OBJECT
private:
    TestDatabase db;
    QTemporaryDir dir;
    Pty pty;
    StartupModules modules;

private slots:
    void initTestCase()
    {
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        QVERIFY(dir.isValid());
        QVERIFY(pty.isValid());
        // The script runs before any connection holds the file.
        QCOMPARE(DemoHall::fillHall(db.target(), QStringLiteral(ORLENTA_DB_SCRIPTS)), QString());
        {
            QSqlDatabase seed = db.openConnection(QStringLiteral("seed"));
            DemoHall::placeInTime(seed);
        }
        QVERIFY(db.connectDM());
        db.addUser(1, QStringLiteral("admin"), QStringLiteral("pw"), 1, AllRights);
        // The settings files beside the program; the card reader on the pseudo-terminal.
        FormStorage::directoryOverride = dir.path();
        IniFile ini;
        ini.setValue(QStringLiteral("CARD_READER"), QStringLiteral("EditDevName_Text"), pty.slavePath());
        QVERIFY(ini.save(Tf_Comm::settingsFile()));

        modules.createMainWindow();
        modules.createLongLived();
        QVERIFY(f_Comm && f_Comm->port().isOpen());
        VX_main->runLoginDialog = [](TLogin &login) {
            login.setTyped(QStringLiteral("admin"), QStringLiteral("pw"));
            return true;
        };
        VX_main->show();
        QTRY_COMPARE(Session::current().login, QStringLiteral("admin"));
        // The day before is open again, so that its ended games take corrections.
        Sql::exec(DM->ZConnection, QStringLiteral("update OperDay set DAYSTATE = 1"));
    }

    // The table monitor shows each table's names and amounts whole, in its fields and in
    // every column of its grids, and still fits a screen 1024 pixels wide.
    void tableMonitorShowsWholeTexts()
    {
        Dataset *tables = DM_Stol->ZQ_T;
        tables->refresh();
        QVERIFY(tables->rowCount() >= 2);
        QStringList cut;
        int widest = 0;
        for (int row = 0; row < tables->rowCount(); ++row) {
            tables->setCurrentRow(row);
            when([] { return modalIs(StolCard); }, [&] {
                const QString table = StolCard->fieldText(QStringLiteral("Стол"));
                for (const QString &field : clippedFields(StolCard))
                    cut << table + QStringLiteral(": ") + field;
                for (QTableView *grid : StolCard->findChildren<QTableView *>())
                    for (const QString &cell : clippedCells(grid))
                        cut << table + QStringLiteral(": ") + cell;
                widest = qMax(widest, StolCard->frameGeometry().width());
                StolCard->reject();
            });
            openers().stolCardShow(nullptr);
        }
        QCOMPARE(cut, QStringList());
        QVERIFY2(widest <= 1024, qPrintable(QString::number(widest)));
    }

    // The table monitor runs modally; its table list takes a click there and goes with it.
    void tableMonitorPickList()
    {
        Dataset *tables = DM_Stol->ZQ_T;
        tables->refresh();
        QVERIFY(tables->rowCount() >= 2);
        tables->setCurrentRow(0);
        const int first = tables->valueAt(0, QStringLiteral("STOLCODE")).toInt();
        const int second = tables->valueAt(1, QStringLiteral("STOLCODE")).toInt();
        int shownBefore = 0, shownAfter = 0;
        bool listWasShown = false;
        when([] { return modalIs(StolCard); }, [&] {
            shownBefore = Session::current().curStolCode;
            QTest::mouseDClick(StolCard->DBEdit1(), Qt::LeftButton);
            when(listShown, [&] {
                listWasShown = true;
                clickRow(listGrid(), 1);
                when([] { return !listShown(); }, [&] {
                    shownAfter = Session::current().curStolCode;
                    StolCard->reject();
                });
            });
        });
        openers().stolCardShow(nullptr);
        QVERIFY(listWasShown);
        QCOMPARE(shownBefore, first);
        QCOMPARE(shownAfter, second);
        QVERIFY(!StolCard->isVisible());

        // A list left open goes when its window goes.
        when([] { return modalIs(StolCard); }, [&] {
            QTest::mouseDClick(StolCard->DBEdit1(), Qt::LeftButton);
            when(listShown, [] { StolCard->reject(); });
        });
        openers().stolCardShow(nullptr);
        QVERIFY(FormFilter);
        QVERIFY(!FormFilter->isVisible());
    }

    // From the floor the table history is a modal window of its own that a key closes,
    // kept for the next opening; its bet editor's client list takes a click.
    void historyFromTheFloor()
    {
        QVERIFY(openers().stolHistView);
        QPointer<TStolHistory> first;
        bool window = false, inMainWindow = true;
        when([] { return StolHistory && modalIs(StolHistory); }, [&] {
            first = StolHistory;
            window = StolHistory->isWindow();
            inMainWindow = StolHistory->parentWidget() == VX_main && !StolHistory->isWindow();
            QTest::keyClick(StolHistory->grid(2), Qt::Key_Escape);
        });
        openers().stolHistView(1);
        QVERIFY(first);
        QVERIFY(window);
        QVERIFY(!inMainWindow);
        QVERIFY(!first->isVisible());

        // The day before holds games with the clients of that evening.
        const QDate dayBefore =
            Sql::scalar(DM->ZConnection, QStringLiteral("select DAYBEGIN from CurDay")).toDateTime().date().addDays(-1);
        QString chosen, second;
        bool secondOpening = false;
        when([] { return StolHistory && modalIs(StolHistory); }, [&] {
            secondOpening = StolHistory == first;
            StolHistory->DateTimePicker1()->setDate(dayBefore);
            QVERIFY(StolHistory->BetHistAdd->isEnabled());
            when([] { return modalIs(NewClientBet); }, [&] {
                QLineEdit *client = NewClientBet->findChild<QLineEdit *>(QStringLiteral("DBEdit3"));
                QTest::mouseDClick(client, Qt::LeftButton);
                when(listShown, [&, client] {
                    second = listGrid()->model()->index(1, 0).data().toString();
                    clickRow(listGrid(), 1);
                    when([] { return !listShown(); }, [&, client] {
                        chosen = client->text();
                        NewClientBet->reject();
                        QTimer::singleShot(0, StolHistory, [] { QTest::keyClick(StolHistory->grid(5), Qt::Key_F4, Qt::ControlModifier); });
                    });
                });
            });
            StolHistory->BetHistAdd->trigger();
        });
        openers().stolHistView(1);
        QVERIFY(secondOpening);
        QVERIFY(!second.isEmpty());
        QCOMPARE(chosen, second);
        QVERIFY(first && !first->isVisible());
    }

    // Closing the drop/result view keeps it with its toggles.
    void dropResultViewKept()
    {
        VX_main->action(QStringLiteral("StolTimeShow"))->trigger();
        QPointer<TStolTime> view = StolTime;
        QVERIFY(view);
        auto *sub = qobject_cast<QMdiSubWindow *>(view->parentWidget());
        QVERIFY(sub);
        view->AllStol->setChecked(false);
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(view);
        QVERIFY(!sub->isVisible());
        VX_main->action(QStringLiteral("StolTimeShow"))->trigger();
        QCOMPARE(StolTime, view.data());
        QVERIFY(view->isVisible());
        QVERIFY(!view->AllStol->isChecked());
        // Ctrl+F4 closes the active child window from wherever the focus is inside it.
        VX_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(VX_main));
        QTest::keyClick(view->AllStol, Qt::Key_F4, Qt::ControlModifier);
        QVERIFY(!view->parentWidget()->isVisible());
    }

    // A card read while the cash desk runs shows the card's client over it; under an input
    // dialog of one operation it is only logged.
    void cardReadOverTheCashDesk()
    {
        MessageRecorder messages;
        const QVariantMap card =
            Sql::rows(DM->ZConnection, QStringLiteral("select first 1 CARDNAME, CLIENTCODE from Cards where ISACTIVE = 1 "
                                                      "and STATECODE = 1 and CLIENTCODE > 0 order by CARDCODE"))
                .value(0);
        QVERIFY(!card.isEmpty());
        const QByteArray read = "?" + card.value("CARDNAME").toString().toLatin1() + "\r";
        int shownClient = 0;
        bool monitorUnderInput = true;
        when([] { return modalIs(Kassa); }, [&] {
            QVERIFY(pty.send(read));
            when([] { return f_ClientsEdit && modalIs(f_ClientsEdit); }, [&] {
                shownClient = DM_Qel->ZQ_Clients->value(QStringLiteral("CLIENTCODE")).toInt();
                f_ClientsEdit->reject();
                when([] { return modalIs(Kassa); }, [&] {
                    QDialog input(Kassa);
                    CardReadRule::logOnly(&input);
                    const qsizetype before = f_Comm->readLines().size();
                    when([&input] { return modalIs(&input); }, [&] {
                        QVERIFY(pty.send(read));
                        when([&] { return f_Comm->readLines().size() > before; }, [&] {
                            // Time for a reaction that must not come.
                            QTimer::singleShot(200, &input, [&] {
                                monitorUnderInput = f_ClientsEdit->isVisible();
                                input.reject();
                            });
                        });
                    });
                    input.exec();
                    Kassa->reject();
                });
            });
        });
        VX_main->action(QStringLiteral("KassaShow"))->trigger();
        QCOMPARE(shownClient, card.value("CLIENTCODE").toInt());
        QVERIFY(!monitorUnderInput);
        QVERIFY(!f_ClientsEdit->isVisible());
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
    }
};

ORLENTA_TEST_MAIN(TestOpeners)
#include "tst_openers.moc"
