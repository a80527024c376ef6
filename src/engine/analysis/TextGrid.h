#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A grid of texts, row and column from 0, as a table file is read into it: its counts only grow when a
// table is written over an earlier one, and a cell never written reads as empty. The analysis window
// shows it in its buffer grid; the engine reads the invoice lines from it.
class TextGrid {
public:
    TextGrid() = default;
    TextGrid(int rows, int columns) : rows_(std::size_t(rows)), columns_(columns) {}

    int rowCount() const { return int(rows_.size()); }
    int columnCount() const { return columns_; }
    void setRowCount(int rows) { rows_.resize(std::size_t(rows)); }
    void setColumnCount(int columns) { columns_ = columns; }

    QString cell(int row, int column) const {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columns_)
            return {};
        const QStringList& cells = rows_[std::size_t(row)];
        return column < cells.size() ? cells[column] : QString();
    }
    // Within the counts (a cell beyond them is not written).
    void setCell(int row, int column, const QString& text) {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columns_)
            return;
        QStringList& cells = rows_[std::size_t(row)];
        if (cells.size() <= column)
            cells.resize(column + 1);
        cells[column] = text;
    }
    // The cells of a row as written (an empty text too), up to the last one written.
    const QStringList& rowCells(int row) const { return rows_[std::size_t(row)]; }

private:
    std::vector<QStringList> rows_;
    int columns_ = 0;
};
