#pragma once
#include "ChipOperation.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <array>

class TDM;

// The rules of the chip-count dialog without its widgets: the preset fields, the
// denomination rows and their totals, the prefills, the counting mode and the checks
// of a save. The dialog (Tf_StolChip) shows what it holds and passes the user's input
// in; the unattended close (AutoChipsOper) drives it with no window at all.
//
// Messages go through Messages:: while a user is there; unattended they are logged only.
class StolChipRules
{
public:
    explicit StolChipRules(TDM &dm);

    // Preset by the caller before prepare().
    int FOperKind = 0;
    int FStolCode = 0;
    double FChipSum = 0;
    QDateTime FDayBegin;
    QDateTime FDayEnd;
    int FChooseTable = 0;
    int FTimeEditable = 0;
    // No user is there: no message is shown, the time is stamped by itself.
    bool Unattended = false;
    // An expired day is being closed at start-up: automatic operations lie 10 minutes
    // before the day's end.
    bool StartupClose = false;
    void preset(const ChipOperRequest &request);

    // Results and state.
    double FOperSum = 0; // signed while counting (negative for kinds 3 and 8)
    double FNewSum = 0;
    QDateTime OperTime;
    QList<ChipRow> RxChip;
    bool ByChips = true;  // "В фишках" selected
    QString MoneyText;    // the money field "Сумма операции"
    bool SaveEnabled = false;
    bool ChipDialogOpening = false;
    bool ChipRowsLive = false;
    // The table's row as LoadChips read it.
    QString StolName;
    bool StolOpen = false;
    double StolBasicFloat = 0;

    // Counting mode per kind: true counts by denomination ("cpFloat", "cpFillCredit",
    // "cpChips" exactly "Chip"). Read again at every show.
    std::array<bool, 10> KindByChips{};
    void readKindByChips();
    bool kindCountsByChips() const;

    // Where the current count of a denomination comes from for a kind.
    enum class CountSource { CurChip, Stock, BasicFloat };
    static CountSource FCountSource(int operKind);

    // What a kind shows and enables.
    struct Controls
    {
        QString caption;
        QString shortLabel;
        bool topGroup = true;
        bool currentButton = true; // "Текущие"
        bool basicButton = true;   // "Basic Float"
        bool newTotal = false;     // "Новое"
        bool timeEnabled = false;
        QString editTitle;   // the editable column
        QString newTitle;    // the new-count column
        QString changeTitle; // the change total
    };
    static Controls ShowControls(int operKind, int timeEditable);
    Controls controls() const { return ShowControls(FOperKind, FTimeEditable); }
    bool chooserShown() const { return FChooseTable == 1; }

    // Prepares a count (the dialog's show, FormShow): the closed-day check, the
    // operation time, the rows and the prefill of the kind. Answers whether saving is
    // possible.
    bool prepare();
    // The operation time a show presets, given the server time now.
    QDateTime presetTime(const QDateTime &serverNow) const;
    // Dates the date picker may take.
    QDate minDate() const { return FDayBegin.date(); }
    QDate maxDate() const { return FDayEnd.date(); }

    // Reads the table and the denominations with their current and basic counts (one
    // statement); resets the totals.
    void LoadChips();
    int NewChip(const ChipRow &row) const;
    // Recomputes FOperSum and FNewSum; answers whether the count may be saved.
    bool CheckInput(bool rewriteMoney, bool showMessages);
    void SetZeroFloat();
    void SetBasicFloat();
    void SetCurrentFloat();
    // A row's count posted (RxChipAfterPost); a negative count is kept and refused.
    void setNeedChip(int row, int count);
    // The money field changed (Edit1Change).
    void setMoneyText(const QString &text);
    // "В фишках" (true) or "В деньгах" (false) clicked.
    void setByChips(bool byChips);
    // The table chosen in the chooser.
    void setTable(int stolCode);
    // Active tables (code, name) by name, for the chooser.
    QList<QPair<int, QString>> tableChoices() const;

    // The checks of "Сохранить" (Button5Click) for the time the pickers hold, and the
    // operation's value held to AmountRule; answers whether the operation is saved
    // (modal result 1).
    bool validateSave(const QDateTime &chosen);

    // The totals as shown.
    QString currentTotalText() const;
    QString changeTotalText() const;
    QString newTotalText() const;
    static QString sumText(double value);

    // What the writers and the caller read after a save.
    ChipOperResult result() const;

private:
    void say(const QString &text) const;
    bool dayClosed(const QDateTime &t) const;
    QDateTime serverNow() const;
    void postAll(const std::function<int(const ChipRow &)> &count);

    TDM &m_dm;
};
