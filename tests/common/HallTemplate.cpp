#include "HallTemplate.h"

#include "AdminDb.h"
#include "SchemaVersion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>

#ifndef ORLENTA_TEST_TEMPLATES
#error "ORLENTA_TEST_TEMPLATES must name the folder of the test database templates"
#endif

namespace {
// The scripts' names and contents, hashed; empty when one cannot be read.
QString scriptsKey(const QString &scriptsDir, QString *error)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString &name : AdminDb::creationScripts()) {
        QFile f(QDir(scriptsDir).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Нет файла %1").arg(f.fileName());
            return {};
        }
        hash.addData(name.toUtf8());
        hash.addData(f.readAll());
    }
    // The layout mark createDatabase writes comes from the build, not the scripts.
    hash.addData(QByteArray::number(SchemaVersion::current));
    return QString::fromLatin1(hash.result().toHex().left(16));
}

// The template's path, made first if it is missing.
QString templatePath(const QString &scriptsDir, QString *error)
{
    const QString key = scriptsKey(scriptsDir, error);
    if (key.isEmpty())
        return {};
    const QDir dir(QStringLiteral(ORLENTA_TEST_TEMPLATES));
    if (!dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("Нельзя создать папку %1").arg(dir.path());
        return {};
    }
    const QString path = dir.filePath(QStringLiteral("hall-%1.fdb").arg(key));
    if (QFile::exists(path))
        return path;

    QLockFile lock(dir.filePath(QStringLiteral("hall-%1.lock").arg(key)));
    lock.setStaleLockTime(0); // a dead maker's lock is taken over, a living one waited for
    if (!lock.lock()) {
        *error = QStringLiteral("Нельзя заблокировать %1").arg(lock.error());
        return {};
    }
    if (QFile::exists(path)) // made while this process waited
        return path;
    // Made under another name and renamed once whole, so no copy ever sees half of it.
    const QString making = dir.filePath(QStringLiteral("hall-%1.making.fdb").arg(key));
    QFile::remove(making);
    AdminDb::Target target;
    target.database = making;
    if (QString err = AdminDb::createDatabase(target, scriptsDir); !err.isEmpty()) {
        QFile::remove(making);
        *error = err;
        return {};
    }
    if (!QFile::rename(making, path)) {
        *error = QStringLiteral("Нельзя переименовать %1").arg(making);
        return {};
    }
    return path;
}
} // namespace

QString HallTemplate::copyTo(const QString &path, const QString &scriptsDir)
{
    QString error;
    const QString from = templatePath(scriptsDir, &error);
    if (from.isEmpty())
        return error;
    if (!QFile::copy(from, path))
        return QStringLiteral("Нельзя скопировать %1 в %2").arg(from, path);
    // The local server opens the copy as its own user.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    return {};
}
