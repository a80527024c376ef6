#include "platform/database/Table.h"

#include "platform/database/EngineInternal.h"
#include "platform/database/FieldConversion.h"
#include "platform/database/PreparedStatement.h"
#include "platform/database/SqlErrors.h"

#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

constexpr int kPageRows = 256;

[[noreturn]] void closedDataSet(const QString& name) {
    throw EngineError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name));
}

// One statement with its values bound, run: every prepare and every execution checked. The statement
// texts of a table repeat (the insert of every posted row), so they are prepared once.
engine::PreparedStatement runPrepared(Store store, const QString& statement, const QVariantList& values) {
    engine::PreparedStatement prepared(store, statement);
    if (!prepared.exec(values))
        throw engineError(prepared.database(), prepared.query().lastError(), statement);
    return prepared;
}

// A row as read: the key columns first, then the declared fields.
TTable::Row rowFrom(const QSqlQuery& q, int keys, const QList<TFieldDef>& defs) {
    TTable::Row row;
    row.key.reserve(keys);
    for (int i = 0; i < keys; ++i)
        row.key.append(q.value(i));
    row.values.reserve(defs.size());
    for (int i = 0; i < defs.size(); ++i)
        row.values.append(fields::fromStorage(defs[i], q.value(keys + i)));
    return row;
}

} // namespace

TTable::TTable(const QString& name, Store store, const QString& tableName, QList<TFieldDef> fields,
               QObject* parent)
    : TDataSet(name, store, parent), tableName_(tableName), defs_(std::move(fields)) {}

void TTable::resolveKey() {
    keyColumns_.clear();
    for (const TFieldDef& def : defs_)
        if (def.key)
            keyColumns_ << def.name;
    if (!keyColumns_.isEmpty())
        return;
    const QSqlIndex primary = engine::connection(store()).primaryIndex(tableName_);
    for (int i = 0; i < primary.count(); ++i)
        keyColumns_ << primary.fieldName(i);
    if (keyColumns_.isEmpty())
        throw EngineError(QStringLiteral("%1: у таблицы %2 нет первичного ключа").arg(Name(), tableName_));
}

void TTable::Open() {
    if (Active())
        return;
    const QSqlRecord record = engine::connection(store()).record(tableName_);
    if (record.isEmpty())
        throw EngineError(QStringLiteral("%1: таблица %2 не найдена").arg(Name(), tableName_), {},
                          ErrorKind::TableMissing);
    if (defs_.isEmpty()) {
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField f = record.field(i);
            FieldType type = FieldType::String;
            if (f.metaType().id() == QMetaType::Double)
                type = FieldType::Float;
            else if (fields::isNumeric(QVariant(f.metaType())))
                type = FieldType::Integer;
            defs_.append({f.name(), type, 0, false});
        }
    } else {
        for (const TFieldDef& def : defs_)
            if (!record.contains(def.name))
                throw EngineError(QStringLiteral("%1: Field '%2' not found").arg(Name(), def.name), {},
                                  ErrorKind::TableMissing);
    }
    resolveKey();
    QStringList names;
    for (const TFieldDef& def : defs_)
        names << def.name;
    setFieldNames(names);
    setActive(true);
    state_ = State::Browse;
    resetRowCache();
    try {
        First();
    } catch (...) {
        setActive(false);
        state_ = State::Inactive;
        throw;
    }
    emit rowsReset();
}

void TTable::Close() {
    if (!Active())
        return;
    setActive(false);
    state_ = State::Inactive;
    current_.reset();
    buffer_.clear();
    resetRowCache();
    setPosition(false, true, true);
    emit rowsReset();
}

QString TTable::rowColumns() const {
    QStringList columns = keyColumns_;
    for (const TFieldDef& def : defs_)
        columns << def.name;
    return columns.join(u',');
}

