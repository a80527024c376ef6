#pragma once

#include "platform/database/Engine.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class FieldType { String, FixedChar, Integer, SmallInt, Float, Date, AutoInc };

// A declared field of a table dataset: what a value set into it is converted to when it is set,
// how long a text may be (longer texts are cut), whether a row may be posted without it, and whether
// it is part of the key that orders and finds the table's rows (when the table declares no primary key).
struct TFieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool required = false;
    bool key = false;
};

class TDataSet;

// A column of a dataset's current row, found by name without regard to case. A missing row or a NULL
// reads as empty text, 0 or 0.0.
class TField {
public:
    TField(TDataSet* dataSet, int index) : dataSet_(dataSet), index_(index) {}

    QString FieldName() const;
    QVariant AsVariant() const;
    QString AsString() const;
    int AsInteger() const;
    double AsFloat() const;
    bool IsNull() const;

    // Table datasets in insert or edit state only; the text is converted by the field's type with the
    // regional settings ("1,5" into a float field stores 1.5; "" stores NULL).
    void SetAsString(const QString& value);
    void SetAsInteger(int value);
    void SetAsFloat(double value);
    void SetAsDate(const QDate& value);
    void Clear();

private:
    TDataSet* dataSet_;
    int index_;
};

// The statement of a query as lines of text, as the framework's string list holds it.
class TStrings {
public:
    void Clear() { lines_.clear(); }
    void Add(const QString& line) { lines_.append(line); }
    QString Text() const { return lines_.join(u'\n'); }
    int Count() const { return int(lines_.size()); }

private:
    QStringList lines_;
};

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

// A query dataset: SQL holds the statement; Open runs a SELECT, ExecSQL anything else. A short result
// is read to its end at Open. A long one is read as far as asked (a page for a grid, on as Next goes),
// and its statement is finished as soon as the program returns to its event loop, so no lock is held
// while the clerk looks at the rows; reading on later runs the statement again for the rows after
// those already read.
class TQuery : public TDataSet {
    Q_OBJECT
public:
    TQuery(const QString& name, Store store, const QString& designStatement = {}, QObject* parent = nullptr);
    ~TQuery() override;

    TStrings SQL;

    void Open() override;
    void ExecSQL();
    // The four steps every user of a query takes: close, clear the statement, add this one, then open
    // (a SELECT) or execute it.
    void OpenStatement(const QString& statement);
    void ExecStatement(const QString& statement);
    void Close() override;
    void First() override;
    void Next() override;
    void Last() override;

    int knownRowCount() override;
    bool canFetchMoreRows() const override { return Active() && !allFetched_; }
    void fetchMoreRows() override;
    QVariant valueAt(int row, int field) override;
    int currentRowIndex() override { return IsEmpty() ? -1 : row_; }
    void moveToRow(int row) override;
    QVariant currentValue(int field) const override;

    // Rows read at Open and per page for a grid (one more, to know whether the result ends there).
    static constexpr int kPageRows = 256;
    // True while a statement of the query is unfinished (within one action of the clerk only).
    bool statementOpen() const { return cursor_ != nullptr; }

private:
    struct Cursor;

    void runStatement(bool select);
    // Reads count more rows (all with count < 0) and one more if there is one; returns how many were read.
    int readRows(int count);
    void finishStatement();

    QString statement_; // as opened, for reading on after the statement was finished
    std::vector<QVector<QVariant>> rows_;
    std::unique_ptr<Cursor> cursor_;
    bool finishQueued_ = false;
    int row_ = -1;
    bool allFetched_ = false;
};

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

    void Append();
    void Edit();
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
    QVector<QVariant> writeBuffer();
    void resetRowCache();

    QString tableName_;
    QList<TFieldDef> defs_;
    QStringList keyColumns_;
    State state_ = State::Inactive;
    std::optional<Row> current_;
    QVector<QVariant> buffer_;
    bool filtered_ = false;

    // Rows seen by grids, filled on demand in key order, a page at a time after the last key read.
    std::vector<Row> cache_;
    std::optional<QVector<QVariant>> cacheLastKey_;
    bool cacheComplete_ = false;
};
