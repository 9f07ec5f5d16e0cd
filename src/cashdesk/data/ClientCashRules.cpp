/*
 * Holds the rules of client cash operations at the desk: the table of operations, the change each
 * makes to client totals and table sums, and the mapping of server time into the operating day. It
 * also holds the checks made before a save and the writes themselves. A dialog first asks
 * checkOperation or checkMoney for a Verdict, where Stay keeps the dialog open and Cancel comes
 * from a closed day. Then save or saveMoney writes inside Sql::runWrite and turns each kind of
 * failure into an Outcome message. addCard returns the card writer's result, or 0 on failure.
 */
#include "ClientCashRules.h"

#include "AmountRule.h"
#include "CCardWriter.h"
#include "DayGuard.h"
#include "KassaWriter.h"
#include "Logging.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "StolWriter.h"
#include "WallTime.h"

#include <array>

namespace ClientCash {

namespace {
const QString kWriteError = QStringLiteral("Ошибка записи в базу данных!");
const QString kChipsError = QStringLiteral("Ошибка операций с фишками!");
const QString kClientError = QStringLiteral("Ошибка записи данных по клиенту в базу данных!");
const QString kSdropError = QStringLiteral("Ошибка записи Sdrop в базу данных!");
const QString kTableClosed = QStringLiteral("Стол уже закрыт! Операцию выполнить невозможно!");
const QString kDayClosed = QStringLiteral("День закрыт! Операцию выполнить невозможно!");
const QString kOutsideDay = QStringLiteral("Время выходит за рамки операционного дня!");
const QString kNoAmount = QStringLiteral("Введите сумму!");

// A step of the operation refused what it found (not a database error).
struct Refused
{
    // Thrown inside the write to undo it and show its message.
    QString message;
};

Verdict stay(const QString &message) { return {Verdict::Kind::Stay, message}; }
} // namespace

// Oper 1 with kind 1 gives index 4: "Возврат кредита клиентом" with history code 5. The index is
// used only after the range check.
const OperInfo &operInfo(int oper, int kind)
{
    // At Oper * 3 + Kind.
    static const std::array<OperInfo, 6> infos = {{
        {QStringLiteral("Покупка фишек у клиента"), 2, false, false},
        {QStringLiteral("Выдача кредита клиенту"), 4, false, true},
        {QStringLiteral("Выплата компенсации клиенту"), 7, false, true},
        {QStringLiteral("Продажа фишек клиенту"), 3, true, false},
        {QStringLiteral("Возврат кредита клиентом"), 5, true, true},
        {QStringLiteral("Начисление компенсации клиенту"), 6, false, false},
    }};
    const int i = oper * 3 + kind;
    if (oper < 0 || oper > 1 || kind < 0 || kind > 2)
        throw std::invalid_argument("no such client cash operation");
    return infos[size_t(i)];
}

TotalsChange DropResChange(int sign, int column, double sum)
{
    // Sign 1 flips the sum. A purchase of 100 (sign 1, column 2) gives s = -100, so result +100,
    // sdrop -100, chipSum +100, and drop is unchanged.
    const double s = sign == 1 ? -sum : sum;
    TotalsChange c;
    if (column == 1)
        c.client.drop = s;
    c.client.result = -s;
    c.sdrop = s;
    c.chipSum = -s;
    return c;
}

TotalsChange DebCredChange(int sign, int column, double sum)
{
    const double s = sign == 1 ? -sum : sum;
    TotalsChange c;
    // Column 1 moves credit, any other column moves debet.
    if (column == 1)
        c.client.credit = s;
    else
        c.client.debet = s;
    return c;
}

TotalsChange changeOf(int oper, int kind, double sum)
{
    // Called only for its range check, which throws on an unknown operation.
    operInfo(oper, kind);
    if (kind == 0)
        return oper == 1 ? DropResChange(0, 1, sum) : DropResChange(1, 2, sum);
    if (kind == 1)
        return oper == 0 ? DebCredChange(0, 1, sum) : DebCredChange(1, 1, sum);
    return oper == 1 ? DebCredChange(0, 2, sum) : DebCredChange(1, 2, sum);
}

QDateTime mappedTime(const CashDay &day, const QDateTime &serverNow)
{
    if (!day.isSet())
        return serverNow;
    const QTime t = serverNow.time();
    // Times before the clock time of dayBegin fall on dayEnd's date. For a day from the 10th 09:00
    // to the 11th 09:00, 03:00 maps to the 11th and 15:00 to the 10th.
    const QDate date = t < day.dayBegin.time() ? day.dayEnd.date() : day.dayBegin.date();
    return WallTime::make(date, t);
}

QPair<QDate, QDate> dateLimits(const CashDay &day)
{
    if (!day.isSet())
        return {};
    // With a dayEnd on the 11th the upper limit is the 12th.
    return {day.dayBegin.date(), day.dayEnd.date().addDays(1)};
}

QDateTime Rules::serverTime() const
{
    const QVariant t = Sql::scalar(m_db, QStringLiteral("select getExactTimestamp() from rdb$database"));
    return WallTime::toSeconds(WallTime::wall(t.toDateTime()));
}

bool Rules::isDayClosed(const QDateTime &t) const
{
    try {
        const QVariant state =
            Sql::scalar(m_db, QStringLiteral("select DAYSTATE from OperDay where DAYBEGIN <= :T and DAYEND > :T"),
                        {{QStringLiteral("T"), t}});
        // No matching day (null) counts as open; only a DAYSTATE of 0 is closed.
        return !state.isNull() && state.toInt() == 0;
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("closed-day check failed, the change is refused"), e);
        // A failed check counts as closed, so the change is refused.
        return true;
    }
}

