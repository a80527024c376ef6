#pragma once

#include "engine/formats/ImportFormats.h"
#include "engine/progress/Progress.h"
#include "engine/text/InvoiceTexts.h"

#include <QString>
#include <optional>

// Matching the lines of an opened invoice spreadsheet to the shop's catalog. Knows no widgets: it reads
// cells through InvoiceCells and the catalog through the data module's queries, and reports every line
// to a MatchSink (the analysis window's grids, a test's recorder).

// The first sheet of the opened invoice, cell by cell by name ("D12").
class InvoiceCells {
public:
    virtual ~InvoiceCells() = default;
    virtual QString text(const QString& cellName) = 0;
    // The value of a cell that holds a number; nothing when it holds a text or is empty.
    virtual std::optional<double> number(const QString& cellName) = 0;
    // Marks the name cell of a found line (light blue in the saved file).
    virtual void markFound(const QString& cellName) = 0;
};

// One invoice line as the result grids show it; every value is text.
struct InvoiceLine {
    int sheetRow = 0;
    bool found = false;
    QString ourId; // the catalog's identifier; empty for a line not found, and for a correspondence
                   // whose goods the catalog no longer has
    QString theirId, name, unit, quantity, price, sum, customs, country;
};

// The line with every text of the file made a storable text: what the result grids hold and the import and
// the picker store, so that no control character of a file reaches the database.
InvoiceLine storableLine(InvoiceLine line);

// The analysis's progress, with every line it reads.
class MatchSink : public Progress {
public:
    virtual void lineFound(const InvoiceLine& line) = 0;
    virtual void lineNotFound(const InvoiceLine& line) = 0;
    // The first empty identifier cell ended the invoice.
    virtual void invoiceEnded() = 0;
    // Before the first line: the last row the lines may come from, what "row N of M" counts against.
    virtual void rowsToRead(int lastRow) { (void)lastRow; }
};

enum class MatchPass { Direct, ThroughAnalogs };

enum class PassOutcome {
    InvoiceEnded,    // an empty identifier cell was reached
    RowLimitReached, // the last row the pass reads was passed
    NothingToRead,   // the first row lies beyond the last row the pass reads
    Stopped,         // the clerk stopped it
};

// The last sheet row a pass reads.
inline constexpr int kLastMatchedRow = 500000;

// Light blue (red 166, green 202, blue 240) as a desktop colour value, red in the lowest byte.
inline constexpr int kFoundColor = 15780518;

// MatchField, the catalog column of the counterparty's identifier; it stands bare in statements, so only
// "ARTICUL" and "SCOD" may: anything else raises AppError.
const QString& matchColumn();

// The format with its column settings checked and made column names, and its first row as a number;
// MatchField is checked too. Raises before anything is read from the invoice.
struct MatchLayout {
    int firstRow = 0;
    QString idColumn, nameColumn, unitColumn, quantityColumn, sumColumn, customsColumn, countryColumn;
    bool byArticle = false; // FWho "1": the identifier is an article, compared as quoted text
};
MatchLayout matchLayout(const ImportFormat& format);

// Runs one pass over the invoice: MatchField and KontrID are the run's selection values.
PassOutcome runMatchPass(MatchPass pass, const MatchLayout& layout, InvoiceCells& cells, MatchSink& sink);
