/*
 * Builds two datasets on one connection: the event-state list and the client's history, whose
 * StateName column is looked up in that list. setCodes rebuilds the history's statement and
 * setPeriod sets its period. Neither reopens it, so callers follow them with reopen, or with open,
 * which reloads the state list first. When a register dataset is given, it supplies the connection
 * and the client code; otherwise the data module's connection is used.
 */
#include "ClientHistData.h"

#include "Dataset.h"
#include "DataModule.h"
#include "WallTime.h"

#include <QStringList>

namespace {
const QString kCodeParam = QStringLiteral("code%1");
}

ClientHistData::ClientHistData(Dataset *clients, QObject *parent) : QObject(parent)
{
    ZQ_State = new Dataset(QStringLiteral("ZQ_State"),
                           QStringLiteral("select STCODE, STATENAME from clientstate order by STATENAME"), this);
    ZQ_ClientHist = new Dataset(QStringLiteral("ZQ_ClientHist"), this);
    if (clients) {
        ZQ_State->setDatabase(clients->database());
        ZQ_ClientHist->setDatabase(clients->database());
    } else if (DM) {
        ZQ_State->setDatabase(DM->ZConnection);
        ZQ_ClientHist->setDatabase(DM->ZConnection);
    }
    // A linear search by STCODE; a null code, a closed state list or a code not in the list leave
    // the name null.
    ZQ_ClientHist->addCalcField(QStringLiteral("StateName"), [this](const DatasetRow &row) -> QVariant {
        const QVariant code = row.value(QStringLiteral("STCODE"));
        if (code.isNull() || !ZQ_State->isOpen())
            return {};
        for (int r = 0; r < ZQ_State->rowCount(); ++r)
            if (ZQ_State->valueAt(r, QStringLiteral("STCODE")).toInt() == code.toInt())
                return ZQ_State->valueAt(r, QStringLiteral("STATENAME"));
        return {};
    });
    ZQ_ClientHist->setDisplayFormat(QStringLiteral("EVENTTIME"), QStringLiteral("dd:MM:yy hh:mm"));
    ZQ_ClientHist->setDisplayFormat(QStringLiteral("INPUTTIME"), QStringLiteral("dd:MM:yy hh:mm"));
    ZQ_ClientHist->setDisplayFormat(QStringLiteral("CRESULT"), QStringLiteral("#0.#0"));
    // Starts with codes 0 to 10, so the statement holds twelve placeholders, the first bound to
    // 100.
    setCodes(initialCodes());
    m_clients = clients;
    if (clients)
        ZQ_ClientHist->setMaster(clients, {{QStringLiteral("ClientCode"), QStringLiteral("CLIENTCODE")}});
}

QList<int> ClientHistData::initialCodes()
{
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

void ClientHistData::setCodes(const QList<int> &codes)
{
    m_codes = codes;
    // Example: codes {1, 8} give "STCODE in (:code0, :code1, :code2)" with code0 = 100, code1 = 1
    // and code2 = 8; an empty list leaves only :code0.
    QStringList placeholders{QStringLiteral(":") + kCodeParam.arg(0)};
    ZQ_ClientHist->setParam(kCodeParam.arg(0), NoEventCode);
    for (int i = 0; i < codes.size(); ++i) {
        placeholders << QStringLiteral(":") + kCodeParam.arg(i + 1);
        ZQ_ClientHist->setParam(kCodeParam.arg(i + 1), codes.at(i));
    }
    ZQ_ClientHist->setSql(QStringLiteral("select CLIENTCODE, STCODE, EVENTTIME, INPUTTIME, CRESULT, TEXT from ClientHist "
                                         "where CLIENTCODE = :ClientCode and EVENTTIME >= :DayBegin "
                                         "and EVENTTIME < :DayEnd and STCODE in (%1) "
                                         "order by EVENTTIME, STCODE desc")
                              .arg(placeholders.join(QStringLiteral(", "))));
}

void ClientHistData::setPeriod(const QDateTime &dayBegin, const QDateTime &dayEnd)
{
    ZQ_ClientHist->setParam(QStringLiteral("DayBegin"), dayBegin);
    ZQ_ClientHist->setParam(QStringLiteral("DayEnd"), dayEnd);
}

void ClientHistData::open()
{
    // The state list is reloaded before the history opens, since the StateName column reads it and
    // answers null while it is closed.
    ZQ_State->close();
    ZQ_State->open();
    reopen();
}

void ClientHistData::reopen()
{
    // The register's current client, also when it was chosen before this view existed.
    if (m_clients)
        ZQ_ClientHist->setParam(QStringLiteral("ClientCode"), m_clients->isOpen() && !m_clients->eof()
                                                                   ? m_clients->value(QStringLiteral("CLIENTCODE"))
                                                                   : QVariant());
    ZQ_ClientHist->close();
    ZQ_ClientHist->open();
}

QTime ClientHistData::paramTime(const QString &value)
{
    // "9:05" matches the first format and "9:05:30" the second; anything else, the empty text
    // included, falls back to 08:00.
    for (const char *format : {"H:mm", "H:mm:ss"}) {
        const QTime t = QTime::fromString(value.trimmed(), QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    return QTime(8, 0);
}

QDateTime ClientHistData::defaultStart(const QDate &today, const QString &dayBeginParam)
{
    return WallTime::make(today, paramTime(dayBeginParam));
}

QDateTime ClientHistData::defaultEnd(const QDate &today, const QString &dayEndParam)
{
    // The end lies on the next calendar day, so with "8:00" for both parameters the period runs
    // from today 08:00 to tomorrow 08:00.
    return WallTime::make(today.addDays(1), paramTime(dayEndParam));
}

QString ClientHistData::printTitle(const QString &fio, const QString &start, const QString &end)
{
    return QStringLiteral("Трекинг клиента ") + fio + QStringLiteral(" в период с ") + start + QStringLiteral(" по ")
        + end;
}
