#pragma once
#include "CardReaderProtocol.h"

#include <QString>
#include <array>

class IniFile;

// The card reader's settings as the settings dialog holds them, and their two files:
// "Tavrel.ini" section "CARD_READER" (one key per stored property, Booleans as "True" or
// "False") and the factory settings of "CardReader.ini" section "CR_SETTINGS".
struct ReaderConfig
{
    std::array<int, 4> positions{7, 4, 3, 0}; // baud rate, data bits, parity, stop bits
    QString deviceName = QStringLiteral("COM1");
    bool rts = true;
    bool dtr = true;
    bool brk = true;
    bool xon = true;

    int &position(ReaderSettings::List list) { return positions[size_t(list)]; }
    int position(ReaderSettings::List list) const { return positions[size_t(list)]; }

    // Missing keys keep the defaults.
    void load(const IniFile &ini);
    void save(IniFile &ini) const;

    // Takes the four factory positions in the order BaudRate, DataBits, Parity, StopBits.
    // A missing file or key, a value that is not a whole number or a position outside its
    // list stops there: the positions taken before stay, the answer is the error's text.
    QString restoreFactory(const QString &cardReaderIniPath);
};
