#pragma once
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The club-card operations shared by the card register, the card monitor and the card
// reader. Each operation is one write (Sql::runWrite): the card's own columns, guarded
// by the state the operation starts from, then its history row and audit row in the
// same transaction. Only the columns an operation is about are written, so an issue on
// one workstation and a block on another are both kept. Database errors throw DbError.
class ClubCards
{
public:
    enum class Result {
        Done,
        EmptyNumber, // no number given
        Duplicate,   // a live card holds the number
        Changed,     // the card is no longer in the state the operation starts from
    };
    struct Outcome
    {
        Result result = Result::Done;
        bool historyFailed = false; // the change stays; the history row could not be written
        int cardCode = 0;           // the card written (a new card's code)
        bool done() const { return result == Result::Done; }
    };
    // A card as a read finds it.
    struct Card
    {
        int cardCode = 0;
        QString cardName;
        bool live = false;
        int stateCode = 0;
        QVariant clientCode; // null when free
    };
    // A reason of an operation direction (`cardflow`).
    struct Reason
    {
        int subCode = 0;
        QString name;
    };

    ClubCards(const QSqlDatabase &db, const QString &login, int userCode)
        : m_db(db), m_login(login), m_userCode(userCode)
    {
    }

    // Texts of the refusals, as the users see them.
    static QString emptyNumberMessage();
    static QString duplicateMessage();

    // A new live, active, free card under the next free code, taken at the write.
    Outcome registerCard(const QString &number, const QVariant &typeCode, const QDateTime &cardDate);
    // A live card's number, type and registration date; the number stays unique among
    // live cards (the card's own number is accepted). No history row.
    Outcome change(int cardCode, const QString &number, const QVariant &typeCode, const QDateTime &cardDate);
    // Writes a live card off; `reason` is the sub-code chosen in direction 0 (null: none).
    Outcome writeOff(int cardCode, const QVariant &reason);
    Outcome block(int cardCode);
    Outcome unblock(int cardCode);
    // Issue only while the card is free, return only while it is issued.
    Outcome issue(int cardCode, int clientCode);
    Outcome giveBack(int cardCode);
    // Makes a written-off card live again; refused while a live card holds its number.
    // `reason` is the sub-code chosen in direction 1 (null: none).
    Outcome reactivate(int cardCode, const QVariant &reason);

    // The card with this exact number, read now; a live card wins over a written-off one.
    std::optional<Card> findByNumber(const QString &number) const;
    std::optional<Card> find(int cardCode) const;
    // The reasons a user may choose in a direction: every row but the fixed operations
    // (registration, issue, return).
    static QList<Reason> reasons(const QSqlDatabase &db, int flowCode);

private:
    // One history row of the running operation; false when it could not be written.
    bool history(int cardCode, const QVariant &flowCode, const QVariant &subCode, const QVariant &stateCode,
                 const QVariant &clientCode);
    void audit(const QString &operation, const QString &oldValue, const QString &newValue);
    bool liveNumberTaken(const QString &number, int exceptCode) const;
    // A guarded update of the card; Done when it changed a row, else Changed.
    Outcome guarded(int cardCode, const QString &setAndGuard, const QVariantMap &params,
                    const std::function<bool(int)> &afterChange);

    QSqlDatabase m_db;
    QString m_login;
    int m_userCode;
};

// Which register actions a card allows: the current row's values.
struct CardActionState
{
    bool hasRow = false;
    bool block = false;
    bool unblock = false;
    bool give = false;
    bool giveBack = false;
    bool owner = false;
    static CardActionState of(bool hasRow, const QVariant &stateCode, const QVariant &clientCode);
};
