#pragma once
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <vector>

// The table roster of one date and one shift held in memory: one row per staff member of
// a table position planned in the day roster for that shift, one cell per time slot naming
// the table served then (empty = none). It is loaded from HGraf, filled by hand or by the
// rotation, and saved back as the shift's rows in one transaction. A save is refused when
// another workstation saved the shift after this roster was loaded.
class TableRoster
{
public:
    struct Shift
    {
        int code = 0;
        QString name;
        QDateTime smBegin; // as stored: on 2000-01-01, or 2000-01-02 for the next day
        QDateTime smEnd;
    };
    struct Person
    {
        int persCode = 0;
        QString fio;     // cut to 30 characters
        QString posName; // cut to 40 characters
        int posCode = 0;
    };
    struct Table
    {
        int code = 0;
        QString name;
    };
    // A cell keeps the table's code beside its name: the save writes the code, so a table
    // renamed meanwhile keeps its rows.
    struct Cell
    {
        QVariant stolCode; // null: no table
        QString name;
        bool isEmpty() const { return stolCode.isNull(); }
    };
    // A shift's begin and end on a roster date.
    struct Window
    {
        QDateTime begin;
        QDateTime end;
    };

    // The shift was saved on another workstation since it was loaded.
    class ChangedElsewhere : public std::runtime_error
    {
    public:
        ChangedElsewhere() : std::runtime_error("the table roster was saved on another workstation") {}
    };

    static inline const QString ChangedText =
        QStringLiteral("Расписание изменено на другом рабочем месте. Обновите его и повторите ввод.");
    static inline const QString ClosedText = QStringLiteral("День закрыт! Изменять данные невозможно");

    explicit TableRoster(const QSqlDatabase &db) : m_db(db) {}

    // ---- Date, shift and the shift window ----
    void setDate(const QDate &date) { m_date = date; }
    QDate date() const { return m_date; }
    // Every shift of the book (re-read).
    const QList<Shift> &readShifts();
    const QList<Shift> &shifts() const { return m_shifts; }
    const Shift *shiftByCode(int code) const;
    // Makes a shift of the book current; false when there is none of that code.
    bool setShift(int code);
    const Shift *shift() const { return shiftByCode(m_smCode); }
    int smCode() const { return m_smCode; }
    // The shift window of a shift on a date: each bound on that date at its time of day,
    // one day later when stored on the second base date.
    static Window window(const Shift &shift, const QDate &date);
    // Recomputes the window of the current shift on the roster date.
    void ChangeSmena();
    QDateTime shiftBegin() const { return m_window.begin; }
    QDateTime shiftEnd() const { return m_window.end; }

    // ---- Slots ----
    // The slot starts from begin, one every periodMin minutes, none at or after end.
    static QList<QDateTime> slotStarts(const QDateTime &begin, const QDateTime &end, int periodMin);
    // The clock hours the grid spans (an end on the hour does not count its hour).
    static int shiftHours(const QDateTime &begin, const QDateTime &end);
    // A slot's field name: hour without a leading zero, ":", minute ("00" for zero).
    static QString slotName(const QTime &time);

    int PeriodMin = 20;
    int ShiftHours = 0;
    int RosterInDb = 0;

    int slotCount() const { return static_cast<int>(m_slots.size()); }
    QDateTime slotBegin(int slot) const { return m_slots.at(slot); }
    // The next slot's begin, or the shift's end for the last.
    QDateTime slotEnd(int slot) const;

    // ---- Lists ----
    // Active tables by name (re-read).
    const QList<Table> &readTables();
    const QList<Table> &tables() const { return m_tables; }
    const Table *tableByCode(int code) const;
    // The grid staff: planned in the day roster on the date and shift, live, employed, of a
    // table position; by position code, then name.
    QList<Person> readStaff() const;
    // The rotation staff of one kind: posDealer 1 or 2, and the position posCode unless 0;
    // by name.
    QList<int> readRotationStaff(int posDealer, int posCode) const;
    struct Position
    {
        int code = 0;
        QString name;
    };
    // The positions of POSDEALER 2 among the grid staff, by name.
    QList<Position> readRotationPositions() const;

    // ---- The grid ----
    // Rebuilds the slots for the shift window and PeriodMin, and the rows from the staff
    // list, every cell empty.
    void NewTab();
    // Reads the shift's stored rows, derives PeriodMin from them, rebuilds and fills.
    void LoadTab();
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const Person &person(int row) const { return m_rows.at(static_cast<size_t>(row)).person; }
    int rowOf(int persCode) const;
    const Cell &cell(int row, int slot) const
    {
        return m_rows.at(static_cast<size_t>(row)).cells.at(static_cast<size_t>(slot));
    }
    // Writes a cell: the table of that code (named name, else as the table list names
    // it), or empty for null.
    void setCell(int row, int slot, const QVariant &stolCode, const QString &name = {});
    // The row's planned time, "h:m" without leading zeros, counted when asked.
    QString days(int row) const;

    // ---- Rules and writes ----
    // The roster date counts as closed when its operating day at 22:00:00 is closed.
    bool isClosed() const;
    // The rotation: the grid rebuilt empty, then the dealers all together and each position
    // of POSDEALER 2 by name. Answers the names of the kinds left empty for lack of rest.
    QStringList Generate();
    // One kind: false (nothing assigned) when its staff cannot rest.
    bool GenerateTab(int posDealer, int posCode);
    // Deletes the shift's stored rows at once, in one transaction. Throws DbError or
    // DayGuard::DayClosed.
    void DelTab();
    // Replaces the shift's stored rows by the grid, in one transaction. Throws
    // ChangedElsewhere, DayGuard::DayClosed (nothing written) or DbError.
    void save();
    // Runs at the start of each attempt of a save, inside its transaction (tests).
    void setBeforeSave(std::function<void()> hook) { m_beforeSave = std::move(hook); }

private:
    struct Row
    {
        Person person;
        std::vector<Cell> cells;
    };
    QVariantMap windowParams() const;
    QString storedFingerprint() const;
    // Inside a write: locks an open roster day, refuses a closed one.
    void guardDay() const;
    void deleteStored() const;

    QSqlDatabase m_db;
    QDate m_date;
    int m_smCode = -1;
    Window m_window;
    QList<Shift> m_shifts;
    QList<Table> m_tables;
    QList<QDateTime> m_slots;
    std::vector<Row> m_rows;
    // What the load found stored (empty until a load).
    QString m_fingerprint;
    Window m_loadedWindow;
    std::function<void()> m_beforeSave;
};
