/*
 * Holds one date's shift as a grid in memory, with rows for the planned table staff and one cell
 * per time slot, and reads it from and writes it to HGraf. LoadTab re-reads the shift book and
 * tables and computes the window. It then reads the stored rows, infers PeriodMin from their
 * lengths, rebuilds the grid through NewTab and fills the cells. Last, it records a fingerprint of
 * the rows read together with the window. save and DelTab run inside Sql::runWrite. save locks the
 * roster and compares the stored fingerprint with the loaded one, so a shift rewritten since the
 * load is refused. Generate fills an emptied grid by rotating staff over the tables.
 */
#include "TableRoster.h"

#include "DayGuard.h"
#include "DayRoster.h"
#include "RosterLock.h"
#include "RosterRows.h"
#include "Sql.h"
#include "WallTime.h"

#include <QHash>
#include <algorithm>
#include <QMap>

namespace {
using RosterRows::NameLength;
using RosterRows::CodeWidth;
using RosterRows::fingerprintOf;
// Position names read by readStaff are cut to this many characters.
constexpr int PosNameLength = 40;

// A null column stays an invalid QDateTime, so callers test isValid instead of converting a null.
QDateTime wallValue(const QVariant &v) { return v.isNull() ? QDateTime() : WallTime::wall(v.toDateTime()); }

// The grid staff of a date and shift: the day roster's rows of live, employed staff of a
// table position. A person planned twice counts once. The date's roster rows are read once
// along their index (a test per person would read the whole date's rows for each).
const QString StaffFrom = QStringLiteral(
    "from Person p join Positions ps on ps.POSCODE = p.POSCODE "
    "join (select distinct PERSCODE from DayGraf where SMCODE = :s and WORKDATE >= :d and WORKDATE < :d1) g "
    "on g.PERSCODE = p.PERSCODE "
    "where p.ISACTIVE = 1 and p.FIREDATE is null and ps.POSDEALER <> 0");

// One staff member's slots of the shift in one statement: the table codes of the slots in
// one bound text, the slot times made on the server from the shift's begin, the slot
// length and the shift's end. The block refers to its own variables with a colon, so it is
// prepared with positional parameters, once for the whole save.
const QString InsertSlotRows = QStringLiteral(
    "execute block (p smallint = ?, wd timestamp = ?, b timestamp = ?, e timestamp = ?, per integer = ?, "
    "codes blob sub_type text = ?) as\n"
    "declare i integer = 0;\n"
    "declare n integer;\n"
    "declare c varchar(6);\n"
    "declare tb timestamp;\n"
    "declare te timestamp;\n"
    "begin\n"
    "  n = char_length(codes) / 6;\n"
    "  while (i < n) do begin\n"
    "    c = substring(codes from :i * 6 + 1 for 6);\n"
    "    if (trim(:c) <> '') then begin\n"
    "      tb = dateadd(:i * :per minute to :b);\n"
    "      te = dateadd(:per minute to :tb);\n"
    "      if (te > e) then te = e;\n"
    "      insert into HGraf (PERSCODE, STOLCODE, WORKDAY, TBEGIN, TEND) values (:p, cast(:c as smallint), :wd, :tb, :te);\n"
    "    end\n"
    "    i = i + 1;\n"
    "  end\n"
    "end");

// A shift's rows are those of the roster WORKDAY whose begin lies in [b, e). Reading, deleting and
// fingerprinting all use this test, so all three see the same rows.
const QString InWindow = QStringLiteral("WORKDAY = :d and TBEGIN >= :b and TBEGIN < :e");
const QString StoredRows = QStringLiteral("select PERSCODE, STOLCODE, TBEGIN, TEND from HGraf where ") + InWindow;

// What is stored for a shift, summed up from its rows as read: their number and the sum of
// a hash of each (in any order), compared at the save with the one taken at the load. Worked
// out here rather than by the server, whose hash of the rows took longer than reading them.
QString fingerprintOfRows(const QList<QVariantMap> &rows)
{
    // A null code or time hashes as -1, so a missing value still adds a term to the row's hash.
    const auto code = [](const QVariant &v) { return v.isNull() ? -1 : v.toInt(); };
    const auto time = [](const QVariant &v) { return v.isNull() ? qint64(-1) : v.toDateTime().toMSecsSinceEpoch(); };
    // The row hashes are added, so the order the server returns rows in does not change the
    // fingerprint. Overflow wraps, because the sum is unsigned.
    quint64 sum = 0;
    for (const QVariantMap &r : rows)
        sum += qHashMulti(0, code(r.value(QStringLiteral("PERSCODE"))), code(r.value(QStringLiteral("STOLCODE"))),
                          time(r.value(QStringLiteral("TBEGIN"))), time(r.value(QStringLiteral("TEND"))));
    // The row count goes in as well, so the fingerprint covers both the number of rows and their
    // content.
    return fingerprintOf(rows.size(), static_cast<qlonglong>(sum));
}
} // namespace

