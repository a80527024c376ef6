#pragma once

#include "formats/ImportFormats.h"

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

class MatchSink {
public:
    virtual ~MatchSink() = default;
    virtual void lineFound(const InvoiceLine& line) = 0;
    virtual void lineNotFound(const InvoiceLine& line) = 0;
    // The status line: the name of the line being read, finally "ГОТОВО!".
    virtual void status(const QString& text) = 0;
    // Once before every line: the window repaints and handles its events.
    virtual void betweenLines() = 0;
    // True when the clerk asked the run to stop (checked before every line).
    virtual bool stopRequested() = 0;
    // The first empty identifier cell ended the invoice.
    virtual void invoiceEnded() = 0;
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

// The text with every occurrence of part removed, again and again until none is left.
QString RemoveAll(const QString& text, const QString& part);

// A supplier's code as a LIKE pattern that matches only itself ("%" and "_" are literal), apostrophes
// doubled; goes with ESCAPE '\'. The comparison stays free of letter case.
QString literalLikePattern(const QString& value);

// A text of an invoice as the program keeps and stores it: without NUL and the other control characters
// (tab aside), which a file can carry but no clerk means and the accounting programs choke on. A line
// feed (also vertical tab, form feed) becomes a blank, a carriage return goes (so CR LF is one blank),
// an escape sequence ("ESC [1m") goes whole, every other control character goes. Works character by
// character apart from escape sequences, so it gives the same text before or after apostrophes are taken
// out.
QString storableText(const QString& text);

// A counterparty's identifier as mt_analog.db keeps it (AidTOVkontr): without apostrophes, which files
// carry as text markers, and as a storable text. The picker stores it, the analysis and the picker's
// check for an existing correspondence look it up: all of them through this one.
QString correspondenceCode(const QString& theirId);

// The statement that finds the counterparty's correspondences of a code (made by correspondenceCode);
// the first row is the one the analysis uses. Letter case does not count; "%" and "_" are literal.
QString correspondenceStatement(const QString& code, const QString& kontrId);

// MatchField, the catalog column of the counterparty's identifier; it stands bare in statements, so only
// "ARTICUL" and "SCOD" may: anything else raises AppError.
const QString& matchColumn();

// The unit price sum ÷ quantity in the general float text form; a zero quantity raises ConversionError.
QString priceText(double sum, double quantity);

// A quantity or a sum written as text in an invoice (a grid cell, an HTML table cell), read as suppliers
// write numbers (grouped, decimal comma or point); what names it ("количество", "сумма") and where it
// stands go into the Russian refusal raised when the text is not a number.
double invoiceNumber(const QString& text, const QString& what, const QString& where);

// A column setting of the import format as a column name: Latin letters, upper case; Cyrillic capitals
// that look like Latin ones (typed in the Russian keyboard layout) are read as those. Raises AppError
// naming the settings field when the setting is not a column name (or empty when it may not be).
QString columnName(const QString& setting, const QString& fieldCaption, bool mayBeEmpty);

// A row number setting of the import format (first row), blanks around it ignored. Raises AppError naming
// the settings field when it is not a number of at least 1.
int rowSetting(const QString& setting, const QString& fieldCaption);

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
