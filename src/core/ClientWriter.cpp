/*
 * Writes the Client table and the ClientInOut visit rows. Column names are taken only from the two
 * fixed lists, and the amounts in a value map pass through AmountRule before binding. The visit
 * and seat methods put a guard on the client's current state in each update's where clause and
 * answer whether a row changed, so a repeated call changes nothing. Two-statement changes run
 * inside one Sql::runWrite.
 */
#include "ClientWriter.h"

#include "AmountRule.h"
#include "Sql.h"
#include "u_GlobalFunction.h"

#include <cmath>
#include <stdexcept>

const QStringList &ClientWriter::allColumns()
{
    // Every column insert accepts from a value map, CLIENTCODE included.
    static const QStringList cols = {
        QStringLiteral("CLIENTCODE"), QStringLiteral("STOLCODE"),  QStringLiteral("STCODE"),
        QStringLiteral("USERCODE"),   QStringLiteral("CLIENTTCODE"), QStringLiteral("GAMECODE"),
        QStringLiteral("REGDATE"),    QStringLiteral("NICKNAME"),  QStringLiteral("FIO"),
        QStringLiteral("ADRES"),      QStringLiteral("PHONE"),     QStringLiteral("PASSPORT"),
        QStringLiteral("BITHDAY"),    QStringLiteral("ID"),        QStringLiteral("WORKPLACE"),
        QStringLiteral("PHOTO"),      QStringLiteral("PHOTO2"),    QStringLiteral("PHOTO3"),
        QStringLiteral("HARACTER"),   QStringLiteral("CLUBMEMBER"), QStringLiteral("BETMIN"),
        QStringLiteral("BETMAX"),     QStringLiteral("LOOSEMAX"),  QStringLiteral("WINMAX"),
        QStringLiteral("LOVEGAME"),   QStringLiteral("PLAYSYSTEM"), QStringLiteral("BONUS"),
        QStringLiteral("DEBET"),      QStringLiteral("CREDIT"),    QStringLiteral("CHECKSUM"),
        QStringLiteral("REZERV"),     QStringLiteral("CRESULT"),   QStringLiteral("CDROP"),
        QStringLiteral("ISACTIVE"),   QStringLiteral("SEX"),       QStringLiteral("EMAIL"),
        QStringLiteral("CAR")};
    return cols;
}

const QStringList &ClientWriter::profileColumns()
{
    // Not the visit state, the running totals (cash desk) or ISACTIVE (delete).
    static const QStringList cols = {
        QStringLiteral("CLIENTTCODE"), QStringLiteral("REGDATE"),  QStringLiteral("NICKNAME"),
        QStringLiteral("FIO"),         QStringLiteral("ADRES"),    QStringLiteral("PHONE"),
        QStringLiteral("PASSPORT"),    QStringLiteral("BITHDAY"),  QStringLiteral("ID"),
        QStringLiteral("WORKPLACE"),   QStringLiteral("PHOTO"),    QStringLiteral("PHOTO2"),
        QStringLiteral("PHOTO3"),      QStringLiteral("HARACTER"), QStringLiteral("CLUBMEMBER"),
        QStringLiteral("BETMIN"),      QStringLiteral("BETMAX"),   QStringLiteral("LOOSEMAX"),
        QStringLiteral("WINMAX"),      QStringLiteral("LOVEGAME"), QStringLiteral("PLAYSYSTEM"),
        QStringLiteral("BONUS"),       QStringLiteral("CHECKSUM"), QStringLiteral("REZERV"),
        QStringLiteral("SEX"),         QStringLiteral("EMAIL"),    QStringLiteral("CAR")};
    return cols;
}

