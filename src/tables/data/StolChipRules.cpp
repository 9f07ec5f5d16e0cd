/*
 * Runs the chip-count dialog's logic on plain fields, without widgets. The caller calls preset(),
 * then prepare(), which reads the counting modes, refuses a closed day, sets the time, loads the
 * rows and prefills them. After that each input setter reruns CheckInput to keep FOperSum, FNewSum
 * and MoneyText in step. validateSave checks the chosen time, the day, the value and the table
 * state before result() hands everything to the writers. ChipRowsLive and ChipDialogOpening decide
 * whether a posted row or a money edit recomputes the totals at once.
 */
#include "StolChipRules.h"

#include "AmountRule.h"
#include "DataModule.h"
#include "Logging.h"
#include "Messages.h"
#include "OperDayServices.h"
#include "Sql.h"
#include "U_Hash.h"
#include "WallTime.h"
#include "u_GlobalConstant.h"
#include "StolParams.h"

#include <QtMath>

namespace {
using StolParams::kS;

// Kinds whose counts are subtracted from the current chips; CheckInput gives their value a
// negative sign.
bool takesAway(int kind) { return kind == ChipKind::Credit || kind == ChipKind::StockOut; }
bool addsTo(int kind) { return kind == ChipKind::Fill || kind == ChipKind::StockIn; }
// Relies on the ChipKind values of the table operations lying in one run from OpenFloat to
// CurrentFloat.
bool isTableKind(int kind) { return kind >= ChipKind::OpenFloat && kind <= ChipKind::CurrentFloat; }
} // namespace

StolChipRules::StolChipRules(TDM &dm) : m_dm(dm) {}

// Both day bounds are cut to seconds, so validateSave compares them with an operation time cut the
// same way.
void StolChipRules::preset(const ChipOperRequest &request)
{
    FOperKind = request.operKind;
    FStolCode = request.stolCode;
    FChipSum = request.chipSum;
    FDayBegin = WallTime::toSeconds(request.startTime);
    FDayEnd = WallTime::toSeconds(request.endTime);
    FChooseTable = request.chooseTable;
    FTimeEditable = request.timeEditable;
}

void StolChipRules::readKindByChips()
{
    // Read afresh: another workstation may have changed the modes since the last show.
    try {
        // When the refresh fails it is only logged, and the modes come from the parameters already
        // held.
        m_dm.ZQ_Params->refresh();
    } catch (const std::exception &e) {
        logFailure(lcDb(), QStringLiteral("counting modes not re-read"), e);
    }
    const auto chip = [this](const char *name) {
        return GetSysPar(*m_dm.ZQ_Params, QString::fromLatin1(name)) == QLatin1String("Chip");
    };
    const bool floats = chip("cpFloat");
    const bool fillCredit = chip("cpFillCredit");
    const bool stock = chip("cpChips");
    // Cleared first, so any index not set below counts in money.
    KindByChips.fill(false);
    for (int k : {ChipKind::OpenFloat, ChipKind::CloseFloat, ChipKind::CurrentFloat, ChipKind::BasicFloat})
        KindByChips[k] = floats;
    KindByChips[ChipKind::Fill] = KindByChips[ChipKind::Credit] = fillCredit;
    KindByChips[ChipKind::StockIn] = KindByChips[ChipKind::StockOut] = stock;
}

bool StolChipRules::kindCountsByChips() const
{
    // A kind outside the array's ten entries counts in money instead of reading past its end.
    return FOperKind >= 0 && FOperKind < int(KindByChips.size()) && KindByChips[FOperKind];
}

// Stock kinds read the Chips row's own count and the basic float reads OpenFloat; all other kinds
// read the table's CurChip rows.
StolChipRules::CountSource StolChipRules::FCountSource(int operKind)
{
    if (operKind == ChipKind::StockIn || operKind == ChipKind::StockOut)
        return CountSource::Stock;
    if (operKind == ChipKind::BasicFloat)
        return CountSource::BasicFloat;
    return CountSource::CurChip;
}

