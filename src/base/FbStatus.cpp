/*
 * Turns a status vector into a DbError: the fb_interpret messages joined by " - ", and the SQL
 * code as native code unless isc_sqlcode() answers -1.
 */
#include "FbStatus.h"

DbError fbStatusError(const ISC_STATUS *status, const QString &sql, const QString &place)
{
    const ISC_LONG code = isc_sqlcode(status);
    QString message;
    char buf[512];
    const ISC_STATUS *p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!message.isEmpty())
            message += QStringLiteral(" - ");
        message += QString::fromUtf8(buf);
    }
    return DbError(message, code != -1 ? QString::number(code) : QString(), sql, place);
}
