/*
 * Writes each chip operation inside one Sql::runWrite body. SaveChips checks the amount, locks the
 * operating day at the operation time and checks the table's state. It then reads the server's
 * time once as the input time for every row, and passes the kind to one of three private writers
 * or to a TableChipWriter replace call. The caller's write runs last. Refusals thrown in the body
 * come back as user text, and other errors are logged and answered with WriteError. AutoChipsOper
 * fills the result unattended through StolChipRules and saves it through SaveChips in the same
 * way.
 */
#include "ChipOperations.h"

#include "AmountRule.h"
#include "DataModule.h"
#include "Data_Stol.h"
#include "DayGuard.h"
#include "Logging.h"
#include "Sql.h"
#include "StolChipRules.h"
#include "TableChipWriter.h"
#include "WallTime.h"
#include "u_GlobalConstant.h"

#include <QtMath>

namespace {
// The text answered for any failure that is not a refusal, and for a stock intake whose Chips row
// the update did not find.
const QString WriteError = QStringLiteral("Ошибка записи в базу данных!");

// The refusal for a credit or write-off larger than the count held, named by the row's chipName.
QString takeTooMany(const ChipRow &row)
{
    return QStringLiteral("Фишек номинала ") + row.chipName + QStringLiteral(" нельзя забрать больше, чем есть!");
}

// The counted rows with a change, in the order of the count.
QList<const ChipRow *> counted(const ChipOperResult &r)
{
    // The pointers point into r.rows, so they stay valid only while r lives.
    QList<const ChipRow *> out;
    // Counted in money the list stays empty, so every loop over it writes nothing. Rows with
    // needChip 0 or less are skipped too, so needChip 3, 0, 2 gives two pointers.
    if (r.byChips)
        for (const ChipRow &row : r.rows)
            if (row.needChip > 0)
                out.append(&row);
    return out;
}

// Inside a caller's transaction a clash with another workstation's write belongs to the
// caller, whose run goes again whole; anything else is answered here.
void passClashToCaller(bool joined, const std::exception &e)
{
    // The rethrow happens only for a DbError that is a write clash inside a caller's transaction.
    // In every other case the function returns normally, and its caller logs the error and answers
    // a message.
    const auto *db = dynamic_cast<const DbError *>(&e);
    if (joined && db && db->isWriteClash())
        throw *db;
}

// Pairs each counted row's chipCode with its needChip. A money count gives an empty list.
TableChipWriter::Counts counts(const ChipOperResult &r)
{
    TableChipWriter::Counts out;
    for (const ChipRow *row : counted(r))
        out.append({row->chipCode, row->needChip});
    return out;
}
} // namespace

void ChipOperations::guardTableState(const ChipOperResult &r)
{
    // Only kinds 0 to 3 with a table code are checked. Kinds 4, 7, 8 and 9 and table code 0 pass
    // without a check.
    if (r.stolCode == 0 || r.operKind < ChipKind::OpenFloat || r.operKind > ChipKind::Credit)
        return;
    // The state the operation needs is checked where it is changed: another workstation
    // that opened or closed the table since the count makes this update find no row.
    const bool opening = r.operKind == ChipKind::OpenFloat;
    // For an opening, coalesce makes a null state count as not open. The other three kinds need
    // the state to be exactly 1.
    const QString sql = opening ? QStringLiteral("update Stoly set STOLCODE = STOLCODE where STOLCODE = :S "
                                                 "and coalesce(STOLSTCODE, 0) <> 1")
                                : QStringLiteral("update Stoly set STOLCODE = STOLCODE where STOLCODE = :S "
                                                 "and STOLSTCODE = 1");
    // No row updated means the table's state no longer matches, or the table code is not found, so
    // the operation is refused.
    if (Sql::exec(m_db, sql, {{QStringLiteral("S"), r.stolCode}}) == 0)
        throw ChipOperRefused(opening ? QStringLiteral("Стол уже открыт! Операцию выполнить невозможно!")
                                      : QStringLiteral("Стол уже закрыт! Операцию выполнить невозможно!"));
}

