#include "u_GlobalFunction.h"

#include "DataModule.h"
#include "Logging.h"
#include "Sql.h"
#include "WallTime.h"

#include <QSet>
#include <limits>
#include <stdexcept>

QDateTime GetCurTime(TDM &dm)
{
    // Logged once when the fallback begins and once when the server answers again, not at
    // every tick of the timers meanwhile.
    static bool fallingBack = false;
    try {
        dm.ZQ_CurTime->close();
        dm.ZQ_CurTime->open();
        const QDateTime t = dm.ZQ_CurTime->value(QStringLiteral("CURTIME")).toDateTime();
        if (t.isValid()) {
            if (fallingBack)
                qCInfo(lcDb) << "server time is read again";
            fallingBack = false;
            return WallTime::wall(t);
        }
        if (!fallingBack)
            qCWarning(lcDb) << "server time: getExactTimestamp() answered no time; the workstation's clock is used";
    } catch (const std::exception &e) {
        if (!fallingBack)
            logFailure(lcDb(), QStringLiteral("server time cannot be read; the workstation's clock is used"), e);
    }
    fallingBack = true;
    return WallTime::now();
}

QDateTime GetCurTime() { return DM ? GetCurTime(*DM) : WallTime::now(); }

namespace {
// The key columns filled with "maximum plus one". Identifiers never come from input.
const QSet<QString> &knownKeys()
{
    static const QSet<QString> keys = {
        QStringLiteral("TGAME.GAMECODE"),       QStringLiteral("CHIPS.CHIPCODE"),
        QStringLiteral("PITS.PITCODE"),         QStringLiteral("CCARDTYPE.CCARDTCODE"),
        QStringLiteral("CASHFLOW.CSHFLSUBCODE"), QStringLiteral("CARDTYPE.CARDTCODE"),
        QStringLiteral("CARDFLOW.SUBCODE"),
        QStringLiteral("CLIENTTYPE.CLIENTTCODE"),
        QStringLiteral("POSITIONS.POSCODE"),    QStringLiteral("PERSTATE.PERSTCODE"),
        QStringLiteral("SMENA.SMCODE"),         QStringLiteral("CLIENT.CLIENTCODE"),
        QStringLiteral("CARDS.CARDCODE"),       QStringLiteral("PERSON.PERSCODE"),
        QStringLiteral("STOLY.STOLCODE"),       QStringLiteral("CCARDS.CCARDCODE"),
        QStringLiteral("USERS.USERCODE"),       QStringLiteral("OBJECT.OBJCODE"),
    };
    return keys;
}

// The largest value of an integer column by its RDB$FIELD_TYPE (7 SMALLINT, 8 INTEGER);
// codes are handed out as int, so a wider column stops there too.
qint64 codeLimit(const QVariant &fieldType)
{
    if (fieldType.toInt() == 7)
        return std::numeric_limits<qint16>::max();
    return std::numeric_limits<qint32>::max();
}
} // namespace

int GetNextCode(const QString &tableName, const QString &fieldName)
{
    if (!DM)
        throw DbError(QStringLiteral("Нет соединения с базой данных"));
    return GetNextCode(DM->ZConnection, tableName, fieldName);
}

int GetNextCode(const QSqlDatabase &db, const QString &tableName, const QString &fieldName)
{
    const QString table = tableName.trimmed().toUpper();
    const QString field = fieldName.trimmed().toUpper();
    if (!knownKeys().contains(table + QLatin1Char('.') + field))
        throw std::invalid_argument("unknown key column");
    // The column's own type sets the largest code, so a full SMALLINT column is refused
    // instead of a code that the driver would wrap into another row's code.
    const auto row = Sql::rows(
        db,
        QStringLiteral("select max(%1) as MAX_COUNT, "
                       "(select f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS rf "
                       "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                       "where rf.RDB$RELATION_NAME = :t and rf.RDB$FIELD_NAME = :f) as FIELD_TYPE from %2")
            .arg(field, table),
        {{QStringLiteral("t"), table}, {QStringLiteral("f"), field}});
    const QVariant max = row.value(0).value(QStringLiteral("MAX_COUNT"));
    const qint64 limit = codeLimit(row.value(0).value(QStringLiteral("FIELD_TYPE")));
    const qint64 next = max.isNull() ? 1 : max.toLongLong() + 1;
    if (next > limit)
        throw DbError(QStringLiteral("Коды %1.%2 исчерпаны: код не может быть больше %3").arg(table, field).arg(limit),
                      {}, {}, QStringLiteral("GetNextCode"));
    return static_cast<int>(next);
}
