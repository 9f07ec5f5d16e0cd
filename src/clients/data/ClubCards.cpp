/*
 * Carries out the club-card operations on the cards table, each inside Sql::runWrite, so a card
 * change, its CardHist row and its audit row commit or fail together. Status changes go through
 * guarded, which runs one conditional update and then, only if a row changed, a callback that
 * writes history and audit. Registration and number changes build their own conditional
 * statements, so the check that live numbers are unique happens inside the write itself. A refusal
 * comes back as an Outcome result, not an exception, and a lost history row only sets
 * historyFailed. Reads run outside any transaction, and CardActionState turns a row's state and
 * client into the actions the register enables.
 */
#include "ClubCards.h"

#include "Logging.h"
#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_GlobalConstant.h"
#include "u_GlobalFunction.h"

namespace {
// The parameter name that every statement binding the card code shares, including the :code inside
// guarded's SET and WHERE texts.
const QString kCode = QStringLiteral("code");

// Directions of `cardflow` and the fixed sub-codes of registration, issue and return.
constexpr int FlowIn = 1;
constexpr int FlowOut = 0;
// With FlowIn, sub-code 0 marks a registration row; reasons() hides it from the user's choices.
constexpr int SubRegister = 0;
// Sub-code 2 serves both directions: with FlowOut it is an issue, with FlowIn a return; reasons()
// hides both pairs.
constexpr int SubIssue = 2;
// Values written to STATECODE: block only moves a card from 1 to 2, while unblock accepts any
// state but 1.
constexpr int StateActive = 1;
constexpr int StateBlocked = 2;
} // namespace

QString ClubCards::emptyNumberMessage()
{
    return QStringLiteral("Не указан номер карточки! Операция не выполнена");
}

QString ClubCards::duplicateMessage()
{
    return QStringLiteral("Карточка с таким номером уже зарегистрирована в системе!\nОперация не выполнена");
}

// Null QVariants are stored as nulls, so a block row carries only its state and client, and an
// issue row only its direction, sub-code and client. The event time is the wall clock in whole
// seconds; the input time comes from the server.
bool ClubCards::history(int cardCode, const QVariant &flowCode, const QVariant &subCode, const QVariant &stateCode,
                        const QVariant &clientCode)
{
    // A failed statement leaves the transaction usable, so the change itself stays.
    try {
        Sql::exec(m_db,
                  QStringLiteral("insert into CardHist (USERCODE, CARDCODE, CLIENTCODE, FLOWCODE, SUBCODE, STATECODE, "
                                 "EVENTTIME, INPUTTIME) values (:user, :card, :client, :flow, :sub, :state, :event, "
                                 "(select getExactTimestamp() from rdb$database))"),
                  {{QStringLiteral("user"), m_userCode},
                   {QStringLiteral("card"), cardCode},
                   {QStringLiteral("client"), clientCode},
                   {QStringLiteral("flow"), flowCode},
                   {QStringLiteral("sub"), subCode},
                   {QStringLiteral("state"), stateCode},
                   {QStringLiteral("event"), WallTime::toSeconds(WallTime::now())}});
        return true;
    } catch (const DbError &e) {
        // A write clash or lost connection is rethrown so the surrounding runWrite sees it (after
        // a clash the run repeats); any other error is logged and reported as false.
        if (e.isWriteClash() || e.isConnectionLost())
            throw;
        logFailure(lcDb(), QStringLiteral("card history row not written"), e);
        return false;
    }
}

// Records the number's old and new value in the user log under the session login; an empty old
// value marks an addition, an empty new value a write-off.
void ClubCards::audit(const QString &operation, const QString &oldValue, const QString &newValue)
{
    WriteLog(m_db, m_login, LogSubsystem, QStringLiteral("Карточка"), operation, QString(), QStringLiteral("Номер"),
             oldValue, newValue);
}

