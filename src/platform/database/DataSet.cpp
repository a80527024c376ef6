#include "platform/database/DataSet.h"

#include "platform/database/EngineError.h"
#include "platform/desktop/RegionalSettings.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <cmath>
#include <limits>

namespace {

constexpr int kFetchBatch = 256;

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

QString variantToText(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return regional::floatToStr(v.toDouble());
    case QMetaType::QDate:
        return regional::dateToStr(v.toDate());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

[[noreturn]] void readOnly(const QString& dataSet) {
    throw EngineError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(dataSet));
}

} // namespace

// ---- TField ----

QString TField::FieldName() const {
    return dataSet_->fieldNames().value(index_);
}
QVariant TField::AsVariant() const {
    return dataSet_->currentValue(index_);
}
QString TField::AsString() const {
    return variantToText(AsVariant());
}
bool TField::IsNull() const {
    return AsVariant().isNull();
}

int TField::AsInteger() const {
    const QVariant v = AsVariant();
    if (v.isNull() || !v.isValid())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return int(std::lround(v.toDouble()));
    if (isNumeric(v))
        return v.toInt();
    const QString text = variantToText(v);
    return text.isEmpty() ? 0 : regional::strToInt(text);
}

double TField::AsFloat() const {
    const QVariant v = AsVariant();
    if (v.isNull() || !v.isValid())
        return 0.0;
    if (isNumeric(v))
        return v.toDouble();
    const QString text = variantToText(v);
    return text.isEmpty() ? 0.0 : regional::strToFloat(text);
}

void TField::SetAsString(const QString& value) {
    dataSet_->setValue(index_, value);
}
void TField::SetAsInteger(int value) {
    dataSet_->setValue(index_, value);
}
void TField::SetAsFloat(double value) {
    dataSet_->setValue(index_, value);
}
void TField::SetAsDate(const QDate& value) {
    dataSet_->setValue(index_, value);
}
void TField::Clear() {
    dataSet_->setValue(index_, QVariant());
}

// ---- TDataSet ----

TDataSet::TDataSet(const QString& name, Store store, QObject* parent)
    : QObject(parent), name_(name), store_(store) {
    setObjectName(name);
}