std::vector<TTable::Row> TTable::readRows(Seek seek, const QVector<QVariant>* key, int limit) {
    const bool descending = seek == Seek::Before;
    QString condition;
    if (key) {
        const QString op = seek == Seek::After    ? QStringLiteral(">")
                           : seek == Seek::Before ? QStringLiteral("<")
                                                  : QStringLiteral("=");
        if (keyColumns_.size() == 1 || seek == Seek::At) {
            QStringList parts;
            for (const QString& k : keyColumns_)
                parts << k + op + QStringLiteral("?");
            condition = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
        } else {
            // Row values compare column by column, so a composite key is walked in its own order.
            QStringList marks(keyColumns_.size(), QStringLiteral("?"));
            condition =
                QStringLiteral(" WHERE (%1) %2 (%3)").arg(keyColumns_.join(u','), op, marks.join(u','));
        }
    }
    QStringList order;
    for (const QString& k : keyColumns_)
        order << k + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    const QString statement = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5")
                                  .arg(rowColumns(), tableName_, condition, order.join(u','))
                                  .arg(limit);
    QVariantList values;
    if (key)
        for (const QVariant& v : *key)
            values << v;
    engine::PreparedStatement prepared = runPrepared(store(), statement, values);
    QSqlQuery& q = prepared.query();
    std::vector<Row> rows;
    while (q.next())
        rows.push_back(rowFrom(q, int(keyColumns_.size()), defs_));
    if (q.lastError().isValid())
        throw engineError(engine::connection(store()), q.lastError(), statement);
    return rows;
}

