#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// The rows of a read result, kept compactly: each value is one tag byte and one 8-byte
// cell (a number, a date and time by its fields, or where its text lies in a shared text
// block), rows and text in large blocks. A result of 100,000 clients takes a third of the
// memory of rows of QVariants and a few hundred allocations instead of millions; with rows
// of QVariants, growing the memory cost more than the driver's own reading.
//
// Values come back as they went in, with two rules: a date and time comes back as a
// wall-clock value (WallTime::make of its date and time fields), and a null comes back
// as the first null stored in its column (the driver's nulls carry their column's type).
class RowStore
{
public:
    RowStore() = default;
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    // Drops every row; the rows that follow have `columns` values each. The memory of the
    // rows dropped is kept for the next rows (a re-read of the same statement).
    void reset(int columns);
    void clear() { reset(m_columns); }
    void swap(RowStore &other) noexcept;

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }

    // Where the values of one row go.
    struct Row
    {
        quint64 *cells;
        quint8 *tags;
    };
    // Appends a row of nulls and answers its index.
    int appendRow();
    Row row(int row) const { return Row{cells(row), tags(row)}; }
    void set(int row, int column, const QVariant &value) { set(this->row(row), column, value); }
    void set(Row row, int column, const QVariant &value);
    // A value as read from the database: text without its trailing blanks (CHAR padding),
    // a date and time as a wall-clock value.
    void setRead(Row row, int column, const QVariant &value);
    QVariant value(int row, int column) const;

private:
    enum Tag : quint8 { Null, NullText, Text, Int, LongLong, Double, Bool, DateTime, Date, Time, Other };
    static constexpr int RowsPerBlock = 1024;
    static constexpr qsizetype TextBlockChars = 256 * 1024;

    quint64 *cells(int row) const;
    quint8 *tags(int row) const { return reinterpret_cast<quint8 *>(cells(row) + m_columns); }
    static void put(Row row, int column, Tag tag, quint64 cell)
    {
        row.cells[column] = cell;
        row.tags[column] = tag;
    }
    void putText(Row row, int column, const QString &text, qsizetype length);
    void putDateTime(Row row, int column, const QDateTime &value);
    void putOther(Row row, int column, const QVariant &value);

    int m_columns = 0;
    int m_rowWords = 0; // cells, then the tag bytes rounded up to whole words
    int m_rows = 0;
    std::vector<std::unique_ptr<quint64[]>> m_blocks;
    std::vector<std::unique_ptr<QChar[]>> m_text;
    std::vector<std::unique_ptr<quint64[]>> m_spareBlocks; // of rows of m_rowWords words
    std::vector<std::unique_ptr<QChar[]>> m_spareText;
    qsizetype m_textUsed = TextBlockChars; // in the last text block
    std::vector<QVariant> m_others;         // values of no compact form (large objects, ...)
    QList<QVariant> m_nullOf;               // per column: the null it answers
};
