#include "Dataset.h"

#include "Logging.h"
#include "Sql.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

QVariant DatasetRow::value(const QString &field) const { return m_dataset.rawValue(m_raw, field); }

QString DatasetRow::text(const QString &field) const { return Dataset::renderText(value(field)); }

Dataset::Dataset(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

Dataset::Dataset(const QString &name, const QString &sql, QObject *parent) : Dataset(name, parent)
{
    m_sql = sql;
}

void Dataset::setParam(const QString &name, const QVariant &value)
{
    for (auto it = m_params.begin(); it != m_params.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            return;
        }
    }
    m_params.insert(name, value);
}

QVariant Dataset::param(const QString &name) const
{
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QStringList Dataset::paramNames() const
{
    QStringList names;
    for (const QString &n : parseNamedParameters(m_sql).paramOrder)
        if (!names.contains(n, Qt::CaseInsensitive))
            names << n;
    return names;
}

void Dataset::open()
{
    const bool wasOpen = m_open;
    m_open = false;
    m_rows.clear();
    m_visible.clear();
    m_fields.clear();
    m_fieldIndex.clear();
    m_current = -1;

    QSqlQuery q;
    try {
        q = Sql::run(m_db, m_sql, m_params, name());
    } catch (const DbError &) {
        if (wasOpen)
            emit closed();
        throw;
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString f = rec.fieldName(i).toUpper();
        m_fields << f;
        m_fieldIndex.insert(f, i);
    }
    const int stored = static_cast<int>(m_fields.size());
    for (const auto &calc : m_calcFields) {
        const QString f = calc.first.toUpper();
        m_fieldIndex.insert(f, static_cast<int>(m_fields.size()));
        m_fields << f;
    }
    while (q.next()) {
        QVariantList row;
        row.reserve(m_fields.size());
        for (int i = 0; i < stored; ++i)
            row << Sql::normalize(q.value(i));
        for (int i = stored; i < m_fields.size(); ++i)
            row << QVariant();
        m_rows.push_back(std::move(row));
    }
    q.finish(); // releases the statement and commits its read transaction
    m_open = true;
    calculateRows();
    rebuildVisible();
    m_current = m_visible.empty() ? -1 : 0;
    emit opened();
    emit currentRowChanged(m_current);
}

void Dataset::close()
{
    m_followFailed = false;
    if (!m_open)
        return;
    m_open = false;
    m_rows.clear();
    m_visible.clear();
    m_current = -1;
    emit closed();
    emit currentRowChanged(-1);
}

void Dataset::refresh()
{
    QVariantMap key;
    const int oldRow = m_current;
    if (m_open && m_current >= 0)
        for (const QString &k : m_keyFields)
            key.insert(k, value(k));
    {
        // One notice of the new rows and the row kept, after both are settled: a detail
        // dataset follows the current row once, not once per step.
        const QSignalBlocker block(this);
        open();
        const bool found = !key.isEmpty() && locate(key);
        if (!found && oldRow >= 0 && !m_visible.empty())
            m_current = qMin(oldRow, rowCount() - 1);
    }
    emit opened();
    emit currentRowChanged(m_current);
}

void Dataset::setCurrentRow(int row)
{
    if (row < -1 || row >= rowCount())
        row = -1;
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(m_current);
}

bool Dataset::first()
{
    setCurrentRow(isEmpty() ? -1 : 0);
    return !isEmpty();
}

bool Dataset::next()
{
    if (m_current + 1 >= rowCount()) {
        m_current = rowCount(); // past the end: eof()
        emit currentRowChanged(-1);
        return false;
    }
    setCurrentRow(m_current + 1);
    return true;
}

int Dataset::fieldIndex(const QString &field) const
{
    return m_fieldIndex.value(field.toUpper(), -1);
}

int Dataset::rawIndex(int row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return m_visible[static_cast<size_t>(row)];
}

int Dataset::checkedColumn(const QString &field) const
{
    const int col = fieldIndex(field);
    if (col < 0 && !m_fields.isEmpty()) {
        qCWarning(lcDb) << "dataset" << name() << "has no field" << field;
        Q_ASSERT_X(false, "Dataset::value", "a field the dataset's statement does not have");
    }
    return col;
}

QVariant Dataset::rawValue(int raw, const QString &field) const
{
    const int col = checkedColumn(field);
    if (raw < 0 || raw >= static_cast<int>(m_rows.size()) || col < 0)
        return {};
    return m_rows[static_cast<size_t>(raw)].at(col);
}

QVariant Dataset::value(const QString &field) const { return valueAt(m_current, field); }

QVariant Dataset::valueAt(int row, const QString &field) const { return rawValue(rawIndex(row), field); }

QString Dataset::renderText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                         : dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString Dataset::text(const QString &field) const { return renderText(value(field)); }

QString Dataset::textAt(int row, const QString &field) const { return renderText(valueAt(row, field)); }

bool Dataset::locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs)
{
    if (cs == Qt::CaseSensitive)
        return locate(QVariantMap{{field, value}});
    if (checkedColumn(field) < 0)
        return false;
    const QString wanted = renderText(value);
    for (int r = 0; r < rowCount(); ++r) {
        if (textAt(r, field).compare(wanted, Qt::CaseInsensitive) == 0) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

bool Dataset::locate(const QVariantMap &fieldValues)
{
    for (auto it = fieldValues.constBegin(); it != fieldValues.constEnd(); ++it)
        if (checkedColumn(it.key()) < 0)
            return false;
    for (int r = 0; r < rowCount(); ++r) {
        bool match = true;
        for (auto it = fieldValues.constBegin(); it != fieldValues.constEnd() && match; ++it) {
            const QVariant have = valueAt(r, it.key());
            const QVariant want = it.value();
            if (have.isNull() || want.isNull())
                match = have.isNull() && want.isNull();
            else if (have.typeId() == QMetaType::QDateTime || want.typeId() == QMetaType::QDateTime)
                match = have.toDateTime() == want.toDateTime();
            else if (have.canConvert<double>() && want.canConvert<double>()
                     && have.typeId() != QMetaType::QString && want.typeId() != QMetaType::QString)
                match = have.toDouble() == want.toDouble();
            else
                match = have.toString() == want.toString();
        }
        if (match) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

void Dataset::addCalcField(const QString &field, CalcFunction calc)
{
    m_calcFields.append({field, std::move(calc)});
}

void Dataset::recalculate()
{
    if (!m_open || m_calcFields.isEmpty())
        return;
    calculateRows();
    emit valuesChanged();
}

void Dataset::calculateRows()
{
    if (m_calcFields.isEmpty())
        return;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        for (const auto &calc : m_calcFields) {
            const int col = fieldIndex(calc.first);
            m_rows[r][col] = calc.second(DatasetRow(*this, static_cast<int>(r)));
        }
    }
}

void Dataset::setFiltered(bool on)
{
    m_filtered = on;
    if (!m_open)
        return;
    rebuildVisible();
    m_current = m_visible.empty() ? -1 : 0;
    emit opened();
    emit currentRowChanged(m_current);
}

void Dataset::rebuildVisible()
{
    m_visible.clear();
    m_visible.reserve(m_rows.size());
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (!m_filtered || !m_filter || m_filter(DatasetRow(*this, static_cast<int>(r))))
            m_visible.push_back(static_cast<int>(r));
}

void Dataset::setMaster(Dataset *master, const QHash<QString, QString> &paramToMasterField)
{
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    m_masterLinks = paramToMasterField;
    if (m_master)
        connect(m_master, &Dataset::currentRowChanged, this, [this] { followMaster(); });
}

void Dataset::followMaster()
{
    for (auto it = m_masterLinks.constBegin(); it != m_masterLinks.constEnd(); ++it)
        setParam(it.key(), m_master->value(it.value()));
    if (!m_open && !m_followFailed)
        return;
    // Runs inside the master's signal: nothing may escape to the master's caller.
    try {
        open();
        m_followFailed = false;
    } catch (const std::exception &e) {
        qCWarning(lcDb) << "detail" << name() << "closed, it could not follow" << m_master->name() << ":"
                        << errorDetails(e);
        close();
        m_followFailed = true;
        emit currentRowChanged(-1); // its own details and grids let go of the old rows
        const auto *db = dynamic_cast<const DbError *>(&e);
        emit failed(db ? db->message() : QString::fromLocal8Bit(e.what()));
    }
}

void Dataset::setDisplayFormat(const QString &field, const QString &format)
{
    m_formats.insert(field.toUpper(), format);
}

QString Dataset::displayFormat(const QString &field) const { return m_formats.value(field.toUpper()); }

void Dataset::setCaption(const QString &field, const QString &caption)
{
    m_captions.insert(field.toUpper(), caption);
}

QString Dataset::caption(const QString &field) const
{
    return m_captions.value(field.toUpper(), field);
}
