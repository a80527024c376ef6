/*
 * Reads and writes spreadsheet cells through the office's automation bridge, keeping for each
 * sheet a snapshot of the used area's displayed texts and values so that cells can be read without
 * one office call each. CalcDocumentState holds the document, the sheet objects looked up so far,
 * their lazily fetched snapshots and background colours queued per cell. CellReference forwards
 * one cell's calls to the office, but first sends the queued colours and, for any call not known
 * as a read, drops every snapshot because the office may change cells. The free functions take
 * whole-document snapshots, list cells whose text changed between two of them, drop cells whose
 * formulas call volatile functions, describe a change, and quote the separators in date formats of
 * changed cells. A failed snapshot fetch makes readers fall back to cell-by-cell reads, unless the
 * office itself is gone.
 */
#include "engine/readers/CalcDocumentState.h"

#include "platform/errors/AppError.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace calc {
namespace {

// parseCellName rejects letters beyond this width, and fetch rejects a used area that reaches it.
constexpr int kMaxColumns = 1024; // AMJ: the office's sheet width for every format it loads here
constexpr int kMaxRows = 1048576;

// Bijective base 26 from a zero-based column: column 27 gives n = 28, (27 % 26) = 1 prepends "B",
// n becomes 1, which prepends "A", so the result is "AB".
QString columnLetters(int column) {
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// The sheet name as the office's range notation quotes it: an apostrophe inside is doubled.
QString quotedSheetName(const QString& name) {
    QString quoted = name;
    quoted.replace(u'\'', QLatin1String("''"));
    return u'\'' + quoted + u'\'';
}

// The kinds of error the office reports when it is gone or stuck: asking it cell by cell then would only
// fail again, so these reach the caller.
bool officeIsGone(const AppError& e) {
    return e.kind() == ErrorKind::OfficeHung || e.kind() == ErrorKind::OfficeNotStarted ||
           e.kind() == ErrorKind::OfficeMissing;
}

// Decides whether a call may keep the snapshots. Every property get counts as a read. The only put
// that counts is CellBackColor, so colouring a cell keeps the snapshots. Method names are compared
// without regard to case.
bool isReadCall(CallKind kind, const QString& name) {
    if (kind == CallKind::PropertyGet)
        return true;
    static const QStringList kReads{QStringLiteral("GetString"),       QStringLiteral("GetValue"),
                                    QStringLiteral("GetFormula"),      QStringLiteral("GetError"),
                                    QStringLiteral("GetType"),         QStringLiteral("GetCellAddress"),
                                    QStringLiteral("GetRangeAddress"), QStringLiteral("CellBackColor"),
                                    QStringLiteral("GetPropertyValue")};
    if (kind == CallKind::PropertyPut)
        return name.compare(QLatin1String("CellBackColor"), Qt::CaseInsensitive) == 0;
    for (const QString& read : kReads)
        if (name.compare(read, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Accepts an optional '$' before the letters and before the digits, letters in either case, and a
// row that starts with 1–9 and runs to the end of the text. The result is zero-based: "$b$12"
// gives column 2 − 1 = 1 and row 11; "A0", "A01", "12" and "A1x" give nullopt.
std::optional<CellPos> parseCellName(const QString& name) {
    qsizetype i = 0;
    const qsizetype n = name.size();
    // Reads past the end as 0, so the look-ahead checks fail instead of indexing out of range.
    auto ascii = [&](qsizetype at) { return at < n ? name[at].unicode() : char16_t(0); };
    if (ascii(i) == u'$')
        ++i;
    int column = 0;
    const qsizetype lettersStart = i;
    while (i < n) {
        char16_t ch = ascii(i);
        if (ch >= u'a' && ch <= u'z')
            ch = ch - u'a' + u'A';
        if (ch < u'A' || ch > u'Z')
            break;
        column = column * 26 + (ch - u'A' + 1);
        // Checked at each letter, so a long run of letters can never overflow the int; "AMK"
        // reaches 1025 and is rejected.
        if (column > kMaxColumns)
            return std::nullopt;
        ++i;
    }
    if (i == lettersStart)
        return std::nullopt;
    if (ascii(i) == u'$')
        ++i;
    if (ascii(i) < u'1' || ascii(i) > u'9')
        return std::nullopt;
    int row = 0;
    for (; i < n; ++i) {
        const char16_t ch = ascii(i);
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        row = row * 10 + (ch - u'0');
        if (row > kMaxRows)
            return std::nullopt;
    }
    return CellPos{column - 1, row - 1};
}

CalcDocumentState::CalcDocumentState(OleVariant document, OleVariant serviceManager)
    : document_(std::move(document)), serviceManager_(std::move(serviceManager)) {}

// Caches the sheet object by index. Creating the entry here is also what lets snapshot() find the
// sheet later, since snapshot() returns null for indexes never passed to sheet().
OleVariant CalcDocumentState::sheet(int index) {
    auto found = sheets_.find(index);
    if (found != sheets_.end())
        return found->second.sheet;
    const OleVariant sheet =
        document_.call(QStringLiteral("GetSheets")).call(QStringLiteral("GetByIndex"), {int32_t(index)});
    sheets_[index].sheet = sheet;
    return sheet;
}

// Fetches at most once per entry until dropSnapshots. `tried` keeps a failed fetch from being
// repeated on every cell read. The pointer refers into the map entry and stops being valid when
// the snapshots are dropped.
const SheetSnapshot* CalcDocumentState::snapshot(int sheetIndex) {
    auto found = sheets_.find(sheetIndex);
    if (found == sheets_.end())
        return nullptr;
    SheetEntry& entry = found->second;
    if (!entry.tried) {
        entry.tried = true;
        entry.snapshot = fetch(entry.sheet);
    }
    return entry.snapshot ? &*entry.snapshot : nullptr;
}

// Keeps the sheet objects but forgets their snapshots and the tried flag, so the next snapshot()
// call fetches again.
void CalcDocumentState::dropSnapshots() {
    for (auto& [index, entry] : sheets_) {
        entry.snapshot.reset();
        entry.tried = false;
    }
}

// The used area from A1, then its displayed texts and values from the spreadsheet's own chart data
// provider: the texts are exactly what GetString answers for every kind of cell (formats, formulas,
// errors, line breaks and tabs inside texts), and the values what GetValue answers, except that an
// empty or text cell reads as "not a number" there.
std::optional<SheetSnapshot> CalcDocumentState::fetch(const OleVariant& sheet) {
    try {
        ++fetches_;
        const OleVariant cursor = sheet.call(QStringLiteral("CreateCursor"));
        cursor.call(QStringLiteral("GotoEndOfUsedArea"), {false});
        const OleVariant end = cursor.call(QStringLiteral("GetRangeAddress"));
        const int lastColumn = end.get(QStringLiteral("EndColumn")).toInt();
        const int lastRow = end.get(QStringLiteral("EndRow")).toInt();
        // Any of these returns nullopt, which sends readers cell by cell. The product is taken in
        // qsizetype so that large sheets can't overflow int before the comparison with
        // kMaxSnapshotCells.
        if (lastColumn < 0 || lastRow < 0 || lastColumn >= kMaxColumns || lastRow >= kMaxRows ||
            qsizetype(lastColumn + 1) * (lastRow + 1) > kMaxSnapshotCells)
            return std::nullopt;
        const QString sheetName = sheet.call(QStringLiteral("GetName")).toString();
        // One data provider per state, created on the first fetch and reused for every sheet.
        if (!dataProvider_.isDispatch())
            dataProvider_ = document_.call(QStringLiteral("CreateInstance"),
                                           {QStringLiteral("com.sun.star.chart2.data.DataProvider")});
        // For a sheet named Bob's with last column 2 and last row 9 this builds
        // "$'Bob''s'.$A$1:$C$10".
        const QString range = QStringLiteral("$%1.$A$1:$%2$%3")
                                  .arg(quotedSheetName(sheetName), columnLetters(lastColumn))
                                  .arg(lastRow + 1);
        const OleVariant sequence =
            dataProvider_.call(QStringLiteral("CreateDataSequenceByRangeRepresentation"), {range});
        const OleVariant texts = sequence.call(QStringLiteral("GetTextualData"));
        const OleVariant values = sequence.call(QStringLiteral("GetNumericalData"));

        SheetSnapshot snapshot;
        snapshot.columns = lastColumn + 1;
        snapshot.rows = lastRow + 1;
        const qsizetype cells = qsizetype(snapshot.columns) * snapshot.rows;
        // Both answers must hold exactly one item per cell of the area, or the index mapping below
        // would read out of range.
        if (!texts.isArray() || !values.isArray() || texts.elements().size() != cells ||
            values.elements().size() != cells)
            return std::nullopt;
        // The sequence runs down each column in turn; the snapshot is kept row by row.
        snapshot.texts.resize(cells);
        snapshot.values.resize(cells);
        const OleVariant::Array& textItems = texts.elements();
        const OleVariant::Array& valueItems = values.elements();
        qsizetype from = 0;
        for (int column = 0; column < snapshot.columns; ++column)
            for (int row = 0; row < snapshot.rows; ++row, ++from) {
                // With 3 columns and 2 rows, item 3 (column 1, row 1 in column order) lands at 1 ×
                // 3 + 1 = 4.
                const qsizetype to = qsizetype(row) * snapshot.columns + column;
                snapshot.texts[to] = textItems[from].toString();
                snapshot.values[to] = valueItems[from].toDouble();
            }
        return snapshot;
    } catch (const AppError& e) {
        if (officeIsGone(e))
            throw;
        return std::nullopt; // read cell by cell instead
    }
}

// A later colour for the same cell replaces the earlier one. Nothing reaches the office until
// applyPendingColors.
void CalcDocumentState::queueColor(int sheetIndex, CellPos pos, int32_t officeColor) {
    pendingColors_[{sheetIndex, pos}] = officeColor;
}

void CalcDocumentState::applyPendingColors() {
    if (pendingColors_.empty())
        return;
    // The map is taken out before any office call, and the clear makes the moved-from map surely
    // empty.
    const auto pending = std::move(pendingColors_);
    pendingColors_.clear();
    // Cells of one colour and sheet, column by column and row by row, joined into runs down a column.
    std::map<std::pair<int32_t, int>, std::vector<CellPos>> groups;
    for (const auto& [where, colour] : pending)
        groups[{colour, where.first}].push_back(where.second);
    for (const auto& [key, cells] : groups) {
        const auto& [colour, sheetIndex] = key;
        OleVariant::Array addresses;
        // Joins consecutive entries of one column whose rows follow each other. For example,
        // column 2 at rows 4, 5, 6 and 9 becomes C5:C7 and C10.
        for (size_t i = 0; i < cells.size();) {
            size_t last = i;
            while (last + 1 < cells.size() && cells[last + 1].column == cells[i].column &&
                   cells[last + 1].row == cells[last].row + 1)
                ++last;
            // The CellRangeAddress struct is built through the service manager's bridge; each run
            // gets its own.
            OleVariant address = serviceManager_.call(
                QStringLiteral("Bridge_GetStruct"), {QStringLiteral("com.sun.star.table.CellRangeAddress")});
            address.put(QStringLiteral("Sheet"), int32_t(sheetIndex));
            address.put(QStringLiteral("StartColumn"), int32_t(cells[i].column));
            address.put(QStringLiteral("StartRow"), int32_t(cells[i].row));
            address.put(QStringLiteral("EndColumn"), int32_t(cells[last].column));
            address.put(QStringLiteral("EndRow"), int32_t(cells[last].row));
            addresses << address;
            i = last + 1;
        }
        // One range container and one CellBackColor put per colour and sheet, however many runs it
        // holds.
        const OleVariant ranges = document_.call(QStringLiteral("CreateInstance"),
                                                 {QStringLiteral("com.sun.star.sheet.SheetCellRanges")});
        ranges.call(QStringLiteral("AddRangeAddresses"), {OleVariant::array(addresses), false});
        ranges.put(QStringLiteral("CellBackColor"), colour);
    }
}

// Uses a fresh state, so every snapshot is fetched anew. A sheet whose fetch failed is stored as
// nullopt so that indexes stay aligned with sheetNames. Each snapshot is copied out because the
// state ends with this function.
DocumentTexts documentTexts(const OleVariant& document, const OleVariant& serviceManager) {
    CalcDocumentState state(document, serviceManager);
    const OleVariant sheets = document.call(QStringLiteral("GetSheets"));
    const int count = sheets.call(QStringLiteral("GetCount")).toInt();
    DocumentTexts texts;
    for (int i = 0; i < count; ++i) {
        texts.sheetNames << state.sheet(i).call(QStringLiteral("GetName")).toString();
        const SheetSnapshot* snapshot = state.snapshot(i);
        texts.sheets << (snapshot ? std::optional<SheetSnapshot>(*snapshot) : std::nullopt);
    }
    return texts;
}

// A sheet is skipped when it has no snapshot before, or has one position after but no snapshot
// there. A sheet missing after is compared with an empty snapshot, so each of its non-empty texts
// is listed. Sheets present only after are not looked at. Cells outside a snapshot read as empty:
// if before is 2×2 and after 3×2, the third column's texts count as changes.
QList<ChangedCell> changedTexts(const DocumentTexts& before, const DocumentTexts& after) {
    QList<ChangedCell> changed;
    const SheetSnapshot empty;
    for (int i = 0; i < before.sheets.size(); ++i) {
        const bool inAfter = i < after.sheets.size();
        if (!before.sheets[i] || (inAfter && !after.sheets[i]))
            continue;
        const SheetSnapshot& a = *before.sheets[i];
        const SheetSnapshot& b = inAfter ? *after.sheets[i] : empty;
        auto text = [](const SheetSnapshot& s, CellPos pos) {
            return s.contains(pos) ? s.text(pos) : QString();
        };
        for (int row = 0; row < std::max(a.rows, b.rows); ++row)
            for (int column = 0; column < std::max(a.columns, b.columns); ++column) {
                const CellPos pos{column, row};
                if (text(a, pos) != text(b, pos))
                    changed.append({i, pos, text(a, pos), text(b, pos)});
            }
    }
    return changed;
}

// Only the first kMaxFormulasLooked cells are checked; later cells are kept unchecked. A cell is
// dropped when its formula starts with '=' and names one of the listed functions followed by '('
// (spaces allowed between). Each sheet object is looked up once, and the kept cells keep their
// order.
void dropVolatileCells(const OleVariant& document, QList<ChangedCell>& cells) {
    static const QRegularExpression kVolatile(
        QStringLiteral("\\b(NOW|TODAY|RAND|RANDBETWEEN|CELL|INFO)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    const OleVariant sheets = document.call(QStringLiteral("GetSheets"));
    std::map<int, OleVariant> sheetObjects;
    QList<ChangedCell> kept;
    for (int i = 0; i < cells.size(); ++i) {
        const ChangedCell& cell = cells[i];
        if (i < kMaxFormulasLooked) {
            auto found = sheetObjects.find(cell.sheet);
            if (found == sheetObjects.end())
                found =
                    sheetObjects
                        .emplace(cell.sheet, sheets.call(QStringLiteral("GetByIndex"), {int32_t(cell.sheet)}))
                        .first;
            const QString formula = found->second
                                        .call(QStringLiteral("GetCellByPosition"),
                                              {int32_t(cell.pos.column), int32_t(cell.pos.row)})
                                        .call(QStringLiteral("GetFormula"))
                                        .toString();
            if (formula.startsWith(u'=') && kVolatile.match(formula).hasMatch())
                continue;
        }
        kept << cell;
    }
    cells = kept;
}

// The column is shown as letters and the row one-based: sheet 0, column 1, row 11 gives "ячейка
// B12". An unknown sheet index gives an empty sheet name.
QString describeChange(const DocumentTexts& texts, const ChangedCell& cell) {
    return QStringLiteral("лист «%1», ячейка %2%3: «%4» → «%5»")
        .arg(texts.sheetNames.value(cell.sheet), columnLetters(cell.pos.column))
        .arg(cell.pos.row + 1)
        .arg(cell.before, cell.after);
}

// Puts double quotes around each '/' and each '.' that is not followed by '0', leaving quoted
// text, bracketed parts and backslash-escaped characters as they are. "DD.MM.YYYY" becomes
// DD"."MM"."YYYY, while "HH:MM:SS.00" is unchanged.
QString quotedDateSeparators(const QString& code) {
    QString result;
    result.reserve(code.size() + 8);
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (quoted) {
            // The closing quote or bracket ends the state here and is still copied below.
            quoted = ch != u'"';
        } else if (bracket) {
            bracket = ch != u']';
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u'[') {
            bracket = true;
        } else if (ch == u'\\' && i + 1 < code.size()) {
            result += ch; // the escaped character follows unchanged
            result += code[++i];
            continue;
        } else if (ch == u'/' || (ch == u'.' && (i + 1 == code.size() || code[i + 1] != u'0'))) {
            // A point before 0 is the decimal point of seconds ("SS.00").
            result += u'"';
            result += ch;
            result += u'"';
            continue;
        }
        result += ch;
    }
    return result;
}

// For each range of one formatting that holds at least one changed cell and has the date bit in
// its type, the quoted code replaces the range's format. The whole range changes, not only the
// changed cells. The return value counts the ranges rewritten.
int quoteDateSeparators(const OleVariant& document, const QList<ChangedCell>& cells) {
    // com.sun.star.util.NumberFormat: DATE 2 (DATETIME 6 includes it).
    constexpr int kDate = 2;
    std::map<int, std::vector<CellPos>> bySheet;
    for (const ChangedCell& cell : cells)
        bySheet[cell.sheet].push_back(cell.pos);
    const OleVariant formats = document.get(QStringLiteral("NumberFormats"));
    const OleVariant sheets = document.call(QStringLiteral("GetSheets"));
    int rewritten = 0;
    for (const auto& [sheetIndex, positions] : bySheet) {
        // Ranges of one formatting each: a few per sheet, so a date column costs a few calls.
        const OleVariant sheet = sheets.call(QStringLiteral("GetByIndex"), {int32_t(sheetIndex)});
        const OleVariant uniform = sheet.call(QStringLiteral("GetUniqueCellFormatRanges"));
        const int count = uniform.call(QStringLiteral("GetCount")).toInt();
        for (int i = 0; i < count; ++i) {
            const OleVariant ranges = uniform.call(QStringLiteral("GetByIndex"), {int32_t(i)});
            const OleVariant addresses = ranges.call(QStringLiteral("GetRangeAddresses"));
            bool holdsChanged = false;
            for (const OleVariant& address : addresses.elements()) {
                const int c0 = address.get(QStringLiteral("StartColumn")).toInt();
                const int c1 = address.get(QStringLiteral("EndColumn")).toInt();
                const int r0 = address.get(QStringLiteral("StartRow")).toInt();
                const int r1 = address.get(QStringLiteral("EndRow")).toInt();
                for (const CellPos& pos : positions)
                    holdsChanged = holdsChanged ||
                                   (pos.column >= c0 && pos.column <= c1 && pos.row >= r0 && pos.row <= r1);
                if (holdsChanged)
                    break;
            }
            if (!holdsChanged)
                continue;
            const int key = ranges.get(QStringLiteral("NumberFormat")).toInt();
            const OleVariant format = formats.call(QStringLiteral("GetByKey"), {int32_t(key)});
            if (!(format.get(QStringLiteral("Type")).toInt() & kDate))
                continue;
            const QString code = format.get(QStringLiteral("FormatString")).toString();
            const QString quoted = quotedDateSeparators(code);
            // Codes with no separator to quote keep their key and are not counted.
            if (quoted == code)
                continue;
            const OleVariant locale = format.get(QStringLiteral("Locale"));
            int newKey = formats.call(QStringLiteral("QueryKey"), {quoted, locale, false}).toInt();
            // A negative key means the quoted code doesn't exist yet for this locale, so it is
            // added; otherwise the existing key is reused.
            if (newKey < 0)
                newKey = formats.call(QStringLiteral("AddNew"), {quoted, locale}).toInt();
            ranges.put(QStringLiteral("NumberFormat"), int32_t(newKey));
            ++rewritten;
        }
    }
    return rewritten;
}

CellReference::CellReference(std::shared_ptr<CalcDocumentState> state, int sheetIndex, OleVariant sheet,
                             CellPos pos, QString name)
    : state_(std::move(state)), sheetIndex_(sheetIndex), sheet_(std::move(sheet)), pos_(pos),
      name_(std::move(name)) {}

// Null when there is no snapshot or the cell lies outside its used area, so callers then ask the
// cell itself.
const SheetSnapshot* CellReference::snapshot() const {
    const SheetSnapshot* snapshot = state_->snapshot(sheetIndex_);
    return snapshot && snapshot->contains(pos_) ? snapshot : nullptr;
}

std::optional<QString> CellReference::snapshotText() const {
    if (const SheetSnapshot* s = snapshot())
        return s->text(pos_);
    return std::nullopt;
}

std::optional<double> CellReference::snapshotValue() const {
    if (const SheetSnapshot* s = snapshot())
        return s->value(pos_);
    return std::nullopt;
}

// The outer optional only says whether the snapshot covers the cell; the inner one is
// SheetSnapshot::number's answer.
std::optional<std::optional<double>> CellReference::snapshotNumber() const {
    if (const SheetSnapshot* s = snapshot())
        return s->number(pos_);
    return std::nullopt;
}

// The cell object is looked up by name on first use and then reused.
const OleVariant& CellReference::cell() {
    if (!cell_.isDispatch())
        cell_ = sheet_.call(QStringLiteral("GetCellRangeByName"), {name_});
    return cell_;
}

// Queued colours go out first, so they reach the office before this call. Any call not known as a
// read drops the snapshots before it runs, so later reads fetch what the office holds afterwards.
OleVariant CellReference::invoke(CallKind kind, const QString& name, const OleVariant::Array& args) {
    state_->applyPendingColors();
    if (!isReadCall(kind, name))
        state_->dropSnapshots();
    return cell().dispatch()->invoke(kind, name, args);
}

// The raw cell is handed out, and nothing that is later done with it passes through invoke.
OleVariant CellReference::standsFor() {
    state_->applyPendingColors();
    state_->dropSnapshots(); // the office may write through it
    return cell();
}

} // namespace calc