// Counts live cards holding the number, leaving out exceptCode, so a card's own number never
// counts against it.
bool ClubCards::liveNumberTaken(const QString &number, int exceptCode) const
{
    return Sql::scalar(m_db,
                       QStringLiteral("select count(*) from cards where ISACTIVE = 1 and CARDNAME = :name "
                                      "and CARDCODE <> :code"),
                       {{QStringLiteral("name"), number}, {kCode, exceptCode}})
               .toInt()
        > 0;
}

ClubCards::Outcome ClubCards::registerCard(const QString &number, const QVariant &typeCode, const QDateTime &cardDate)
{
    Outcome out;
    // An empty number is refused before any database work, and the outcome's code stays 0.
    if (number.isEmpty()) {
        out.result = Result::EmptyNumber;
        return out;
    }
    Sql::runWrite(m_db, [&] {
        // Reset at the start of each run, because runWrite may run the body again after a clash
        // and a previous run's code or Duplicate must not leak into this one.
        out = Outcome();
        // Each run takes a new code, so a repeated run does not reuse the code of the rolled-back
        // attempt.
        out.cardCode = GetNextCode(m_db, QStringLiteral("cards"), QStringLiteral("cardcode"));
        // The check is part of the insert; the unique index on live numbers refuses a card
        // another workstation registers meanwhile (a clash: the run repeats and sees it).
        const int added = Sql::exec(
            m_db,
            QStringLiteral("insert into cards (CARDCODE, CARDTCODE, USERCODE, CLIENTCODE, STATECODE, CARDDATE, "
                           "CARDNAME, ISACTIVE) select :code, :type, :user, null, 1, :date, :name, 1 "
                           "from rdb$database where not exists "
                           "(select 1 from cards where ISACTIVE = 1 and CARDNAME = :name)"),
            {{kCode, out.cardCode},
             {QStringLiteral("type"), typeCode},
             {QStringLiteral("user"), m_userCode},
             {QStringLiteral("date"), cardDate},
             {QStringLiteral("name"), number}});
        // Zero rows inserted means a live card already holds the number; nothing else is written,
        // and the transaction ends with nothing changed.
        if (added == 0) {
            out.result = Result::Duplicate;
            return;
        }
        // A registration row: direction in, sub-code 0, state active, no client.
        out.historyFailed = !history(out.cardCode, FlowIn, SubRegister, StateActive, QVariant());
        audit(QStringLiteral("Добавлена"), QString(), number);
    });
    return out;
}

ClubCards::Outcome ClubCards::change(int cardCode, const QString &number, const QVariant &typeCode,
                                     const QDateTime &cardDate)
{
    Outcome out;
    out.cardCode = cardCode;
    if (number.isEmpty()) {
        out.result = Result::EmptyNumber;
        return out;
    }
    Sql::runWrite(m_db, [&] {
        out.result = Result::Done;
        // The number before the change, used as the audit's old value; it reads as empty when the
        // card is no longer live.
        const QString before =
            Sql::scalar(m_db, QStringLiteral("select CARDNAME from cards where CARDCODE = :code and ISACTIVE = 1"),
                        {{kCode, cardCode}})
                .toString();
        const int changed = Sql::exec(
            m_db,
            QStringLiteral("update cards set CARDNAME = :name, CARDTCODE = :type, CARDDATE = :date "
                           "where CARDCODE = :code and ISACTIVE = 1 and not exists "
                           "(select 1 from cards c where c.ISACTIVE = 1 and c.CARDNAME = :name and c.CARDCODE <> :code)"),
            {{kCode, cardCode},
             {QStringLiteral("type"), typeCode},
             {QStringLiteral("date"), cardDate},
             {QStringLiteral("name"), number}});
        // Zero rows means either another live card holds the number or this card is no longer
        // live; liveNumberTaken tells them apart. For example, editing card 7 to a number that
        // live card 5 holds gives Duplicate.
        if (changed == 0) {
            out.result = liveNumberTaken(number, cardCode) ? Result::Duplicate : Result::Changed;
            return;
        }
        audit(QStringLiteral("Изменена"), before, number);
    });
    return out;
}