// ---- Date, shift and the shift window ------------------------------------------------------

const QList<TableRoster::Shift> &TableRoster::readShifts()
{
    // The list is cleared first so a re-read replaces it. Shifts lacking a begin or an end are
    // dropped, so shiftByCode and setShift never find them.
    m_shifts.clear();
    for (const QVariantMap &r :
         Sql::rows(m_db, QStringLiteral("select SMCODE, SMNAME, SMBEGIN, SMEND from smena order by SMBEGIN, SMCODE"))) {
        Shift s;
        s.code = r.value(QStringLiteral("SMCODE")).toInt();
        s.name = r.value(QStringLiteral("SMNAME")).toString();
        s.smBegin = wallValue(r.value(QStringLiteral("SMBEGIN")));
        s.smEnd = wallValue(r.value(QStringLiteral("SMEND")));
        if (s.smBegin.isValid() && s.smEnd.isValid())
            m_shifts << s;
    }
    return m_shifts;
}

// The returned pointer points into m_shifts and must not be kept across the next readShifts.
const TableRoster::Shift *TableRoster::shiftByCode(int code) const
{
    for (const Shift &s : m_shifts)
        if (s.code == code)
            return &s;
    return nullptr;
}

bool TableRoster::setShift(int code)
{
    // An unknown code leaves m_smCode unchanged.
    if (!shiftByCode(code))
        return false;
    m_smCode = code;
    return true;
}

TableRoster::Window TableRoster::window(const Shift &shift, const QDate &date)
{
    auto on = [&](const QDateTime &stored) {
        // A stored bound sits on a base date, and a day-of-month above 1 means the next day.
        // Example: a shift stored from 20:00 on day 1 to 04:00 on day 2, placed on date D, gives D
        // 20:00 to D+1 04:00.
        return WallTime::make(stored.date().day() > 1 ? date.addDays(1) : date, stored.time());
    };
    return {on(shift.smBegin), on(shift.smEnd)};
}

void TableRoster::ChangeSmena()
{
    const Shift *s = shift();
    // Without a shift or a date the window is left invalid, so slotStarts later yields no slots.
    m_window = s && m_date.isValid() ? window(*s, m_date) : Window{};
}

// ---- Slots ----------------------------------------------------------------------------------

QList<QDateTime> TableRoster::slotStarts(const QDateTime &begin, const QDateTime &end, int periodMin)
{
    QList<QDateTime> out;
    // A zero or negative period would never advance t, so it yields no slots.
    if (periodMin <= 0 || !begin.isValid() || !end.isValid())
        return out;
    // Example: 20:00 to 22:10 at 20 minutes gives 7 starts, 20:00 through 22:00; the last slot is
    // only 10 minutes long.
    for (QDateTime t = begin; t < end; t = t.addSecs(periodMin * 60))
        out << t;
    return out;
}

int TableRoster::shiftHours(const QDateTime &begin, const QDateTime &end)
{
    if (!begin.isValid() || !end.isValid())
        return 0;
    const int h1 = begin.time().hour();
    int h2 = end.time().hour();
    if (end.time().minute() == 0)
        h2 = h2 == 0 ? 23 : h2 - 1;
    // Examples: 10:00 to 18:00 gives h1=10 and h2=17, so 8. 20:00 to 04:00 gives h1=20 and h2=3,
    // which wraps past midnight to 25-20+3=8. An end at 00:00 counts up to hour 23.
    return h2 >= h1 ? h2 - h1 + 1 : 25 - h1 + h2;
}

