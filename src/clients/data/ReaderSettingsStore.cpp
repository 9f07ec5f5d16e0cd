/*
 * Reads and writes ReaderConfig to and from the program's INI section, and takes factory positions
 * from the card reader's own file. The lists table ties each of the four serial settings to three
 * keys: its stored list position, the port component's setting, and its factory key. load, save
 * and restoreFactory all walk that table in the same order. Positions are indexes into
 * ReaderSettings::entries and are checked against that list's size before they are accepted.
 */
#include "ReaderSettingsStore.h"

#include "IniFile.h"

#include <QFileInfo>

using ReaderSettings::List;

namespace {
const QString kSection = QStringLiteral("CARD_READER");
const QString kFactory = QStringLiteral("CR_SETTINGS");

struct ListKeys
{
    List list;
    const char *combo;   // the list's stored position
    const char *port;    // the port component's own setting
    const char *factory; // the key of the factory file
};
// One row per ReaderSettings list, in the same order as ReaderConfig's positions array.
const ListKeys lists[] = {
    {List::BaudRate, "comboBaudRate_ItemIndex", "VaComm1_Baudrate", "BaudRate"},
    {List::DataBits, "ComboDataBits_ItemIndex", "VaComm1_Databits", "DataBits"},
    {List::Parity, "ComboParity_ItemIndex", "VaComm1_Parity", "Parity"},
    {List::StopBits, "ComboStopbits_ItemIndex", "VaComm1_Stopbits", "StopBits"},
};

// The text is trimmed and compared to "True" or "False" ignoring case; any other text, such as
// "1", keeps the fallback, which the callers pass as the current value.
bool readBool(const IniFile &ini, const QString &key, bool fallback)
{
    const QString v = ini.value(kSection, key).trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

QString boolText(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

void ReaderConfig::load(const IniFile &ini)
{
    for (const ListKeys &k : lists) {
        bool ok = false;
        const int p = ini.value(kSection, QString::fromLatin1(k.combo)).toInt(&ok);
        // A stored position is taken only when it parses and lies inside its list; otherwise the
        // current or default position stays.
        if (ok && p >= 0 && p < ReaderSettings::entries(k.list).size())
            position(k.list) = p;
    }
    // The name is taken whenever the key exists, so an empty stored name replaces the default too.
    if (ini.hasKey(kSection, QStringLiteral("EditDevName_Text")))
        deviceName = ini.value(kSection, QStringLiteral("EditDevName_Text"));
    rts = readBool(ini, QStringLiteral("ChRTS_Checked"), rts);
    dtr = readBool(ini, QStringLiteral("ChDTR_Checked"), dtr);
    brk = readBool(ini, QStringLiteral("ChBREAK_Checked"), brk);
    xon = readBool(ini, QStringLiteral("ChXON_Checked"), xon);
}

void ReaderConfig::save(IniFile &ini) const
{
    ini.setValue(kSection, QStringLiteral("ChDTR_Checked"), boolText(dtr));
    ini.setValue(kSection, QStringLiteral("ChBREAK_Checked"), boolText(brk));
    ini.setValue(kSection, QStringLiteral("ChRTS_Checked"), boolText(rts));
    ini.setValue(kSection, QStringLiteral("ChXON_Checked"), boolText(xon));
    ini.setValue(kSection, QStringLiteral("EditDevName_Text"), deviceName);
    // The device name is written under both the dialog's key and the port component's key, so the
    // two always agree after a save.
    ini.setValue(kSection, QStringLiteral("VaComm1_DeviceName"), deviceName);
    for (const ListKeys &k : lists) {
        ini.setValue(kSection, QString::fromLatin1(k.combo), QString::number(position(k.list)));
        // Next to each position, the entry text at that position is stored, trimmed; value() gives
        // an empty string when the position lies outside the list.
        ini.setValue(kSection, QString::fromLatin1(k.port),
                     ReaderSettings::entries(k.list).value(position(k.list)).trimmed());
    }
}

QString ReaderConfig::restoreFactory(const QString &cardReaderIniPath)
{
    IniFile ini;
    if (!QFileInfo::exists(cardReaderIniPath) || !ini.load(cardReaderIniPath))
        return QStringLiteral("Не найден файл ") + cardReaderIniPath;
    // Each refusal names the file, the key and what is wrong with it.
    const QString file = QFileInfo(cardReaderIniPath).fileName();
    for (const ListKeys &k : lists) {
        const QString key = QString::fromLatin1(k.factory);
        if (!ini.hasKey(kFactory, key))
            return QStringLiteral("Файл %1: нет параметра %2 в разделе [%3]").arg(file, key, kFactory);
        const QString text = ini.value(kFactory, key).trimmed();
        bool ok = false;
        const int p = text.toInt(&ok);
        if (!ok)
            return QStringLiteral("Файл %1: значение параметра %2 \"%3\" не является целым числом").arg(file, key, text);
        // For example, a list of 8 entries gives last 7, so a factory value of 9 is refused with a
        // message naming the range 0 to 7.
        const int last = static_cast<int>(ReaderSettings::entries(k.list).size()) - 1;
        if (p < 0 || p > last)
            return QStringLiteral("Файл %1: значение параметра %2 (%3) вне списка, допустимо от 0 до %4")
                .arg(file, key)
                .arg(p)
                .arg(last);
        position(k.list) = p;
    }
    // An empty answer means all four positions were taken.
    return QString();
}
