#pragma once

// What the spreadsheet document model keeps about one loaded document between calls, so that reading a
// sheet cell by cell by name costs no office round trip and colouring many cells costs a few calls:
// - a read snapshot per sheet: the displayed texts and the values of the sheet's used area, fetched in
//   a few calls on the first read after loading and dropped by every write through the model that can
//   change a text (a colour can't);
// - the background colours set through the model and not yet applied, applied one call per colour.
// Writes made around the model (straight calls on the document object) are not seen: the system makes
// none after reading.

#include "platform/automation/OleVariant.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <map>
#include <memory>
#include <optional>

namespace calc {

// A cell position, counted from 0.
struct CellPos {
    int column = 0;
    int row = 0;
    friend bool operator<(const CellPos& a, const CellPos& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    }
    friend bool operator==(const CellPos& a, const CellPos& b) = default;
};

// A plain cell name ("D12", "d12", "$D$12") inside the office's sheet limits (1024 columns, 1048576
// rows). Anything else (a range, a sheet-qualified or defined name, a name outside the sheet) gives
// nothing: such names are left to the office, so that its own answer or error stands.
std::optional<CellPos> parseCellName(const QString& name);

// The displayed texts and the values of a rectangle of a sheet starting at A1.
struct SheetSnapshot {
    int columns = 0;
    int rows = 0;
    QStringList texts;      // row by row
    QVector<double> values; // row by row; NaN for an empty or text cell
    bool contains(CellPos pos) const { return pos.column < columns && pos.row < rows; }
    const QString& text(CellPos pos) const { return texts[pos.row * columns + pos.column]; }
    // As the office's GetValue: an empty or text cell reads 0.
    double value(CellPos pos) const {
        const double v = values[pos.row * columns + pos.column];
        return v != v ? 0.0 : v;
    }
    // The value of a cell that holds a number (or a formula giving one); nothing for text or empty.
    std::optional<double> number(CellPos pos) const {
        const double v = values[pos.row * columns + pos.column];
        return v != v ? std::nullopt : std::optional<double>(v);
    }
};

class CalcDocumentState {
public:
    CalcDocumentState(OleVariant document, OleVariant serviceManager);
    const OleVariant& document() const { return document_; }

    // The sheet object of an index, asked of the office once.
    OleVariant sheet(int index);

    // The snapshot of a sheet, fetched on the first call after loading or after a write; nothing when
    // the sheet is too large or the office could not give it (the caller then asks cell by cell).
    const SheetSnapshot* snapshot(int sheetIndex);
    // A write that can change displayed texts happened: forget every sheet's snapshot.
    void dropSnapshots();

    // Colours set through the model, applied later by applyPendingColors. The colour is the office's
    // (red in the third byte). A later colour of the same cell replaces an earlier one.
    void queueColor(int sheetIndex, CellPos pos, int32_t officeColor);
    bool hasPendingColors() const { return !pendingColors_.empty(); }
    // Applies the queued colours, one container of ranges and one property write per colour and sheet.
    // The queue is emptied first, also when the office fails.
    void applyPendingColors();
    void dropPendingColors() { pendingColors_.clear(); }

    // Counters for the benchmark and the tests.
    int snapshotFetches() const { return fetches_; }

    // Sheets with more cells in the used area are read cell by cell (a stray far-away cell would make
    // the snapshot huge).
    static constexpr qsizetype kMaxSnapshotCells = 4'000'000;

private:
    struct SheetEntry {
        OleVariant sheet;
        std::optional<SheetSnapshot> snapshot;
        bool tried = false; // fetched or failed since the last drop
    };
    std::optional<SheetSnapshot> fetch(const OleVariant& sheet);

    OleVariant document_;
    OleVariant serviceManager_;
    OleVariant dataProvider_;
    std::map<int, SheetEntry> sheets_;
    std::map<std::pair<int, CellPos>, int32_t> pendingColors_;
    int fetches_ = 0;
};

// What a document shows: the displayed texts of every sheet's used area, sheet by sheet in their order.
// A sheet too large to be read in one go (or that the office could not give) has no snapshot.
struct DocumentTexts {
    QStringList sheetNames;
    QList<std::optional<SheetSnapshot>> sheets;
};
DocumentTexts documentTexts(const OleVariant& document, const OleVariant& serviceManager);

// A cell whose displayed text differs between two readings of a document.
struct ChangedCell {
    int sheet = 0;
    CellPos pos;
    QString before, after;
};
// The cells whose texts differ (a cell outside one reading's used area reads empty there). A sheet that
// either reading could not read is not compared; a sheet missing from `after` compares as empty.
QList<ChangedCell> changedTexts(const DocumentTexts& before, const DocumentTexts& after);
// Leaves out the cells whose formula gives another text wherever and whenever it is calculated (the time,
// a random number, the file's name or place): a reopened copy in another folder shows them differently
// without anything having changed. Looks at the first kMaxFormulasLooked cells only.
void dropVolatileCells(const OleVariant& document, QList<ChangedCell>& cells);
inline constexpr int kMaxFormulasLooked = 200;
// "лист «Лист1», ячейка D12: «08/13/2008» → «08.13.2008»", for messages.
QString describeChange(const DocumentTexts& texts, const ChangedCell& cell);

// The office's .xls and .xlsx export writes a date format of a locale other than English (USA) with its
// separators converted as if they were the locale's date separator, or as if they were not: a literal
// "/" of a Russian "MM/DD/YYYY" comes back as the Russian date separator ("08.13.2008"), a Russian
// "DD.MM.YYYY" may come back with literal slashes. Written as quoted literals ("MM"/"DD"/"YYYY"), the
// separators show the same characters and survive the export. Rewrites the date formats of the
// changed cells so (every cell of the same formatting on their sheets); returns how many formats it
// changed.
int quoteDateSeparators(const OleVariant& document, const QList<ChangedCell>& cells);
// The date format code with every "/" and every "." but the decimal point of seconds ("SS.00") outside
// quotes, brackets and escapes written as a quoted literal; the code unchanged when there is none.
QString quotedDateSeparators(const QString& code);

// The object a cell wrapper holds as its cell when the model reached it by a plain name: it stands for
// the office's cell, which is asked for only when a call has to go to the office. Reads that the
// snapshot answers never reach the office; a call that may write drops the document's snapshots, and
// colours still queued are applied before any call goes through, so the office sees them in order.
class CellReference : public Dispatch {
public:
    CellReference(std::shared_ptr<CalcDocumentState> state, int sheetIndex, OleVariant sheet, CellPos pos,
                  QString name);

    std::optional<QString> snapshotText() const;
    std::optional<double> snapshotValue() const;
    // Known from the snapshot: the cell's number, or nothing (text or empty). Unknown: nothing at all.
    std::optional<std::optional<double>> snapshotNumber() const;
    void queueColor(int32_t officeColor) { state_->queueColor(sheetIndex_, pos_, officeColor); }
    // Drops the snapshots and forwards the call (also used for the model's own writes).
    OleVariant invoke(CallKind kind, const QString& name, const OleVariant::Array& args) override;
    OleVariant standsFor() override;

private:
    const SheetSnapshot* snapshot() const;
    const OleVariant& cell();

    std::shared_ptr<CalcDocumentState> state_;
    int sheetIndex_;
    OleVariant sheet_;
    CellPos pos_;
    QString name_;
    OleVariant cell_;
};

} // namespace calc