std::optional<TTable::Row> TTable::readOne(Seek seek, const QVector<QVariant>* key) {
    std::vector<Row> rows = readRows(seek, key, 1);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

bool TTable::accepts(const Row& row) {
    if (!filtered_ || !OnFilterRecord)
        return true;
    // The reaction reads the row through the dataset's fields, so the row is made current meanwhile.
    std::optional<Row> saved = std::move(current_);
    const State savedState = state_;
    current_ = row;
    state_ = State::Browse;
    bool accept = true;
    try {
        OnFilterRecord(*this, accept);
    } catch (...) {
        current_ = std::move(saved);
        state_ = savedState;
        throw;
    }
    current_ = std::move(saved);
    state_ = savedState;
    return accept;
}

std::optional<TTable::Row> TTable::seekAccepted(Seek seek, const QVector<QVariant>* from) {
    std::optional<Row> row = readOne(seek, from);
    while (row && !accepts(*row)) {
        const QVector<QVariant> key = row->key;
        row = readOne(seek, &key);
    }
    return row;
}

void TTable::setCurrent(std::optional<Row> row, bool eof, bool bof) {
    const bool has = row.has_value();
    if (has)
        current_ = std::move(row);
    else if (eof && bof)
        current_.reset();
    setPosition(current_.has_value(), eof || !current_, bof || !current_);
}

void TTable::checkBrowseMode() {
    if (state_ != State::Insert && state_ != State::Edit)
        return;
    // A row nothing was set in is dropped, not stored empty (an insert begun and left).
    if (!modified_)
        Cancel();
    else
        Post();
}

void TTable::First() {
    if (!Active())
        return;
    checkBrowseMode();
    auto row = seekAccepted(Seek::After, nullptr);
    const bool found = row.has_value();
    setCurrent(std::move(row), !found, true);
}

void TTable::Next() {
    if (!Active())
        return;
    checkBrowseMode();
    if (Eof() || !current_)
        return;
    const QVector<QVariant> key = current_->key;
    auto row = seekAccepted(Seek::After, &key);
    const bool found = row.has_value();
    setCurrent(std::move(row), !found, false);
}

void TTable::Prior() {
    if (!Active())
        return;
    checkBrowseMode();
    if (Bof() || !current_)
        return;
    const QVector<QVariant> key = current_->key;
    auto row = seekAccepted(Seek::Before, &key);
    const bool found = row.has_value();
    setCurrent(std::move(row), false, !found);
}

void TTable::Last() {
    if (!Active())
        return;
    checkBrowseMode();
    auto row = seekAccepted(Seek::Before, nullptr);
    const bool found = row.has_value();
    setCurrent(std::move(row), true, !found);
}

QVariant TTable::currentValue(int field) const {
    if (state_ == State::Insert || state_ == State::Edit)
        return buffer_.value(field);
    if (!current_)
        return {};
    return current_->values.value(field);
}

void TTable::requireEditing() const {
    if (state_ != State::Insert && state_ != State::Edit)
        throw EngineError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
}

void TTable::Append() {
    if (!Active())
        closedDataSet(Name());
    checkBrowseMode();
    buffer_ = QVector<QVariant>(defs_.size());
    state_ = State::Insert;
    modified_ = false;
    emit rowsReset(); // grids show the row being inserted
}

void TTable::Edit() {
    if (!Active())
        closedDataSet(Name());
    if (state_ != State::Browse)
        return;
    if (!current_)
        throw EngineError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    buffer_ = current_->values;
    state_ = State::Edit;
    modified_ = false;
}

void TTable::Cancel() {
    const bool inserting = state_ == State::Insert;
    if (state_ == State::Insert || state_ == State::Edit)
        state_ = State::Browse;
    buffer_.clear();
    if (inserting)
        emit rowsReset(); // the row being inserted is gone from grids
}

bool TTable::isEditable(int field) const {
    return defs_.value(field).type != FieldType::AutoInc;
}

void TTable::setValue(int field, const QVariant& value) {
    requireEditing();
    const TFieldDef& def = defs_.at(field);
    if (def.type == FieldType::AutoInc)
        throw EngineError(QStringLiteral("Field '%1' cannot be modified").arg(def.name));
    buffer_[field] = fields::convertForField(def, value);
    modified_ = true;
}

void TTable::checkRequired() const {
    for (int i = 0; i < defs_.size(); ++i) {
        const QVariant& v = buffer_.at(i);
        if (defs_[i].required && defs_[i].type != FieldType::AutoInc && (v.isNull() || !v.isValid()))
            throw EngineError(QStringLiteral("Field '%1' must have a value").arg(defs_[i].name));
    }
}

// Stores the buffer and returns the row as the engine stored it (an auto-increment key is assigned by
// the engine), given back by the same statement.
TTable::Row TTable::writeBuffer() {
    QStringList cols;
    QVariantList values;
    const bool insert = state_ == State::Insert;
    for (int i = 0; i < defs_.size(); ++i) {
        if (defs_[i].type == FieldType::AutoInc)
            continue;
        if (insert && (buffer_[i].isNull() || !buffer_[i].isValid()))
            continue;
        cols << defs_[i].name;
        values << fields::toStorage(defs_[i], buffer_[i]);
    }
    if (!insert && cols.isEmpty())
        return *current_; // nothing the clerk can change
    QString statement;
    if (insert) {
        const QStringList marks(cols.size(), QStringLiteral("?"));
        statement = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableName_)
                                   : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(tableName_, cols.join(u','), marks.join(u','));
    } else {
        QStringList where;
        for (const QString& k : keyColumns_)
            where << k + QStringLiteral("=?");
        statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                        .arg(tableName_, cols.join(QStringLiteral("=?,")) + QStringLiteral("=?"),
                             where.join(QStringLiteral(" AND ")));
        for (const QVariant& v : current_->key)
            values << v;
    }
    statement += QStringLiteral(" RETURNING ") + rowColumns();
    engine::PreparedStatement prepared = runPrepared(store(), statement, values);
    QSqlQuery& q = prepared.query();
    if (!q.next())
        throw EngineError(
            QStringLiteral("%1: запись не найдена, её изменила или удалила другая программа").arg(Name()),
            statement);
    return rowFrom(q, int(keyColumns_.size()), defs_);
}

