#include "RowStore.h"

#include "WallTime.h"

#include <QDateTime>
#include <cstring>

namespace {
// A text cell: the text block, the offset in it and the length.
constexpr int TextOffsetShift = 16;
constexpr int TextBlockShift = 34;
constexpr quint64 TextLengthMask = 0xFFFF;
constexpr quint64 TextOffsetMask = (quint64(1) << (TextBlockShift - TextOffsetShift)) - 1;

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

void RowStore::reset(int columns)
{
    m_columns = columns;
    m_rowWords = columns + (columns + 7) / 8;
    m_rows = 0;
    m_blocks.clear();
    m_text.clear();
    m_textUsed = TextBlockChars;
    m_others.clear();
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
    m_others.swap(other.m_others);
    m_nullOf.swap(other.m_nullOf);
}

quint64 *RowStore::cells(int row) const
{
    return m_blocks[static_cast<size_t>(row / RowsPerBlock)].get()
        + static_cast<size_t>(row % RowsPerBlock) * static_cast<size_t>(m_rowWords);
}

int RowStore::appendRow()
{
    if (m_rows % RowsPerBlock == 0)
        m_blocks.emplace_back(new quint64[static_cast<size_t>(RowsPerBlock) * static_cast<size_t>(m_rowWords)]);
    const int row = m_rows++;
    std::memset(tags(row), Null, static_cast<size_t>(m_columns));
    return row;
}

void RowStore::put(int row, int column, Tag tag, quint64 cell)
{
    cells(row)[column] = cell;
    tags(row)[column] = tag;
}

void RowStore::putOther(int row, int column, const QVariant &value)
{
    m_others.push_back(value);
    put(row, column, Other, m_others.size() - 1);
}

void RowStore::putText(int row, int column, const QString &text, qsizetype length)
{
    if (length > qsizetype(TextLengthMask) || length > TextBlockChars) {
        putOther(row, column, QVariant(text.left(length)));
        return;
    }
    if (m_textUsed + length > TextBlockChars) {
        m_text.emplace_back(new QChar[TextBlockChars]);
        m_textUsed = 0;
    }
    std::memcpy(m_text.back().get() + m_textUsed, text.constData(), static_cast<size_t>(length) * sizeof(QChar));
    put(row, column, Text,
        (quint64(m_text.size() - 1) << TextBlockShift) | (quint64(m_textUsed) << TextOffsetShift) | quint64(length));
    m_textUsed += length;
}

void RowStore::set(int row, int column, const QVariant &value)
{
    if (value.isNull()) {
        if (!m_nullOf[column].isValid())
            m_nullOf[column] = value;
        put(row, column, Null, 0);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(value.constData());
        if (s.isNull())
            put(row, column, NullText, 0);
        else
            putText(row, column, s, s.size());
        return;
    }
    case QMetaType::Int:
        put(row, column, Int, quint64(qint64(*static_cast<const int *>(value.constData()))));
        return;
    case QMetaType::LongLong:
        put(row, column, LongLong, quint64(*static_cast<const qlonglong *>(value.constData())));
        return;
    case QMetaType::Double:
        put(row, column, Double, bitsOf(*static_cast<const double *>(value.constData())));
        return;
    case QMetaType::Bool:
        put(row, column, Bool, *static_cast<const bool *>(value.constData()) ? 1 : 0);
        return;
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(value.constData());
        const qint64 day = dt.isValid() ? dt.date().toJulianDay() : -1;
        if (day < 0 || day > 0x7FFFFFFF)
            break;
        put(row, column, DateTime, (quint64(day) << 32) | quint64(dt.time().msecsSinceStartOfDay()));
        return;
    }
    case QMetaType::QDate: {
        const QDate &d = *static_cast<const QDate *>(value.constData());
        if (!d.isValid())
            break;
        put(row, column, Date, quint64(d.toJulianDay()));
        return;
    }
    case QMetaType::QTime: {
        const QTime &t = *static_cast<const QTime *>(value.constData());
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

void RowStore::setRead(int row, int column, const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime && !value.isNull()) {
        set(row, column, QVariant(WallTime::wall(*static_cast<const QDateTime *>(value.constData()))));
        return;
    }
    if (value.typeId() == QMetaType::QString && !value.isNull()) {
        const QString &s = *static_cast<const QString *>(value.constData());
        qsizetype end = s.size();
        while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
            --end;
        if (!s.isNull()) {
            putText(row, column, s, end);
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
        return m_nullOf[column];
    case NullText:
        return QVariant(QString());
    case Text: {
        const QChar *block = m_text[static_cast<size_t>(cell >> TextBlockShift)].get();
        return QVariant(QString(block + ((cell >> TextOffsetShift) & TextOffsetMask),
                                static_cast<qsizetype>(cell & TextLengthMask)));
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
