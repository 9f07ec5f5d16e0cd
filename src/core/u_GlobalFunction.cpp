#include "u_GlobalFunction.h"

#include "DataModule.h"
#include "Sql.h"
#include "WallTime.h"

#include <QSet>
#include <stdexcept>

QDateTime GetCurTime()
{
    try {
        if (DM) {
            DM->ZQ_CurTime->close();
            DM->ZQ_CurTime->open();
            const QDateTime t = DM->ZQ_CurTime->value(QStringLiteral("CURTIME")).toDateTime();
            if (t.isValid())
                return WallTime::wall(t);
        }
    } catch (...) {
    }
    return WallTime::now();
}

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
    const QVariant max = Sql::scalar(db, QStringLiteral("select max(%1) as MAX_COUNT from %2").arg(field, table));
    return max.isNull() ? 1 : max.toInt() + 1;
}
