/*
 * Keeps one period's day roster: one row for each active staff member, with one cell per day
 * holding a shift code and name. setPeriod fixes the dates; NewTab builds empty rows, and LoadTab
 * fills them from DayGraf and records a fingerprint of what was stored. setCell edits a cell, and
 * IsTab tells whether a change clashes with a closed day or with a table roster. save writes only
 * the period it loaded: it refuses when the stored fingerprint has changed, leaves closed days
 * untouched and replaces the rows of the open days.
 */
#include "DayRoster.h"

#include "DayGuard.h"
#include "Logging.h"
#include "RosterLock.h"
#include "RosterRows.h"
#include "Sql.h"
#include "WallTime.h"

#include <QHash>
#include <QStringList>

namespace {
using RosterRows::NameLength;
using RosterRows::CodeWidth;
using RosterRows::fingerprintOf;

// Builds the timestamp stored for a date, at midnight unless a time is given.
QDateTime at(const QDate &date, const QTime &time = QTime(0, 0)) { return WallTime::make(date, time); }

// The statement runs once per staff member. Its block refers to its own variables with a
// colon, which the named-parameter path would take for parameters: it is prepared here with
// positional parameters, once for the whole save.
const QString InsertPeriodRows = QStringLiteral(
    "execute block (p smallint = ?, first_day timestamp = ?, codes blob sub_type text = ?) as\n"
    "declare i integer = 0;\n"
    "declare n integer;\n"
    "declare c varchar(6);\n"
    "begin\n"
    "  n = char_length(codes) / 6;\n"
    "  while (i < n) do begin\n"
    "    c = substring(codes from :i * 6 + 1 for 6);\n"
    "    if (trim(:c) <> '') then\n"
    "      insert into DayGraf (SMCODE, PERSCODE, WORKDATE) values (cast(:c as smallint), :p, dateadd(:i day to :first_day));\n"
    "    i = i + 1;\n"
    "  end\n"
    "end");

// What is stored for a period, summed up on the server: the number of rows and a sum of
// their hashes. A save compares it with the one taken at the load to notice another
// workstation's save of the period.
const QString DayRowHash = QStringLiteral(
    "mod(hash(coalesce(PERSCODE, -1) || '|' || coalesce(SMCODE, -1) || '|' || WORKDATE), 1000000007)");
} // namespace

// Only the dates change; save keeps refusing until LoadTab has read the new period.
void DayRoster::setPeriod(const QDate &begin, const QDate &end)
{
    m_begin = begin;
    m_end = end;
}

int DayRoster::dayCount() const
{
    if (!m_begin.isValid() || !m_end.isValid() || m_end < m_begin)
        return 0;
    // Both ends count: a first to third of a month gives 3; an end before the begin, or an invalid
    // date, gives 0.
    return static_cast<int>(m_begin.daysTo(m_end)) + 1;
}

int DayRoster::dayOf(const QDate &date) const
{
    const qint64 d = m_begin.daysTo(date);
    // Gives the zero-based column of a date, or -1 when the date is outside the period.
    return d >= 0 && d < dayCount() ? static_cast<int>(d) : -1;
}

