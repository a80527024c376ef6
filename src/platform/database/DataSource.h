#pragma once

#include "platform/database/DataSet.h"

#include <QAbstractTableModel>
#include <QPointer>

// A Qt model of a dataset for grids: its rows (fetched as the grid scrolls) and fields, headers set by
// field name, editing through the dataset (edit, set, post) where the dataset allows it. A table's row
// being inserted shows as the last row; its cells are set without posting (the table posts it on its own
// Post or on the next move). The model
// starts over whenever the dataset's rows change as a whole. Its errors are shown after the event that
// caused them, once.
class TDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSource(TDataSet* dataSet, QObject* parent = nullptr);

    TDataSet* DataSet() const { return dataSet_; }

    // Shows these fields, in this order, under these titles (all fields under their names when unset).
    void setColumns(const QStringList& fieldNames, const QStringList& titles = {});
    // Replaces the field of one shown column (the title stays).
    void setColumnField(int column, const QString& fieldName);
    QString columnField(int column) const { return columns_.value(column); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    int fieldOf(int column) const;
    void datasetReset();

    QPointer<TDataSet> dataSet_;
    QStringList columns_;
    QStringList titles_;
    int rows_ = 0;
    bool insertRow_ = false; // a table's row being inserted, shown after the others
    bool fetchFailed_ = false;
};
