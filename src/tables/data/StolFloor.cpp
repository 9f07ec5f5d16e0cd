/*
 * Adds, renames, retires and moves tables in Stoly, and reads the floor's frames and seated
 * clients. Add and edit go through named(), which refuses an empty name or one held by another
 * active table and runs the write inside one Sql::runWrite. It also turns database failures into
 * the user texts. Adding, renaming and retiring a table each write an audit row once they succeed.
 * Every Result carries success, a message and the table code.
 */
#include "StolFloor.h"

#include "Logging.h"
#include "Sql.h"
#include "StolWriter.h"
#include "U_Hash.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"
#include "StolParams.h"

namespace {
using StolParams::kS;
} // namespace

QString StolFloor::emptyNameText() { return QStringLiteral("Название стола не может быть пустым!"); }
QString StolFloor::duplicateNameText()
{
    return QStringLiteral("Стол с таким названием уже есть в системе! Операция не выполнена");
}
QString StolFloor::openTableText() { return QStringLiteral("Стол открыт! Закройте стол перед удалением"); }
QString StolFloor::writeErrorText() { return QStringLiteral("Ошибка записи в базу данных!"); }

// The table's own code is excluded, so renaming a table to its current name passes; a new table
// passes 0.
bool StolFloor::IsStol(const QString &stolName, int stolCode) const
{
    return !Sql::rows(m_db,
                      QStringLiteral("select STOLNAME from Stoly where ISACTIVE = 1 and STOLNAME = :N "
                                     "and STOLCODE <> :S"),
                      {{QStringLiteral("N"), stolName}, {kS, stolCode}})
                .isEmpty();
}

void StolFloor::audit(const QString &operation, const QString &oldValue, const QString &newValue) const
{
    // A failed audit row is only logged and the change stays.
    if (!WriteLog(m_db, m_login, LogSubsystem, QStringLiteral("Стол"), operation, QString(),
                  QStringLiteral("Название"), oldValue, newValue))
        qCWarning(lcAudit) << "audit row of a table not written:" << operation;
}

StolFloor::Result StolFloor::named(const QString &stolName, int stolCode, const std::function<void()> &write)
{
    // A name of spaces only counts as empty.
    if (stolName.trimmed().isEmpty())
        return {false, emptyNameText()};
    bool duplicate = false;
    try {
        // A clash of the name index runs the write again, which then finds the name taken.
        Sql::runWrite(m_db, [&] {
            duplicate = IsStol(stolName, stolCode);
            if (!duplicate)
                write();
        });
    } catch (const DbError &e) {
        logFailure(lcDb(), QStringLiteral("table write failed"), e);
        // A clash reported by the database is shown as a duplicate name; any other database error
        // as a write failure.
        return {false, e.isWriteClash() ? duplicateNameText() : writeErrorText()};
    } catch (const std::exception &e) {
        logFailure(lcDb(), "table write failed", e);
        return {false, writeErrorText()};
    }
    if (duplicate)
        return {false, duplicateNameText()};
    // Returns the code passed in, which is 0 for an add; addTable fills in the new code.
    return {true, {}, stolCode};
}

StolFloor::Result StolFloor::addTable(const QString &stolName, const QVariant &pitCode)
{
    int code = 0;
    Result r = named(stolName, 0, [&] {
        // The code is taken inside the write, and the new table starts closed, active and placed
        // at 50,50.
        code = GetNextCode(m_db, QStringLiteral("Stoly"), QStringLiteral("StolCode"));
        StolWriter(m_db).insertStol(code, {{QStringLiteral("STOLSTCODE"), 0},
                                           {QStringLiteral("STOLNAME"), stolName},
                                           {QStringLiteral("PITCODE"), pitCode},
                                           {QStringLiteral("ISACTIVE"), 1},
                                           {QStringLiteral("STOLX"), 50},
                                           {QStringLiteral("STOLY"), 50}});
    });
    if (r.ok) {
        r.stolCode = code;
        audit(QStringLiteral("Добавлен"), QString(), stolName);
    }
    return r;
}

StolFloor::Result StolFloor::editTable(int stolCode, const QString &stolName, const QVariant &pitCode)
{
    bool found = true;
    Result r = named(stolName, stolCode, [&] {
        found = StolWriter(m_db).changeStol(stolCode,
                                            {{QStringLiteral("STOLNAME"), stolName}, {QStringLiteral("PITCODE"), pitCode}})
            == 1;
    });
    // The rename must change exactly one row; otherwise it fails without an audit row.
    if (r.ok && !found)
        return {false, writeErrorText(), stolCode};
    if (r.ok)
        audit(QStringLiteral("Изменен"), QString(), stolName);
    return r;
}

