#pragma once
#include "DatasetModel.h"

// The register's grid model: the state's colour (green in the hall), the birthday in red
// on the day, the money columns in their colours.
class ClientsGridModel : public DatasetModel
{
    Q_OBJECT
public:
    using DatasetModel::DatasetModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The default columns of the register.
    static QList<Column> defaultColumns();
    static QStringList hiddenByDefault();
};
