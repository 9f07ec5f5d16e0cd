/*
 * Presents a Dataset's rows as a flat Qt table whose columns come from the caller's Column list
 * or, when that list is empty, from every field name of the dataset. m_rows holds how many rows
 * the views have been told of. Rows the dataset reads later are announced in one insert when the
 * single-shot timer fires, when reading finishes, or when a view calls fetchMore. Opening or
 * closing the dataset, or replacing the columns, resets the whole model, while a change of values
 * repaints every cell. Cell text comes from the column's render if it has one, and otherwise from
 * formatValue with the column's format or the dataset's format.
 */
#include "DatasetModel.h"

#include <QDateTime>

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent) : QAbstractTableModel(parent), m_dataset(dataset)
{
    // A closed dataset shows no rows, so the rows an open one already holds at construction count
    // as announced.
    m_rows = dataset->isOpen() ? dataset->rowCount() : 0;
    m_appendTimer = new QTimer(this);
    m_appendTimer->setSingleShot(true);
    m_appendTimer->setInterval(AppendMs);
    connect(m_appendTimer, &QTimer::timeout, this, &DatasetModel::announceRows);
    connect(dataset, &Dataset::opened, this, &DatasetModel::reset);
    connect(dataset, &Dataset::closed, this, &DatasetModel::reset);
    // Only the first append of a burst starts the timer and later ones leave it running, so a
    // stream of chunks yields one insert per AppendMs rather than one per chunk.
    connect(dataset, &Dataset::rowsAppended, this, [this] {
        if (!m_appendTimer->isActive())
            m_appendTimer->start();
    });
    // The last rows read are announced at once instead of waiting for the timer.
    connect(dataset, &Dataset::readFinished, this, &DatasetModel::announceRows);
    connect(dataset, &Dataset::valuesChanged, this, [this] {
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

void DatasetModel::announceRows()
{
    // The rows read so far are announced below, so a pending tick would have nothing left to add.
    m_appendTimer->stop();
    const int rows = m_dataset && m_dataset->isOpen() ? m_dataset->rowCount() : 0;
    // Rows are only ever added here, and a dataset that shrank or reopened reaches the views
    // through reset instead. For example, with m_rows at 200 and 350 rows read, rows 200 to 349
    // are inserted.
    if (rows <= m_rows)
        return;
    beginInsertRows({}, m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

void DatasetModel::reset()
{
    m_appendTimer->stop();
    beginResetModel();
    // The count is taken inside the reset, so views re-read it only once m_rows matches the
    // reopened or closed dataset.
    m_rows = m_dataset && m_dataset->isOpen() ? m_dataset->rowCount() : 0;
    endResetModel();
}

void DatasetModel::setColumns(const QList<Column> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

QString DatasetModel::fieldAt(int column) const
{
    if (column >= 0 && column < m_columns.size())
        return m_columns.at(column).field;
    // Dataset field names serve only when no columns were set, so a column past a non-empty list
    // answers an empty name.
    if (m_columns.isEmpty() && m_dataset && column >= 0 && column < m_dataset->fieldNames().size())
        return m_dataset->fieldNames().at(column);
    return {};
}

int DatasetModel::columnOf(const QString &field) const
{
    // The match ignores case, the first column of a field wins if it appears twice, and -1 means
    // none.
    for (int c = 0; c < columnCount(); ++c)
        if (fieldAt(c).compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    // Taking the smaller count keeps views from asking for rows the dataset no longer holds while
    // m_rows is stale.
    return qMin(m_rows, m_dataset->rowCount());
}

bool DatasetModel::canFetchMore(const QModelIndex &parent) const
{
    // More can still come while the dataset reads, even when every row it has read is already
    // announced.
    return !parent.isValid() && m_dataset && m_dataset->isOpen()
        && (m_dataset->isReading() || m_rows < m_dataset->rowCount());
}

void DatasetModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // When the view already knows every row read, one chunk is read now, so scrolling gets rows
    // without waiting for the timer.
    if (m_rows >= m_dataset->rowCount())
        m_dataset->readChunk();
    announceRows();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (!m_columns.isEmpty())
        return static_cast<int>(m_columns.size());
    return m_dataset ? static_cast<int>(m_dataset->fieldNames().size()) : 0;
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset)
        return {};
    const QString field = fieldAt(index.column());
    const QVariant v = m_dataset->valueAt(index.row(), field);
    // The edit and user roles get the raw value unformatted, and only numeric types are aligned
    // right.
    if (role == Qt::EditRole || role == Qt::UserRole)
        return v;
    if (role == Qt::TextAlignmentRole) {
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    // A column's render wins over any format, and an empty column format falls back to the
    // dataset's format for the field.
    if (index.column() < m_columns.size()) {
        const Column &c = m_columns.at(index.column());
        if (c.render)
            return c.render(v);
        const QString fmt = c.format.isEmpty() ? m_dataset->displayFormat(field) : c.format;
        return formatValue(v, fmt);
    }
    return formatValue(v, m_dataset->displayFormat(field));
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString field = fieldAt(section);
    if (role == Qt::UserRole)
        return field;
    if (role != Qt::DisplayRole)
        return {};
    if (section < m_columns.size() && !m_columns.at(section).caption.isEmpty())
        return m_columns.at(section).caption;
    return m_dataset ? m_dataset->caption(field) : field;
}

QString DatasetModel::formatValue(const QVariant &value, const QString &format)
{
    // Null or invalid values show as empty text whatever the format.
    if (value.isNull() || !value.isValid())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::QDateTime || type == QMetaType::QDate) {
        const QDateTime dt = value.toDateTime();
        if (format.isEmpty())
            return Dataset::renderText(value);
        if (format == QLatin1String("d mmmm yyyy")) {
            // The table is indexed by month minus one, so months 1 to 12 pick entries 0 to 11,
            // giving day, month name and year separated by blanks.
            static const char *months[] = {"января", "февраля", "марта", "апреля", "мая", "июня",
                                           "июля", "августа", "сентября", "октября", "ноября", "декабря"};
            return QStringLiteral("%1 %2 %3").arg(dt.date().day())
                .arg(QString::fromUtf8(months[dt.date().month() - 1]))
                .arg(dt.date().year());
        }
        QString qtFormat = format;
        // Converts the older pattern style to Qt's. First "mm" becomes month "MM", then "MM" right
        // after an hour goes back to minutes, and "nn" becomes minutes. For example, "dd.mm.yyyy
        // hh:nn" ends as "dd.MM.yyyy hh:mm".
        qtFormat.replace(QLatin1String("mm"), QLatin1String("MM"));
        // "hh:nn"-style minutes and "t" (short time) of the earlier format strings
        qtFormat.replace(QLatin1String("hh:MM"), QLatin1String("hh:mm"));
        qtFormat.replace(QLatin1String("H:MM"), QLatin1String("H:mm"));
        qtFormat.replace(QLatin1String("nn"), QLatin1String("mm"));
        if (qtFormat.endsWith(QLatin1String(" t")))
            qtFormat = qtFormat.left(qtFormat.size() - 1) + QLatin1String("H:mm");
        return dt.toString(qtFormat);
    }
    if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
        || type == QMetaType::Float) {
        const double d = value.toDouble();
        if (format == QLatin1String("0,.00")) {
            // Thousands grouped with blanks, two decimals, "." as the decimal point.
            QString s = QString::number(d, 'f', 2);
            const qsizetype digitsStart = s.startsWith(QLatin1Char('-')) ? 1 : 0;
            // A blank goes in every three digits left of the point, never before the first digit
            // or the sign. For example, 1234567.891 gives "1 234 567.89" and -1234.5 gives "-1
            // 234.50".
            for (qsizetype i = s.indexOf(QLatin1Char('.')) - 3; i > digitsStart; i -= 3)
                s.insert(i, QLatin1Char(' '));
            return s;
        }
        if (format == QLatin1String("#0.#0") || format == QLatin1String("#0.00"))
            return QString::number(d, 'f', 2);
        // With an empty format a double shows up to 15 significant digits, while integers and
        // other formats fall through to toString.
        if (format.isEmpty() && type == QMetaType::Double)
            return QString::number(d, 'g', 15);
    }
    return value.toString();
}