// setAndGuard completes "update cards set" with the SET list and a WHERE that must bind :code; the
// card code is merged into the caller's parameters under that name.
ClubCards::Outcome ClubCards::guarded(int cardCode, const QString &setAndGuard, const QVariantMap &params,
                                      const std::function<bool(int)> &afterChange)
{
    Outcome out;
    out.cardCode = cardCode;
    QVariantMap p = params;
    p.insert(kCode, cardCode);
    Sql::runWrite(m_db, [&] {
        // Both fields are reset on each run so that a repeated run reports only its own result.
        out.result = Result::Done;
        out.historyFailed = false;
        if (Sql::exec(m_db, QStringLiteral("update cards set ") + setAndGuard, p) == 0) {
            out.result = Result::Changed;
            return;
        }
        // afterChange runs in the same transaction, only after a row changed; a false return
        // becomes historyFailed and does not undo the change.
        out.historyFailed = !afterChange(cardCode);
    });
    return out;
}

ClubCards::Outcome ClubCards::writeOff(int cardCode, const QVariant &reason)
{
    return guarded(cardCode, QStringLiteral("ISACTIVE = 0 where CARDCODE = :code and ISACTIVE = 1"), {},
                   [&](int code) {
                       // The chosen reason becomes the out-direction sub-code; a write-off row has
                       // no state and no client.
                       const bool written = history(code, FlowOut, reason, QVariant(), QVariant());
                       // The card is reread after the update; only ISACTIVE changed, so its name
                       // is still the number to record as the audit's old value.
                       audit(QStringLiteral("Удалена"), find(code)->cardName, QString());
                       return written;
                   });
}

ClubCards::Outcome ClubCards::block(int cardCode)
{
    // The history row carries the new state 2 and the client the card holds at that moment.
    return guarded(cardCode,
                   QStringLiteral("STATECODE = 2 where CARDCODE = :code and ISACTIVE = 1 and STATECODE = 1"), {},
                   [&](int code) { return history(code, QVariant(), QVariant(), StateBlocked, find(code)->clientCode); });
}

ClubCards::Outcome ClubCards::unblock(int cardCode)
{
    // The guard accepts any state but 1, null included, so a card whose state was never set can
    // still be made active.
    return guarded(cardCode,
                   QStringLiteral("STATECODE = 1 where CARDCODE = :code and ISACTIVE = 1 "
                                  "and coalesce(STATECODE, 0) <> 1"),
                   {}, [&](int code) { return history(code, QVariant(), QVariant(), StateActive, find(code)->clientCode); });
}

ClubCards::Outcome ClubCards::issue(int cardCode, int clientCode)
{
    // A card already issued, for example to client 12, fails the guard and gives Changed; only a
    // null or zero client can be replaced.
    return guarded(cardCode,
                   QStringLiteral("CLIENTCODE = :client where CARDCODE = :code and ISACTIVE = 1 "
                                  "and coalesce(CLIENTCODE, 0) = 0"),
                   {{QStringLiteral("client"), clientCode}},
                   [&](int code) { return history(code, FlowOut, SubIssue, QVariant(), clientCode); });
}

ClubCards::Outcome ClubCards::giveBack(int cardCode)
{
    // The return row is direction in with sub-code 2 and no client, so it does not record who held
    // the card.
    return guarded(cardCode,
                   QStringLiteral("CLIENTCODE = null where CARDCODE = :code and ISACTIVE = 1 "
                                  "and coalesce(CLIENTCODE, 0) <> 0"),
                   {}, [&](int code) { return history(code, FlowIn, SubIssue, QVariant(), QVariant()); });
}

