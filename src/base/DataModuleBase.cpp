/*
 * Holds one module's connection and its datasets. add makes each dataset a child of the module on
 * that connection, and openDatasets drops every kept statement before it opens them in order.
 * lookup scans a pick list row by row.
 */
#include "DataModuleBase.h"

DataModuleBase::DataModuleBase(const QSqlDatabase &db, QObject *parent) : QObject(parent), m_db(db) {}

Dataset *DataModuleBase::add(const QString &name, const QString &sql)
{
    // The module is the QObject parent of the dataset, so the dataset is deleted with it.
    auto *ds = new Dataset(name, sql, this);
    ds->setDatabase(m_db);
    m_datasets << ds;
    return ds;
}

void DataModuleBase::openDatasets()
{
    // Statements kept from before hold the tables they read; all go before any opens.
    for (Dataset *ds : std::as_const(m_datasets))
        ds->forgetPrepared();
    for (Dataset *ds : std::as_const(m_datasets))
        ds->open();
}

QVariant DataModuleBase::lookup(const Dataset *list, const QString &keyField, const QVariant &key,
                                const QString &resultField)
{
    if (!list || !list->isOpen() || key.isNull())
        return {};
    for (int r = 0; r < list->rowCount(); ++r) {
        // A scan from the first row. Keys are compared as toLongLong, so a string "5" matches 5.
        const QVariant k = list->valueAt(r, keyField);
        if (!k.isNull() && k.toLongLong() == key.toLongLong())
            return list->valueAt(r, resultField);
    }
    return {};
}
