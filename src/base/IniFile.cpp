#include "IniFile.h"

#include "Cp1251.h"
#include "FolderLock.h"
#include "IniText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
// Bytes are kept as they are (Windows-1251); conversion is ours.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <sys/stat.h>

namespace {
QByteArray enc(const QString &s) { return Cp1251::encode(s); }

bool sameName(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
} // namespace

struct IniFile::Data
{
    CSimpleIniA ini{false, false, false};
    // What save() writes, in the order first changed: a key (section and key) or a whole
    // section (key empty: a string list, or a section removed).
    struct Change
    {
        QByteArray section;
        QByteArray key;
    };
    QList<Change> changes;

    bool wholeSection(const QByteArray &section) const
    {
        return std::any_of(changes.cbegin(), changes.cend(), [&](const Change &c) {
            return c.key.isEmpty() && sameName(c.section, section);
        });
    }
    void changed(const QByteArray &section, const QByteArray &key)
    {
        if (wholeSection(section))
            return;
        if (key.isEmpty())
            changes.removeIf([&](const Change &c) { return sameName(c.section, section); });
        else if (std::any_of(changes.cbegin(), changes.cend(), [&](const Change &c) {
                     return sameName(c.section, section) && sameName(c.key, key);
                 }))
            return;
        changes << Change{section, key};
    }
    IniText::Entries entries(const QByteArray &section) const
    {
        CSimpleIniA::TNamesDepend names;
        ini.GetAllKeys(section.constData(), names);
        names.sort(CSimpleIniA::Entry::LoadOrder());
        IniText::Entries out;
        for (const auto &entry : names)
            out << qMakePair(QByteArray(entry.pItem), QByteArray(ini.GetValue(section.constData(), entry.pItem, "")));
        return out;
    }
};


IniFile::IniFile() : m_data(std::make_unique<Data>())
{
    m_data->ini.SetSpaces(false);
}

IniFile::~IniFile() = default;

bool IniFile::load(const QString &path)
{
    m_data->ini.Reset();
    m_data->changes.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    return m_data->ini.LoadData(data.constData(), static_cast<size_t>(data.size())) >= 0;
}

bool IniFile::save(const QString &path, bool ownerOnly) const
{
    // Writers of the files of one folder take turns, from reading the file to renaming
    // its new text into place.
    const FolderLock lock(QFileInfo(path).absolutePath());
    if (!lock.held())
        return false;
    QFile current(path);
    QByteArray before;
    if (current.exists()) {
        // A file that cannot be read is not replaced by a copy that lacks what it held.
        if (!current.open(QIODevice::ReadOnly))
            return false;
        before = current.readAll();
        current.close();
    }
    IniText text(before);
    for (const Data::Change &c : m_data->changes) {
        if (c.key.isEmpty()) {
            text.replaceSection(c.section, m_data->entries(c.section));
        } else if (const char *v = m_data->ini.GetValue(c.section.constData(), c.key.constData(), nullptr)) {
            text.setValue(c.section, c.key, QByteArray(v));
        }
    }
    // Written beside the file and renamed over it, so no reader ever sees half a file.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Owner-only rights before any byte is written, also when the file had wider ones.
    if (ownerOnly && ::fchmod(out.handle(), 0600) != 0) {
        out.cancelWriting();
        return false;
    }
    // Flushed here, where a failure (a full disk) is seen: commit() closes the file without
    // looking at its flush and would rename an empty copy over the old file.
    const QByteArray bytes = text.text();
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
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
    const QByteArray s = enc(section);
    const QByteArray k = enc(key);
    m_data->ini.SetValue(s.constData(), k.constData(), enc(value).constData());
    m_data->changed(s, k);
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
    // Only the items present are read, so a damaged or hostile Count or index costs no more
    // than the file's own lines; a missing item is left out.
    QList<QPair<int, QString>> items;
    for (const QString &k : keys(listSection)) {
        if (!k.startsWith(QLatin1String("Item"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int index = k.mid(4).toInt(&ok);
        if (ok && index >= 0 && index < count && k.mid(4) == QString::number(index))
            items << qMakePair(index, value(listSection, k));
    }
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList lines;
    for (const auto &item : items)
        lines << item.second;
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
    const QByteArray s = enc(section);
    m_data->ini.Delete(s.constData(), nullptr);
    m_data->changed(s, {});
}
