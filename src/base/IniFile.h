#pragma once
#include <QString>
#include <QStringList>
#include <memory>


// A plain Windows-style INI file in Windows-1251: sections, key=value lines, no
// escaping. Files written by the earlier Windows program read as they are.
//
// It also speaks the stored-property form used for window and connection
// settings: one key per property (component + "_" + property), Booleans as
// "True"/"False", and a string list in a section of its own named
// section + "." + key holding "Count" and Item0, Item1, ...
class IniFile
{
public:
    IniFile();
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    // Reads the file; a missing or unreadable file leaves the object empty and answers false.
    bool load(const QString &path);
    // Writes what was set or removed since load() into the file as it is on disk now, so
    // that several windows and programs sharing one file keep each other's settings: every
    // other line stays byte for byte. Writers of one folder take turns; the new text is
    // renamed over the old. ownerOnly makes the file readable and writable by its owner alone.
    // A save that fails (a full disk, no rights) answers false and leaves the file as it was.
    bool save(const QString &path, bool ownerOnly = false) const;

    bool hasKey(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    void setValue(const QString &section, const QString &key, const QString &value);

    int intValue(const QString &section, const QString &key, int fallback) const;
    void setIntValue(const QString &section, const QString &key, int value);
    bool boolValue(const QString &section, const QString &key, bool fallback) const;
    void setBoolValue(const QString &section, const QString &key, bool value);

    // The string-list form: section "<section>.<key>" with Count and Item0..Item(Count-1).
    // Answers an empty list when the section is absent or Count is not a positive number;
    // the items present below Count, in the order of their numbers (a missing one is left out).
    // A list set here replaces the whole section when saved.
    QStringList stringList(const QString &section, const QString &key) const;
    void setStringList(const QString &section, const QString &key, const QStringList &lines);

    QStringList keys(const QString &section) const;
    void removeSection(const QString &section);

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};
