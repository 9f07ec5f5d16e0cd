#pragma once
#include "Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>

// Shows a dataset in a grid. Each column names a field; its caption and display
// format come from the column or else from the dataset. Qt::UserRole of a header
// answers the field name (the column chooser and stored layouts key by it). Selecting a
// row in the view is the caller's business; the model follows the dataset's reopenings
// and, while the dataset reads in chunks, appends the rows read about once a second (a
// view lays itself out and repaints on each notice, so not once per chunk; a view
// scrolled to the end of the rows it knows gets more at once through fetchMore).
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString caption; // empty: the dataset's caption of the field
        QString format;  // empty: the dataset's display format of the field
        // Optional text of a cell, for columns such as "Приход"/"Расход".
        std::function<QString(const QVariant &)> render;
    };

    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);
    void setColumns(const QList<Column> &columns);
    QList<Column> columns() const { return m_columns; }
    Dataset *dataset() const { return m_dataset; }
    QString fieldAt(int column) const;
    int columnOf(const QString &field) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Formats a value with a display format: "0,.00" / "#0.#0" style numbers, date patterns.
    static QString formatValue(const QVariant &value, const QString &format);

    // How often rows read meanwhile are announced to the views.
    static constexpr int AppendMs = 1000;

private:
    void reset();
    void announceRows();

    QPointer<Dataset> m_dataset;
    QList<Column> m_columns;
    int m_rows = 0; // the rows the views were told of
    QTimer *m_appendTimer;
};