namespace {
// The column as it stands in the fixed list (so only listed names reach a statement).
QString listedColumn(const QStringList &list, const QString &name)
{
    // The name is matched in capitals, and the listed spelling is what goes into the SQL. An
    // unlisted name throws before any statement is run.
    const qsizetype i = list.indexOf(name.toUpper());
    if (i < 0)
        throw std::invalid_argument("column not writable here: " + name.toStdString());
    return list.at(i);
}

// A value as it is bound: the amounts of the card are held to AmountRule, the running
// totals to its rule for totals. The bonus is a number, not money: any finite one.
QVariant boundValue(const QString &column, const QVariant &value)
{
    static const QStringList amounts = {QStringLiteral("BETMIN"), QStringLiteral("BETMAX"), QStringLiteral("LOOSEMAX"),
                                        QStringLiteral("WINMAX")};
    static const QStringList totals = {QStringLiteral("DEBET"), QStringLiteral("CREDIT"), QStringLiteral("CRESULT"),
                                       QStringLiteral("CDROP")};
    // Null passes through AmountRule. A value that is not a number throws AmountRule::Refused,
    // which is an std::invalid_argument.
    if (amounts.contains(column))
        return AmountRule::checked(value);
    if (totals.contains(column))
        return AmountRule::checkedTotal(value);
    if (column == QLatin1String("BONUS") && !value.isNull() && !std::isfinite(value.toDouble()))
        throw std::invalid_argument("the bonus is no finite number");
    return value;
}
} // namespace

int ClientWriter::insert(const QVariantMap &values)
{
    QStringList cols, params;
    QVariantMap bound;
    // QVariantMap iterates in key order, so columns and parameters line up pair by pair. Each
    // parameter is named after its own column.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString col = listedColumn(allColumns(), it.key());
        cols << col;
        params << QLatin1Char(':') + col;
        bound.insert(col, boundValue(col, it.value()));
    }
    const QString code = QStringLiteral("CLIENTCODE");
    // CLIENTCODE is counted as given whatever its case in the map, since listedColumn returns the
    // listed spelling.
    const bool freshCode = !cols.contains(code);
    if (freshCode) {
        cols << code;
        params << QLatin1Char(':') + code;
    }
    const QString sql = QStringLiteral("insert into Client (%1) values (%2)")
                            .arg(cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    // A fresh code is taken inside the operation, so a clash takes the next one; a code
    // the caller chose cannot be cured by running again.
    Sql::runWrite(
        m_db,
        [&] {
            if (freshCode)
                bound.insert(code, GetNextCode(m_db, QStringLiteral("CLIENT"), code));
            Sql::exec(m_db, sql, bound);
        },
        freshCode ? Sql::OnClash::RunAgain : Sql::OnClash::Fail);
    // The code actually written, whether taken here or given by the caller.
    return bound.value(code).toInt();
}

int ClientWriter::updateProfile(int clientCode, const QVariantMap &values)
{
    // An empty map runs no statement and answers 0.
    if (values.isEmpty())
        return 0;
    QStringList sets;
    QVariantMap bound;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString col = listedColumn(profileColumns(), it.key());
        sets << col + QStringLiteral(" = :") + col;
        bound.insert(col, boundValue(col, it.value()));
    }
    // The parameter is named apart from every profile column, none of which is CLIENTCODE. Only
    // active clients are updated.
    bound.insert(QStringLiteral("OLD_CLIENTCODE"), clientCode);
    return Sql::write(m_db,
                      QStringLiteral("update Client set %1 where CLIENTCODE = :OLD_CLIENTCODE and ISACTIVE = 1")
                          .arg(sets.join(QStringLiteral(", "))),
                      bound);
}

int ClientWriter::deactivate(int clientCode)
{
    // A soft delete. A second call finds ISACTIVE = 0 and answers 0.
    return Sql::write(m_db, QStringLiteral("update Client set ISACTIVE = 0 where CLIENTCODE = :c and ISACTIVE = 1"),
                      {{QStringLiteral("c"), clientCode}});
}

bool ClientWriter::arrive(int clientCode, const QDateTime &at)
{
    bool arrived = false;
    Sql::runWrite(m_db, [&] {
        // The update succeeds only for a client whose STCODE is 0 or null. If the client has
        // already arrived, no row changes and no visit row is opened, and both steps share one
        // write.
        arrived = Sql::exec(m_db,
                            QStringLiteral("update Client set STCODE = 1 where CLIENTCODE = :c "
                                           "and coalesce(STCODE, 0) = 0"),
                            {{QStringLiteral("c"), clientCode}})
                  > 0;
        if (!arrived)
            return;
        Sql::exec(m_db,
                  QStringLiteral("insert into ClientInOut (CLIENTCODE, CLIENTIN, CLIENTOUT) values (:c, :t, null)"),
                  {{QStringLiteral("c"), clientCode}, {QStringLiteral("t"), at}});
    });
    return arrived;
}

