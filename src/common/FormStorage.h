#pragma once
#include "IniFile.h"

#include <QSize>
#include <QString>

class QTableView;
class QWidget;

// A window's stored layout in one section of an INI file beside the program, one key per
// stored property named component + "_" + property: the placement as <form>_Left, _Top,
// _Width, _Height and _WindowState ("wsNormal", "wsMinimized", "wsMaximized"), a grid's
// columns as the string list <grid>_Columns, one line "FIELD,width,True|False" per column
// in the order shown. A child window of the main window keeps the placement of its frame.
class FormStorage
{
public:
    FormStorage(const QString &fileName, const QString &section);

    // The program's folder; tests point it elsewhere.
    static QString directory();
    static inline QString directoryOverride;
    QString filePath() const;

    // Without a stored size the window takes its designed size; a stored place out of view
    // is moved into it.
    void restorePlacement(QWidget *form, const QSize &designSize) const;
    void storePlacement(const QWidget *form);
    void restoreColumns(QTableView *grid) const;
    void storeColumns(const QTableView *grid);
    // Reads the file again / writes this window's keys into it; false when it cannot be written.
    void load();
    bool save() const;

private:
    IniFile m_ini;
    QString m_fileName;
    QString m_section;
};
