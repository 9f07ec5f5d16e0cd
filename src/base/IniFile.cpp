#include "IniFile.h"

#include "Cp1251.h"

#include <QFile>
// Bytes are kept as they are (Windows-1251); conversion is ours.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray enc(const QString &s) { return Cp1251::encode(s); }
} // namespace

struct IniFile::Data
{
    CSimpleIniA ini{false, false, false};
};


IniFile::IniFile() : m_data(std::make_unique<Data>())
{
    m_data->ini.SetSpaces(false);
}

IniFile::~IniFile() = default;

bool IniFile::load(const QString &path)
{
    m_data->ini.Reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    return m_data->ini.LoadData(data.constData(), static_cast<size_t>(data.size())) >= 0;
}

bool IniFile::save(const QString &path, bool ownerOnly) const
{
    std::string data;
    if (m_data->ini.Save(data) < 0)
        return false;
    QFile file(path);
    if (ownerOnly) {
        // Created with owner-only rights before any byte is written, and kept so
        // when the file already existed with wider rights.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        ::fchmod(fd, 0600);
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
    } else if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const qint64 written = file.write(data.data(), static_cast<qint64>(data.size()));
    return written == static_cast<qint64>(data.size()) && file.flush();
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return m_data->ini.GetValue(enc(section).constData(), enc(key).constData(), nullptr) != nullptr;
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const
{
    const char *v = m_data->ini.GetValue(enc(section).constData(), enc(key).constData(), nullptr);
    return v ? Cp1251::decode(QByteArray(v)) : fallback;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    m_data->ini.SetValue(enc(section).constData(), enc(key).constData(), enc(value).constData());
}

int IniFile::intValue(const QString &section, const QString &key, int fallback) const
{
    bool ok = false;
    const int v = value(section, key).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

void IniFile::setIntValue(const QString &section, const QString &key, int value)
{
    setValue(section, key, QString::number(value));
}

bool IniFile::boolValue(const QString &section, const QString &key, bool fallback) const
{
    const QString v = value(section, key).trimmed();
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

void IniFile::setBoolValue(const QString &section, const QString &key, bool value)
{
    setValue(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

QStringList IniFile::stringList(const QString &section, const QString &key) const
{
    const QString listSection = section + QLatin1Char('.') + key;
    const int count = intValue(listSection, QStringLiteral("Count"), 0);
    // Only the items present are read: a Count far beyond them (a damaged or hostile file)
    // costs nothing. Missing items before the last present one read as empty lines.
    int present = 0;
    for (const QString &k : keys(listSection)) {
        if (!k.startsWith(QLatin1String("Item"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int index = k.mid(4).toInt(&ok);
        if (ok && index >= 0 && index < count && k.mid(4) == QString::number(index))
            present = qMax(present, index + 1);
    }
    QStringList lines;
    for (int i = 0; i < present; ++i)
        lines << value(listSection, QStringLiteral("Item%1").arg(i));
    return lines;
}

void IniFile::setStringList(const QString &section, const QString &key, const QStringList &lines)
{
    const QString listSection = section + QLatin1Char('.') + key;
    removeSection(listSection);
    setIntValue(listSection, QStringLiteral("Count"), static_cast<int>(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
        setValue(listSection, QStringLiteral("Item%1").arg(i), lines.at(i));
}

QStringList IniFile::keys(const QString &section) const
{
    CSimpleIniA::TNamesDepend names;
    m_data->ini.GetAllKeys(enc(section).constData(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const auto &entry : names)
        result << Cp1251::decode(QByteArray(entry.pItem));
    return result;
}

void IniFile::removeSection(const QString &section)
{
    m_data->ini.Delete(enc(section).constData(), nullptr);
}
