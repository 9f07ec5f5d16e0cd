/*
 * Turns a grid's column layout into text lines and back, and keeps those lines under key() in an
 * IniFile section. save walks the header in visual order and writes one line per column, named by
 * fieldOf from the model's Qt::UserRole header data. restore parses every line first and only then
 * moves, resizes and hides sections, so a bad line leaves the grid as it was.
 */
#include "GridLayoutStore.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QTableView>

namespace GridLayoutStore {
namespace {
QString fieldOf(const QTableView *grid, int logical)
{
    return grid->model()->headerData(logical, Qt::Horizontal, Qt::UserRole).toString();
}

struct Line
{
    int logical;
    int width;
    bool visible;
};
} // namespace

QStringList save(const QTableView *grid)
{
    QStringList lines;
    if (!grid->model())
        return lines;
    const QHeaderView *h = grid->horizontalHeader();
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        const int width = h->isSectionHidden(logical) ? grid->columnWidth(logical) : h->sectionSize(logical);
        lines << QStringLiteral("%1,%2,%3")
                     .arg(fieldOf(grid, logical))
                     .arg(width)
                     .arg(h->isSectionHidden(logical) ? QStringLiteral("False") : QStringLiteral("True"));
    }
    return lines;
}

bool restore(QTableView *grid, const QStringList &lines)
{
    if (!grid->model() || lines.isEmpty())
        return false;
    // Fields are matched without regard to case; if two columns answer the same field name, the
    // later column wins.
    QHash<QString, int> byField;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        byField.insert(fieldOf(grid, c).toUpper(), c);
    QList<Line> parsed;
    for (const QString &text : lines) {
        const QStringList parts = text.split(QLatin1Char(','));
        bool ok = false;
        const int width = parts.size() == 3 ? parts.at(1).trimmed().toInt(&ok) : 0;
        const QString vis = parts.size() == 3 ? parts.at(2).trimmed() : QString();
        // A line without exactly three parts, with a width that is not a non-negative number, or
        // with a flag other than True or False fails the whole layout before the header is
        // touched.
        if (!ok || width < 0 || (vis != QLatin1String("True") && vis != QLatin1String("False")))
            return false;
        const auto it = byField.constFind(parts.at(0).trimmed().toUpper());
        if (it == byField.constEnd())
            continue;
        parsed << Line{it.value(), width, vis == QLatin1String("True")};
    }
    QHeaderView *h = grid->horizontalHeader();
    int visual = 0;
    for (const Line &l : parsed) {
        // Each listed column moves to the next visual slot in line order, so columns the lines
        // don't name end up after them; a width of 0 keeps the present width, as in
        // "NAME,0,False", which only hides.
        h->moveSection(h->visualIndex(l.logical), visual++);
        if (l.width > 0)
            h->resizeSection(l.logical, l.width);
        h->setSectionHidden(l.logical, !l.visible);
    }
    return true;
}

QString key(const QTableView *grid)
{
    return grid->objectName() + QStringLiteral("_Columns");
}

void load(QTableView *grid, const IniFile &ini, const QString &section)
{
    restore(grid, ini.stringList(section, key(grid)));
}

void store(const QTableView *grid, IniFile &ini, const QString &section)
{
    ini.setStringList(section, key(grid), save(grid));
}

QString programFile(const QString &fileName)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

}