QString TableRoster::slotName(const QTime &time)
{
    // Minutes other than zero are not padded, so 20:05 becomes "20:5".
    return QStringLiteral("%1:%2").arg(time.hour()).arg(time.minute() == 0 ? QStringLiteral("00")
                                                                         : QString::number(time.minute()));
}

QDateTime TableRoster::slotEnd(int slot) const
{
    // The last slot ends at the window end, so it may be shorter than PeriodMin.
    return slot + 1 < slotCount() ? m_slots.at(slot + 1) : m_window.end;
}

// ---- Lists ----------------------------------------------------------------------------------

const QList<TableRoster::Table> &TableRoster::readTables()
{
    m_tables.clear();
    // Only active tables are listed. LoadTab skips stored rows that name any other table.
    for (const QVariantMap &r : Sql::rows(
             m_db, QStringLiteral("select STOLCODE, STOLNAME from Stoly where ISACTIVE = 1 order by STOLNAME, STOLCODE")))
        m_tables << Table{r.value(QStringLiteral("STOLCODE")).toInt(), r.value(QStringLiteral("STOLNAME")).toString()};
    return m_tables;
}

const TableRoster::Table *TableRoster::tableByCode(int code) const
{
    for (const Table &t : m_tables)
        if (t.code == code)
            return &t;
    return nullptr;
}

QVariantMap TableRoster::windowParams() const
{
    // Callers pick the names their statement uses. s, d and d1 select the roster staff; d, b and e
    // select a shift's HGraf rows.
    return {{QStringLiteral("s"), m_smCode},
            {QStringLiteral("d"), WallTime::make(m_date)},
            {QStringLiteral("d1"), WallTime::make(m_date.addDays(1))},
            {QStringLiteral("b"), m_window.begin},
            {QStringLiteral("e"), m_window.end}};
}

QList<TableRoster::Person> TableRoster::readStaff() const
{
    QList<Person> out;
    const QVariantMap p = windowParams();
    // Only s, d and d1 are bound, the three names StaffFrom uses.
    for (const QVariantMap &r :
         Sql::rows(m_db,
                   QStringLiteral("select p.PERSCODE, p.FIO, p.POSCODE, ps.POSNAME ") + StaffFrom
                       + QStringLiteral(" order by p.POSCODE, p.FIO, p.PERSCODE"),
                   {{QStringLiteral("s"), p.value(QStringLiteral("s"))},
                    {QStringLiteral("d"), p.value(QStringLiteral("d"))},
                    {QStringLiteral("d1"), p.value(QStringLiteral("d1"))}}))
        out << Person{r.value(QStringLiteral("PERSCODE")).toInt(), r.value(QStringLiteral("FIO")).toString().left(NameLength),
                      r.value(QStringLiteral("POSNAME")).toString().left(PosNameLength),
                      r.value(QStringLiteral("POSCODE")).toInt()};
    return out;
}

QList<int> TableRoster::readRotationStaff(int posDealer, int posCode) const
{
    QList<int> out;
    const QVariantMap p = windowParams();
    QVariantMap params{{QStringLiteral("s"), p.value(QStringLiteral("s"))},
                       {QStringLiteral("d"), p.value(QStringLiteral("d"))},
                       {QStringLiteral("d1"), p.value(QStringLiteral("d1"))},
                       {QStringLiteral("k"), posDealer}};
    QString sql = QStringLiteral("select p.PERSCODE ") + StaffFrom + QStringLiteral(" and ps.POSDEALER = :k");
    // A posCode of 0 means every position of that POSDEALER kind, taken together.
    if (posCode != 0) {
        sql += QStringLiteral(" and p.POSCODE = :pc");
        params.insert(QStringLiteral("pc"), posCode);
    }
    // The name order fixed here is the order GenerateTab rotates staff in.
    for (const QVariantMap &r : Sql::rows(m_db, sql + QStringLiteral(" order by p.FIO, p.PERSCODE"), params))
        out << r.value(QStringLiteral("PERSCODE")).toInt();
    return out;
}

