/*
 * Writes the cash desk's operation rows and stock changes, each method putting its statements
 * inside one Sql::runWrite call. Rows that carry an event time first call DayGuard::lockOpenDayAt
 * for that time and then insert, so no insert runs if the lock throws. The stock updates take no
 * day lock. Amounts pass through AmountRule::checked and times through WallTime::toSeconds before
 * they are bound.
 */
#include "KassaWriter.h"

#include "AmountRule.h"
#include "DayGuard.h"
#include "Sql.h"
#include "WallTime.h"
#include "u_GlobalConstant.h"

// The event time is converted once and used for both the day lock and EVENTTIME, so the locked day
// and the stored time agree.
void KassaWriter::insertClCash(const ClientOperation &op)
{
    const QDateTime event = WallTime::toSeconds(op.eventTime);
    Sql::runWrite(m_db, [&] {
        DayGuard::lockOpenDayAt(m_db, event);
        Sql::exec(m_db,
                  QStringLiteral("insert into ClCash (CLOPCODE, CSHFLSUBCODE2, PERSCODE, STOLCODE, CLIENTCODE, CHIPCODE, "
                                 "EVENTTIME, INPUTTIME, CHIPCOUNT, CASHTYPE, CASHSUM, CARDNAME, CHECKSUM) values "
                                 "(:O, :K, :P, :S, :C, null, :E, :I, null, :T, :M, :N, null)"),
                  {{QStringLiteral("O"), op.clOpCode},
                   {QStringLiteral("K"), op.subCode},
                   {QStringLiteral("P"), op.persCode},
                   {QStringLiteral("S"), op.stolCode},
                   {QStringLiteral("C"), op.clientCode},
                   {QStringLiteral("E"), event},
                   {QStringLiteral("I"), WallTime::toSeconds(op.inputTime)},
                   {QStringLiteral("T"), op.cashType},
                   {QStringLiteral("M"), AmountRule::checked(op.cashSum)},
                   {QStringLiteral("N"), op.cardName.isEmpty() ? QVariant() : QVariant(op.cardName)}});
    });
}

// Same order as insertClCash: lock the day of the converted event time, then insert.
void KassaWriter::insertCashHist(const Money &m)
{
    const QDateTime event = WallTime::toSeconds(m.eventTime);
    Sql::runWrite(m_db, [&] {
        DayGuard::lockOpenDayAt(m_db, event);
        Sql::exec(m_db,
                  QStringLiteral("insert into CashHist (EVENTTIME, CASHVALUE, TEXT, INPUTTIME, CSHFLCODE, CSHFLSUBCODE, "
                                 "USERCODE) values (:E, :V, :X, :I, :F, :A, :U)"),
                  {{QStringLiteral("E"), event},
                   {QStringLiteral("V"), AmountRule::checked(m.cashValue)},
                   {QStringLiteral("X"), m.text.left(40)},
                   {QStringLiteral("I"), WallTime::toSeconds(m.inputTime)},
                   {QStringLiteral("F"), m.cshFlCode},
                   {QStringLiteral("A"), m.cshFlSubCode},
                   {QStringLiteral("U"), m.userCode}});
    });
}

// One UPDATE with no day lock. Both SET expressions start from the stored count, so CHIPSUM
// follows the new count. For example, stored 10, change 5 and price 100 give CHIPCOUNT 15 and
// CHIPSUM 1500. A null count counts as 0.
int KassaWriter::addChipStock(int chipCode, int change)
{
    int changed = 0;
    Sql::runWrite(m_db, [&] {
        // Every expression of the SET list sees the stored values.
        changed = Sql::exec(m_db,
                            QStringLiteral("update Chips set CHIPCOUNT = coalesce(CHIPCOUNT, 0) + :D, "
                                           "CHIPSUM = (coalesce(CHIPCOUNT, 0) + :D) * CHIPPRICE where CHIPCODE = :C"),
                            {{QStringLiteral("C"), chipCode}, {QStringLiteral("D"), change}});
    });
    // Zero means no row has that CHIPCODE; nothing is inserted in that case.
    return changed;
}

// The binds are built before runWrite, so an amount AmountRule refuses throws before the write
// starts. The reserved row is updated first, with a null CHIPSUM counting as 0, and inserted only
// when the update touched no row. For example, a first call with 250 inserts 250, and a later call
// with -50 leaves 200.
void KassaWriter::addMoneyStock(double change)
{
    const QVariantMap bound{{QStringLiteral("C"), ReservedChipCode}, {QStringLiteral("D"), AmountRule::checked(change)}};
    Sql::runWrite(m_db, [&] {
        if (Sql::exec(m_db, QStringLiteral("update Chips set CHIPSUM = coalesce(CHIPSUM, 0) + :D where CHIPCODE = :C"),
                      bound)
            == 0)
            Sql::exec(m_db, QStringLiteral("insert into Chips (CHIPCODE, CHIPSUM) values (:C, :D)"), bound);
    });
}

// CHSUBCODE is the literal 0. The lock-then-insert order matches the other row inserts.
void KassaWriter::insertChipMove(const ChipMove &m)
{
    const QDateTime event = WallTime::toSeconds(m.eventTime);
    Sql::runWrite(m_db, [&] {
        DayGuard::lockOpenDayAt(m_db, event);
        Sql::exec(m_db,
                  QStringLiteral("insert into ChipGeneral (CHSUBCODE, CHFLOWCODE, CHIPCODE, USERCODE, EVENTTIME, "
                                 "INPUTTIME, CHIPCOUNT, CHIPSUM) values (0, :F, :C, :U, :E, :I, :N, :M)"),
                  {{QStringLiteral("F"), m.chFlowCode},
                   {QStringLiteral("C"), m.chipCode},
                   {QStringLiteral("U"), m.userCode},
                   {QStringLiteral("E"), event},
                   {QStringLiteral("I"), WallTime::toSeconds(m.inputTime)},
                   {QStringLiteral("N"), m.chipCount},
                   {QStringLiteral("M"), AmountRule::checked(m.chipSum)}});
    });
}