std::optional<int> TDataSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldNames_.size(); ++i)
        if (fieldNames_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

TField TDataSet::FieldByName(const QString& name) {
    if (auto index = fieldIndex(name))
        return TField(this, *index);
    throw EngineError(QStringLiteral("%1: Field '%2' not found").arg(name_, name));
}

void TDataSet::setValue(int, const QVariant&) {
    readOnly(name_);
}

void TDataSet::setPosition(bool hasRow, bool eof, bool bof) {
    hasRow_ = hasRow;
    eof_ = eof;
    bof_ = bof;
    emit currentChanged();
}

// ---- TQuery ----

TQuery::TQuery(const QString& name, Store store, const QString& designStatement, QObject* parent)
    : TDataSet(name, store, parent) {
    if (!designStatement.isEmpty())
        SQL.Add(designStatement);
}

void TQuery::runStatement(bool select) {
    Close();
    const QString statement = SQL.Text();
    QSqlQuery q(Engine::connection(store()));
    q.setForwardOnly(false);
    if (!q.exec(statement))
        throw EngineError(engineMessage(q.lastError()), statement);
    if (!select)
        return;
    if (!q.isSelect())
        throw EngineError(QStringLiteral("%1: запрос не возвращает строк").arg(Name()), statement);
    query_ = std::move(q);
    QStringList names;
    const QSqlRecord record = query_.record();
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    setFieldNames(names);
    setActive(true);
    allFetched_ = false;
    knownRows_ = 0;
    First();
    emit rowsReset();
}

void TQuery::Open() {
    runStatement(true);
}

void TQuery::OpenStatement(const QString& statement) {
    Close();
    SQL.Clear();
    SQL.Add(statement);
    Open();
}

void TQuery::ExecStatement(const QString& statement) {
    Close();
    SQL.Clear();
    SQL.Add(statement);
    ExecSQL();
}

void TQuery::ExecSQL() {
    runStatement(false);
}

void TQuery::Close() {
    if (!Active())
        return;
    query_ = QSqlQuery();
    setActive(false);
    row_ = -1;
    knownRows_ = 0;
    allFetched_ = false;
    setFieldNames({});
    setPosition(false, true, true);
    emit rowsReset();
}

void TQuery::First() {
    if (!Active())
        return;
    if (query_.first()) {
        row_ = 0;
        knownRows_ = std::max(knownRows_, 1);
        setPosition(true, false, true);
    } else {
        row_ = -1;
        allFetched_ = true;
        setPosition(false, true, true);
    }
}

void TQuery::Next() {
    if (!Active() || Eof())
        return;
    if (query_.seek(row_ + 1)) {
        ++row_;
        knownRows_ = std::max(knownRows_, row_ + 1);
        setPosition(true, false, false);
    } else {
        // Past the end the current row stays the last one, as the framework does.
        allFetched_ = true;
        query_.seek(row_);
        setPosition(true, true, false);
    }
}

void TQuery::Last() {
    if (!Active() || IsEmpty())
        return;
    query_.last();
    row_ = query_.at();
    knownRows_ = row_ + 1;
    allFetched_ = true;
    setPosition(true, true, false);
}

QVariant TQuery::currentValue(int field) const {
    if (!Active() || IsEmpty())
        return {};
    return query_.value(field);
}

int TQuery::knownRowCount() {
    return Active() ? knownRows_ : 0;
}

void TQuery::seekKnown(int row) {
    if (row >= 0)
        query_.seek(row);
}

void TQuery::fetchMoreRows() {
    if (!canFetchMoreRows())
        return;
    const int target = knownRows_ + kFetchBatch;
    if (query_.seek(target - 1)) {
        knownRows_ = target;
    } else {
        query_.last();
        knownRows_ = query_.at() + 1;
        allFetched_ = true;
    }
    seekKnown(row_);
}

QVariant TQuery::valueAt(int row, int field) {
    if (!Active() || row < 0 || row >= knownRows_)
        return {};
    if (row == row_)
        return query_.value(field);
    query_.seek(row);
    const QVariant v = query_.value(field);
    seekKnown(row_);
    return v;
}

void TQuery::moveToRow(int row) {
    if (!Active() || row < 0 || row >= knownRows_ || !query_.seek(row))
        return;
    row_ = row;
    setPosition(true, false, row == 0);
}

// ---- TTable ----

TTable::TTable(const QString& name, Store store, const QString& tableName, QList<TFieldDef> fields,
               QObject* parent)
    : TDataSet(name, store, parent), tableName_(tableName), defs_(std::move(fields)) {}

void TTable::Open() {
    if (Active())
        return;
    const QSqlRecord record = Engine::connection(store()).record(tableName_);
    if (record.isEmpty())
        throw EngineError(QStringLiteral("%1: таблица %2 не найдена").arg(Name(), tableName_));
    if (defs_.isEmpty()) {
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField f = record.field(i);
            FieldType type = FieldType::String;
            if (f.metaType().id() == QMetaType::Double)
                type = FieldType::Float;
            else if (isNumeric(QVariant(f.metaType())))
                type = FieldType::Integer;
            defs_.append({f.name(), type, 0, false});
        }
    } else {
        for (const TFieldDef& def : defs_)
            if (!record.contains(def.name))
                throw EngineError(QStringLiteral("%1: Field '%2' not found").arg(Name(), def.name));
    }
    QStringList names;
    for (const TFieldDef& def : defs_)
        names << def.name;
    setFieldNames(names);
    setActive(true);
    state_ = State::Browse;
    resetRowCache();
    First();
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

QString TTable::columnList() const {
    QStringList cols{QStringLiteral("rowid")};
    for (const TFieldDef& def : defs_)
        cols << def.name;
    return cols.join(u',');
}

TTable::Row TTable::rowFrom(const QSqlQuery& q) const {
    Row row;
    row.rowid = q.value(0).toLongLong();
    row.values.reserve(defs_.size());
    for (int i = 0; i < defs_.size(); ++i)
        row.values.append(fromStorage(i, q.value(i + 1)));
    return row;
}

std::optional<TTable::Row> TTable::fetchOne(const QString& condition, bool descending, qint64 from) {
    const QString statement =
        QStringLiteral("SELECT %1 FROM %2%3 ORDER BY rowid %4 LIMIT 1")
            .arg(columnList(), tableName_,
                 condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition,
                 descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    QSqlQuery q(Engine::connection(store()));
    q.setForwardOnly(true);
    q.prepare(statement);
    if (!condition.isEmpty())
        q.addBindValue(from);
    if (!q.exec())
        throw EngineError(engineMessage(q.lastError()), statement);
    if (!q.next())
        return std::nullopt;
    return rowFrom(q);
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

std::optional<TTable::Row> TTable::seekAccepted(bool descending, qint64 from) {
    const QString condition = descending ? QStringLiteral("rowid < ?") : QStringLiteral("rowid > ?");
    std::optional<Row> row = fetchOne(condition, descending, from);
    while (row && !accepts(*row))
        row = fetchOne(condition, descending, row->rowid);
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

void TTable::First() {
    if (!Active())
        return;
    auto row = seekAccepted(false, std::numeric_limits<qint64>::min());
    const bool found = row.has_value();
    setCurrent(std::move(row), !found, true);
}

void TTable::Next() {
    if (!Active() || Eof() || !current_)
        return;
    auto row = seekAccepted(false, current_->rowid);
    const bool found = row.has_value();
    setCurrent(std::move(row), !found, false);
}

void TTable::Last() {
    if (!Active())
        return;
    auto row = seekAccepted(true, std::numeric_limits<qint64>::max());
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
        throw EngineError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Name()));
    if (state_ != State::Browse)
        Cancel();
    buffer_ = QVector<QVariant>(defs_.size());
    state_ = State::Insert;
}

void TTable::Edit() {
    if (!Active())
        throw EngineError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Name()));
    if (state_ != State::Browse)
        return;
    if (!current_)
        throw EngineError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    buffer_ = current_->values;
    state_ = State::Edit;
}