// Whole-set kinds keep the defaults: the edited column is the new count and there is no new-count
// column. Fill, credit and the stock kinds edit a change, show the new count, and allow the time
// to be edited only for stock with timeEditable 1. The current-chips button is shown only for the
// kinds that take chips away. An unknown kind gets empty captions.
StolChipRules::Controls StolChipRules::ShowControls(int operKind, int timeEditable)
{
    const QString newCount = QStringLiteral("Новое\nкол-во");
    const QString change = QStringLiteral("Изменение\nкол-ва");
    Controls c;
    // Kinds that count a whole set: the count typed is the new count.
    c.editTitle = newCount;
    c.changeTitle = QStringLiteral("Новое");
    switch (operKind) {
    case ChipKind::OpenFloat:
        c.caption = QStringLiteral("Open Float - ввод фишек на открытие стола");
        c.shortLabel = QStringLiteral("Open Float ");
        break;
    case ChipKind::CloseFloat:
        c.caption = QStringLiteral("Close Float - ввод фишек на закрытие стола");
        c.shortLabel = QStringLiteral("Close Float ");
        break;
    case ChipKind::CurrentFloat:
        c.caption = QStringLiteral("Current Float - ввод текущих фишек на столе");
        c.shortLabel = QStringLiteral("Current Float ");
        break;
    case ChipKind::BasicFloat:
        c.caption = QStringLiteral("Basic Float - ввод базового набора фишек на столе");
        c.shortLabel = QStringLiteral("Basic Float ");
        c.basicButton = false;
        break;
    case ChipKind::Fill:
    case ChipKind::Credit:
    case ChipKind::StockIn:
    case ChipKind::StockOut: {
        const bool stock = operKind == ChipKind::StockIn || operKind == ChipKind::StockOut;
        switch (operKind) {
        case ChipKind::Fill:
            c.caption = QStringLiteral("Fill - добавление фишек на стол");
            c.shortLabel = QStringLiteral("Fill ");
            break;
        case ChipKind::Credit:
            c.caption = QStringLiteral("Credit - съем фишек со стола");
            c.shortLabel = QStringLiteral("Credit ");
            break;
        case ChipKind::StockIn:
            c.caption = QStringLiteral("Ввод новых фишек на баланс казино");
            c.shortLabel = QStringLiteral("Ввод в оборот ");
            break;
        default:
            c.caption = QStringLiteral("Списание фишек с баланса казино");
            c.shortLabel = QStringLiteral("Списание ");
            break;
        }
        c.topGroup = !stock;
        c.currentButton = operKind == ChipKind::Credit || operKind == ChipKind::StockOut;
        c.basicButton = !stock;
        c.newTotal = true;
        c.timeEnabled = stock && timeEditable == 1;
        c.editTitle = change;
        c.newTitle = newCount;
        c.changeTitle = QStringLiteral("Изменение");
        break;
    }
    default: break;
    }
    return c;
}

void StolChipRules::say(const QString &text) const
{
    // Unattended refusals go to the timer log with the kind and the table instead of a message
    // box.
    if (Unattended)
        qCWarning(lcTimer) << "chip operation" << FOperKind << "of table" << FStolCode << "refused:" << text;
    else
        Messages::warning(text);
}

bool StolChipRules::dayClosed(const QDateTime &t) const { return OperDayServices::IsDayClosed(m_dm, t); }

QDateTime StolChipRules::serverNow() const
{
    return WallTime::wall(
        Sql::scalar(m_dm.ZConnection, QStringLiteral("select getExactTimestamp() from rdb$database")).toDateTime());
}

// The totals and SaveEnabled are reset before the closed-day check, so a refused prepare leaves
// saving disabled and no rows. Opening and basic floats prefill the basic set, closing and current
// floats prefill the current chips, and the other kinds start unfilled.
bool StolChipRules::prepare()
{
    ChipDialogOpening = true;
    MoneyText.clear();
    readKindByChips();
    ByChips = kindCountsByChips();
    RxChip.clear();
    FOperSum = 0;
    FNewSum = FChipSum;
    SaveEnabled = false;
    if (dayClosed(FDayBegin)) {
        say(QStringLiteral("Нельзя изменять данные в закрытом операционном дне!"));
        return false;
    }
    ChipRowsLive = false;
    OperTime = presetTime(serverNow());
    LoadChips();
    SaveEnabled = true;
    ChipRowsLive = true;
    switch (FOperKind) {
    case ChipKind::OpenFloat:
    case ChipKind::BasicFloat: SetBasicFloat(); break;
    case ChipKind::CloseFloat:
    case ChipKind::CurrentFloat: SetCurrentFloat(); break;
    default: break;
    }
    return true;
}

