#pragma once
// The program itself in a folder of its own, as a workstation holds it, for tests that run
// it as a process: it reads its files beside itself.
#include "ConnectionSettings.h"
#include "IniFile.h"
#include "SecuritySettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

namespace ProgramFolder {

// The built program linked (else copied) into the folder, with the connection given and
// the test security settings beside it. Answers the program's path there, empty on failure.
inline QString place(const QTemporaryDir &dir, const QString &built, const ConnectionSettings &connection)
{
    const QString program = dir.filePath(QStringLiteral("orlenta"));
    if (::link(built.toLocal8Bit().constData(), program.toLocal8Bit().constData()) != 0
        && !QFile::copy(built, program))
        return {};
    IniFile ini;
    const SecuritySettings &keys = SecuritySettings::current();
    connection.write(ini, keys.userKey, keys.passwordKey);
    if (!SecuritySettings::current().save(dir.filePath(SecuritySettings::fileName()))
        || !ini.save(dir.filePath(ConnectionSettings::fileName()), true))
        return {};
    return program;
}

} // namespace ProgramFolder
