/*
 * Stores rows of values in blocks of 1024 rows, each row holding one 8-byte cell per column
 * followed by its tag bytes. Texts are copied into shared character blocks, and the cell packs
 * their block, offset and length. set and setRead choose a tag and cell for each value, falling
 * back to a side list of QVariants (putOther) for anything with no compact form, and value reads
 * the tag to rebuild the QVariant. reset keeps the blocks for the next rows rather than freeing
 * them. appendRow must come before any set on that row.
 */
#include "RowStore.h"

#include "WallTime.h"

#include <QDateTime>
#include <cstring>

namespace {
// A text cell: the text block, the offset in it and the length.
constexpr int TextOffsetShift = 16;
// A text cell keeps its length in bits 0–15, its offset in bits 16–33 (18 bits, enough for any
// offset in a 262,144-character block) and its block index from bit 34 up; block 2, offset 100,
// length 5 gives (2 << 34) | (100 << 16) | 5.
constexpr int TextBlockShift = 34;
constexpr quint64 TextLengthMask = 0xFFFF;
constexpr quint64 TextOffsetMask = (quint64(1) << (TextBlockShift - TextOffsetShift)) - 1;

// memcpy moves the double's bits into the cell and back unchanged without breaking aliasing rules.
quint64 bitsOf(double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

double doubleOf(quint64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
} // namespace

// With 10 columns a row takes 10 cells plus 10 tag bytes rounded up to 2 words, so 12 words.
void RowStore::reset(int columns)
{
    // Memory the process has not touched yet costs far more to fill than memory it reuses.
    const int rowWords = columns + (columns + 7) / 8;
    if (rowWords != m_rowWords)
        m_spareBlocks.clear();
    for (auto &b : m_blocks)
        m_spareBlocks.push_back(std::move(b));
    for (auto &t : m_text)
        m_spareText.push_back(std::move(t));
    m_blocks.clear();
    m_text.clear();
    m_columns = columns;
    m_rowWords = rowWords;
    m_rows = 0;
    // Marking the last text block as full makes the first putText take a block, spare or new.
    m_textUsed = TextBlockChars;
    m_others.clear();
    // Every column starts with an invalid QVariant as its null until set stores one.
    m_nullOf = QList<QVariant>(columns);
}


void RowStore::swap(RowStore &other) noexcept
{
    std::swap(m_columns, other.m_columns);
    std::swap(m_rowWords, other.m_rowWords);
    std::swap(m_rows, other.m_rows);
    m_blocks.swap(other.m_blocks);
    m_text.swap(other.m_text);
    std::swap(m_textUsed, other.m_textUsed);
    m_spareBlocks.swap(other.m_spareBlocks);
    m_spareText.swap(other.m_spareText);
    m_others.swap(other.m_others);
    m_nullOf.swap(other.m_nullOf);
}

// Row 2050 with 12 words per row lies in block 2, at word (2050 − 2048) × 12 = 24.
quint64 *RowStore::cells(int row) const
{
    return m_blocks[static_cast<size_t>(row / RowsPerBlock)].get()
        + static_cast<size_t>(row % RowsPerBlock) * static_cast<size_t>(m_rowWords);
}

int RowStore::appendRow()
{
    // A block is taken, a spare one first, whenever the row count reaches a multiple of 1024, the
    // first row included.
    if (m_rows % RowsPerBlock == 0) {
        if (m_spareBlocks.empty()) {
            m_blocks.emplace_back(new quint64[static_cast<size_t>(RowsPerBlock) * static_cast<size_t>(m_rowWords)]);
        } else {
            m_blocks.push_back(std::move(m_spareBlocks.back()));
            m_spareBlocks.pop_back();
        }
    }
    const int row = m_rows++;
    // Only the tags are cleared; the cells keep what the block held before, which value ignores
    // while the tag is Null.
    std::memset(tags(row), Null, static_cast<size_t>(m_columns));
    return row;
}

// The cell holds the value's index in m_others, which only grows until reset.
void RowStore::putOther(Row row, int column, const QVariant &value)
{
    m_others.push_back(value);
    put(row, column, Other, m_others.size() - 1);
}

// Copies only the first `length` characters, so setRead can store a trimmed text without building
// a new string.
void RowStore::putText(Row row, int column, const QString &text, qsizetype length)
{
    // An empty text is tagged Text rather than NullText, so it comes back as an empty string, not
    // a null one.
    if (length == 0) {
        put(row, column, Text, 0); // takes no room in a text block
        return;
    }
    // A text longer than 65,535 characters does not fit the 16-bit length and is kept as an Other.
    if (length > qsizetype(TextLengthMask) || length > TextBlockChars) {
        putOther(row, column, QVariant(text.left(length)));
        return;
    }
    // A text never spans two blocks: when it does not fit the rest of the current block, that rest
    // stays unused and a spare or new block starts at offset 0.
    if (m_textUsed + length > TextBlockChars) {
        if (m_spareText.empty()) {
            m_text.emplace_back(new QChar[TextBlockChars]);
        } else {
            m_text.push_back(std::move(m_spareText.back()));
            m_spareText.pop_back();
        }
        m_textUsed = 0;
    }
    std::memcpy(m_text.back().get() + m_textUsed, text.constData(), static_cast<size_t>(length) * sizeof(QChar));
    put(row, column, Text,
        (quint64(m_text.size() - 1) << TextBlockShift) | (quint64(m_textUsed) << TextOffsetShift) | quint64(length));
    m_textUsed += length;
}

void RowStore::putDateTime(Row row, int column, const QDateTime &dt)
{
    // The day goes in the high 32 bits and the milliseconds since midnight (under 86,400,000) in
    // the low 32; an invalid value (day −1) or a day beyond 31 bits is kept as an Other.
    const qint64 day = dt.isValid() ? dt.date().toJulianDay() : -1;
    if (day < 0 || day > 0x7FFFFFFF)
        putOther(row, column, QVariant(dt));
    else
        put(row, column, DateTime, (quint64(day) << 32) | quint64(dt.time().msecsSinceStartOfDay()));
}

void RowStore::set(Row row, int column, const QVariant &value)
{
    if (value.isNull()) {
        // Only the first null of a column is kept, so value answers it for every later null in
        // that column.
        if (!m_nullOf[column].isValid())
            m_nullOf[column] = value;
        put(row, column, Null, 0);
        return;
    }
    const void *data = value.constData();
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(data);
        // A null string gets its own tag so that it comes back null rather than empty.
        if (s.isNull())
            put(row, column, NullText, 0);
        else
            putText(row, column, s, s.size());
        return;
    }
    case QMetaType::Int:
        // The int is sign-extended to 64 bits; value narrows it back.
        put(row, column, Int, quint64(qint64(*static_cast<const int *>(data))));
        return;
    case QMetaType::LongLong:
        put(row, column, LongLong, quint64(*static_cast<const qlonglong *>(data)));
        return;
    case QMetaType::Double:
        put(row, column, Double, bitsOf(*static_cast<const double *>(data)));
        return;
    case QMetaType::Bool:
        put(row, column, Bool, *static_cast<const bool *>(data) ? 1 : 0);
        return;
    case QMetaType::QDateTime:
        putDateTime(row, column, *static_cast<const QDateTime *>(data));
        return;
    case QMetaType::QDate: {
        const QDate &d = *static_cast<const QDate *>(data);
        // Invalid dates and times break out to putOther, which keeps the QVariant as given.
        if (!d.isValid())
            break;
        put(row, column, Date, quint64(d.toJulianDay()));
        return;
    }
    case QMetaType::QTime: {
        const QTime &t = *static_cast<const QTime *>(data);
        if (!t.isValid())
            break;
        put(row, column, Time, quint64(t.msecsSinceStartOfDay()));
        return;
    }
    default:
        break;
    }
    putOther(row, column, value);
}

