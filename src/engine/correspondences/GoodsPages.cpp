/*
 * Lists goods whose NUMBERs come from a source, fetching their rows from the catalog a page at a
 * time. Each page binds the NUMBERs into the same prepared "NUMBER in (…)" statement and rebuilds
 * the rows in the source's order. Next, Last and fetchMoreRows pull more pages only when the
 * loaded rows run out. Once a page comes back short, the source is dropped, and canFetchMoreRows
 * turns false.
 */
#include "engine/correspondences/GoodsPages.h"

#include <QHash>
#include <QStringList>

GoodsPages::GoodsPages(QObject* parent)
    : TDataSet(QStringLiteral("GoodsPages"), Store::Accounting, parent),
      page_(QStringLiteral("GoodsPage"), Store::Accounting, {}, this) {}

void GoodsPages::show(const QString& statement, const QStringList& fields, Source source) {
    // Drops the previous search's source and rows before the new statement is set.
    Close();
    statement_ = statement;
    source_ = std::move(source);
    setFieldNames(fields);
    setActive(true);
    try {
        readPage();
    } catch (...) {
        // A failed first page leaves the set closed rather than active and half-filled.
        Close();
        throw;
    }
    First();
    emit rowsReset();
}

void GoodsPages::readPage() {
    // Goods that the catalog no longer gives are skipped, so a page may come back short: read on until
    // some rows came or the source ends.
    const size_t before = rows_.size();
    while (source_ && rows_.size() == before) {
        const std::vector<qint64> numbers = source_(kPageRows);
        // Fewer NUMBERs than a page means the source has ended; clearing it stops both this loop
        // and Last's.
        if (int(numbers.size()) < kPageRows)
            source_ = nullptr;
        if (numbers.empty())
            break;
        // A short statement on the key, read whole and finished at once; a short page repeats its last
        // NUMBER, so that every page of a search is the one statement, prepared once.
        QVariantList values;
        values.reserve(kPageRows);
        // With three NUMBERs 7, 9 and 12, the first three marks bind those and every remaining
        // mark binds 12.
        for (int i = 0; i < kPageRows; ++i)
            values << numbers[std::min(size_t(i), numbers.size() - 1)];
        if (placeholders_.isEmpty()) {
            QStringList marks;
            for (int i = 0; i < kPageRows; ++i)
                marks << QStringLiteral("?");
            placeholders_ = marks.join(u',');
        }
        page_.OpenStatement(statement_ + QStringLiteral(" and NUMBER in (") + placeholders_ + u')', values);
        const int numberField = page_.fieldIndex(QStringLiteral("NUMBER")).value_or(0);
        QHash<qint64, QVector<QVariant>> byNumber;
        for (page_.First(); !page_.Eof(); page_.Next()) {
            QVector<QVariant> row(FieldCount());
            for (int i = 0; i < FieldCount(); ++i) {
                const auto field = page_.fieldIndex(fieldNames()[i]);
                row[i] = field ? page_.valueAt(page_.currentRowIndex(), *field) : QVariant();
            }
            // Rows are keyed by NUMBER because the statement returns them in its own order.
            byNumber.insert(page_.valueAt(page_.currentRowIndex(), numberField).toLongLong(), row);
        }
        page_.Close();
        // Appending in the source's order restores its ordering; NUMBERs the statement did not
        // return are skipped.
        for (qint64 n : numbers) {
            const auto it = byNumber.constFind(n);
            if (it != byNumber.constEnd())
                rows_.push_back(*it);
        }
    }
}

void GoodsPages::Close() {
    const bool wasActive = Active();
    source_ = nullptr;
    rows_.clear();
    row_ = -1;
    // A set that was already closed gets no position change and no rowsReset.
    if (!wasActive)
        return;
    setActive(false);
    setPosition(false, true, true);
    emit rowsReset();
}

void GoodsPages::First() {
    if (!Active())
        return;
    row_ = rows_.empty() ? -1 : 0;
    setPosition(!rows_.empty(), rows_.empty(), true);
}

void GoodsPages::Next() {
    if (!Active() || Eof())
        return;
    // At the last loaded row, one more page is read before moving.
    if (row_ + 1 >= int(rows_.size()))
        readPage();
    if (row_ + 1 < int(rows_.size())) {
        ++row_;
        setPosition(true, false, false);
    } else {
        // No row followed even after reading, so the current row stays and the end is marked.
        setPosition(true, true, false);
    }
}

void GoodsPages::Last() {
    if (!Active() || IsEmpty())
        return;
    // Reads every remaining page, so the last row is the source's last.
    while (source_)
        readPage();
    row_ = int(rows_.size()) - 1;
    setPosition(true, true, false);
}

void GoodsPages::fetchMoreRows() {
    if (canFetchMoreRows())
        readPage();
}

QVariant GoodsPages::valueAt(int row, int field) {
    if (!Active() || row < 0 || row >= int(rows_.size()))
        return {};
    return rows_[size_t(row)].value(field);
}

void GoodsPages::moveToRow(int row) {
    if (!Active() || row < 0 || row >= int(rows_.size()))
        return;
    row_ = row;
    setPosition(true, false, row == 0);
}

QVariant GoodsPages::currentValue(int field) const {
    if (!Active() || IsEmpty() || row_ < 0)
        return {};
    return rows_[size_t(row_)].value(field);
}
