#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <vector>

// A named query over the program's one connection (the ZQ_/ZR_ datasets). Opening runs
// a fresh statement with bound named parameters, reads every row into memory and
// releases the statement at once: nothing stays open between user actions, so each
// refresh sees what other workstations committed. The dataset keeps a current row,
// finds rows, keeps the current row across a refresh by its key fields, computes
// calculated fields and can hide rows through a record filter. Writes never go through
// a dataset: each operation runs its own statement (see Sql).
class Dataset;

// One read row, as seen by calculated fields and record filters.
class DatasetRow
{
public:
    DatasetRow(const Dataset &dataset, int rawIndex) : m_dataset(dataset), m_raw(rawIndex) {}
    QVariant value(const QString &field) const;
    QString text(const QString &field) const;
    bool isNull(const QString &field) const { return value(field).isNull(); }

private:
    const Dataset &m_dataset;
    int m_raw;
};

class Dataset : public QObject
{
    Q_OBJECT
public:
    using CalcFunction = std::function<QVariant(const DatasetRow &)>;
    using RowFilter = std::function<bool(const DatasetRow &)>;

    explicit Dataset(const QString &name, QObject *parent = nullptr);
    Dataset(const QString &name, const QString &sql, QObject *parent = nullptr);

    QString name() const { return objectName(); }
    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    QSqlDatabase database() const { return m_db; }
    void setSql(const QString &sql) { m_sql = sql; }
    QString sql() const { return m_sql; }

    // Parameters keep their values between openings; an unset one is bound as null.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    QStringList paramNames() const;

    // Throws DbError when the statement fails; the dataset is then closed.
    void open();
    void close();
    bool isOpen() const { return m_open; }
    // Reopens and moves back to the row with the same key (or the same index).
    void refresh();

    int rowCount() const { return static_cast<int>(m_visible.size()); }
    bool isEmpty() const { return m_visible.empty(); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    bool first();
    bool next();
    bool eof() const { return m_current < 0 || m_current >= rowCount(); }

    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &field) const;
    bool hasField(const QString &field) const { return fieldIndex(field) >= 0; }
    // A field the dataset's statement does not have is a programming error: once its
    // fields are known (after the first opening) it is logged, asserted in debug builds
    // and read as null. Ask hasField() where a field may be missing.
    QVariant value(const QString &field) const;
    QVariant valueAt(int row, const QString &field) const;
    bool isNull(const QString &field) const { return value(field).isNull(); }
    // The value as a field renders it as text: empty for null, dates as dd.MM.yyyy hh:mm:ss.
    QString text(const QString &field) const;
    QString textAt(int row, const QString &field) const;
    static QString renderText(const QVariant &value);

    void setKeyFields(const QStringList &fields) { m_keyFields = fields; }
    QStringList keyFields() const { return m_keyFields; }
    // Moves to the first row whose field equals the value; text may be compared ignoring case.
    bool locate(const QString &field, const QVariant &value,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);
    bool locate(const QVariantMap &fieldValues);

    // A calculated field is computed for each row when the dataset is read.
    void addCalcField(const QString &field, CalcFunction calc);
    // Recomputes calculated fields of every row (after a value they depend on changed);
    // the rows and the current row stay.
    void recalculate();

    // The record filter hides rows that do not pass while filtering is on.
    void setRowFilter(RowFilter filter) { m_filter = std::move(filter); }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // A detail dataset takes parameters from the current row of its master and reopens
    // whenever the master's current row changes or the master is re-read. A reopen that
    // fails closes the detail, logs the error and emits failed(); the master stays as it is
    // and the detail tries again when the master moves next.
    void setMaster(Dataset *master, const QHash<QString, QString> &paramToMasterField);
    Dataset *master() const { return m_master; }

    // Display hints for grids.
    void setDisplayFormat(const QString &field, const QString &format);
    QString displayFormat(const QString &field) const;
    void setCaption(const QString &field, const QString &caption);
    QString caption(const QString &field) const;

signals:
    void opened();
    void closed();
    void currentRowChanged(int row);
    // Values of the read rows changed in place (calculated fields recomputed).
    void valuesChanged();
    // A detail could not follow its master: the server's message (the detail is closed).
    void failed(const QString &message);

private:
    friend class DatasetRow;
    QVariant rawValue(int rawIndex, const QString &field) const;
    int checkedColumn(const QString &field) const;
    void calculateRows();
    void followMaster();
    void rebuildVisible();
    int rawIndex(int row) const;

    QSqlDatabase m_db;
    QString m_sql;
    QVariantMap m_params;
    bool m_open = false;
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex; // upper-case name -> column
    std::vector<QVariantList> m_rows;
    std::vector<int> m_visible;
    int m_current = -1;
    QStringList m_keyFields;
    QList<QPair<QString, CalcFunction>> m_calcFields;
    RowFilter m_filter;
    bool m_filtered = false;
    Dataset *m_master = nullptr;
    bool m_followFailed = false; // closed by a failed reopen, not by its user
    QHash<QString, QString> m_masterLinks;
    QHash<QString, QString> m_formats;
    QHash<QString, QString> m_captions;
};