void RowStore::setRead(Row row, int column, const QVariant &value)
{
    if (!value.isNull()) {
        const int type = value.typeId();
        if (type == QMetaType::QString) {
            const QString &s = *static_cast<const QString *>(value.constData());
            if (!s.isNull()) {
                qsizetype end = s.size();
                // Only trailing spaces are dropped, so a text of spaces alone becomes an empty
                // text, not a null one; null strings and other types go through set.
                while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
                    --end;
                putText(row, column, s, end);
                return;
            }
        } else if (type == QMetaType::QDateTime) {
            putDateTime(row, column, WallTime::wall(*static_cast<const QDateTime *>(value.constData())));
            return;
        }
    }
    set(row, column, value);
}

QVariant RowStore::value(int row, int column) const
{
    const quint64 cell = cells(row)[column];
    switch (tags(row)[column]) {
    case Null:
        // A Null tag in a column where set never stored a null answers an invalid QVariant.
        return m_nullOf[column];
    case NullText:
        return QVariant(QString());
    case Text: {
        const qsizetype length = static_cast<qsizetype>(cell & TextLengthMask);
        if (length == 0)
            return QVariant(QStringLiteral(""));
        const QChar *block = m_text[static_cast<size_t>(cell >> TextBlockShift)].get();
        // The characters are copied out of the block into a new QString.
        return QVariant(QString(block + ((cell >> TextOffsetShift) & TextOffsetMask), length));
    }
    case Int:
        return QVariant(int(qint64(cell)));
    case LongLong:
        return QVariant(qlonglong(cell));
    case Double:
        return QVariant(doubleOf(cell));
    case Bool:
        return QVariant(cell != 0);
    case DateTime:
        return QVariant(WallTime::make(QDate::fromJulianDay(qint64(cell >> 32)),
                                       QTime::fromMSecsSinceStartOfDay(int(cell & 0xFFFFFFFF))));
    case Date:
        return QVariant(QDate::fromJulianDay(qint64(cell)));
    case Time:
        return QVariant(QTime::fromMSecsSinceStartOfDay(int(cell)));
    default:
        return m_others[static_cast<size_t>(cell)];
    }
}