QDateTime StolChipRules::presetTime(const QDateTime &serverNow) const
{
    const QDateTime now = WallTime::toSeconds(serverNow);
    if (StartupClose)
        return std::max(FDayBegin, FDayEnd.addSecs(-600));
    if (Unattended)
        return std::clamp(now, FDayBegin, std::max(FDayBegin, FDayEnd.addSecs(-1)));
    if (controls().timeEnabled) {
        // A past day's cash desk: the time of day placed on the day's dates (a day from
        // 08:00 to 08:00 puts 02:00 on its second date); the user may change it.
        const QDate date = now.time() < FDayBegin.time() ? FDayEnd.date() : FDayBegin.date();
        return WallTime::make(date, now.time());
    }
    // A time the user cannot change is the server's own: after the day's end it is
    // refused at the save rather than moved back into the day.
    return now;
}

void StolChipRules::LoadChips()
{
    // A table code of 0 or less, or a table with no Stoly row, leaves an empty name, a closed
    // state and a basic float of 0.
    if (FStolCode > 0) {
        const auto table = Sql::rows(m_dm.ZConnection,
                                     QStringLiteral("select STOLNAME, STOLSTCODE, BASICFLOAT from Stoly where STOLCODE = :S"),
                                     {{kS, FStolCode}});
        StolName = table.isEmpty() ? QString() : table.first().value(QStringLiteral("STOLNAME")).toString();
        StolOpen = !table.isEmpty() && table.first().value(QStringLiteral("STOLSTCODE")).toInt() == 1;
        StolBasicFloat = table.isEmpty() ? 0 : table.first().value(QStringLiteral("BASICFLOAT")).toDouble();
    } else {
        StolName.clear();
        StolOpen = false;
        StolBasicFloat = 0;
    }
    // The count source is one of three fixed joins, chosen by the kind.
    QString current;
    switch (FCountSource(FOperKind)) {
    case CountSource::CurChip: current = QStringLiteral("s.CHIPCOUNT"); break;
    case CountSource::Stock: current = QStringLiteral("c.CHIPCOUNT"); break;
    case CountSource::BasicFloat: current = QStringLiteral("b.CHIPCOUNT"); break;
    }
    // Every denomination except the reserved one is listed. The left joins leave missing counts
    // null, which toInt turns into 0. :S is bound once and used in both joins.
    const QString sql =
        QStringLiteral("select c.CHIPCODE, c.CHIPNAME, c.CHIPPRICE, %1 as CUR, b.CHIPCOUNT as BASIC from Chips c "
                       "left join CurChip s on s.STOLCODE = :S and s.CHIPCODE = c.CHIPCODE "
                       "left join OpenFloat b on b.STOLCODE = :S and b.CHIPCODE = c.CHIPCODE "
                       "where c.CHIPCODE <> :R order by c.CHIPPRICE, c.CHIPCODE")
            .arg(current);
    RxChip.clear();
    for (const QVariantMap &r :
         Sql::rows(m_dm.ZConnection, sql, {{kS, FStolCode}, {QStringLiteral("R"), ReservedChipCode}})) {
        ChipRow row;
        row.chipCode = r.value(QStringLiteral("CHIPCODE")).toInt();
        row.chipName = r.value(QStringLiteral("CHIPNAME")).toString();
        row.chipPrice = r.value(QStringLiteral("CHIPPRICE")).toDouble();
        row.chipCount = r.value(QStringLiteral("CUR")).toInt();
        row.basicCount = r.value(QStringLiteral("BASIC")).toInt();
        RxChip.append(row);
    }
    FOperSum = 0;
    FNewSum = FChipSum;
}