QList<TableRoster::Position> TableRoster::readRotationPositions() const
{
    QList<Position> out;
    const QVariantMap p = windowParams();
    // Ordered by name, then code, so the positions are rotated in that order by Generate.
    for (const QVariantMap &r : Sql::rows(
             m_db,
             QStringLiteral("select distinct ps.POSNAME, ps.POSCODE ") + StaffFrom
                 + QStringLiteral(" and ps.POSDEALER = 2 order by 1, 2"),
             {{QStringLiteral("s"), p.value(QStringLiteral("s"))},
              {QStringLiteral("d"), p.value(QStringLiteral("d"))},
              {QStringLiteral("d1"), p.value(QStringLiteral("d1"))}}))
        out << Position{r.value(QStringLiteral("POSCODE")).toInt(), r.value(QStringLiteral("POSNAME")).toString()};
    return out;
}

// ---- The grid -------------------------------------------------------------------------------

void TableRoster::NewTab()
{
    // Slots and ShiftHours are rebuilt even without a shift. A missing shift or date therefore
    // leaves a grid with no rows and, through an invalid window, no slots.
    m_slots = slotStarts(m_window.begin, m_window.end, PeriodMin);
    ShiftHours = shiftHours(m_window.begin, m_window.end);
    m_rows.clear();
    if (!shift() || !m_date.isValid())
        return;
    const QList<Person> staff = readStaff();
    // Each row starts with slotCount empty cells.
    m_rows.reserve(static_cast<size_t>(staff.size()));
    for (const Person &p : staff)
        m_rows.push_back(Row{p, std::vector<Cell>(static_cast<size_t>(slotCount()))});
}

void TableRoster::LoadTab()
{
    // Both are cleared first, so if a read below throws, save refuses to run for lack of a
    // fingerprint.
    m_fingerprint.clear();
    m_loadedWindow = {};
    readShifts();
    readTables();
    ChangeSmena();
    QList<QVariantMap> stored;
    if (shift() && m_date.isValid())
        stored = Sql::rows(m_db, StoredRows, windowParams());
    // The slot length most of the rows have (ties: the longer); a stored order or a short
    // last slot does not change it.
    QMap<int, int> lengths;
    // Counts the rows of each whole-minute length, skipping rows with a missing begin or end.
    for (const QVariantMap &r : stored) {
        const QDateTime b = wallValue(r.value(QStringLiteral("TBEGIN")));
        const QDateTime e = wallValue(r.value(QStringLiteral("TEND")));
        if (b.isValid() && e.isValid())
            ++lengths[static_cast<int>(b.secsTo(e) / 60)];
    }
    int best = -1;
    // The map iterates lengths in ascending order, and ">=" lets a later, longer length win a tie.
    for (auto it = lengths.cbegin(); it != lengths.cend(); ++it)
        if (best < 0 || it.value() >= lengths.value(best))
            best = it.key();
    // Rounds to the nearest 5 minutes. Example: 22 gives 24/5*5=20, and 23 gives 25. With no rows,
    // or a length under 3 minutes, the result is 0 and PeriodMin is kept.
    const int rounded = best > 0 ? (best + 2) / 5 * 5 : 0;
    if (rounded > 0)
        PeriodMin = rounded;
    NewTab();
    // RosterInDb is 1 whenever the window holds stored rows, even if none of them can be shown.
    RosterInDb = stored.isEmpty() ? 0 : 1;

    // A stored row is shown only if its begin equals a slot start exactly.
    QHash<QDateTime, int> slotOf;
    for (int s = 0; s < slotCount(); ++s)
        slotOf.insert(m_slots.at(s), s);
    QHash<int, int> rowByCode;
    for (int r = 0; r < rowCount(); ++r)
        rowByCode.insert(m_rows[static_cast<size_t>(r)].person.persCode, r);
    for (const QVariantMap &r : stored) {
        const QVariant code = r.value(QStringLiteral("PERSCODE"));
        const QVariant stol = r.value(QStringLiteral("STOLCODE"));
        const Table *table = stol.isNull() ? nullptr : tableByCode(stol.toInt());
        const QDateTime b = wallValue(r.value(QStringLiteral("TBEGIN")));
        // Skipped rows include those with an inactive or unknown table, a null person, a person
        // not on the grid, or a begin off the slot grid. Skipped rows still count in the
        // fingerprint below.
        if (!table || code.isNull() || !rowByCode.contains(code.toInt()) || !slotOf.contains(b))
            continue;
        m_rows[static_cast<size_t>(rowByCode.value(code.toInt()))].cells[static_cast<size_t>(slotOf.value(b))] =
            Cell{table->code, table->name};
    }
    // Recording the window lets save and DelTab tell whether the shift or date has changed since
    // this load.
    m_loadedWindow = m_window;
    // Summed up from the rows shown: both describe the same stored shift.
    m_fingerprint = fingerprintOfRows(stored);
}