QDateTime Rules::operationTime(const CashDay &day, const QDate &pickedDate, const QTime &pickedTime) const
{
    // Mode 0 uses the server's time; any other mode uses the picked date and time, cut to seconds.
    if (day.mode == 0)
        return serverTime();
    return WallTime::toSeconds(WallTime::make(pickedDate, pickedTime));
}

Verdict Rules::checkOperation(const CashDay &day, const OperInput &in) const
{
    if (in.byCard && !in.hasCard)
        return stay(QStringLiteral("У клиента нет карточки!"));
    // The card date is stored at 23:59:59, so an operation on its last day still passes.
    if (in.byCard && (!in.cardDate.isValid() || in.operTime > in.cardDate))
        return stay(QStringLiteral("Срок действия карточки уже истек!"));
    if (!AmountRule::fits(in.amount))
        return stay(AmountRule::refusal(in.amount));
    if (AmountRule::rounded(in.amount) == 0)
        return stay(kNoAmount);
    if (in.clientCode.isNull())
        return stay(QStringLiteral("Введите клиента!"));
    // A closed day gives Cancel, not Stay, so the dialog closes instead of waiting for an edit.
    if (isDayClosed(day.dayBegin))
        return {Verdict::Kind::Cancel, kDayClosed};
    if (!day.contains(in.operTime))
        return stay(kOutsideDay);
    return {};
}

Verdict Rules::checkMoney(const CashDay &day, const MoneyInput &in) const
{
    if (!AmountRule::fits(in.amount))
        return stay(AmountRule::refusal(in.amount));
    if (AmountRule::rounded(in.amount) == 0)
        return stay(kNoAmount);
    if (isDayClosed(day.dayBegin))
        return {Verdict::Kind::Cancel, kDayClosed};
    if (!day.contains(in.operTime))
        return stay(kOutsideDay);
    if (in.article.isNull())
        return stay(QStringLiteral("Выберите статью!"));
    return {};
}