// Tables are retired by clearing ISACTIVE, not deleted. The name is read in the same write so the
// audit row records it.
StolFloor::Result StolFloor::deleteTable(int stolCode)
{
    QString name;
    int changed = 0;
    try {
        Sql::runWrite(m_db, [&] {
            name = Sql::scalar(m_db, QStringLiteral("select STOLNAME from Stoly where STOLCODE = :S"), {{kS, stolCode}})
                       .toString();
            // Only a closed table retires: one opened meanwhile elsewhere stays.
            changed = Sql::exec(m_db,
                                QStringLiteral("update Stoly set ISACTIVE = 0 where STOLCODE = :S and ISACTIVE = 1 "
                                               "and coalesce(STOLSTCODE, 0) = 0"),
                                {{kS, stolCode}});
        });
    } catch (const std::exception &e) {
        logFailure(lcDb(), "table delete failed", e);
        return {false, writeErrorText(), stolCode};
    }
    // No row changed covers an open table, but also a missing or already retired one, and all of
    // them get the open-table text.
    if (changed == 0)
        return {false, openTableText(), stolCode};
    audit(QStringLiteral("Удален"), name, QString());
    return {true, {}, stolCode};
}

void StolFloor::moveTable(int stolCode, int x, int y)
{
    // The new position is written without a name check, an audit row or a look at the writer's
    // result.
    StolWriter(m_db).changeStol(stolCode, {{QStringLiteral("STOLX"), x}, {QStringLiteral("STOLY"), y}});
}

// Only active tables are read, keyed by code. The left joins keep tables with no dealer or game,
// whose names read empty. The totals stay QVariant so a null stays apart from 0.
QHash<int, StolFloor::FrameRow> StolFloor::readFrames() const
{
    QHash<int, FrameRow> out;
    for (const QVariantMap &r :
         Sql::rows(m_db, QStringLiteral("select s.STOLCODE, s.STOLNAME, s.STOLSTCODE, s.PITCODE, s.STOLX, s.STOLY, "
                                        "s.PERSCODE, p.FIO, g.GAMENAME, s.SRESULT, s.SDROP, s.SCREDIT, s.SFILL "
                                        "from Stoly s left join Person p on p.PERSCODE = s.PERSCODE "
                                        "left join TGame g on g.GAMECODE = s.GAMECODE where s.ISACTIVE = 1"))) {
        FrameRow f;
        f.stolCode = r.value(QStringLiteral("STOLCODE")).toInt();
        f.name = r.value(QStringLiteral("STOLNAME")).toString();
        f.state = r.value(QStringLiteral("STOLSTCODE")).toInt();
        f.pitCode = r.value(QStringLiteral("PITCODE"));
        f.x = r.value(QStringLiteral("STOLX")).toInt();
        f.y = r.value(QStringLiteral("STOLY")).toInt();
        f.persCode = r.value(QStringLiteral("PERSCODE"));
        f.fio = r.value(QStringLiteral("FIO")).toString();
        f.gameName = r.value(QStringLiteral("GAMENAME")).toString();
        f.result = r.value(QStringLiteral("SRESULT"));
        f.drop = r.value(QStringLiteral("SDROP"));
        f.credit = r.value(QStringLiteral("SCREDIT"));
        f.fill = r.value(QStringLiteral("SFILL"));
        out.insert(f.stolCode, f);
    }
    return out;
}

// Clients are grouped by their table and ordered by nickname, then code. Tables with no seated
// client have no entry.
QHash<int, QList<StolFloor::Seated>> StolFloor::readSeated() const
{
    QHash<int, QList<Seated>> out;
    for (const QVariantMap &r :
         Sql::rows(m_db, QStringLiteral("select STOLCODE, CLIENTCODE, NICKNAME from Client where STOLCODE is not null "
                                        "order by STOLCODE, NICKNAME, CLIENTCODE")))
        out[r.value(QStringLiteral("STOLCODE")).toInt()].append(
            {r.value(QStringLiteral("CLIENTCODE")).toInt(), r.value(QStringLiteral("NICKNAME")).toString()});
    return out;
}
