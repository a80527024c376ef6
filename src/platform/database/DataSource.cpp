/*
 * Shows a TDataSet to Qt grids: rows_ counts the rows fetched so far and grows through fetchMore,
 * columns map to fields by name through fieldOf, and a TTable in insert state adds one row after
 * rows_ that shows its current values. Edits go through the table (move, Edit, set, Post) inside
 * runReported, which turns any exception into a message shown after the current event and a false
 * result. The dataset's rowsReset signal resets the whole model and clears the fetch failure flag.
 */
#include "platform/database/DataSource.h"

#include "platform/database/Table.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/RegionalSettings.h"
#include "platform/errors/ErrorMessages.h"

#include <QCoreApplication>

namespace {

// The model's calls come from inside the view's own handling (an edit being committed, a layout pass):
// a message box there would re-enter the view. The error is shown once the event that caused it is over.
void reportAfterThisEvent(const QString& message) {
    // Queued on the application object, the lambda runs from the event loop after the current
    // event returns; the message is captured by value.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [message] { desktop::reportError(message); }, Qt::QueuedConnection);
}

// True only when body returns normally; every exception is caught, reported and turned into false.
template <class Body> bool runReported(Body&& body) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        reportAfterThisEvent(clerkMessage(e));
    } catch (...) {
        reportAfterThisEvent(QStringLiteral("Непредвиденная ошибка программы."));
    }
    return false;
}

} // namespace

TDataSource::TDataSource(TDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(dataSet) {
    connect(dataSet, &TDataSet::rowsReset, this, &TDataSource::datasetReset);
    // Called once here as well, so the model starts from the dataset's state at construction.
    datasetReset();
}

void TDataSource::datasetReset() {
    beginResetModel();
    fetchFailed_ = false;
    // A null or inactive dataset shows no rows; knownRowCount counts only rows fetched so far.
    rows_ = dataSet_ && dataSet_->Active() ? dataSet_->knownRowCount() : 0;
    // Only a TTable has an insert state; for a query the cast gives null and no extra row is
    // shown.
    const auto* table = qobject_cast<const TTable*>(dataSet_.data());
    insertRow_ = table && table->state() == TTable::State::Insert;
    endResetModel();
}

void TDataSource::setColumns(const QStringList& fieldNames, const QStringList& titles) {
    beginResetModel();
    columns_ = fieldNames;
    titles_ = titles;
    endResetModel();
}

void TDataSource::setColumnField(int column, const QString& fieldName) {
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column] = fieldName;
    // std::max keeps the last row at 0 when there are no rows.
    emit dataChanged(index(0, column), index(std::max(0, rows_ - 1), column));
}

int TDataSource::fieldOf(int column) const {
    if (!dataSet_)
        return -1;
    // Without setColumns the model column number is the field number.
    if (columns_.isEmpty())
        return column;
    // A column whose field name the dataset lacks gives -1; its cells are empty and never
    // editable.
    return dataSet_->fieldIndex(columns_.value(column)).value_or(-1);
}

int TDataSource::rowCount(const QModelIndex& parent) const {
    // E.g. rows_ 20 during an insert gives 21 rows, row 20 being the new one.
    return parent.isValid() ? 0 : rows_ + (insertRow_ ? 1 : 0);
}

int TDataSource::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    if (!columns_.isEmpty())
        return int(columns_.size());
    return dataSet_ ? dataSet_->FieldCount() : 0;
}

QVariant TDataSource::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int field = fieldOf(index.column());
    if (field < 0)
        return {};
    // Row rows_ is the insert row, read from the table's current record instead of by row number.
    const QVariant v = insertRow_ && index.row() == rows_ ? dataSet_->currentValue(field)
                                                          : dataSet_->valueAt(index.row(), field);
    // Doubles and dates become regional text for both the display and the edit role, so an editor
    // starts from the formatted value.
    if (v.typeId() == QMetaType::Double)
        return regional::floatToStr(v.toDouble());
    if (v.typeId() == QMetaType::QDate)
        return regional::dateToStr(v.toDate());
    return v;
}

bool TDataSource::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Checking flags confines edits to editable fields of a TTable, so table below is non-null on
    // the paths that use it.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    auto* table = qobject_cast<TTable*>(dataSet_.data());
    const int field = fieldOf(index.column());
    const QString text = value.toString();
    if (insertRow_ && index.row() == rows_) {
        const bool set = runReported([&] { TField(table, field).SetAsString(text); });
        if (set)
            emit dataChanged(index, index);
        return set;
    }
    const bool stored = runReported([&] {
        // A cell of a stored row moves, edits, sets and posts in one go, so each cell edit is one
        // post.
        table->moveToRow(index.row());
        table->Edit();
        TField(table, field).SetAsString(text);
        table->Post();
    });
    // A failed edit is dropped, so that no later move posts the half-set row again.
    if (!stored && table)
        table->Cancel();
    return stored;
}

Qt::ItemFlags TDataSource::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const int field = fieldOf(index.column());
    // row <= rows_ lets the insert row, at index rows_, be edited too.
    if (field >= 0 && qobject_cast<TTable*>(dataSet_.data()) && dataSet_->isEditable(field) &&
        index.row() <= rows_)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical)
        return section + 1;
    // Titles win; columns beyond the titles list show their field name.
    if (section < titles_.size())
        return titles_[section];
    if (!columns_.isEmpty())
        return columns_.value(section);
    return dataSet_ ? dataSet_->fieldNames().value(section) : QVariant();
}

bool TDataSource::canFetchMore(const QModelIndex& parent) const {
    // A dataset destroyed meanwhile leaves the QPointer null and stops fetching.
    return !parent.isValid() && dataSet_ && !fetchFailed_ && dataSet_->canFetchMoreRows();
}

void TDataSource::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    // A failed fetch ends fetching until the dataset starts over, instead of every layout pass trying again.
    fetchFailed_ = !runReported([&] {
        dataSet_->fetchMoreRows();
        const int now = dataSet_->knownRowCount();
        // Rows are announced only when the count grew; a fetch adding none leaves the model
        // untouched.
        if (now > rows_) {
            beginInsertRows({}, rows_, now - 1);
            rows_ = now;
            endInsertRows();
        }
    });
}
