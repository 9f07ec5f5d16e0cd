#include "StartupModules.h"

#include "DataModule.h"
#include "F_Login.h"
#include "Data_Kassa.h"
#include "Data_Stat.h"
#include "Data_Stol.h"
#include "Dataset.h"
#include "F_Kassa.h"
#include "F_OperDay.h"
#include "F_DayClose.h"
#include "F_VX_main.h"
#include "Logging.h"
#include "OperDayServices.h"
#include "Session.h"
#include "u_DM_Qel.h"
#include "u_Cards.h"
#include "u_Clients.h"
#include "u_Comm.h"
#include "F_PersTabDay.h"
#include "F_PersTabSm.h"
#include "F_StolCard.h"
#include "F_StolHistory.h"
#include "F_StolResult.h"
#include "F_Stoly.h"
#include "ShiftHooks.h"
#include "u_Personal.h"
#include "u_SPR.h"
#include "F_StolTime.h"
#include "StolResultAutoSave.h"
#include "u_StolChip.h"

#include "F_AnalizeDay.h"
#include "uLargeForm.h"

#include <QApplication>
#include <memory>

void StartupModules::createMainWindow()
{
    // Made before the data module: its creation only sets up the window and its flags.
    VX_main = new TVX_main;
    // Every opener is set from here on, none is left from an earlier main window.
    openers() = {};
    // The main window's parent, common opener, actions and status panels for every area.
    VX_main->offerServices(openers());
    // The reference books: made on first use, kept for the run, shown modally.
    openers().refShow = [](QAction *action) {
        if (!f_SPR)
            f_SPR = new Tf_SPR(VX_main);
        VX_main->AnyFormShow(f_SPR, true, action, TVX_main::FormStyle::Normal);
    };
    // The operating days: a child window, released when closed.
    openers().operDayShow = [](QAction *action) {
        if (!OperDay)
            OperDay = new TOperDay(VX_main);
        VX_main->AnyFormShow(OperDay, false, action, TVX_main::FormStyle::MdiChild);
    };
    // The staff register and the day roster: made on first use, released when closed.
    openers().personalShow = [](QAction *action) {
        if (!f_Personal)
            new Tf_Personal(VX_main);
        VX_main->AnyFormShow(f_Personal, false, action, TVX_main::FormStyle::MdiChild);
    };
    openers().persSmenShow = [](QAction *action) {
        if (!PersTabSm)
            new TPersTabSm(VX_main);
        VX_main->AnyFormShow(PersTabSm, false, action, TVX_main::FormStyle::MdiChild);
    };
    // Closing the main window closes the day roster too (asking about unsaved changes).
    openers().formClose = [closing = openers().formClose] {
        if (closing)
            closing();
        if (PersTabSm)
            PersTabSm->close();
    };
    // The table roster: made on first use, released when closed; closing the main window
    // closes it too (asking about unsaved changes).
    openers().persTabShow = [](QAction *action) {
        if (!PersTabDay)
            new TPersTabDay(VX_main);
        VX_main->AnyFormShow(PersTabDay, false, action, TVX_main::FormStyle::MdiChild);
    };
    openers().formClose = [closing = openers().formClose] {
        if (closing)
            closing();
        if (PersTabDay)
            PersTabDay->close();
    };
    // The shift change and the dealer assignment at login and on each minute tick.
    ShiftHooks::install(openers());
}