int TableRoster::rowOf(int persCode) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (m_rows[static_cast<size_t>(r)].person.persCode == persCode)
            return r;
    return -1;
}

void TableRoster::setCell(int row, int slot, const QVariant &stolCode, const QString &name)
{
    // at() throws std::out_of_range for a row or slot outside the grid.
    Cell &cell = m_rows.at(static_cast<size_t>(row)).cells.at(static_cast<size_t>(slot));
    if (stolCode.isNull()) {
        cell = Cell{};
        return;
    }
    const Table *t = tableByCode(stolCode.toInt());
    // An empty name takes the table list's name. A code missing from the list, given with an empty
    // name, keeps an empty name.
    cell = Cell{stolCode.toInt(), name.isEmpty() && t ? t->name : name};
}

QString TableRoster::days(int row) const
{
    int filled = 0;
    for (const Cell &c : m_rows.at(static_cast<size_t>(row)).cells)
        if (!c.isEmpty())
            ++filled;
    // Each filled cell counts a full PeriodMin, even a short last slot. Example: 7 cells at 20
    // minutes is 140 minutes, shown as "2:20"; 5 minutes shows as "0:5".
    const int minutes = filled * PeriodMin;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60);
}

// ---- Rules and writes -----------------------------------------------------------------------

bool TableRoster::isClosed() const { return DayRoster::isDateClosed(m_db, m_date); }

QStringList TableRoster::Generate()
{
    // The rotation works from a fresh table list and an empty grid, so any hand edits are
    // discarded.
    readTables();
    NewTab();
    QStringList refused;
    // Kind 1 rotates all its staff together. Each kind-2 position rotates separately and writes
    // only into its own staff's rows.
    if (!GenerateTab(1, 0))
        refused << QStringLiteral("Крупье");
    for (const Position &p : readRotationPositions())
        if (!GenerateTab(2, p.code))
            refused << p.name;
    return refused;
}

bool TableRoster::GenerateTab(int posDealer, int posCode)
{
    const QList<int> staff = readRotationStaff(posDealer, posCode);
    const int t = static_cast<int>(m_tables.size());
    const int p = static_cast<int>(staff.size());
    // Example: 4 tables and 6 staff give rest=2; with 4 tables and 4 staff nobody can rest, so
    // nothing is assigned.
    const int rest = p - t; // staff resting in each slot
    if (rest < 1)
        return false;
    // The slots an hour count gives, never more than the grid has.
    const int toFill = std::min(PeriodMin > 0 ? ShiftHours * 60 / PeriodMin : 0, slotCount());
    // The slots after which every staff member has rested once.
    const int k = p / rest + (p % rest != 0 ? 1 : 0);
    // Tables shift by one every k slots only when 1 < k < t. Otherwise each staff member's table
    // sequence is left as the staff offset makes it.
    const bool tablesAdvance = 1 < k && k < t;
    std::vector<int> rowOfStaff;
    rowOfStaff.reserve(static_cast<size_t>(p));
    for (int code : staff)
        rowOfStaff.push_back(rowOf(code));
    int tableOffset = 0;
    int staffOffset = 0;
    for (int s = 1; s <= toFill; ++s) {
        for (int i = 1; i <= t; ++i) {
            // Indices are 1-based and wrap once. Example with t=4 and p=6: in slot 1, staff 1..4
            // take tables 1..4 while 5 and 6 rest; in slot 2, staff 3..6 take tables 1..4 while 1
            // and 2 rest.
            int ti = i + tableOffset;
            if (ti > t)
                ti -= t;
            int si = i + staffOffset;
            if (si > p)
                si -= p;
            const int row = rowOfStaff[static_cast<size_t>(si - 1)];
            const Table &table = m_tables.at(ti - 1);
            // Staff member not found on the grid (rowOf gives -1) is passed over, and their table
            // stays empty in that slot.
            if (row >= 0)
                m_rows[static_cast<size_t>(row)].cells[static_cast<size_t>(s - 1)] = Cell{table.code, table.name};
        }
        staffOffset += rest;
        // The staff offset advances by rest each slot and wraps into 0..p-1.
        if (staffOffset > p - 1)
            staffOffset -= p;
        if (s % k == 0 && tablesAdvance)
            ++tableOffset;
        // The table offset wraps back to 0 after reaching t.
        if (tableOffset > t - 1)
            tableOffset = 0;
    }
    return true;
}

