#pragma once

// The data modules and long-lived windows made at start-up, in their order. Each lives
// until the program ends; none is shown here.
class StartupModules
{
public:
    // The main window, made before the data module (its creation only resets flags).
    void createMainWindow();
    // After the connection: the login dialog used from now on, then the modules and
    // windows of the areas, in start-up order.
    void createLongLived();
    // Shows the main window, which runs the login; false while there is no main window.
    bool showMainWindow();
    // The end of the program, once its loop has ended: the main window goes with the
    // windows it holds, and those still open store their layouts as they do when closed.
    static void releaseMainWindow();
};
