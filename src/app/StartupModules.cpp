#include "StartupModules.h"

#include "F_Login.h"

void StartupModules::createMainWindow()
{
    // The main window TVX_main comes here.
}

void StartupModules::createLongLived()
{
    // The login dialog used from now on replaces the one made before the connection.
    delete Login;
    Login = new TLogin;
    // In this order, once each exists:
    //   TDM_Qel   - clients and lookups
    //   TDM_Stol  - gaming tables
    //   Tf_Comm   - card reader (restores its port settings and opens the port)
    //   TDM_Kassa - cash desk data
    //   TKassa    - cash desk window (takes the current operating day)
    //   Tf_Clients - client register (opens the queries of TDM_Qel, applies its filter)
    //   TDM_Stat  - day statistics
    //   TfLargeForm - enlarged statistics view
}

bool StartupModules::showMainWindow()
{
    return false;
}