bool ClientWriter::depart(int clientCode, const QDateTime &at)
{
    bool departed = false;
    Sql::runWrite(m_db, [&] {
        // Only an arrived client (STCODE = 1) departs, and leaving also clears the table and the
        // game.
        departed = Sql::exec(m_db,
                             QStringLiteral("update Client set STCODE = 0, STOLCODE = null, GAMECODE = null "
                                            "where CLIENTCODE = :c and STCODE = 1"),
                             {{QStringLiteral("c"), clientCode}})
                   > 0;
        if (!departed)
            return;
        // Closes every open visit row of the client, not only the newest one.
        Sql::exec(m_db,
                  QStringLiteral("update ClientInOut set CLIENTOUT = :t where CLIENTCODE = :c and CLIENTOUT is null"),
                  {{QStringLiteral("c"), clientCode}, {QStringLiteral("t"), at}});
    });
    return departed;
}

bool ClientWriter::seat(int clientCode, int stolCode, const QVariant &gameCode)
{
    // Seats only an arrived client who has no table yet. A client already at a table answers false
    // and keeps that seat.
    return Sql::write(m_db,
                      QStringLiteral("update Client set STOLCODE = :s, GAMECODE = :g "
                                     "where CLIENTCODE = :c and STCODE = 1 and coalesce(STOLCODE, 0) = 0"),
                      {{QStringLiteral("c"), clientCode},
                       {QStringLiteral("s"), stolCode},
                       {QStringLiteral("g"), gameCode}})
        > 0;
}

bool ClientWriter::unseat(int clientCode)
{
    return Sql::write(m_db,
                      QStringLiteral("update Client set STOLCODE = null, GAMECODE = null "
                                     "where CLIENTCODE = :c and STCODE = 1"),
                      {{QStringLiteral("c"), clientCode}})
        > 0;
}

int ClientWriter::unseatAll(int stolCode)
{
    // Clears every client at the table, with no check on STCODE.
    return Sql::write(m_db, QStringLiteral("update Client set STOLCODE = null, GAMECODE = null where STOLCODE = :s"),
                      {{QStringLiteral("s"), stolCode}});
}

int ClientWriter::setSeatedGame(int stolCode, const QVariant &gameCode)
{
    // Runs through Sql::exec directly, not inside a write operation of its own.
    return Sql::exec(m_db, QStringLiteral("update Client set GAMECODE = :g where STOLCODE = :s"),
                     {{QStringLiteral("s"), stolCode}, {QStringLiteral("g"), gameCode}});
}

int ClientWriter::addTotals(int clientCode, const TotalsChange &d)
{
    // Each change is held to AmountRule::checked (the bound for one operation) and rounded to
    // cents. A null total counts as 0, and the server forms the sums.
    return Sql::write(m_db,
                      QStringLiteral("update Client set CDROP = coalesce(CDROP, 0) + :d, "
                                     "CRESULT = coalesce(CRESULT, 0) + :r, CREDIT = coalesce(CREDIT, 0) + :cr, "
                                     "DEBET = coalesce(DEBET, 0) + :db where CLIENTCODE = :c"),
                      {{QStringLiteral("c"), clientCode},
                       {QStringLiteral("d"), AmountRule::checked(d.drop)},
                       {QStringLiteral("r"), AmountRule::checked(d.result)},
                       {QStringLiteral("cr"), AmountRule::checked(d.credit)},
                       {QStringLiteral("db"), AmountRule::checked(d.debet)}});
}

int ClientWriter::setBetExtremes(int clientCode, const QVariant &betMin, const QVariant &betMax,
                                 const QVariant &winMax, const QVariant &looseMax)
{
    // These four are held to the bound for totals, kMaxTotal. insert and updateProfile hold the
    // same columns to kMax. A null value is stored as null.
    return Sql::write(m_db,
                      QStringLiteral("update Client set BETMIN = :bmin, BETMAX = :bmax, WINMAX = :wmax, "
                                     "LOOSEMAX = :lmax where CLIENTCODE = :c"),
                      {{QStringLiteral("c"), clientCode},
                       {QStringLiteral("bmin"), AmountRule::checkedTotal(betMin)},
                       {QStringLiteral("bmax"), AmountRule::checkedTotal(betMax)},
                       {QStringLiteral("wmax"), AmountRule::checkedTotal(winMax)},
                       {QStringLiteral("lmax"), AmountRule::checkedTotal(looseMax)}});
}
