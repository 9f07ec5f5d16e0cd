#include "StartupModules.h"

#include "DataModule.h"
#include "F_Login.h"
#include "Data_Kassa.h"
#include "Data_Stol.h"
#include "F_OperDay.h"
#include "F_VX_main.h"
#include "OperDayServices.h"
#include "u_DM_Qel.h"
#include "u_Clients.h"
#include "F_PersTabDay.h"
#include "F_PersTabSm.h"
#include "ShiftHooks.h"
#include "u_Personal.h"
#include "u_SPR.h"

#include <QApplication>

void StartupModules::createMainWindow()
{
    // Made before the data module: its creation only sets up the window and its flags.
    VX_main = new TVX_main;
    // The reference books: made on first use, kept for the run, shown modally.
    VX_main->openers.refShow = [](QAction *action) {
        if (!f_SPR)
            f_SPR = new Tf_SPR(VX_main);
        VX_main->AnyFormShow(f_SPR, true, action, TVX_main::FormStyle::Normal);
    };
    // The operating days: a child window, released when closed.
    VX_main->openers.operDayShow = [](QAction *action) {
        if (!OperDay)
            OperDay = new TOperDay(VX_main);
        VX_main->AnyFormShow(OperDay, false, action, TVX_main::FormStyle::MdiChild);
    };
    // The staff register and the day roster: made on first use, released when closed.
    VX_main->openers.personalShow = [](QAction *action) {
        if (!f_Personal)
            new Tf_Personal(VX_main);
        VX_main->AnyFormShow(f_Personal, false, action, TVX_main::FormStyle::MdiChild);
    };
    VX_main->openers.persSmenShow = [](QAction *action) {
        if (!PersTabSm)
            new TPersTabSm(VX_main);
        VX_main->AnyFormShow(PersTabSm, false, action, TVX_main::FormStyle::MdiChild);
    };
    // Closing the main window closes the day roster too (asking about unsaved changes).
    VX_main->openers.formClose = [closing = VX_main->openers.formClose] {
        if (closing)
            closing();
        if (PersTabSm)
            PersTabSm->close();
    };
    // The table roster: made on first use, released when closed; closing the main window
    // closes it too (asking about unsaved changes).
    VX_main->openers.persTabShow = [](QAction *action) {
        if (!PersTabDay)
            new TPersTabDay(VX_main);
        VX_main->AnyFormShow(PersTabDay, false, action, TVX_main::FormStyle::MdiChild);
    };
    VX_main->openers.formClose = [closing = VX_main->openers.formClose] {
        if (closing)
            closing();
        if (PersTabDay)
            PersTabDay->close();
    };
    // The shift change and the dealer assignment at login and on each minute tick.
    ShiftHooks::install(*VX_main);
}

void StartupModules::createLongLived()
{
    // The login dialog used from now on replaces the one made before the connection.
    delete Login;
    Login = new TLogin;
    DM_Qel = new TDM_Qel(*DM, qApp);
    // Today's history of the current client follows every history row written.
    onClientHistWritten = [] {
        if (DM_Qel)
            DM_Qel->clientHistWritten();
    };
    // In this order, once each exists:
    //   TDM_Qel   - clients and lookups
    //   TDM_Stol  - gaming tables
    DM_Stol = new TDM_Stol(qApp);
    //   Tf_Comm   - card reader (restores its port settings and opens the port)
    //   TDM_Kassa - cash desk data
    DM_Kassa = new TDM_Kassa(qApp);
    //   TKassa    - cash desk window (takes the current operating day)
    //   Tf_Clients - client register (opens the queries of TDM_Qel, applies its filter)
    f_Clients = new Tf_Clients(VX_main);
    f_Clients->hide();
    if (VX_main) {
        VX_main->openers.clientsShow = [](QAction *action) {
            if (f_Clients)
                VX_main->AnyFormShow(f_Clients, false, action, TVX_main::FormStyle::MdiChild);
        };
        VX_main->openers.clientPick = [](QAction *action) {
            return f_Clients && f_Clients->pickClient([action](QDialog *form) {
                       VX_main->AnyFormShow(form, true, action, TVX_main::FormStyle::Normal);
                   });
        };
        VX_main->openers.clientMonitor = [](int clientCode) {
            return f_Clients && f_Clients->showMonitor(clientCode);
        };
    }
    //   TDM_Stat  - day statistics
    //   TfLargeForm - enlarged statistics view
}

bool StartupModules::showMainWindow()
{
    if (!VX_main)
        return false;
    // The first show runs the login.
    VX_main->showMaximized();
    return true;
}
