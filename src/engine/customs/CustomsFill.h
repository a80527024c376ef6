#pragma once

#include "engine/formats/ImportFormats.h"
#include "engine/progress/Progress.h"

#include <QString>

class TOOCalc;

// The customs declaration fill: customs declaration numbers (TD) and countries (COUNTRY) read from a
// spreadsheet the clerk picks, one goods line per sheet row, written into the lines of the document the
// document docNumber (the last import's) whose NAME equals the row's name.

enum class CustomsFillOutcome {
    Filled,          // the whole file was read: its first empty "Наименование Ф" cell ended it
    NoCustomsColumn, // the format names no customs column; nothing was read
    RowLimitReached, // the last row the fill reads was passed without an empty cell
    Stopped,         // the clerk stopped it; nothing was changed
};

// The last sheet row the fill reads.
inline constexpr int kLastCustomsRow = 500000;

// Reads customsFile (only read, never stored) through the office with the import format and updates
// the lines of document docNumber in one transaction: a failure at any row leaves every line as
// it was and raises AppError naming that sheet row. The document is closed and the office connection
// ended in every case.
CustomsFillOutcome fillCustomsDeclarations(TOOCalc& document, const QString& customsFile,
                                           const ImportFormat& format, int docNumber, Progress& progress);