QString DayRoster::fieldName(const QDate &date)
{
    // Writes day, month and year without leading zeros; dateOfField splits such a name back, and
    // anything without exactly three parts gives an invalid date.
    return QStringLiteral("%1.%2.%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QDate DayRoster::dateOfField(const QString &field)
{
    const QStringList parts = field.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    return QDate(parts.at(2).toInt(), parts.at(1).toInt(), parts.at(0).toInt());
}

void DayRoster::readShifts()
{
    // The shifts are read in order of their begin times, which is also the order in which
    // shiftByName and shiftByCode search them.
    m_shifts.clear();
    for (const QVariantMap &r :
         Sql::rows(m_db, QStringLiteral("select SMCODE, SMNAME, SMBEGIN, SMEND from smena order by SMBEGIN"))) {
        Shift s;
        s.code = r.value(QStringLiteral("SMCODE")).toInt();
        s.name = r.value(QStringLiteral("SMNAME")).toString();
        s.smBegin = WallTime::wall(r.value(QStringLiteral("SMBEGIN")).toDateTime());
        s.smEnd = WallTime::wall(r.value(QStringLiteral("SMEND")).toDateTime());
        m_shifts << s;
    }
}

const DayRoster::Shift *DayRoster::shiftByCode(const QVariant &code) const
{
    // A null code stands for an empty cell and matches no shift.
    if (code.isNull())
        return nullptr;
    for (const Shift &s : m_shifts)
        if (s.code == code.toInt())
            return &s;
    return nullptr;
}

const DayRoster::Shift *DayRoster::shiftByName(const QString &name) const
{
    for (const Shift &s : m_shifts)
        if (s.name == name)
            return &s;
    return nullptr;
}

int DayRoster::rowOf(int persCode) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (m_rows[static_cast<size_t>(r)].person.persCode == persCode)
            return r;
    return -1;
}

void DayRoster::NewTab()
{
    readShifts();
    // Only active members who have not been fired are listed, ordered by position and then by
    // name; any rows from before are dropped.
    const QList<QVariantMap> staff =
        Sql::rows(m_db, QStringLiteral("select p.PERSCODE, p.FIO, ps.POSNAME from Person p "
                                       "join Positions ps on ps.POSCODE = p.POSCODE "
                                       "where p.ISACTIVE = 1 and p.FIREDATE is null order by p.POSCODE, p.FIO"));
    m_rows.clear();
    m_rows.reserve(static_cast<size_t>(staff.size()));
    const size_t days = static_cast<size_t>(dayCount());
    for (const QVariantMap &s : staff) {
        Row row;
        row.person.persCode = s.value(QStringLiteral("PERSCODE")).toInt();
        row.person.fio = s.value(QStringLiteral("FIO")).toString().left(NameLength);
        row.person.posName = s.value(QStringLiteral("POSNAME")).toString().left(NameLength);
        // Every row gets one empty cell per day of the period.
        row.cells.resize(days);
        m_rows.push_back(std::move(row));
    }
}

void DayRoster::LoadTab()
{
    // Until the load completes there is nothing the save may replace.
    m_loadedBegin = QDate();
    m_loadedEnd = QDate();
    // The rows and their summary from one statement, so both see the same stored roster.
    const QList<QVariantMap> stored = Sql::rows(
        m_db,
        QStringLiteral("select PERSCODE, WORKDATE, SMCODE, count(*) over () as N, sum(%1) over () as S from DayGraf "
                       "where WORKDATE >= :b and WORKDATE < :e")
            .arg(DayRowHash),
        {{QStringLiteral("b"), at(m_begin)}, {QStringLiteral("e"), at(m_end.addDays(1))}});
    // The rows are rebuilt after the query, so they hold the shifts as they are now.
    NewTab();
    QHash<int, int> rowByCode;
    for (int r = 0; r < rowCount(); ++r)
        rowByCode.insert(m_rows[static_cast<size_t>(r)].person.persCode, r);
    for (const QVariantMap &g : stored) {
        const Shift *shift = shiftByCode(g.value(QStringLiteral("SMCODE")));
        const QVariant code = g.value(QStringLiteral("PERSCODE"));
        const int day = dayOf(g.value(QStringLiteral("WORKDATE")).toDateTime().date());
        // A stored row is skipped when its shift is unknown, it has no person, its date lies
        // outside the period or its person is not among the active staff. Because save deletes
        // every open day before inserting, such rows are gone after the next save.
        if (!shift || code.isNull() || day < 0 || !rowByCode.contains(code.toInt()))
            continue;
        // When one person has two stored rows on the same day, the last one read fills the cell.
        m_rows[static_cast<size_t>(rowByCode.value(code.toInt()))].cells[static_cast<size_t>(day)] =
            Cell{shift->code, shift->name};
    }
    CalcDays();
    // The loaded bounds are set only here, so a load that throws leaves save refusing.
    m_loadedBegin = m_begin;
    m_loadedEnd = m_end;
    m_fingerprint = stored.isEmpty() ? fingerprintOf(0, {})
                                     : fingerprintOf(stored.first().value(QStringLiteral("N")),
                                                     stored.first().value(QStringLiteral("S")));
}

void DayRoster::CalcDays()
{
    for (Row &row : m_rows) {
        row.days = 0;
        for (const Cell &c : row.cells)
            if (!c.isEmpty())
                ++row.days;
    }
}

void DayRoster::setCell(int row, int day, const QVariant &smCode)
{
    // vector::at throws std::out_of_range for a row or day that does not exist. An unknown or null
    // code clears the cell, and only this row's count of days is taken again.
    Row &r = m_rows.at(static_cast<size_t>(row));
    const Shift *shift = shiftByCode(smCode);
    r.cells.at(static_cast<size_t>(day)) = shift ? Cell{shift->code, shift->name} : Cell{};
    r.days = 0;
    for (const Cell &c : r.cells)
        if (!c.isEmpty())
            ++r.days;
}

QString DayRoster::storedFingerprint() const
{
    const QList<QVariantMap> r = Sql::rows(
        m_db,
        QStringLiteral("select count(*) as N, sum(%1) as S from DayGraf where WORKDATE >= :b and WORKDATE < :e").arg(DayRowHash),
        {{QStringLiteral("b"), at(m_begin)}, {QStringLiteral("e"), at(m_end.addDays(1))}});
    return fingerprintOf(r.value(0).value(QStringLiteral("N")), r.value(0).value(QStringLiteral("S")));
}

QSet<QDate> DayRoster::closedDates(bool lockOpenDays) const
{
    QSet<QDate> closed;
    if (dayCount() == 0)
        return closed;
    // The instant ClosedCheckTime on each date decides which operating day the date belongs to.
    const QList<QVariantMap> days = Sql::rows(
        m_db,
        QStringLiteral("select DAYBEGIN, DAYEND, DAYSTATE from OperDay where DAYEND > :first and DAYBEGIN <= :last"),
        {{QStringLiteral("first"), at(m_begin, ClosedCheckTime)}, {QStringLiteral("last"), at(m_end, ClosedCheckTime)}});
    QSet<QDateTime> toLock;
    for (int d = 0; d < dayCount(); ++d) {
        const QDateTime t = at(dateAt(d), ClosedCheckTime);
        for (const QVariantMap &day : days) {
            const QDateTime b = WallTime::wall(day.value(QStringLiteral("DAYBEGIN")).toDateTime());
            const QDateTime e = WallTime::wall(day.value(QStringLiteral("DAYEND")).toDateTime());
            if (!(b <= t && t < e))
                continue;
            const QVariant state = day.value(QStringLiteral("DAYSTATE"));
            // State 0 marks a closed date and state 1 an open day to lock; any other state, or
            // none, is neither. The search stops at the first operating day that holds the
            // instant.
            if (!state.isNull() && state.toInt() == 0)
                closed.insert(dateAt(d));
            else if (!state.isNull() && state.toInt() == 1)
                toLock.insert(b);
            break;
        }
    }
    // A day closing meanwhile and this save never pass each other (see DayGuard).
    if (lockOpenDays)
        for (const QDateTime &b : toLock)
            DayGuard::lockOpenDay(m_db, b);
    return closed;
}

bool DayRoster::isDateClosed(const QSqlDatabase &db, const QDate &date)
{
    const QVariant state =
        Sql::scalar(db, QStringLiteral("select DAYSTATE from OperDay where DAYBEGIN <= :t and DAYEND > :t"),
                    {{QStringLiteral("t"), at(date, ClosedCheckTime)}});
    // Only state 0 counts as closed; a date with no operating day is open.
    return !state.isNull() && state.toInt() == 0;
}

QString DayRoster::IsTab(int row, int day, const QString &newText) const
{
    try {
        const QDate date = dateAt(day);
        if (isClosed(date))
            return fieldName(date) + QStringLiteral(" - день закрыт!");
        const Cell &old = cell(row, day);
        // Clearing an empty cell, or setting the same shift name again, needs no check.
        if (old.isEmpty() || old.name == newText)
            return {};
        const Shift *shift = shiftByCode(old.smCode);
        if (!shift)
            return {};
        // The old shift's window on that date as the table roster stores its slots: a
        // shift that begins after midnight has them on the next date.
        const TableRoster::Window w = TableRoster::window(*shift, date);
        const QVariant found = Sql::scalar(
            m_db,
            QStringLiteral("select first 1 PERSCODE from HGraf where PERSCODE = :p and WORKDAY = :d "
                           "and TBEGIN >= :b and TBEGIN < :e"),
            {{QStringLiteral("p"), person(row).persCode},
             {QStringLiteral("d"), at(date)},
             {QStringLiteral("b"), w.begin},
             {QStringLiteral("e"), w.end}});
        // No table-roster slot of this person in the old shift's window means the change is
        // allowed.
        if (found.isNull())
            return {};
        return person(row).fio + QStringLiteral(" имеет расписание по столам на смену ") + shift->name
            + QStringLiteral(" !");
    } catch (const std::exception &e) {
        // The check could not be made: the change is allowed.
        logFailure(lcDb(), QStringLiteral("table roster check of a day roster change not made"), e);
        return {};
    }
}

void DayRoster::save()
{
    // Throws when no load has completed or when setPeriod has moved the dates since the load.
    if (!m_loadedBegin.isValid() || m_begin != m_loadedBegin || m_end != m_loadedEnd)
        throw std::logic_error("the roster saves the period it loaded");
    QString saved;
    Sql::runWrite(m_db, [&] {
        if (m_beforeSave)
            m_beforeSave();
        // The lock is taken before the comparison, so the comparison, the deletes and the inserts
        // all run after it inside the same write.
        RosterLock::take(m_db, RosterLock::Kind::DayRoster);
        if (storedFingerprint() != m_fingerprint)
            throw ChangedElsewhere();
        const QSet<QDate> closed = closedDates(true);

        // The open dates in runs of consecutive days: one delete per run.
        for (int d = 0; d < dayCount();) {
            if (closed.contains(dateAt(d))) {
                ++d;
                continue;
            }
            int last = d;
            while (last + 1 < dayCount() && !closed.contains(dateAt(last + 1)))
                ++last;
            Sql::exec(m_db, QStringLiteral("delete from DayGraf where WORKDATE >= :b and WORKDATE < :e"),
                      {{QStringLiteral("b"), at(dateAt(d))}, {QStringLiteral("e"), at(dateAt(last + 1))}});
            d = last + 1;
        }

        // One statement per staff member: the shift codes of the period's days in one
        // bound text, inserted on the server.
        Sql::Batch inserter(m_db, InsertPeriodRows, QStringLiteral("day roster save"));
        for (const Row &row : m_rows) {
            QString codes;
            codes.reserve(dayCount() * CodeWidth);
            bool any = false;
            for (int d = 0; d < dayCount(); ++d) {
                const Cell &c = row.cells[static_cast<size_t>(d)];
                const bool write = !c.isEmpty() && !closed.contains(dateAt(d));
                // Each day takes CodeWidth characters: its shift code right-justified, or blanks
                // for an empty or closed day. The block reads the text in pieces of six, so
                // CodeWidth and that width must agree.
                codes += write ? QString::number(c.smCode.toInt()).rightJustified(CodeWidth) : QString(CodeWidth, QLatin1Char(' '));
                any = any || write;
            }
            // A member with no day to write sends no statement.
            if (any)
                inserter.run({row.person.persCode, at(m_begin), codes});
        }
        // What this save leaves, as its own transaction sees it.
        saved = storedFingerprint();
    });
    // The fingerprint is replaced only once the write has returned, so a failed save keeps the one
    // taken at the load.
    m_fingerprint = saved;
}
