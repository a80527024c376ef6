#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;
class TextGrid;

// The row rules of the analysis window's string grids: row 0 holds the headers, lines stand in rows 1 to
// RowCount − 2, and the last row is always the empty row the next line is written into. Every reader
// and writer of sg1, sg2 and sgbufer goes through these, so the rules live in one place.
namespace stringgrid {

// The text of a cell; empty for a cell that was never written.
QString cell(const QTableWidget* grid, int row, int col);
void setCell(QTableWidget* grid, int row, int col, const QString& text);

// Lines in the grid: RowCount − 2 (never below 0).
int lineCount(const QTableWidget* grid);

// Writes a line into the empty last row (cells from column 0) and adds a new empty row after it.
// Returns the row the line was written to.
int appendLine(QTableWidget* grid, const QStringList& cells);

// Writes several lines at once, as appendLine does one by one, with one change of the row count.
void appendLines(QTableWidget* grid, const QList<QStringList>& lines);

// Header row 0 from column 0.
void setHeaders(QTableWidget* grid, const QStringList& headers);

// Back to the headers and one empty row (RowCount 2), the headers kept.
void removeLines(QTableWidget* grid);

// Writes every cell of the text grid into the grid from row 0, column 0; the grid's counts only grow
// (the buffer grid of an HTML table read over an earlier one).
void writeText(QTableWidget* grid, const TextGrid& text);

// Shows row 0 and column 0 as the grid's fixed header row and column: they stay in place while the lines
// scroll under them. They stay the grid's cells (read and written as above); the view shows their texts
// in its own headers, rowHeight and columnWidth high and wide, instead of among the lines. Call once,
// before the grid is shown.
void fixHeaderRowAndColumn(QTableWidget* grid, int rowHeight, int columnWidth);

} // namespace stringgrid
