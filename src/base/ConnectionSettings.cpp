/*
 * Maps ConnectionSettings to and from the keys of one INI section. read starts from the struct's
 * defaults, so each key the file lacks keeps its default value, and then unscrambles user and
 * password with their own keys. write stores host, port, database and properties as they are, and
 * user and password through HexXorEncode with the same two keys that read is given.
 */
#include "ConnectionSettings.h"

#include "HexXor.h"
#include "IniFile.h"
#include "Logging.h"

namespace {
const QString kHost = QStringLiteral("ZConnection_HostName");
const QString kPort = QStringLiteral("ZConnection_Port");
const QString kDatabase = QStringLiteral("ZConnection_Database");
const QString kUser = QStringLiteral("ZConnection_User");
const QString kPassword = QStringLiteral("ZConnection_Password");
const QString kProperties = QStringLiteral("ZConnection_Properties");
} // namespace

ConnectionSettings ConnectionSettings::read(const IniFile &ini, const QString &userKey, const QString &passwordKey)
{
    // A fresh struct supplies the defaults that each ini lookup falls back to.
    ConnectionSettings s;
    const QString sec = section();
    s.hostName = ini.value(sec, kHost, s.hostName);
    s.port = ini.intValue(sec, kPort, s.port);
    s.database = ini.value(sec, kDatabase, s.database);
    s.user = ini.value(sec, kUser, s.user);
    s.password = ini.value(sec, kPassword, s.password);
    // An absent or empty list keeps the two default properties, so the file cannot store an empty
    // list.
    const QStringList props = ini.stringList(sec, kProperties);
    if (!props.isEmpty())
        s.properties = props;
    try {
        // User is decoded before password. If the user name is stored in plain text and its decode
        // throws, the password line never runs and stays as stored, even when it is scrambled.
        s.user = HexXorDecode(s.user, userKey);
        s.password = HexXorDecode(s.password, passwordKey);
    } catch (const HexDecodeError &) {
        // Values not yet decoded stay as stored (never logged: they may be secrets).
        qCInfo(lcDb) << "a stored user name or password is not scrambled; it is used as stored";
    }
    return s;
}

void ConnectionSettings::write(IniFile &ini, const QString &userKey, const QString &passwordKey) const
{
    const QString sec = section();
    ini.setValue(sec, kHost, hostName);
    ini.setIntValue(sec, kPort, port);
    ini.setValue(sec, kDatabase, database);
    ini.setValue(sec, kUser, HexXorEncode(user, userKey));
    ini.setValue(sec, kPassword, HexXorEncode(password, passwordKey));
    ini.setStringList(sec, kProperties, properties);
}
