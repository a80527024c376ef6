#include "gui/widgets/StringGrid.h"

#include "engine/analysis/TextGrid.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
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

namespace {

// A header of a string grid that shows the grid's own cells: row 0 along the top, column 0 down the side.
class CellHeader : public QHeaderView {
public:
    CellHeader(Qt::Orientation orientation, QTableWidget* grid)
        : QHeaderView(orientation, grid), grid_(grid) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        option->text =
            orientation() == Qt::Horizontal ? cell(grid_, 0, logicalIndex) : cell(grid_, logicalIndex, 0);
    }

private:
    QTableWidget* grid_;
};

// The corner where the header row meets the header column shows cell (0, 0), as a header section.
class CornerCell : public QObject {
public:
    CornerCell(QTableWidget* grid, QWidget* corner) : QObject(corner), grid_(grid), corner_(corner) {
        corner->installEventFilter(this); // its click selects all, which a grid of single lines ignores
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != corner_ || event->type() != QEvent::Paint)
            return false;
        QStyleOptionHeader option;
        option.initFrom(corner_);
        option.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
        option.rect = corner_->rect();
        option.text = cell(grid_, 0, 0);
        option.textAlignment = grid_->horizontalHeader()->defaultAlignment();
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.orientation = Qt::Horizontal;
        QPainter painter(corner_);
        corner_->style()->drawControl(QStyle::CE_Header, &option, &painter, corner_);
        return true;
    }

private:
    QTableWidget* grid_;
    QWidget* corner_;
};

} // namespace

void fixHeaderRowAndColumn(QTableWidget* grid, int rowHeight, int columnWidth) {
    auto* top = new CellHeader(Qt::Horizontal, grid);
    auto* side = new CellHeader(Qt::Vertical, grid);
    grid->setHorizontalHeader(top);
    grid->setVerticalHeader(side);
    top->setFixedHeight(rowHeight);
    top->setHighlightSections(false);
    side->setSectionsClickable(true); // a click on a line number selects its line
    side->setHighlightSections(true);
    side->setFixedWidth(columnWidth);
    side->setSectionResizeMode(QHeaderView::Fixed);
    side->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Row 0 and column 0 are shown by the headers: hidden among the lines, kept in the grid.
    grid->setRowHidden(0, true);
    grid->setColumnHidden(0, true);
    // A header paints its cell's text when its section is painted; a changed text must be painted again.
    QObject::connect(grid->model(), &QAbstractItemModel::dataChanged, top,
                     [grid, top, side](const QModelIndex& from) {
                         if (from.row() == 0)
                             top->viewport()->update();
                         if (from.column() == 0) {
                             side->viewport()->update();
                             if (QWidget* corner =
                                     grid->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
                                 corner->update();
                         }
                     });
    if (auto* corner = grid->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        new CornerCell(grid, corner);
}

void writeText(QTableWidget* grid, const TextGrid& text) {
    // Columns first: a column inserted into a grid of many rows moves every row's items.
    if (grid->columnCount() < text.columnCount())
        grid->setColumnCount(text.columnCount());
    if (grid->rowCount() < text.rowCount())
        grid->setRowCount(text.rowCount());
    for (int r = 0; r < text.rowCount(); ++r) {
        const QStringList& cells = text.rowCells(r);
        for (int c = 0; c < cells.size(); ++c) {
            if (QTableWidgetItem* item = grid->item(r, c))
                item->setText(cells[c]);
            else if (!cells[c].isEmpty())
                grid->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
    }
}

} // namespace stringgrid