// Only adding and removing kinds have a new count; every other kind answers 0.
int StolChipRules::NewChip(const ChipRow &row) const
{
    if (addsTo(FOperKind))
        return row.chipCount + row.needChip;
    if (takesAway(FOperKind))
        return row.chipCount - row.needChip;
    return 0;
}

// By denomination: a credit of 4 chips priced 25 gives oper 100, so FOperSum is -100 and FNewSum
// is the value of the counts left. In money, the typed sum is signed and added to FChipSum: a
// credit of 500 from 300 gives -200 and is refused. The over-removal warning is said on every
// call; the negative-money one only when showMessages is set.
bool StolChipRules::CheckInput(bool rewriteMoney, bool showMessages)
{
    const int sign = takesAway(FOperKind) ? -1 : 1;
    bool valid = true;
    double oper = 0;
    double after = 0;
    for (const ChipRow &row : std::as_const(RxChip)) {
        // Counts are whole numbers from 0: a negative one would shrink the value while
        // the writers skip its row.
        if (row.needChip < 0)
            valid = false;
        oper += row.needChip * row.chipPrice;
        after += NewChip(row) * row.chipPrice;
        if (NewChip(row) < 0 && row.needChip >= 0) {
            say(QStringLiteral("Фишек номинала ") + row.chipName + QStringLiteral(" нельзя забрать больше, чем есть!"));
            valid = false;
        }
    }
    FOperSum = sign * oper;
    FNewSum = after;
    if (!ByChips) {
        if (rewriteMoney)
            MoneyText = sumText(oper);
        bool ok = false;
        const double money = MoneyText.toDouble(&ok);
        if (MoneyText.isEmpty() || !ok || money < 0) {
            // Empty, unparsable or negative money text makes the count invalid and treats the
            // operation as worth 0.
            valid = false;
            FOperSum = 0;
        } else {
            FOperSum = sign * money;
        }
        FNewSum = FChipSum + FOperSum;
        if (FNewSum < 0) {
            valid = false;
            if (showMessages)
                say(QStringLiteral("Сумма денег не может быть отрицательной!"));
        }
    }
    return valid;
}

void StolChipRules::SetZeroFloat()
{
    for (ChipRow &row : RxChip)
        row.needChip = 0;
    // Switching to money starts from a typed sum of 0 with the totals back at the table's value.
    MoneyText = QStringLiteral("0");
    FOperSum = 0;
    FNewSum = FChipSum;
}

void StolChipRules::postAll(const std::function<int(const ChipRow &)> &count)
{
    // The rows are posted quietly, then recomputed once.
    const bool live = ChipRowsLive;
    ChipRowsLive = false;
    for (ChipRow &row : RxChip)
        row.needChip = count(row);
    ChipRowsLive = live;
    // Called once with rewriteMoney, so the money field follows the chip value of the prefill.
    CheckInput(true, false);
}

void StolChipRules::SetBasicFloat()
{
    if (ByChips) {
        // Example: with a basic count of 10 and 6 on the table, a fill prefills 4 and a credit 0.
        // Other kinds prefill the basic count itself.
        postAll([this](const ChipRow &r) {
            if (FOperKind == ChipKind::Fill)
                return r.basicCount > r.chipCount ? r.basicCount - r.chipCount : 0;
            if (FOperKind == ChipKind::Credit)
                return r.chipCount > r.basicCount ? r.chipCount - r.basicCount : 0;
            return r.basicCount;
        });
        return;
    }
    // In money, a basic float of 5000 with 3200 on the table prefills a fill of 1800 and a credit
    // of 0.
    const double b = StolBasicFloat;
    double sum = b;
    if (FOperKind == ChipKind::Fill)
        sum = b > FChipSum ? b - FChipSum : 0;
    else if (FOperKind == ChipKind::Credit)
        sum = b < FChipSum ? FChipSum - b : 0;
    FOperSum = sum;
    setMoneyText(sumText(sum));
}

void StolChipRules::SetCurrentFloat()
{
    if (ByChips) {
        postAll([](const ChipRow &r) { return r.chipCount; });
        return;
    }
    FOperSum = FChipSum;
    setMoneyText(sumText(FChipSum));
}