void TTable::Cancel() {
    if (state_ == State::Insert || state_ == State::Edit)
        state_ = State::Browse;
    buffer_.clear();
}

bool TTable::isEditable(int field) const {
    return defs_.value(field).type != FieldType::AutoInc;
}

void TTable::setValue(int field, const QVariant& value) {
    requireEditing();
    const TFieldDef& def = defs_.at(field);
    if (def.type == FieldType::AutoInc)
        throw EngineError(QStringLiteral("Field '%1' cannot be modified").arg(def.name));
    QVariant converted;
    const bool text = value.typeId() == QMetaType::QString;
    const QString s = text ? value.toString() : QString();
    if (value.isNull() || !value.isValid() ||
        (text && s.isEmpty() && def.type != FieldType::String && def.type != FieldType::FixedChar)) {
        converted = QVariant();
    } else {
        switch (def.type) {
        case FieldType::Integer:
        case FieldType::SmallInt:
            converted = text ? regional::strToInt(s) : value.toInt();
            break;
        case FieldType::Float:
            converted = text ? regional::strToFloat(s) : value.toDouble();
            break;
        case FieldType::Date:
            if (value.typeId() == QMetaType::QDate) {
                converted = value;
            } else if (auto d = regional::tryStrToDate(s)) {
                converted = *d;
            } else {
                throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(s));
            }
            break;
        case FieldType::String:
        case FieldType::FixedChar: {
            QString t = text ? s : variantToText(value);
            if (def.size > 0 && t.size() > def.size)
                t.truncate(def.size);
            converted = t;
            break;
        }
        case FieldType::AutoInc:
            break;
        }
    }
    buffer_[field] = converted;
}

QVariant TTable::toStorage(int field, const QVariant& value) const {
    if (value.isNull() || !value.isValid())
        return QVariant(QMetaType::fromType<QString>()); // NULL
    if (defs_.at(field).type == FieldType::Date)
        return value.toDate().toString(Qt::ISODate);
    return value;
}

QVariant TTable::fromStorage(int field, const QVariant& stored) const {
    if (stored.isNull())
        return QVariant();
    if (defs_.value(field).type == FieldType::Date && stored.typeId() == QMetaType::QString) {
        const QDate d = QDate::fromString(stored.toString(), Qt::ISODate);
        if (d.isValid())
            return d;
    }
    return stored;
}

void TTable::checkRequired() const {
    for (int i = 0; i < defs_.size(); ++i) {
        const QVariant& v = buffer_.at(i);
        if (defs_[i].required && defs_[i].type != FieldType::AutoInc && (v.isNull() || !v.isValid()))
            throw EngineError(QStringLiteral("Field '%1' must have a value").arg(defs_[i].name));
    }
}

