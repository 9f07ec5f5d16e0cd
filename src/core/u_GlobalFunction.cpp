#include "u_GlobalFunction.h"

#include "DataModule.h"
#include "Logging.h"
#include "Sql.h"
#include "WallTime.h"

#include <QSet>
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
            qCWarning(lcDb) << "server time cannot be read; the workstation's clock is used:" << errorDetails(e);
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
} // namespace

int GetNextCode(const QString &tableName, const QString &fieldName)
{
    const QString table = tableName.trimmed().toUpper();
    const QString field = fieldName.trimmed().toUpper();
    if (!knownKeys().contains(table + QLatin1Char('.') + field))
        throw std::invalid_argument("unknown key column");
    if (!DM)
        throw DbError(QStringLiteral("Нет соединения с базой данных"));
    const QVariant max = Sql::scalar(DM->ZConnection,
                                     QStringLiteral("select max(%1) as MAX_COUNT from %2").arg(field, table));
    return max.isNull() ? 1 : max.toInt() + 1;
}
