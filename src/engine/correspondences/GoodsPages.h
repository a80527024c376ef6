#pragma once

#include "platform/database/DataSet.h"
#include "platform/database/Query.h"

#include <functional>
#include <vector>

// The goods the picker lists through the index of names: their NUMBERs come in order from a source, a
// page at a time as the grid scrolls, and their rows are read from the catalog by NUMBER with the
// picker's own statement. So the grid shows what the catalog holds now: goods renamed, closed or deleted
// since the index read them, which the statement no longer gives, are left out.
class GoodsPages : public TDataSet {
    Q_OBJECT
public:
    // The next NUMBERs, up to count; fewer only at the end.
    using Source = std::function<std::vector<qint64>(int count)>;

    explicit GoodsPages(QObject* parent = nullptr);

    // Lists the goods of the source that the statement (a select of mt37 with a where clause, which
    // " and NUMBER in (…)" extends) gives, in the source's order, under these field names.
    void show(const QString& statement, const QStringList& fields, Source source);

    void Open() override {}
    void Close() override;
    void First() override;
    void Next() override;
    void Last() override;

    int knownRowCount() override { return int(rows_.size()); }
    bool canFetchMoreRows() const override { return Active() && source_ != nullptr; }
    void fetchMoreRows() override;
    QVariant valueAt(int row, int field) override;
    int currentRowIndex() override { return IsEmpty() ? -1 : row_; }
    void moveToRow(int row) override;
    QVariant currentValue(int field) const override;

    static constexpr int kPageRows = TQuery::kPageRows;

private:
    void readPage();

    QString statement_;
    QString placeholders_;
    Source source_;
    TQuery page_;
    std::vector<QVector<QVariant>> rows_;
    int row_ = -1;
};