qint64 TTable::insertBuffer() {
    QStringList cols, marks;
    QVariantList values;
    for (int i = 0; i < defs_.size(); ++i) {
        if (defs_[i].type == FieldType::AutoInc || buffer_[i].isNull() || !buffer_[i].isValid())
            continue;
        cols << defs_[i].name;
        marks << QStringLiteral("?");
        values << toStorage(i, buffer_[i]);
    }
    const QString statement = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableName_)
                                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                   .arg(tableName_, cols.join(u','), marks.join(u','));
    QSqlQuery q(Engine::connection(store()));
    q.prepare(statement);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw EngineError(engineMessage(q.lastError()), statement);
    return q.lastInsertId().toLongLong();
}

void TTable::updateBuffer() {
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < defs_.size(); ++i) {
        if (defs_[i].type == FieldType::AutoInc)
            continue;
        sets << defs_[i].name + QStringLiteral("=?");
        values << toStorage(i, buffer_[i]);
    }
    const QString statement =
        QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(tableName_, sets.join(u','));
    QSqlQuery q(Engine::connection(store()));
    q.prepare(statement);
    for (const QVariant& v : values)
        q.addBindValue(v);
    q.addBindValue(current_->rowid);
    if (!q.exec())
        throw EngineError(engineMessage(q.lastError()), statement);
}

void TTable::Post() {
    if (state_ != State::Insert && state_ != State::Edit)
        return;
    checkRequired();
    qint64 rowid = 0;
    if (state_ == State::Insert) {
        rowid = insertBuffer();
    } else {
        updateBuffer();
        rowid = current_->rowid;
    }
    state_ = State::Browse;
    buffer_.clear();
    // The posted row becomes current, read back as stored (even when the filter would hide it).
    auto row = fetchOne(QStringLiteral("rowid >= ?"), false, rowid);
    setCurrent(std::move(row), false, false);
    resetRowCache();
    emit rowsReset();
}

void TTable::Delete() {
    if (!Active() || !current_)
        throw EngineError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    Cancel();
    const QString statement = QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(tableName_);
    QSqlQuery q(Engine::connection(store()));
    q.prepare(statement);
    q.addBindValue(current_->rowid);
    if (!q.exec())
        throw EngineError(engineMessage(q.lastError()), statement);
    const qint64 gone = current_->rowid;
    auto next = seekAccepted(false, gone);
    if (!next)
        next = seekAccepted(true, gone);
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
        auto row = fetchOne(QStringLiteral("rowid >= ?"), false, current_->rowid);
        if (row && row->rowid == current_->rowid && accepts(*row))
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
    cacheQuery_ = QSqlQuery();
    cacheStarted_ = false;
    cacheComplete_ = false;
}

// Rows are read only when a grid asks for them (fetchMoreRows): a table that is only appended to, as
// the document tables are, never reads its rows.
int TTable::knownRowCount() { return int(cache_.size()); }

bool TTable::canFetchMoreRows() const {
    return Active() && !cacheComplete_;
}

void TTable::fetchMoreRows() {
    if (!canFetchMoreRows())
        return;
    if (!cacheStarted_) {
        const QString statement =
            QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columnList(), tableName_);
        cacheQuery_ = QSqlQuery(Engine::connection(store()));
        cacheQuery_.setForwardOnly(true);
        if (!cacheQuery_.exec(statement))
            throw EngineError(engineMessage(cacheQuery_.lastError()), statement);
        cacheStarted_ = true;
    }
    int added = 0;
    while (added < kFetchBatch) {
        if (!cacheQuery_.next()) {
            cacheComplete_ = true;
            cacheQuery_ = QSqlQuery();
            break;
        }
        Row row = rowFrom(cacheQuery_);
        if (accepts(row)) {
            cache_.push_back(std::move(row));
            ++added;
        }
    }
}

QVariant TTable::valueAt(int row, int field) {
    if (row < 0 || row >= int(cache_.size()))
        return {};
    const bool current = current_ && current_->rowid == cache_[row].rowid && state_ != State::Browse;
    if (current)
        return buffer_.value(field);
    return cache_[row].values.value(field);
}

int TTable::currentRowIndex() {
    if (!current_)
        return -1;
    for (int i = 0; i < int(cache_.size()); ++i)
        if (cache_[i].rowid == current_->rowid)
            return i;
    return -1;
}

void TTable::moveToRow(int row) {
    if (row < 0 || row >= int(cache_.size()))
        return;
    if (state_ != State::Browse)
        Post();
    auto fresh = fetchOne(QStringLiteral("rowid >= ?"), false, cache_[row].rowid);
    if (fresh && fresh->rowid == cache_[row].rowid)
        setCurrent(std::move(fresh), false, row == 0);
}