void TTable::Post() {
    if (state_ != State::Insert && state_ != State::Edit)
        return;
    checkRequired();
    Row stored = writeBuffer();
    state_ = State::Browse;
    buffer_.clear();
    // The posted row becomes current as stored (even when the filter would hide it).
    setCurrent(std::move(stored), false, false);
    resetRowCache();
    emit rowsReset();
}

void TTable::Delete() {
    if (!Active() || !current_)
        throw EngineError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    Cancel();
    QStringList where;
    for (const QString& k : keyColumns_)
        where << k + QStringLiteral("=?");
    const QString statement =
        QStringLiteral("DELETE FROM %1 WHERE %2").arg(tableName_, where.join(QStringLiteral(" AND ")));
    QVariantList values;
    for (const QVariant& v : current_->key)
        values << v;
    runPrepared(store(), statement, values);
    const QVector<QVariant> gone = current_->key;
    auto next = seekAccepted(Seek::After, &gone);
    if (!next)
        next = seekAccepted(Seek::Before, &gone);
    current_.reset();
    const bool found = next.has_value();
    setCurrent(std::move(next), !found, !found);
    resetRowCache();
    emit rowsReset();
}

void TTable::Refresh() {
    if (!Active())
        return;
    Cancel();
    resetRowCache();
    if (current_) {
        const QVector<QVariant> key = current_->key;
        auto row = readOne(Seek::At, &key);
        if (row && accepts(*row))
            setCurrent(std::move(row), false, false);
        else
            First();
    } else {
        First();
    }
    emit rowsReset();
}

void TTable::SetFiltered(bool filtered) {
    if (filtered_ == filtered)
        return;
    filtered_ = filtered;
    if (!Active())
        return;
    Cancel();
    resetRowCache();
    First();
    emit rowsReset();
}

// ---- rows for grids ----

void TTable::resetRowCache() {
    cache_.clear();
    cacheLastKey_.reset();
    cacheComplete_ = false;
}

// Rows are read only when a grid asks for them (fetchMoreRows): a table that is only appended to, as
// the document tables are, never reads its rows.
int TTable::knownRowCount() {
    return int(cache_.size());
}

bool TTable::canFetchMoreRows() const {
    return Active() && !cacheComplete_;
}

void TTable::fetchMoreRows() {
    if (!canFetchMoreRows())
        return;
    int added = 0;
    while (added < kPageRows && !cacheComplete_) {
        std::vector<Row> page = readRows(Seek::After, cacheLastKey_ ? &*cacheLastKey_ : nullptr, kPageRows);
        cacheComplete_ = int(page.size()) < kPageRows;
        if (!page.empty())
            cacheLastKey_ = page.back().key;
        for (Row& row : page) {
            if (accepts(row)) {
                cache_.push_back(std::move(row));
                ++added;
            }
        }
    }
}

QVariant TTable::valueAt(int row, int field) {
    if (row < 0 || row >= int(cache_.size()))
        return {};
    // The row being edited shows its buffer; a row being inserted is a row of its own, shown after these.
    const bool current = current_ && current_->key == cache_[row].key && state_ == State::Edit;
    if (current)
        return buffer_.value(field);
    return cache_[row].values.value(field);
}

int TTable::currentRowIndex() {
    if (!current_)
        return -1;
    for (int i = 0; i < int(cache_.size()); ++i)
        if (cache_[i].key == current_->key)
            return i;
    return -1;
}

void TTable::moveToRow(int row) {
    if (row < 0 || row >= int(cache_.size()))
        return;
    checkBrowseMode();
    if (row >= int(cache_.size())) // the post started the grid over
        return;
    const QVector<QVariant> key = cache_[row].key;
    auto fresh = readOne(Seek::At, &key);
    if (fresh)
        setCurrent(std::move(fresh), false, row == 0);
}
