#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

class TDM_Qel;

// One state of the client register's filter: whether filtering is on, the sixteen
// conditions with their values (in the order of ClientRegisterQuery::flagNames()) and the
// birthday window. The register keeps the state it last applied and returns to it when
// applying a new one fails.
struct ClientFilterSettings
{
    enum Condition { ClientType, Game, State, Member, RegFrom, RegTo, BetMin, BetMax, Bonus, MaxLoss, MaxWin,
                     Credit, Sex, Stol, User, NotSince, ConditionCount };

    bool active = false;
    std::array<bool, ConditionCount> on{};
    std::array<QVariant, ConditionCount> value{};
    bool birthday = false;
    int birthDays = 0;

    // The value parameter of each condition, in the order of Condition.
    static const QStringList &valueNames();
    // A number box's text as a whole number; throws std::invalid_argument otherwise.
    static qlonglong wholeNumber(const QString &text);

    // Sets the flags, values and record filter of the register's query (it stays closed).
    // With filtering off every flag is 0 and the record filter is off.
    void applyTo(TDM_Qel &qel) const;

    bool operator==(const ClientFilterSettings &other) const = default;
};
