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
#include "MessageRecorder.h"
#include "ModalSteps.h"
#include "ProgramStart.h"
#include "Pty.h"
#include "Sql.h"
#include "StartupModules.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "ClientChoice.h"
#include "ClubCards.h"
#include "u_CardsEdit.h"
#include "u_Clients.h"
#include "u_ClientsEdit.h"
#include "u_Comm.h"
#include "u_DM_Qel.h"
#include "u_GlobalConstant.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QStringList AllRights = {"VX_Start:SIUD",  "VX_Stol:SIUD",  "VX_StolAuto:SIUD", "VX_Client:SIUD",
                               "VX_Card:SIUD",   "VX_Person:SIUD", "VX_PersTab:SIUD", "VX_Kassa:SIUD",
                               "VX_OperDay:SIUD", "VX_Stat:SIUD",  "VX_Params:SIUD"};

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
        QVERIFY(ProgramStart::readerOn(pty));

        modules.createMainWindow();
        modules.createLongLived();
        QVERIFY(f_Comm && f_Comm->port().isOpen());
        ProgramStart::typedLogin(QStringLiteral("admin"), QStringLiteral("pw"));
        VX_main->show();
        QTRY_COMPARE(Session::current().login, QStringLiteral("admin"));
        // The day before is open again, so that its ended games take corrections.
        Sql::exec(DM->ZConnection, QStringLiteral("update OperDay set DAYSTATE = 1"));
    }

    void init()
    {
        // A pick list's grid never works on a selection whose model went.
        QTest::failOnWarning("QItemSelectionModel: Selecting when no model has been set will result in a no-op.");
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

    // A table added on another workstation is in the list of the monitor opened again, with
    // no refresh of the floor between; it can be chosen there.
    void tableMonitorListsATableAddedElsewhere()
    {
        when([] { return modalIs(StolCard); }, [] { StolCard->reject(); });
        openers().stolCardShow(nullptr);
        const int currentRow = DM_Stol->ZQ_T->currentRow();
        QSqlDatabase other = db.openConnection(QStringLiteral("other workstation"));
        Sql::exec(other, QStringLiteral("insert into Stoly (STOLCODE, STOLSTCODE, STOLNAME, ISACTIVE, PITCODE) "
                                        "values (99, 0, 'Новый', 1, 1)"));
        QStringList listed;
        int chosen = 0;
        when([] { return modalIs(StolCard); }, [&] {
            QTest::mouseDClick(StolCard->DBEdit1(), Qt::LeftButton);
            when(listShown, [&] {
                QAbstractItemModel *model = listGrid()->model();
                for (int row = 0; row < model->rowCount(); ++row)
                    listed << model->index(row, 0).data().toString();
                clickRow(listGrid(), int(listed.indexOf(QStringLiteral("Новый"))));
                when([] { return !listShown(); }, [&] {
                    chosen = Session::current().curStolCode;
                    StolCard->reject();
                });
            });
        });
        openers().stolCardShow(nullptr);
        Sql::exec(other, QStringLiteral("delete from Stoly where STOLCODE = 99"));
        DM_Stol->readTableList();
        DM_Stol->ZQ_T->setCurrentRow(currentRow);
        QVERIFY2(listed.contains(QStringLiteral("Новый")), qPrintable(listed.join(QLatin1Char(','))));
        QCOMPARE(chosen, 99);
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

    // The cash desk's client choice ("…" in "Продать фишки") whether the register was never
    // opened, is on screen as a child window or was closed: the register shows as the
    // picker with "Подтвердить" (the default) and "Отменить", Enter takes the chosen client,
    // and afterwards the register is as it was, in its frame where it was.
    void clientChoiceLeavesTheRegisterAsItWas_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("never opened") << "never";
        QTest::newRow("on screen") << "shown";
        QTest::newRow("closed") << "closed";
    }
    void clientChoiceLeavesTheRegisterAsItWas()
    {
        QFETCH(QString, before);
        QVERIFY(f_Clients);
        QPointer<Tf_Clients> reg = f_Clients;
        QPointer<QMdiSubWindow> frame;
        QRect place;
        if (before != "never") {
            VX_main->action(QStringLiteral("ClientsShow"))->trigger();
            frame = qobject_cast<QMdiSubWindow *>(reg->parentWidget());
            QVERIFY(frame && frame->isVisible() && reg->isVisible());
            frame->setGeometry(20, 10, 760, 420);
            place = frame->geometry();
            if (before == "closed") {
                // Esc, as the user closes it.
                QTest::keyClick(reg->gr_Clients(), Qt::Key_Escape);
                QVERIFY(!frame->isVisible());
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCOMPARE(f_Clients, reg.data());
            }
        } else {
            QVERIFY(!reg->isVisible());
        }

        const ClientChoiceSeen seen = chooseClientAtTheCashDesk();
        QVERIFY(seen.ownWindow);
        QVERIFY(seen.panel);
        QVERIFY(seen.confirmDefault);
        QVERIFY(seen.cancelShown);
        QVERIFY(!seen.chosen.isEmpty());
        QCOMPARE(seen.taken, seen.chosen);

        QCOMPARE(f_Clients, reg.data());
        QVERIFY(!reg->p_Modal()->isVisibleTo(reg));
        if (before == "shown") {
            QVERIFY(frame);
            QCOMPARE(reg->parentWidget(), frame.data());
            QVERIFY(frame->isVisible() && reg->isVisible());
            QCOMPARE(frame->geometry(), place);
            QCOMPARE(reg->windowTitle(), QStringLiteral("Реестр клиентов"));
            QCOMPARE(VX_main->mdiArea()->activeSubWindow(), frame.data());
            frame->close();
        } else {
            QVERIFY(!reg->isVisible());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The next ordinary opening has no confirm panel.
        VX_main->action(QStringLiteral("ClientsShow"))->trigger();
        QVERIFY(reg->isVisible() && !reg->isWindow());
        QVERIFY(!reg->p_Modal()->isVisibleTo(reg));
        reg->parentWidget()->close();
        QVERIFY(reg);
    }

    // The table history as a child window keeps its table and period when its frame is
    // maximised, minimised, restored or opened again from the menu; a new opening after
    // its close presets them.
    void historyKeepsItsChoiceOnRestore()
    {
        QAction *show = VX_main->action(QStringLiteral("StolHistShow"));
        show->trigger();
        QVERIFY(StolHistory && StolHistory->isVisible());
        auto *frame = qobject_cast<QMdiSubWindow *>(StolHistory->parentWidget());
        QVERIFY(frame);
        const QString firstTable = StolHistory->DBEdit1()->text();
        const QDateTime firstBegin = StolHistory->DateTimePicker1()->dateTime();
        const QDateTime firstEnd = StolHistory->DateTimePicker2()->dateTime();
        Dataset *tables = StolHistory->data()->ZQ_Stol;
        QVERIFY(tables->rowCount() > 1);
        tables->setCurrentRow(tables->currentRow() == 1 ? 2 : 1);
        const QString table = StolHistory->DBEdit1()->text();
        QVERIFY(table != firstTable);
        StolHistory->DateTimePicker1()->setDate(firstBegin.date().addDays(-2));
        const QDateTime begin = StolHistory->DateTimePicker1()->dateTime();
        const QDateTime end = StolHistory->DateTimePicker2()->dateTime();
        QVERIFY(begin != firstBegin);

        const QList<std::function<void()>> moves = {[frame] { frame->showMaximized(); }, [frame] { frame->showNormal(); },
                                                    [frame] { frame->showMinimized(); }, [frame] { frame->showNormal(); },
                                                    [show] { show->trigger(); }};
        for (const auto &move : moves) {
            move();
            QCoreApplication::processEvents();
            QVERIFY(StolHistory && (frame->isMinimized() || StolHistory->isVisible()));
            QCOMPARE(StolHistory->DBEdit1()->text(), table);
            QCOMPARE(StolHistory->DateTimePicker1()->dateTime(), begin);
            QCOMPARE(StolHistory->DateTimePicker2()->dateTime(), end);
        }

        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!StolHistory);
        show->trigger();
        QVERIFY(StolHistory && StolHistory->isVisible());
        QCOMPARE(StolHistory->DBEdit1()->text(), firstTable);
        QCOMPARE(StolHistory->DateTimePicker1()->dateTime(), firstBegin);
        QCOMPARE(StolHistory->DateTimePicker2()->dateTime(), firstEnd);
        StolHistory->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A read while the monitor of an earlier read is on screen reacts over it: a blocked
    // card shows its message and the card monitor on top. A read that would show a monitor
    // on screen again (another client's card under the client monitor, the same card under
    // its own monitor) is only logged.
    void cardReadOverAnEarlierReadsMonitor()
    {
        const QList<QVariantMap> issued =
            Sql::rows(DM->ZConnection, QStringLiteral("select CARDCODE, CARDNAME, CLIENTCODE from Cards where ISACTIVE = 1 "
                                                      "and STATECODE = 1 and CLIENTCODE > 0 order by CARDCODE"));
        QVERIFY(issued.size() >= 3);
        const QVariantMap client = issued.at(0), otherClient = issued.at(1), blocked = issued.at(2);
        QVERIFY(client.value("CLIENTCODE") != otherClient.value("CLIENTCODE"));
        ClubCards cards(DM->ZConnection, QStringLiteral("admin"), 1);
        QVERIFY(cards.block(blocked.value("CARDCODE").toInt()).done());
        const auto line = [](const QVariantMap &card) {
            return "?" + card.value("CARDNAME").toString().trimmed().toLatin1() + "\r";
        };
        MessageRecorder messages;
        QStringList shown;
        QStringList loggedOnly;
        // Sends a line under `monitor` and checks that its reaction, handed on to the event
        // loop, shows nothing over it.
        const auto readLoggedOnly = [&](QWidget *monitor, const QByteArray &read) {
            QTimer intruder;
            connect(&intruder, &QTimer::timeout, [&] {
                if (QWidget *w = QApplication::activeModalWidget(); w && w != monitor) {
                    shown << QStringLiteral("intruder ") + w->windowTitle();
                    w->close();
                }
            });
            intruder.start(20);
            const qsizetype before = f_Comm->readLines().size();
            QVERIFY(pty.send(read));
            QTRY_VERIFY(f_Comm->readLines().size() > before);
            QCoreApplication::processEvents(); // the reaction handed on runs by now
            intruder.stop();
            if (QApplication::activeModalWidget() == monitor)
                loggedOnly << QString::fromLatin1(read).trimmed();
        };
        when([] { return f_ClientsEdit && modalIs(f_ClientsEdit); }, [&] {
            shown << QStringLiteral("client ") + DM_Qel->currentClientCode().toString();
            when([] { return qobject_cast<Tf_CardsEdit *>(QApplication::activeModalWidget()); }, [&] {
                auto *monitor = qobject_cast<Tf_CardsEdit *>(QApplication::activeModalWidget());
                shown << QStringLiteral("card ") + monitor->number();
                readLoggedOnly(monitor, line(blocked));
                readLoggedOnly(monitor, line(otherClient));
                monitor->reject();
                when([] { return modalIs(f_ClientsEdit); }, [&] {
                    readLoggedOnly(f_ClientsEdit, line(otherClient));
                    f_ClientsEdit->reject();
                });
            });
            QVERIFY(pty.send(line(blocked)));
        });
        QVERIFY(pty.send(line(client)));
        QTRY_VERIFY(!f_ClientsEdit || !f_ClientsEdit->isVisible());
        QTRY_COMPARE(loggedOnly.size(), 3);
        QCOMPARE(shown, (QStringList{"client " + client.value("CLIENTCODE").toString(),
                                     "card " + blocked.value("CARDNAME").toString().trimmed()}));
        QCOMPARE(loggedOnly, (QStringList{QString::fromLatin1(line(blocked)).trimmed(),
                                          QString::fromLatin1(line(otherClient)).trimmed(),
                                          QString::fromLatin1(line(otherClient)).trimmed()}));
        QCOMPARE(messages.texts(), QStringList{"Карточка " + blocked.value("CARDNAME").toString().trimmed() + " заблокирована!"});
        QVERIFY(cards.unblock(blocked.value("CARDCODE").toInt()).done());
    }
};

ORLENTA_TEST_MAIN(TestOpeners)
#include "tst_openers.moc"
