#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <stdexcept>

// One chip operation as the chip-count dialog and the chip writers share it: the
// operation kinds, what the caller asks for, the rows counted and what was saved.
namespace ChipKind {
inline constexpr int OpenFloat = 0;    // a table's opening float
inline constexpr int CloseFloat = 1;   // a table's closing float
inline constexpr int Fill = 2;         // chips brought to a table
inline constexpr int Credit = 3;       // chips taken from a table
inline constexpr int CurrentFloat = 4; // the chips on a table re-counted
inline constexpr int StockIn = 7;      // chips into the cash desk's stock
inline constexpr int StockOut = 8;     // chips written off the stock
inline constexpr int BasicFloat = 9;   // a table's standard chip set
}

// What a caller presets for one operation.
struct ChipOperRequest
{
    int operKind = 0;
    int stolCode = 0;     // 0 for the cash-desk kinds 7 and 8
    QDateTime startTime;  // the operation time lies in [startTime, endTime)
    QDateTime endTime;
    double chipSum = 0;   // value of the chips now on the table or in the stock
    int chooseTable = 0;  // 1 shows the table chooser
    int timeEditable = 0; // 1 lets kinds 7 and 8 change the operation time
};

// One denomination row of the count (RxChip).
struct ChipRow
{
    int chipCode = 0;
    QString chipName;
    double chipPrice = 0;
    int chipCount = 0;  // current count from the kind's source (ChipCount)
    int basicCount = 0; // the table's basic float of the denomination
    int needChip = 0;   // the count typed: the change for kinds 2, 3, 7, 8, else the new count
    bool sign = false;  // always false
};

// The outcome of one operation. After a save: operSum is the positive value of the
// operation and operTime its time in whole seconds; the rows and the mode are what was
// written.
struct ChipOperResult
{
    bool saved = false;
    int operKind = 0;
    int stolCode = 0;
    double operSum = 0;  // FOperSum
    QDateTime operTime;  // OperTime
    double newSum = 0;   // FNewSum: value after the operation
    bool byChips = true; // counted by denomination ("В фишках"), else one money sum
    QList<ChipRow> rows; // ascending denomination value
    explicit operator bool() const { return saved; }
};

// The caller's own writes of the operation (the opening, the table's totals ...): run
// inside the operation's transaction after the chip rows, so everything commits whole.
// Throw ChipOperRefused to refuse with a message, or let a DbError through.
using ChipCallerWrite = std::function<void(const ChipOperResult &)>;

// An operation refused by a check inside its transaction; the text is for the user.
class ChipOperRefused : public std::runtime_error
{
public:
    explicit ChipOperRefused(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};
