#pragma once

#include <QList>
#include <QString>

// Invoices as suppliers really send them, for the analysis benchmark: a header block above the column
// headings, identifiers written three ways (a number cell, a digit text, digits in groups with a trailing
// apostrophe), quantities and sums as number cells (some with a grouped number format, so that the office
// shows "14 300" with a no-break space) and as texts grouped with no-break spaces, plain spaces or
// apostrophes and with a decimal comma, then a total row whose identifier cell is empty.
//
// Every line remembers what was meant (found or not, quantity, sum), so that the benchmark can check what
// the analysis made of it.

// How the numbers of the lines are written.
enum class NumberCells {
    Messy,       // number cells, grouped number formats and texts, mixed
    NumbersOnly, // plain number cells only, as a program that reads quantities and sums as numbers needs
};

struct GeneratedLine {
    QString id; // the identifier as the office shows the cell (the grid's "ID Контрагента")
    bool idIsNumber = false;      // the identifier cell holds a number (a barcode), not a text
    bool found = false;           // the catalog (or a correspondence) knows it
    double quantity = 0;          // the number meant by the quantity cell
    double sum = 0;               // the number meant by the sum cell
    QString quantityText;         // what a text cell holds; empty when the cell holds a number
    QString sumText;              // likewise for the sum
    bool groupedQuantity = false; // a number cell with the grouped integer format
    bool groupedSum = false;      // a number cell with the grouped two-decimals format
};

struct GeneratedInvoice {
    QString path;
    int firstRow = 0;   // the sheet row of the first line (the format's Frow); 0 for an HTML table
    QString nameColumn; // the column of the names, coloured for found lines
    QList<GeneratedLine> lines;
    int found() const;
    int notFound() const;
};

// Where the lines of a generated spreadsheet start and which columns hold what (A identifier, B name,
// C unit, D quantity, E sum, F customs declaration, G country).
inline constexpr int kInvoiceFirstRow = 8;

// Two lines in five are not in the catalog; the found ones are spread over the whole catalog.
bool benchLineIsFound(int line);
// The catalog good (NUMBER) a found line names.
int benchGoodOfLine(int line, int goodsCount);
// The supplier's own code of a line, as stored in the correspondences.
QString benchSupplierCode(int line);

// The lines of an invoice matched by barcode (supplierCodes false) or by the supplier's own codes.
QList<GeneratedLine> benchInvoiceLines(int lines, int goodsCount, bool supplierCodes, NumberCells numbers);

// Writes the invoice through the office (the program's own office, started when none runs; the office is
// left as it was found, except that it may now run): .xls as "MS Excel 97", .xlsx as "Calc MS Excel 2007
// XML", anything else as .ods.
// Raises AppError.
void writeBenchSpreadsheet(const GeneratedInvoice& invoice);

// The lines of an HTML table invoice (barcodes as digit texts, every line found: the HTML path looks
// nothing up), numbers as texts.
QList<GeneratedLine> benchHtmlLines(int lines, NumberCells numbers);

// Writes the HTML table in Windows-1251, as the supplier's export program does (and as the program reads
// it): a heading row, the lines, a total row. Raises AppError.
void writeBenchHtmlTable(const GeneratedInvoice& invoice);