ClubCards::Outcome ClubCards::reactivate(int cardCode, const QVariant &reason)
{
    Outcome out = guarded(cardCode,
                          QStringLiteral("ISACTIVE = 1 where CARDCODE = :code and ISACTIVE = 0 and not exists "
                                         "(select 1 from cards c where c.ISACTIVE = 1 "
                                         "and c.CARDNAME = cards.CARDNAME and c.CARDCODE <> cards.CARDCODE)"),
                          {}, [&](int code) { return history(code, FlowIn, reason, QVariant(), QVariant()); });
    // The guarded update refuses both a card that is already live or gone and a card whose number
    // another live card holds. A reread after the transaction separates them: only a card that is
    // still written off and whose number is taken becomes Duplicate.
    if (out.result == Result::Changed) {
        const std::optional<Card> card = find(cardCode);
        if (card && !card->live && liveNumberTaken(card->cardName, cardCode))
            out.result = Result::Duplicate;
    }
    return out;
}

namespace {
// A card is live only when ISACTIVE is 1, and a null state reads as 0. The client stays a
// QVariant, so null means the card is free.
ClubCards::Card cardOf(const QVariantMap &r)
{
    ClubCards::Card c;
    c.cardCode = r.value(QStringLiteral("CARDCODE")).toInt();
    c.cardName = r.value(QStringLiteral("CARDNAME")).toString();
    c.live = r.value(QStringLiteral("ISACTIVE")).toInt() == 1;
    c.stateCode = r.value(QStringLiteral("STATECODE")).toInt();
    c.clientCode = r.value(QStringLiteral("CLIENTCODE"));
    return c;
}
} // namespace

std::optional<ClubCards::Card> ClubCards::findByNumber(const QString &number) const
{
    // "first 1" with live cards ordered first, then the highest code: if cards 3 and 9 are both
    // written off under the number and none is live, card 9 is returned.
    const QList<QVariantMap> rows =
        Sql::rows(m_db,
                  QStringLiteral("select first 1 CARDCODE, CARDNAME, ISACTIVE, STATECODE, CLIENTCODE from cards "
                                 "where CARDNAME = :name order by iif(ISACTIVE = 1, 0, 1), CARDCODE desc"),
                  {{QStringLiteral("name"), number}});
    if (rows.isEmpty())
        return std::nullopt;
    return cardOf(rows.first());
}

std::optional<ClubCards::Card> ClubCards::find(int cardCode) const
{
    const QList<QVariantMap> rows =
        Sql::rows(m_db,
                  QStringLiteral("select CARDCODE, CARDNAME, ISACTIVE, STATECODE, CLIENTCODE from cards "
                                 "where CARDCODE = :code"),
                  {{kCode, cardCode}});
    if (rows.isEmpty())
        return std::nullopt;
    return cardOf(rows.first());
}

QList<ClubCards::Reason> ClubCards::reasons(const QSqlDatabase &db, int flowCode)
{
    QList<Reason> out;
    // The fixed operations are left out per direction: for flow 0 every sub-code but 2 is listed,
    // for flow 1 every one but 0 and 2.
    for (const QVariantMap &r :
         Sql::rows(db,
                   QStringLiteral("select SUBCODE, FLOWNAME from cardflow where FLOWCODE = :flow "
                                  "and not ((FLOWCODE = 1 and SUBCODE in (0, 2)) or (FLOWCODE = 0 and SUBCODE = 2)) "
                                  "order by SUBCODE"),
                   {{QStringLiteral("flow"), flowCode}}))
        out.append({r.value(QStringLiteral("SUBCODE")).toInt(), r.value(QStringLiteral("FLOWNAME")).toString()});
    return out;
}

CardActionState CardActionState::of(bool hasRow, const QVariant &stateCode, const QVariant &clientCode)
{
    CardActionState s;
    s.hasRow = hasRow;
    // Block is offered only in state 1; any other value, null included, offers unblock instead, so
    // exactly one of the two is on for a row.
    s.block = hasRow && stateCode.toInt() == StateActive;
    s.unblock = hasRow && !s.block;
    // A null or zero client offers issue; any other client offers return and the owner view.
    // Without a row, every flag stays false.
    s.give = hasRow && (clientCode.isNull() || clientCode.toInt() == 0);
    s.giveBack = hasRow && !s.give;
    s.owner = hasRow && s.giveBack;
    return s;
}
