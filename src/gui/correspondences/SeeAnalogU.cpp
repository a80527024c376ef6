#include "gui/correspondences/SeeAnalogU.h"

#include "engine/data/DM1U.h"
#include "gui/correspondences/RecordNavigator.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Reaction.h"
#include "platform/desktop/WindowPlacement.h"
#include "ui_SeeAnalogU.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// The grid's editor hands its text to the table only when it fits the field: the table would cut it, and
// the clerk would never see that part of what was typed go. Too long a text is reported and not set.
class FieldWidthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const auto* line = qobject_cast<const QLineEdit*>(editor);
        if (line) {
            const QString field = DM1->DSAnalog->columnField(index.column());
            for (const TFieldDef& def : DM1->TmtAnalog->fieldDefs()) {
                if (def.name.compare(field, Qt::CaseInsensitive) != 0 || def.size <= 0 ||
                    line->text().size() <= def.size)
                    continue;
                const QString message = QStringLiteral("Значение длиннее %1 знаков, допустимых в поле «%2»: "
                                                       "сократите его или отмените правку.\n\n%3")
                                            .arg(def.size)
                                            .arg(def.name, line->text());
                // Shown once the view's own handling of the edit is over.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [message] { desktop::reportError(message); },
                    Qt::QueuedConnection);
                return;
            }
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

TFmSeeAnalog::TFmSeeAnalog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFmSeeAnalog>()) {
    ui_->setupUi(this);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Enlarged, the window gives the room to the grid; the navigator stays under it.
    auto* anchors = new WindowAnchors(this);
    anchors->add(ui_->DBGrid1, kGrow);
    anchors->add(ui_->DBNavigator1, {0, 1, 0, 1});
    setMinimumSize(400, 220);
    placeWindow(this, QSize(909, 430), windowFont(11)); // 917 × 464 with the frame
    TDataSource* source = DM1->DSAnalog;
    source->setColumns({QStringLiteral("Aid"), QStringLiteral("AkontrID"), QStringLiteral("AidTOVkontr"),
                        QStringLiteral("AidTOV")},
                       {QStringLiteral("Внутр №"), QStringLiteral("Контрагент"),
                        QStringLiteral("ID у контрагента"), QStringLiteral("ID наш")});
    QTableView* grid = ui_->DBGrid1;
    grid->setModel(source);
    grid->setItemDelegate(new FieldWidthDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setDefaultSectionSize(17);
    grid->setColumnWidth(1, 70);
    grid->setColumnWidth(2, 580);
    grid->setColumnWidth(3, 113);
    ui_->DBNavigator1->setDataSource(source);

    // The table's current row is the grid's: a click makes a row current for the navigator, a move of the
    // table (navigator, post) shows in the grid.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!following_ && current.isValid() && current.row() < DM1->TmtAnalog->knownRowCount())
                    runGuarded([&] { DM1->TmtAnalog->moveToRow(current.row()); });
            });
    connect(DM1->TmtAnalog, &TDataSet::currentChanged, this, &TFmSeeAnalog::followTable);
    connect(source, &QAbstractItemModel::modelReset, this, &TFmSeeAnalog::followTable, Qt::QueuedConnection);
}

TFmSeeAnalog::~TFmSeeAnalog() = default;

QTableView* TFmSeeAnalog::DBGrid1() const {
    return ui_->DBGrid1;
}

RecordNavigator* TFmSeeAnalog::DBNavigator1() const {
    return ui_->DBNavigator1;
}

void TFmSeeAnalog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    runGuarded([this] { FormShow(); });
}

void TFmSeeAnalog::FormShow() {
    TTable* table = DM1->TmtAnalog;
    table->Open();
    // Switching the filter on again applies it with KontrID as it is now.
    table->SetFiltered(false);
    table->SetFiltered(true);
}

bool TFmSeeAnalog::FormClose() {
    TTable* table = DM1->TmtAnalog;
    bool stored = true;
    runGuarded([&] {
        stored = false;
        // A row still being edited is stored, as leaving it would; one nothing was typed into is dropped.
        if (table->Modified())
            table->Post();
        else
            table->Cancel();
        stored = true;
    });
    if (!stored)
        return false;
    table->Close();
    return true;
}

void TFmSeeAnalog::done(int result) {
    if (!FormClose())
        return;
    QDialog::done(result);
}

void TFmSeeAnalog::followTable() {
    TTable* table = DM1->TmtAnalog;
    if (!table->Active() || !isVisible())
        return;
    int row = table->currentRowIndex();
    TDataSource* source = DM1->DSAnalog;
    while (row < 0 && !table->IsEmpty() && source->canFetchMore({})) {
        source->fetchMore({});
        row = table->currentRowIndex();
    }
    if (table->state() == TTable::State::Insert)
        row = source->rowCount() - 1;
    if (row < 0)
        return;
    QTableView* grid = ui_->DBGrid1;
    const int column = std::max(0, grid->currentIndex().column());
    const QModelIndex index = source->index(row, column);
    if (grid->currentIndex() != index) {
        // The selection model's signals must reach the grid, which repaints the rows they name: blocked,
        // the rows left keep looking selected.
        following_ = true;
        grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        following_ = false;
    }
    grid->scrollTo(index);
}

void CorrespondenceGrid::reset() {
    if (committing_)
        resetWhileCommitting_ = true;
    QTableView::reset();
}

void CorrespondenceGrid::commitData(QWidget* editor) {
    committing_ = editor;
    resetWhileCommitting_ = false;
    QTableView::commitData(editor);
    if (resetWhileCommitting_)
        released_ = editor;
    committing_ = nullptr;
}

void CorrespondenceGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor && editor == released_) {
        released_ = nullptr;
        return;
    }
    QTableView::closeEditor(editor, hint);
}
