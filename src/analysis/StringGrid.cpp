#include "analysis/StringGrid.h"

#include <QTableWidget>

namespace stringgrid {

QString cell(const QTableWidget* grid, int row, int col) {
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text() : QString();
}

void setCell(QTableWidget* grid, int row, int col, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, col))
        item->setText(text);
    else if (!text.isEmpty())
        grid->setItem(row, col, new QTableWidgetItem(text));
}

int lineCount(const QTableWidget* grid) {
    return std::max(0, grid->rowCount() - 2);
}

int appendLine(QTableWidget* grid, const QStringList& cells) {
    const int row = grid->rowCount() - 1;
    for (int col = 0; col < cells.size() && col < grid->columnCount(); ++col)
        setCell(grid, row, col, cells[col]);
    grid->setRowCount(row + 2);
    return row;
}

void appendLines(QTableWidget* grid, const QList<QStringList>& lines) {
    if (lines.isEmpty())
        return;
    const int first = grid->rowCount() - 1;
    grid->setRowCount(first + int(lines.size()) + 1);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList& cells = lines[i];
        for (int col = 0; col < cells.size() && col < grid->columnCount(); ++col)
            setCell(grid, first + i, col, cells[col]);
    }
}

void setHeaders(QTableWidget* grid, const QStringList& headers) {
    for (int col = 0; col < headers.size() && col < grid->columnCount(); ++col)
        setCell(grid, 0, col, headers[col]);
}

void removeLines(QTableWidget* grid) {
    grid->setRowCount(1);
    grid->setRowCount(2);
}

} // namespace stringgrid
