#pragma once
// The program assembled as main() assembles it, for tests that drive it through its main
// window: the card reader's device stored beside the program, the login typed.
#include "F_Login.h"
#include "F_VX_main.h"
#include "IniFile.h"
#include "Pty.h"
#include "u_Comm.h"

namespace ProgramStart {

// The reader on the pseudo-terminal: its device stored in the settings file the reader
// window reads when it is made (FormStorage's folder set first).
inline bool readerOn(const Pty &pty)
{
    IniFile ini;
    ini.setValue(QStringLiteral("CARD_READER"), QStringLiteral("EditDevName_Text"), pty.slavePath());
    return ini.save(Tf_Comm::settingsFile());
}

// The login dialog of the main window answered with the login and password given.
inline void typedLogin(const QString &login, const QString &password)
{
    VX_main->runLoginDialog = [login, password](TLogin &dialog) {
        dialog.setTyped(login, password);
        return true;
    };
}

} // namespace ProgramStart