void TableRoster::guardDay() const
{
    // Looks up the operating day that contains the roster date at DayRoster::ClosedCheckTime.
    const QList<QVariantMap> day =
        Sql::rows(m_db, QStringLiteral("select DAYBEGIN, DAYSTATE from OperDay where DAYBEGIN <= :t and DAYEND > :t"),
                  {{QStringLiteral("t"), WallTime::make(m_date, DayRoster::ClosedCheckTime)}});
    if (day.isEmpty())
        return; // a date without an operating day yet is open for planning
    const QVariant state = day.first().value(QStringLiteral("DAYSTATE"));
    // A DAYSTATE of 0 refuses the write, while a null state counts as open.
    if (!state.isNull() && state.toInt() == 0)
        throw DayGuard::DayClosed();
    // The open day is locked inside the caller's transaction.
    DayGuard::lockOpenDay(m_db, day.first().value(QStringLiteral("DAYBEGIN")).toDateTime());
}

void TableRoster::deleteStored() const
{
    Sql::exec(m_db, QStringLiteral("delete from HGraf where ") + InWindow, windowParams());
}

QString TableRoster::storedFingerprint() const
{
    return fingerprintOfRows(Sql::rows(m_db, StoredRows, windowParams()));
}

void TableRoster::DelTab()
{
    if (!shift() || !m_date.isValid())
        return;
    QString left;
    Sql::runWrite(m_db, [&] {
        guardDay();
        deleteStored();
        // Fingerprinting after the delete, in the same transaction, captures what the window now
        // holds, normally no rows.
        left = storedFingerprint();
    });
    RosterInDb = 0;
    // The loaded fingerprint is replaced only when the window is still the loaded one. A later
    // save of that shift then matches the empty store instead of being refused.
    if (m_loadedWindow.begin == m_window.begin && m_loadedWindow.end == m_window.end)
        m_fingerprint = left;
}

void TableRoster::save()
{
    // A save needs a LoadTab of the very window now current. Without one the stored rows could not
    // be compared.
    if (m_fingerprint.isEmpty() || m_loadedWindow.begin != m_window.begin || m_loadedWindow.end != m_window.end)
        throw std::logic_error("the table roster saves the shift it loaded");
    QString saved;
    Sql::runWrite(m_db, [&] {
        // The test hook runs in each attempt before the lock is taken.
        if (m_beforeSave)
            m_beforeSave();
        // The lock is taken before the fingerprint comparison, so the check and the rewrite both
        // run under it.
        RosterLock::take(m_db, RosterLock::Kind::TableRoster);
        if (storedFingerprint() != m_fingerprint)
            throw ChangedElsewhere();
        // The day check comes before the delete, so a closed day throws with nothing written.
        guardDay();
        deleteStored();
        // The block is prepared once and run once for each row that has any filled cell.
        Sql::Batch inserter(m_db, InsertSlotRows, QStringLiteral("table roster save"));
        for (const Row &row : m_rows) {
            QString codes;
            codes.reserve(slotCount() * CodeWidth);
            bool any = false;
            for (const Cell &c : row.cells) {
                // An empty cell becomes blanks, which the block skips. Each field stays at its
                // slot's index, and the server derives the slot's begin as b plus index times
                // PeriodMin.
                codes += c.isEmpty() ? QString(CodeWidth, QLatin1Char(' '))
                                     : QString::number(c.stolCode.toInt()).rightJustified(CodeWidth);
                any = any || !c.isEmpty();
            }
            if (any)
                inserter.run({row.person.persCode, WallTime::make(m_date), m_window.begin, m_window.end, PeriodMin,
                              codes});
        }
        saved = storedFingerprint();
    });
    // The fingerprint becomes what was just written, so a repeated save from this workstation is
    // not refused.
    m_fingerprint = saved;
}