void StartupModules::createLongLived()
{
    // The login dialog used from now on replaces the one made before the connection.
    delete Login;
    Login = new TLogin;
    DM_Qel = new TDM_Qel(*DM, qApp);
    // Today's history of the current client follows every history row written.
    openers().clientHistWritten = [] {
        if (DM_Qel)
            DM_Qel->clientHistWritten();
    };
    // In this order, once each exists:
    //   TDM_Qel   - clients and lookups
    //   TDM_Stol  - gaming tables
    DM_Stol = new TDM_Stol(qApp);
    //   Tf_Comm   - card reader (restores its port settings and opens the port)
    new Tf_Comm(VX_main);
    //   TDM_Kassa - cash desk data
    DM_Kassa = new TDM_Kassa(qApp);
    //   TKassa    - cash desk window (takes the current operating day)
    Kassa = new TKassa(VX_main);
    Kassa->hide();
    // The client card's "Финансы" bar and "Новая карточка" run the desk's actions.
    openers().clientCash = Kassa->clientOperations();
    if (VX_main) {
        // Chips into (7) or off (8) the desk's stock through the chip-count dialog.
        openers().chipsOper = [](int kind, const QDateTime &begin, const QDateTime &end, double chipSum, int timeEditable) {
            ChipOperRequest request;
            request.operKind = kind;
            request.startTime = begin;
            request.endTime = end;
            request.chipSum = chipSum;
            request.timeEditable = timeEditable;
            return ChipsOper(request, {}, Kassa).saved;
        };
        openers().kassaShow = [](QAction *action, const QDateTime &begin, const QDateTime &end) {
            Kassa->Mode = 0;
            Kassa->DayBegin = begin;
            Kassa->DayEnd = end;
            VX_main->AnyFormShow(Kassa, true, action, TVX_main::FormStyle::Normal);
        };
        // The main window's report items run the cash desk's report actions.
        Kassa->bindReportItems(VX_main->reportActions());
        openers().kassaHistoryShow = [](const QDateTime &begin, const QDateTime &end) {
            Kassa->Mode = 1;
            Kassa->DayBegin = begin;
            Kassa->DayEnd = end;
            VX_main->AnyFormShow(Kassa, true, nullptr, TVX_main::FormStyle::Normal);
        };
    }
    //   Tf_Clients - client register (opens the queries of TDM_Qel, applies its filter)
    f_Clients = new Tf_Clients(VX_main);
    f_Clients->hide();
    if (VX_main) {
        openers().clientsShow = [](QAction *action) {
            if (f_Clients)
                VX_main->AnyFormShow(f_Clients, false, action, TVX_main::FormStyle::MdiChild);
        };
        openers().clientPick = [](QAction *action) {
            return f_Clients && f_Clients->pickClient([action](QDialog *form) {
                       VX_main->AnyFormShow(form, true, action, TVX_main::FormStyle::Normal);
                   });
        };
        openers().clientMonitor = [](int clientCode) {
            return f_Clients && f_Clients->showMonitor(clientCode);
        };
        // The club-card register: made on first use (or by the card reader), released when closed.
        openers().cardsShow = [](QAction *action) {
            if (!f_Cards)
                new Tf_Cards(VX_main);
            VX_main->AnyFormShow(f_Cards, false, action, TVX_main::FormStyle::MdiChild);
        };
        // The card reader's settings, modal.
        openers().reader = [](QAction *action) {
            if (f_Comm)
                VX_main->AnyFormShow(f_Comm, true, action, TVX_main::FormStyle::Normal);
        };
    }
    if (VX_main) {
        // The automatic table snapshots on the program's connection; held while this
        // workstation's automatic day close runs.
        auto *autoSave = new StolResultAutoSave(DM->ZConnection, VX_main);
        autoSave->holding = [] { return Session::current().inAutoClose; };
        openers().stolResultAutoSave = [autoSave] { autoSave->start(); };
        // The drop/result view: a child window, made on first use and kept.
        openers().stolTimeShow = [](QAction *action, const QDate &date) {
            if (!StolTime)
                new TStolTime(VX_main);
            StolTime->setDates(date);
            VX_main->AnyFormShow(StolTime, false, action, TVX_main::FormStyle::MdiChild);
        };
    }
    if (VX_main) {
        // The floor: a child window made on first use and kept for the run.
        openers().hallShow = [](QAction *action) {
            if (!Stoly)
                new TStoly(VX_main);
            VX_main->AnyFormShow(Stoly, false, action, TVX_main::FormStyle::MdiChild);
        };
        // The table monitor on the table it shows, only while a table exists.
        openers().stolCardShow = [](QAction *action) {
            if (!DM_Stol)
                return;
            if (!StolCard) {
                new TStolCard(VX_main); // which reads every list
            } else {
                try {
                    DM_Stol->readTableList();
                } catch (const std::exception &e) {
                    logFailure(lcDb(), "table list", e);
                }
            }
            if (DM_Stol->ZQ_T->isEmpty())
                return;
            StolCard->DBEdit1Change();
            VX_main->AnyFormShow(StolCard, true, action, TVX_main::FormStyle::Normal);
        };
        openers().persCardView = [](int persCode) { return Tf_Personal::PersCardView(persCode); };
        // The table history: a child window released when closed, only with active tables;
        // from the floor modal on the floor's table; "Итоги за день" its report of today.
        openers().stolHistShow = [](QAction *action) {
            if (!StolHistory)
                StolHistory = new TStolHistory(VX_main);
            try {
                // Read again on the table shown.
                Dataset *tables = StolHistory->data()->ZQ_Stol;
                if (tables->isOpen())
                    tables->refresh();
                else
                    tables->open();
            } catch (const std::exception &e) {
                logFailure(lcDb(), "table list", e);
            }
            if (StolHistory->data()->ZQ_Stol->isEmpty())
                return;
            // A new opening presets the table and the period; one on screen stays as it is.
            if (!StolHistory->isVisible())
                StolHistory->FormShow();
            VX_main->AnyFormShow(StolHistory, false, action, TVX_main::FormStyle::MdiChild);
        };
        openers().stolHistView = [](int stolCode) {
            if (!StolHistory)
                StolHistory = new TStolHistory(VX_main);
            StolHistory->FirstStolCode = stolCode;
            StolHistory->FormShow();
            VX_main->AnyFormShow(StolHistory, true, VX_main->action(QStringLiteral("StolHistShow")),
                                 TVX_main::FormStyle::Normal);
        };
        openers().stolResults = [](QAction *) {
            if (!StolHistory)
                StolHistory = new TStolHistory(VX_main);
            StolHistory->FormShow();
            StolHistory->ReportStolyExecute();
        };
        // The floor's hourly drop and result of a pit's tables (0: every table).
        openers().dropResultEntry = [](int pitCode) { DropResultEntryForPit(pitCode, VX_main); };
        // Closing the main window stores the places of the tables moved on the floor.
        openers().formClose = [closing = openers().formClose] {
            if (closing)
                closing();
            if (Stoly)
                Stoly->FormClose();
        };
    }
    //   TDM_Stat  - day statistics
    DM_Stat = new TDM_Stat(DM->ZConnection, qApp);
    if (VX_main) {
        // The automatic day close, with the floor, the table monitor and the card reader.
        openers().autoCloseDay = [] { AutoCloseDay(); };
        openers().prepareTables = [] {
            if (!Stoly)
                new TStoly(VX_main, TStoly::MadeBy::Unattended);
            else
                Stoly->close();
            if (!StolCard)
                new TStolCard(VX_main);
            else
                StolCard->close();
        };
        openers().stolRefresh = [] {
            if (Stoly)
                Stoly->StolRefresh->trigger();
        };
        // The close opens again only a reader it closed: one switched off (or missing) stays
        // so, and nobody is asked about it at the end of an unattended close.
        auto readerWasOpen = std::make_shared<bool>(false);
        openers().readerClose = [readerWasOpen] {
            *readerWasOpen = f_Comm && f_Comm->isPortOpen();
            if (f_Comm)
                f_Comm->ButtonCloseClick();
        };
        openers().readerOpen = [readerWasOpen] {
            if (f_Comm && *readerWasOpen)
                f_Comm->ButtonOpenClick();
        };
    }
    //   TfLargeForm - enlarged statistics view
    fLargeForm = new TfLargeForm(VX_main);
    if (VX_main)
        TAnalizeDay::installOpeners(openers());
}

bool StartupModules::showMainWindow()
{
    if (!VX_main)
        return false;
    // The first show runs the login.
    VX_main->showMaximized();
    return true;
}

void StartupModules::releaseMainWindow()
{
    delete VX_main;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
