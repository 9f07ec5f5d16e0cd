#pragma once
#include "DatasetModel.h"

// The register's grid: a dismissed staff member (FIREDATE set) in grey with the name
// struck through, and "Уволен" in place of the state's name.
class PersonalGridModel : public DatasetModel
{
    Q_OBJECT
public:
    explicit PersonalGridModel(Dataset *dataset, QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    static QList<Column> defaultColumns();
    bool isDismissed(int row) const;
};
