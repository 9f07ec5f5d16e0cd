#pragma once
#include <QString>
#include <QStringList>

class IniFile;
class QTableView;

// The stored column layout of a grid: one line per column in the order the user sees
// them, "FIELD,width,True|False" (field name as the model's header answers it under
// Qt::UserRole, width in pixels, visibility). Kept as a string-list property of a
// window's INI section (key "<grid>_Columns"). A layout that cannot be read leaves the
// grid's default columns; lines of fields the grid no longer has are skipped.
namespace GridLayoutStore {

QStringList save(const QTableView *grid);
// False (and the grid untouched) when a line cannot be read.
bool restore(QTableView *grid, const QStringList &lines);

QString key(const QTableView *grid);
void load(QTableView *grid, const IniFile &ini, const QString &section);
void store(const QTableView *grid, IniFile &ini, const QString &section);

// A settings file in the program's folder ("Tavrel.ini").
QString programFile(const QString &fileName);

}