Outcome Rules::save(const CashDay &day, const Operation &op) const
{
    const OperInfo &info = operInfo(op.oper, op.kind);
    const QDateTime event = WallTime::toSeconds(op.eventTime);
    const TotalsChange change = changeOf(op.oper, op.kind, op.sum);
    // Only a chip sale or purchase paid in cash at a chosen table of the current day.
    const bool table = op.kind == 0 && day.mode == 0 && op.cashType == 0 && !op.stolCode.isNull();
    // Set before each stage, so a database error reports the stage it failed in.
    QString step;
    try {
        Sql::runWrite(
            m_db,
            [&] {
                step = kWriteError;
                // Checked again inside the transaction, beside the day lock.
                if (!day.contains(event))
                    throw Refused{kOutsideDay};
                DayGuard::lockOpenDay(m_db, day.dayBegin);
                const QDateTime input = serverTime();
                step = kWriteError;
                KassaWriter::ClientOperation row;
                row.clOpCode = op.oper;
                row.subCode = op.kind;
                row.persCode = op.persCode;
                row.stolCode = op.stolCode;
                row.clientCode = op.clientCode;
                row.eventTime = event;
                row.inputTime = input;
                row.cashType = op.cashType;
                row.cashSum = op.sum;
                // The card name is kept only for payment type 1.
                row.cardName = op.cashType == 1 ? op.cardName.left(TextLength) : QString();
                KassaWriter(m_db).insertClCash(row);
                step = kChipsError;
                OperDayServices::InsertClientHist(m_db, op.clientCode, info.histCode, event, input, op.sum,
                                                  row.cardName);
                step = kClientError;
                // Any count other than one updated client row refuses the whole write.
                if (ClientWriter(m_db).addTotals(op.clientCode, change.client) != 1)
                    throw Refused{kClientError};
                if (!op.stolCode.isNull() && day.mode == 0) {
                    // A row at a table belongs to the table's open opening, which must have
                    // begun by its time; the table's row is held until the commit, so the
                    // table's close counts the row or comes after it. (A past day's desk
                    // chooses no table.)
                    step = kSdropError;
                    StolWriter::Guard inOpening;
                    inOpening.state = 1;
                    inOpening.openedBy = event;
                    StolWriter w(m_db);
                    // A chip sale or purchase also moves SDROP and CHIPSUM; any other operation at
                    // a table only holds the table's row.
                    const int changed =
                        table ? w.changeStol(op.stolCode.toInt(), {},
                                             {{QStringLiteral("SDROP"), change.sdrop},
                                              {QStringLiteral("CHIPSUM"), change.chipSum}},
                                             inOpening)
                              : w.holdStol(op.stolCode.toInt(), inOpening);
                    if (changed != 1)
                        throw Refused{kTableClosed};
                }
            });
    } catch (const Refused &r) {
        return {false, r.message};
    } catch (const AmountRule::Refused &e) {
        return {false, e.text()};
    } catch (const DayGuard::DayClosed &e) {
        return {false, e.refusal(kDayClosed)};
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("client cash operation not written"), e);
        return {false, step};
    }
    // Runs only after a successful commit.
    OperDayServices::ClientHistWritten();
    return {};
}

Outcome Rules::saveMoney(const Money &m) const
{
    try {
        KassaWriter::Money row;
        row.eventTime = m.eventTime;
        row.cashValue = m.sum;
        row.text = m.text.left(TextLength);
        row.cshFlCode = m.cshFlCode;
        row.cshFlSubCode = m.article.toInt();
        row.userCode = m.userCode;
        Sql::runWrite(m_db, [&] {
            // The input time is taken inside the write, beside the insert.
            row.inputTime = serverTime();
            KassaWriter(m_db).insertCashHist(row);
        });
    } catch (const AmountRule::Refused &e) {
        return {false, e.text()};
    } catch (const DayGuard::DayClosed &e) {
        return {false, e.refusal(kDayClosed)};
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("desk money not written"), e);
        return {false, kWriteError};
    }
    return {};
}

int Rules::addCard(int clientCode, const QVariant &cardType, const QString &number, const QDate &validThrough,
                   QString *failure) const
{
    try {
        return CCardWriter(m_db).add(clientCode, cardType, number.left(TextLength),
                                     WallTime::make(validThrough, QTime(23, 59, 59)));
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("payment card not written"), e);
        if (failure)
            *failure = kWriteError;
        // 0 on failure; the message is given only when failure is not null.
        return 0;
    }
}

} // namespace ClientCash
