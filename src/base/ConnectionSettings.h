#pragma once
#include <QString>
#include <QStringList>

class IniFile;

// The connection as "database.ini" describes it (section "CONNECTION"), with the
// defaults that apply to every key the file leaves out.
struct ConnectionSettings
{
    QString hostName;
    int port = 3050;
    QString database;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QStringList properties = {QStringLiteral("lc_ctype=WIN1251"), QStringLiteral("codepage=WIN1251")};

    static QString fileName() { return QStringLiteral("database.ini"); }
    static QString section() { return QStringLiteral("CONNECTION"); }

    // Reads the stored keys, then unscrambles user and password with their keys. A stored
    // value that is not hexadecimal ends the decoding there, silently: what is not yet
    // decoded stays as stored (so a user name kept in plain text is used as it is).
    static ConnectionSettings read(const IniFile &ini, const QString &userKey, const QString &passwordKey);
    // Writes the stored form (the administration command uses it).
    void write(IniFile &ini, const QString &userKey, const QString &passwordKey) const;
};
