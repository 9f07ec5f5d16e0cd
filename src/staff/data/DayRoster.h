#pragma once
#include "TableRoster.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <QTime>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <vector>

// The day roster of a period held in memory: one row per working staff member, one cell
// per day naming the shift worked (empty = free). It is loaded from DayGraf and saved back
// as the period's rows, leaving the dates of closed operating days as stored. A save is
// refused when another workstation saved the period after this roster was loaded.
class DayRoster
{
public:
    // Its bounds as stored, so both rosters place a shift on a date by one rule.
    using Shift = TableRoster::Shift;
    struct Person
    {
        int persCode = 0;
        QString fio;     // cut to 30 characters
        QString posName; // cut to 30 characters
    };
    // A cell keeps its shift's code beside the name, so the save never depends on a name
    // that may have been renamed meanwhile.
    struct Cell
    {
        QVariant smCode; // null: free
        QString name;
        bool isEmpty() const { return smCode.isNull(); }
    };

    // The period was saved on another workstation since it was loaded.
    class ChangedElsewhere : public std::runtime_error
    {
    public:
        ChangedElsewhere() : std::runtime_error("the roster was saved on another workstation") {}
    };

    static inline const QString ChangedText =
        QStringLiteral("Расписание изменено на другом рабочем месте. Обновите его и повторите ввод.");

    explicit DayRoster(const QSqlDatabase &db) : m_db(db) {}
    QSqlDatabase database() const { return m_db; }

    void setPeriod(const QDate &begin, const QDate &end);
    QDate begin() const { return m_begin; }
    QDate end() const { return m_end; }
    // Whole days from begin to end inclusive; 0 when the end is before the begin.
    int dayCount() const;
    QDate dateAt(int day) const { return m_begin.addDays(day); }
    int dayOf(const QDate &date) const;

    // A day's field name: day, month and year without leading zeros ("5.3.2006").
    static QString fieldName(const QDate &date);
    static QDate dateOfField(const QString &field);

    // Rebuilds the rows for the period from the staff list, every cell empty.
    void NewTab();
    // Rebuilds and fills from the period's DayGraf rows; remembers what was stored.
    void LoadTab();
    // Recounts the days with a shift of every row.
    void CalcDays();

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const Person &person(int row) const { return m_rows.at(static_cast<size_t>(row)).person; }
    int rowOf(int persCode) const;
    int days(int row) const { return m_rows.at(static_cast<size_t>(row)).days; }
    const Cell &cell(int row, int day) const { return m_rows.at(static_cast<size_t>(row)).cells.at(static_cast<size_t>(day)); }
    // Writes a cell (the shift of that code, or free for null) and recounts the row.
    void setCell(int row, int day, const QVariant &smCode);

    const QList<Shift> &shifts() const { return m_shifts; }
    const Shift *shiftByCode(const QVariant &code) const;
    const Shift *shiftByName(const QString &name) const;

    // Whether a day is closed: the operating day holding that date at 22:00:00 is closed.
    bool isClosed(const QDate &date) const { return isDateClosed(m_db, date); }
    static bool isDateClosed(const QSqlDatabase &db, const QDate &date);
    // The edit guard: the text shown when the change of the cell to newText must be
    // refused, or an empty text when it is allowed.
    QString IsTab(int row, int day, const QString &newText) const;

    // Replaces the period's rows of the dates that are not closed by the grid's cells, in
    // one transaction. Throws ChangedElsewhere (nothing written) or DbError.
    void save();
    // Runs at the start of each attempt of a save, inside its transaction (tests let
    // another workstation act there).
    void setBeforeSave(std::function<void()> hook) { m_beforeSave = std::move(hook); }

    static inline const QTime ClosedCheckTime = QTime(22, 0);

private:
    struct Row
    {
        Person person;
        std::vector<Cell> cells;
        int days = 0;
    };
    QString storedFingerprint() const;
    QSet<QDate> closedDates(bool lockOpenDays) const;
    void readShifts();

    QSqlDatabase m_db;
    QDate m_begin;
    QDate m_end;
    QDate m_loadedBegin;
    QDate m_loadedEnd;
    std::vector<Row> m_rows;
    QList<Shift> m_shifts;
    QString m_fingerprint;
    std::function<void()> m_beforeSave;
};
