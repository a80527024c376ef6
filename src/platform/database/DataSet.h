#pragma once

#include "platform/database/Engine.h"
#include "platform/database/Field.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <optional>

// What queries and tables have in common: open/close, a current row with first/next/last and the
// end-of-data flag, fields by name, and row access for grids.
class TDataSet : public QObject {
    Q_OBJECT
public:
    TDataSet(const QString& name, Store store, QObject* parent = nullptr);

    const QString& Name() const { return name_; }
    Store store() const { return store_; }
    bool Active() const { return active_; }
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return !hasRow_; }

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Last() = 0;

    TField FieldByName(const QString& name);
    std::optional<int> fieldIndex(const QString& name) const;
    int FieldCount() const { return int(fieldNames_.size()); }
    const QStringList& fieldNames() const { return fieldNames_; }

    // Rows for a grid: how many are known, fetching more, a value of any row, the current row.
    virtual int knownRowCount() = 0;
    virtual bool canFetchMoreRows() const = 0;
    virtual void fetchMoreRows() = 0;
    virtual QVariant valueAt(int row, int field) = 0;
    virtual int currentRowIndex() = 0;
    virtual void moveToRow(int row) = 0;
    virtual bool isEditable(int /*field*/) const { return false; }

    // Field access (used by TField).
    virtual QVariant currentValue(int field) const = 0;
    virtual void setValue(int field, const QVariant& value);
    virtual std::optional<FieldType> fieldType(int /*field*/) const { return std::nullopt; }

signals:
    // The rows changed as a whole (opened, closed, refiltered, posted, deleted): grids start over.
    void rowsReset();
    // The current row moved.
    void currentChanged();

protected:
    void setPosition(bool hasRow, bool eof, bool bof);
    void setActive(bool active) { active_ = active; }
    void setFieldNames(QStringList names) { fieldNames_ = std::move(names); }

private:
    QString name_;
    Store store_;
    bool active_ = false;
    bool hasRow_ = false;
    bool eof_ = true;
    bool bof_ = true;
    QStringList fieldNames_;
};
