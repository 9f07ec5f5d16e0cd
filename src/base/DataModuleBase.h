#pragma once
#include "Dataset.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>

// What every data module shares: the connection its datasets read through, the datasets
// in creation order (masters before their details) and the look-up of a value in a pick
// list. A module that reads another module's datasets takes that module in its constructor.
class DataModuleBase : public QObject
{
    Q_OBJECT
public:
    DataModuleBase(const QSqlDatabase &db, QObject *parent = nullptr);

    QSqlDatabase database() const { return m_db; }
    // Every dataset in creation order.
    QList<Dataset *> datasets() const { return m_datasets; }

    // The value of resultField in the first row of list whose keyField equals key (codes
    // compared as integers); null when the list is closed, the key is null or no row has it.
    static QVariant lookup(const Dataset *list, const QString &keyField, const QVariant &key,
                           const QString &resultField);

protected:
    // A dataset of this module on its connection.
    Dataset *add(const QString &name, const QString &sql);
    // Opens every dataset in creation order. Errors reach the caller.
    void openDatasets();

private:
    QSqlDatabase m_db;
    QList<Dataset *> m_datasets;
};