QString ChipOperations::SaveChips(const ChipOperResult &r, const ChipCallerWrite &callerWrite)
{
    // Taken before runWrite starts, so it tells whether a caller's transaction was already
    // running. passClashToCaller depends on this.
    const bool joined = SqlTransaction::isRunning(m_db);
    try {
        Sql::runWrite(m_db, [&] {
            // The amount, the open day and the table state are checked before any row is written,
            // so a refusal from any of them writes nothing.
            AmountRule::checked(r.operSum);
            DayGuard::lockOpenDayAt(m_db, r.operTime);
            guardTableState(r);
            // Read once inside the transaction and cut to whole seconds, so every row of the
            // operation has the same input time.
            const QDateTime inputTime = WallTime::toSeconds(WallTime::wall(
                Sql::scalar(m_db, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime()));
            // Used only by kinds 4 and 9, which replace the table's current chips or its basic
            // float with counts(r).
            TableChipWriter tables(m_db, true);
            switch (r.operKind) {
            case ChipKind::OpenFloat: SaveOpenCloseFLoat(r, true, inputTime); break;
            case ChipKind::CloseFloat: SaveOpenCloseFLoat(r, false, inputTime); break;
            case ChipKind::Fill: SaveFillCredit(r, false, inputTime); break;
            case ChipKind::Credit: SaveFillCredit(r, true, inputTime); break;
            case ChipKind::CurrentFloat: tables.replaceCurChips(r.stolCode, counts(r)); break;
            case ChipKind::StockIn: SaveChipsInOut(r, true, inputTime); break;
            case ChipKind::StockOut: SaveChipsInOut(r, false, inputTime); break;
            case ChipKind::BasicFloat: tables.replaceBasicFloat(r.stolCode, counts(r)); break;
            // Leaves the body with nothing written and skips callerWrite, so SaveChips answers an
            // empty text.
            default: return;
            }
            // Runs after the chip rows, so its own checks see them. If it throws, the whole
            // operation is rolled back.
            if (callerWrite)
                callerWrite(r);
        });
    } catch (const ChipOperRefused &e) {
        return e.text();
    } catch (const AmountRule::Refused &e) {
        return e.text();
    } catch (const DayGuard::DayClosed &e) {
        // A closed day answers the guard's refusal, with this text as its default.
        return e.refusal(QStringLiteral("День закрыт! Операцию выполнить невозможно!"));
    } catch (const std::exception &e) {
        passClashToCaller(joined, e);
        logFailure(lcDb(), QStringLiteral("chip operation %1 of table %2 not written").arg(r.operKind).arg(r.stolCode), e);
        return WriteError;
    }
    // The table's fills and credits on show follow the operation.
    if ((r.operKind == ChipKind::Fill || r.operKind == ChipKind::Credit) && DM_Stol && DM_Stol->ZQ_TableCash->isOpen()) {
        // Runs after the transaction has committed, so a failed re-read is only logged and the
        // answer stays empty.
        try {
            DM_Stol->ZQ_TableCash->refresh();
        } catch (const std::exception &e) {
            logFailure(lcDb(), QStringLiteral("fills and credits not re-read"), e);
        }
    }
    return {};
}

void ChipOperations::SaveOpenCloseFLoat(const ChipOperResult &r, bool open, const QDateTime &inputTime)
{
    // At a close the chips on the table become the closing float; counted in money the
    // table is left without current chips and float rows.
    TableChipWriter tables(m_db, true);
    // Both the opening and the closing replace the current chips with the count. Each counted row
    // is then added to the float history with state 1 for an opening and 0 for a closing.
    tables.replaceCurChips(r.stolCode, counts(r));
    for (const ChipRow *row : counted(r))
        tables.insertFloat(r.stolCode, row->chipCode, open ? 1 : 0, r.operTime, inputTime, row->needChip);
}

void ChipOperations::SaveFillCredit(const ChipOperResult &r, bool credit, const QDateTime &inputTime)
{
    TableChipWriter tables(m_db, true);
    TableChipWriter::Cash cash;
    cash.stolCode = r.stolCode;
    cash.eventTime = r.operTime;
    cash.inputTime = inputTime;
    // 1 marks a credit and 0 a fill, as TDM_Stol's OperName reads OPERCODE.
    cash.operCode = credit ? 1 : 0;
    if (!r.byChips) {
        // Counted in money, one TableCash row carries operSum without a chip code or count, and
        // the current chips are left as they are. A sum of 0 or less writes nothing.
        if (r.operSum <= 0)
            return;
        cash.chipSum = r.operSum;
        tables.insertTableCash(cash);
        return;
    }
    for (const ChipRow *row : counted(r)) {
        cash.chipCode = row->chipCode;
        cash.chipCount = row->needChip;
        // For example, needChip 5 at price 25 gives chipSum 125. A failed take throws, so earlier
        // rows of this operation are rolled back with it.
        cash.chipSum = row->needChip * row->chipPrice;
        tables.insertTableCash(cash);
        if (!credit)
            tables.addCurChip(r.stolCode, row->chipCode, row->needChip);
        else if (!tables.takeCurChip(r.stolCode, row->chipCode, row->needChip))
            throw ChipOperRefused(takeTooMany(*row));
    }
}

void ChipOperations::SaveChipsInOut(const ChipOperResult &r, bool in, const QDateTime &inputTime)
{
    const QString insertMove = QStringLiteral(
        "insert into ChipGeneral (CHSUBCODE, CHFLOWCODE, CHIPCODE, USERCODE, EVENTTIME, INPUTTIME, CHIPCOUNT, CHIPSUM) "
        "values (0, :F, :C, :U, :E, :I, :N, :M)");
    // Shared by every movement row of the operation: F is 1 for chips in and 0 for chips out, and
    // the event time is cut to whole seconds.
    QVariantMap move{{QStringLiteral("F"), in ? 1 : 0},
                     {QStringLiteral("U"), m_userCode},
                     {QStringLiteral("E"), WallTime::toSeconds(r.operTime)},
                     {QStringLiteral("I"), inputTime}};
    if (!r.byChips) {
        if (r.operSum <= 0)
            return;
        // The stock counted in money: its row is made on first use; a first row made by
        // another workstation meanwhile is a key clash, and the rerun adds to it.
        const QVariantMap stock{{QStringLiteral("C"), ReservedChipCode}, {QStringLiteral("D"), in ? r.operSum : -r.operSum}};
        if (Sql::exec(m_db, QStringLiteral("update Chips set CHIPSUM = coalesce(CHIPSUM, 0) + :D where CHIPCODE = :C"),
                      stock)
            == 0)
            Sql::exec(m_db, QStringLiteral("insert into Chips (CHIPCODE, CHIPSUM) values (:C, :D)"), stock);
        // The money movement row carries ReservedChipCode, count 0 and the whole operSum.
        move.insert(QStringLiteral("C"), ReservedChipCode);
        move.insert(QStringLiteral("N"), 0);
        move.insert(QStringLiteral("M"), r.operSum);
        Sql::exec(m_db, insertMove, move);
        return;
    }
    for (const ChipRow *row : counted(r)) {
        // The new count is worked out in the statement; a write-off guards itself, so
        // two of them never take the stock below 0.
        const QVariantMap stock{{QStringLiteral("C"), row->chipCode},
                                {QStringLiteral("D"), in ? row->needChip : -row->needChip},
                                {QStringLiteral("N"), row->needChip}};
        const QString update = QStringLiteral("update Chips set CHIPCOUNT = coalesce(CHIPCOUNT, 0) + :D, "
                                              "CHIPSUM = (coalesce(CHIPCOUNT, 0) + :D) * CHIPPRICE where CHIPCODE = :C")
            + (in ? QString() : QStringLiteral(" and coalesce(CHIPCOUNT, 0) >= :N"));
        if (Sql::exec(m_db, update, stock) == 0)
            throw ChipOperRefused(in ? WriteError : takeTooMany(*row));
        // C, N and M are overwritten for each row, so every movement row carries its own
        // denomination.
        move.insert(QStringLiteral("C"), row->chipCode);
        move.insert(QStringLiteral("N"), row->needChip);
        move.insert(QStringLiteral("M"), row->chipPrice * row->needChip);
        Sql::exec(m_db, insertMove, move);
    }
}

ChipOperResult AutoChipsOper(TDM &dm, const ChipOperRequest &request, bool startupClose, int userCode,
                             const ChipCallerWrite &callerWrite)
{
    // Taken before StolChipRules reads anything, so a clash thrown while preparing is also passed
    // up inside a caller's transaction.
    const bool joined = SqlTransaction::isRunning(dm.ZConnection);
    try {
        StolChipRules rules(dm);
        // Unattended and StartupClose are set before preset and prepare. A failed prepare answers
        // an unsaved result with no message.
        rules.Unattended = true;
        rules.StartupClose = startupClose;
        rules.preset(request);
        if (!rules.prepare())
            return {};
        rules.SetCurrentFloat();
        // For example, counted chips worth 1000 against a table CHIPSUM of 1200 after a money fill
        // of 200 differ by more than 1e-6, so the close is written in money as 1200.
        if (rules.FOperKind == ChipKind::CloseFloat && rules.ByChips && qAbs(rules.FOperSum - rules.FChipSum) > 1e-6) {
            // Fills or credits counted in money leave the current counts behind the
            // table's value: the close is counted in money so the float, drop and result
            // stay right.
            qCInfo(lcTimer) << "table" << rules.FStolCode << "closes in money: its chips count" << rules.FOperSum
                            << "against" << rules.FChipSum;
            rules.setByChips(false);
            rules.ChipDialogOpening = false;
            rules.setMoneyText(StolChipRules::sumText(rules.FChipSum));
        }
        if (!rules.validateSave(rules.OperTime))
            return {};
        ChipOperResult result = rules.result();
        // A new ChipOperations on the same connection, with userCode as the acting user.
        const QString failure = ChipOperations(dm.ZConnection, userCode).SaveChips(result, callerWrite);
        if (!failure.isEmpty()) {
            qCWarning(lcTimer) << "automatic chip operation" << request.operKind << "of table" << request.stolCode
                               << "not saved:" << failure;
            return {};
        }
        // saved is set only here, so the result tests true only after SaveChips answered an empty
        // text.
        result.saved = true;
        return result;
    } catch (const std::exception &e) {
        passClashToCaller(joined, e);
        logFailure(lcTimer(), QStringLiteral("automatic chip operation %1 of table %2 failed").arg(request.operKind).arg(request.stolCode),
                   e);
        return {};
    }
}
