/*
 * Reads and writes the SECURITY section of an ini file into SecuritySettings, checks the lengths
 * and ranges of its values, makes fresh random settings and keeps one process-wide current copy.
 * load answers an error message, or an empty string when the file exists and its values pass
 * validate. current answers a default-constructed copy until setCurrent has run, which hasCurrent
 * reports.
 */
#include "SecuritySettings.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

namespace {
const QString kSection = QStringLiteral("SECURITY");

SecuritySettings &store()
{
    static SecuritySettings s;
    return s;
}
bool &stored()
{
    static bool b = false;
    return b;
}

// Each character is drawn on its own from the alphabet with the system random generator.
QString randomText(int length)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString s;
    for (int i = 0; i < length; ++i)
        s += alphabet.at(QRandomGenerator::system()->bounded(static_cast<int>(alphabet.size())));
    return s;
}
} // namespace

QString SecuritySettings::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName());
}

QString SecuritySettings::load(const QString &path)
{
    IniFile ini;
    if (!ini.load(path))
        return QStringLiteral("Не найден файл настроек %1").arg(path);
    userKey = ini.value(kSection, QStringLiteral("UserKey"));
    passwordKey = ini.value(kSection, QStringLiteral("PasswordKey"));
    checkSumPrefix = ini.value(kSection, QStringLiteral("CheckSumPrefix"));
    checkSumSeparator = ini.value(kSection, QStringLiteral("CheckSumSeparator"));
    // Keys missing from the file fall back to an offset of −1 and a multiplier and modulus of 0,
    // all outside validate's ranges, so such a file is refused.
    checkSumOffset = ini.intValue(kSection, QStringLiteral("CheckSumOffset"), -1);
    checkSumMultiplier = ini.intValue(kSection, QStringLiteral("CheckSumMultiplier"), 0);
    checkSumModulus = ini.intValue(kSection, QStringLiteral("CheckSumModulus"), 0);
    return validate();
}

bool SecuritySettings::save(const QString &path) const
{
    IniFile ini;
    // The file gets the seven values that load reads.
    ini.setValue(kSection, QStringLiteral("UserKey"), userKey);
    ini.setValue(kSection, QStringLiteral("PasswordKey"), passwordKey);
    ini.setValue(kSection, QStringLiteral("CheckSumPrefix"), checkSumPrefix);
    ini.setValue(kSection, QStringLiteral("CheckSumSeparator"), checkSumSeparator);
    ini.setIntValue(kSection, QStringLiteral("CheckSumOffset"), checkSumOffset);
    ini.setIntValue(kSection, QStringLiteral("CheckSumMultiplier"), checkSumMultiplier);
    ini.setIntValue(kSection, QStringLiteral("CheckSumModulus"), checkSumModulus);
    return ini.save(path, true);
}

// The checks run in order and only the first failure's message is answered; an empty string means
// every check passed.
QString SecuritySettings::validate() const
{
    if (userKey.size() != 11 || passwordKey.size() != 11)
        return QStringLiteral("Ключи входа должны содержать по 11 символов");
    if (checkSumPrefix.size() != 7 || checkSumSeparator.size() != 3)
        return QStringLiteral("Префикс контрольной суммы - 7 символов, разделитель - 3 символа");
    // A checksum has at most 8 digits (the stored columns also hold a minus sign): every
    // modulus up to 10^8 keeps the totals there. Offset and multiplier stay small so that
    // no term of the sum can overflow for any text the program hashes.
    if (checkSumModulus < 2 || checkSumModulus > maxCheckSumModulus)
        return QStringLiteral("Модуль контрольной суммы должен быть от 2 до %1").arg(maxCheckSumModulus);
    if (checkSumOffset < 0 || checkSumOffset > 255)
        return QStringLiteral("Смещение контрольной суммы должно быть от 0 до 255");
    if (checkSumMultiplier < 1 || checkSumMultiplier > 1000000)
        return QStringLiteral("Множитель контрольной суммы должен быть от 1 до 1000000");
    return {};
}

// The random keys and prefix have the lengths validate demands, and the fixed separator, offset
// and multiplier fall within its ranges.
SecuritySettings SecuritySettings::generate()
{
    SecuritySettings s;
    s.userKey = randomText(11);
    s.passwordKey = randomText(11);
    s.checkSumPrefix = randomText(7);
    s.checkSumSeparator = QStringLiteral("#|#");
    s.checkSumOffset = 32;
    s.checkSumMultiplier = 31;
    s.checkSumModulus = 9999991;
    return s;
}

const SecuritySettings &SecuritySettings::current() { return store(); }

// Stores a copy, so later changes to the caller's object do not reach current().
void SecuritySettings::setCurrent(const SecuritySettings &settings)
{
    store() = settings;
    stored() = true;
}

bool SecuritySettings::hasCurrent() { return stored(); }