void StolChipRules::setNeedChip(int row, int count)
{
    // Out-of-range rows are ignored.
    if (row < 0 || row >= RxChip.size())
        return;
    RxChip[row].needChip = count;
    if (ChipRowsLive)
        CheckInput(true, false);
}

void StolChipRules::setMoneyText(const QString &text)
{
    MoneyText = text;
    if (!ChipDialogOpening)
        CheckInput(false, false);
}

void StolChipRules::setByChips(bool byChips)
{
    // A kind counted in money is never switched to denominations.
    if (byChips && !kindCountsByChips())
        return;
    ByChips = byChips;
    if (byChips)
        CheckInput(true, false);
    else
        SetZeroFloat();
}

void StolChipRules::setTable(int stolCode)
{
    FStolCode = stolCode;
    LoadChips();
}

QList<QPair<int, QString>> StolChipRules::tableChoices() const
{
    QList<QPair<int, QString>> out;
    for (const QVariantMap &r :
         Sql::rows(m_dm.ZConnection,
                   QStringLiteral("select STOLCODE, STOLNAME from Stoly where ISACTIVE = 1 order by STOLNAME")))
        out.append({r.value(QStringLiteral("STOLCODE")).toInt(), r.value(QStringLiteral("STOLNAME")).toString()});
    return out;
}

bool StolChipRules::validateSave(const QDateTime &chosen)
{
    OperTime = WallTime::toSeconds(chosen);
    // The window is half-open: a time exactly at FDayEnd is refused.
    if (OperTime < FDayBegin || OperTime >= FDayEnd) {
        say(QStringLiteral("Время выходит за рамки операционного дня!"));
        return false;
    }
    // The closed-day check runs again at save, since the day may have been closed after prepare.
    if (dayClosed(FDayBegin)) {
        say(QStringLiteral("День закрыт! Операцию выполнить невозможно!"));
        return false;
    }
    bool valid = CheckInput(false, true);
    // Made positive before AmountRule and kept positive for result().
    FOperSum = qAbs(FOperSum);
    if (valid && !AmountRule::fits(FOperSum)) {
        say(AmountRule::refusal(FOperSum));
        valid = false;
    }
    // Only table kinds with a table are checked, against the state read now. Closing, fill and
    // credit need an open table (STOLSTCODE 1), and an opening float needs one that is not open.
    // Unlike the earlier checks these don't return at once, so one save can say several refusals.
    if (FStolCode != 0 && isTableKind(FOperKind)) {
        const QVariant state = Sql::scalar(m_dm.ZConnection, QStringLiteral("select STOLSTCODE from Stoly where STOLCODE = :S"),
                                           {{kS, FStolCode}});
        const bool open = state.toInt() == 1;
        if (!open && FOperKind >= ChipKind::CloseFloat && FOperKind <= ChipKind::Credit) {
            say(QStringLiteral("Стол уже закрыт! Операцию выполнить невозможно!"));
            valid = false;
        } else if (open && FOperKind == ChipKind::OpenFloat) {
            say(QStringLiteral("Стол уже открыт! Операцию выполнить невозможно!"));
            valid = false;
        }
    }
    return valid;
}

// The shortest text that reads back as the same double, for example 12.5 gives "12.5".
QString StolChipRules::sumText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }
QString StolChipRules::currentTotalText() const { return QStringLiteral(" ") + sumText(FChipSum) + QStringLiteral("$"); }
QString StolChipRules::changeTotalText() const { return sumText(FOperSum) + QStringLiteral("$"); }
QString StolChipRules::newTotalText() const { return sumText(FNewSum) + QStringLiteral("$"); }

ChipOperResult StolChipRules::result() const
{
    ChipOperResult r;
    r.operKind = FOperKind;
    r.stolCode = FStolCode;
    // The value is handed on unsigned; the direction follows from the kind.
    r.operSum = qAbs(FOperSum);
    r.operTime = OperTime;
    r.newSum = FNewSum;
    r.byChips = ByChips;
    r.rows = RxChip;
    return r;
}
