#pragma once

#include "platform/database/DataSet.h"

#include <functional>
#include <optional>
#include <vector>

// A table dataset: navigation in the order of the table's key (its primary key, or the fields declared
// as key), appending and editing rows through a buffer that is converted by the declared field types and
// checked for required fields when posted, and an optional per-row filter reaction. Moving or appending
// posts a pending insert or edit first; a post that fails leaves the buffer as the clerk set it. Every
// read is one short statement, so no statement stays open between two actions.
class TTable : public TDataSet {
    Q_OBJECT
public:
    using FilterReaction = std::function<void(TDataSet& dataSet, bool& accept)>;
    enum class State { Inactive, Browse, Insert, Edit };

    TTable(const QString& name, Store store, const QString& tableName, QList<TFieldDef> fields = {},
           QObject* parent = nullptr);

    const QString& TableName() const { return tableName_; }
    State state() const { return state_; }
    const QList<TFieldDef>& fieldDefs() const { return defs_; }

    void Open() override;
    void Close() override;
    void First() override;
    void Next() override;
    void Last() override;
    // The row before the current one (the navigator's "prior").
    void Prior();

    void Append();
    void Edit();
    // True once a field of the row being inserted or edited was set.
    bool Modified() const { return modified_; }
    void Post();
    void Cancel();
    void Delete();
    void Refresh();

    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);
    FilterReaction OnFilterRecord;

    int knownRowCount() override;
    bool canFetchMoreRows() const override;
    void fetchMoreRows() override;
    QVariant valueAt(int row, int field) override;
    int currentRowIndex() override;
    void moveToRow(int row) override;
    bool isEditable(int field) const override;
    QVariant currentValue(int field) const override;
    void setValue(int field, const QVariant& value) override;
    std::optional<FieldType> fieldType(int field) const override { return defs_.value(field).type; }

    // The key columns the rows are ordered and found by (known once open).
    const QStringList& keyColumns() const { return keyColumns_; }

    struct Row {
        QVector<QVariant> key;
        QVector<QVariant> values;
    };

private:
    enum class Seek { After, Before, At };

    void resolveKey();
    // Rows in key order after (or, descending, before) a key, or the row at a key; no key: from the start.
    std::vector<Row> readRows(Seek seek, const QVector<QVariant>* key, int limit);
    std::optional<Row> readOne(Seek seek, const QVector<QVariant>* key);
    std::optional<Row> seekAccepted(Seek seek, const QVector<QVariant>* from);
    bool accepts(const Row& row);
    void setCurrent(std::optional<Row> row, bool eof, bool bof);
    void requireEditing() const;
    void checkRequired() const;
    // Posts a pending insert or edit, as every move does first.
    void checkBrowseMode();
    Row writeBuffer();
    QString rowColumns() const;
    void resetRowCache();

    QString tableName_;
    QList<TFieldDef> defs_;
    QStringList keyColumns_;
    State state_ = State::Inactive;
    std::optional<Row> current_;
    QVector<QVariant> buffer_;
    bool filtered_ = false;
    bool modified_ = false;

    // Rows seen by grids, filled on demand in key order, a page at a time after the last key read.
    std::vector<Row> cache_;
    std::optional<QVector<QVariant>> cacheLastKey_;
    bool cacheComplete_ = false;
};
