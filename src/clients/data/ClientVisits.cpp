/*
 * Records a client's arrival, departure and moves to and from a table. Each is one retried write
 * that rereads the client, checks its state, updates the client row through ClientWriter and adds
 * client-history rows stamped with the server's time. Every operation returns a Result; message
 * turns the refusals into the texts shown to the user and gives an empty text for Done and
 * NoChange. STCODE 0 is not in the hall, 1 is in the hall, and a STOLCODE of 0 is no table.
 */
#include "ClientVisits.h"

#include "ClientRules.h"
#include "ClientWriter.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "WallTime.h"

namespace {
// Client-history codes of the visit operations.
constexpr int HistDeparture = 0;
constexpr int HistArrival = 1;
constexpr int HistSeated = 8;
constexpr int HistLeftTable = 9;
} // namespace

QString ClientVisits::message(Result result)
{
    switch (result) {
    case Result::BlackList: return QStringLiteral("Клиент занесен в BLACK LIST! Регистрация невозможна!");
    case Result::NotLeftYet: return QStringLiteral("Клиент еще не уходил!");
    case Result::NotCameYet: return QStringLiteral("Клиент еще не приходил!");
    case Result::AlreadyLeft: return QStringLiteral("Клиент уже ушел!");
    case Result::Missing: return QStringLiteral("Ошибка записи в базу данных!");
    case Result::Done:
    case Result::NoChange: break;
    }
    return {};
}

QDateTime ClientVisits::serverTime() const
{
    // The timestamp comes from the database server rather than this machine's clock.
    const QVariant t = Sql::scalar(m_db, QStringLiteral("select getExactTimestamp() from rdb$database"));
    return WallTime::toSeconds(WallTime::wall(t.toDateTime()));
}

ClientVisits::ClientState ClientVisits::reread(int clientCode) const
{
    // Only live clients are found; the left join keeps a client without a table, whose STOLNAME is
    // then null and stolName empty.
    const auto rows = Sql::rows(m_db,
                                QStringLiteral("select c.STCODE, c.CLIENTTCODE, c.STOLCODE, s.STOLNAME from Client c "
                                               "left join Stoly s on s.STOLCODE = c.STOLCODE "
                                               "where c.CLIENTCODE = :c and c.ISACTIVE = 1"),
                                {{QStringLiteral("c"), clientCode}});
    ClientState st;
    // The hook runs after the read and before any check, whether the client was found or not.
    if (m_beforeWrite)
        m_beforeWrite();
    if (rows.isEmpty())
        return st;
    const QVariantMap &r = rows.first();
    st.found = true;
    st.stCode = r.value(QStringLiteral("STCODE")).toInt();
    st.typeCode = r.value(QStringLiteral("CLIENTTCODE")).toInt();
    st.stolCode = r.value(QStringLiteral("STOLCODE")).toInt();
    st.stolName = r.value(QStringLiteral("STOLNAME")).toString();
    return st;
}

ClientVisits::Result ClientVisits::run(const std::function<Result()> &operation)
{
    Result result = Result::Done;
    // A clash with another workstation's write reruns the whole operation, which then
    // finds the state that workstation left.
    Sql::runWrite(m_db, [&] { result = operation(); });
    return result;
}

ClientVisits::Result ClientVisits::arrive(int clientCode)
{
    return run([&] {
        // The state is reread inside the write, so a rerun decides on what the other workstation
        // left, not on the row shown on screen.
        const ClientState st = reread(clientCode);
        if (!st.found)
            return Result::Missing;
        // The black-list check comes before the hall check, so a black-listed client gets that
        // message even when already in the hall.
        if (st.typeCode == ClientRules::BlackListType)
            return Result::BlackList;
        if (st.stCode != 0)
            return Result::NotLeftYet;
        const QDateTime t = serverTime();
        // A false answer means the row changed since the read; it is reported as the client being
        // in the hall already.
        if (!ClientWriter(m_db).arrive(clientCode, t))
            return Result::NotLeftYet;
        OperDayServices::WriteClientHist(m_db, clientCode, HistArrival, t, {}, 0, {});
        return Result::Done;
    });
}

ClientVisits::Result ClientVisits::depart(int clientCode)
{
    return run([&] {
        const ClientState st = reread(clientCode);
        if (!st.found)
            return Result::Missing;
        if (st.stCode != 1)
            return Result::NotCameYet;
        const QDateTime t = serverTime();
        // Decided from the state read before the write, which also gives the table's name for the
        // history row.
        const bool seated = st.stolCode != 0;
        // The departure's statement leaves the table too.
        if (!ClientWriter(m_db).depart(clientCode, t))
            return Result::NotCameYet;
        // Left the table first, then the hall: both at the departure's moment.
        if (seated)
            OperDayServices::WriteClientHist(m_db, clientCode, HistLeftTable, t, {}, 0, st.stolName);
        OperDayServices::WriteClientHist(m_db, clientCode, HistDeparture, t, {}, 0, {});
        return Result::Done;
    });
}

ClientVisits::Result ClientVisits::seat(int clientCode, int stolCode)
{
    return run([&] {
        const ClientState st = reread(clientCode);
        if (!st.found)
            return Result::Missing;
        if (st.stCode != 1)
            return Result::AlreadyLeft;
        // A client already at a table is not moved to another one; the call changes nothing.
        if (st.stolCode != 0)
            return Result::NoChange;
        // The game running at the table now, not the one the chooser's list showed.
        const auto table = Sql::rows(m_db,
                                     QStringLiteral("select STOLNAME, GAMECODE from Stoly "
                                                    "where STOLCODE = :s and ISACTIVE = 1"),
                                     {{QStringLiteral("s"), stolCode}});
        if (table.isEmpty())
            return Result::Missing;
        const QDateTime t = serverTime();
        if (!ClientWriter(m_db).seat(clientCode, stolCode, table.first().value(QStringLiteral("GAMECODE"))))
            return reread(clientCode).stCode != 1 ? Result::AlreadyLeft : Result::NoChange;
        OperDayServices::WriteClientHist(m_db, clientCode, HistSeated, t, {}, 0,
                                         table.first().value(QStringLiteral("STOLNAME")).toString());
        return Result::Done;
    });
}

ClientVisits::Result ClientVisits::unseat(int clientCode)
{
    return run([&] {
        const ClientState st = reread(clientCode);
        if (!st.found)
            return Result::Missing;
        if (st.stCode != 1)
            return Result::AlreadyLeft;
        if (st.stolCode == 0)
            return Result::NoChange;
        const QDateTime t = serverTime();
        if (!ClientWriter(m_db).unseat(clientCode))
            return Result::AlreadyLeft;
        // The table's name comes from the state read before the write.
        OperDayServices::WriteClientHist(m_db, clientCode, HistLeftTable, t, {}, 0, st.stolName);
        return Result::Done;
    });
}
