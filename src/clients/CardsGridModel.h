#pragma once
#include "DatasetModel.h"

// The card register's grid and the card monitor's history: the state's name green for an
// active card and red otherwise.
class CardsGridModel : public DatasetModel
{
    Q_OBJECT
public:
    using DatasetModel::DatasetModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    static QList<Column> defaultColumns();
    static QList<Column> historyColumns();
};
