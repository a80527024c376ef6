#pragma once

#include "engine/analysis/LineMatching.h"
#include "engine/analysis/TextGrid.h"
#include "engine/formats/ImportFormats.h"

#include <QString>

class TOOCalc;
class TOOCalcCell;

// The first sheet of the invoice opened in the document, every cell reached through the whole chain anew.
class DocumentSheetCells : public InvoiceCells {
public:
    explicit DocumentSheetCells(TOOCalc& document) : document_(document) {}
    QString text(const QString& cellName) override;
    std::optional<double> number(const QString& cellName) override;
    void markFound(const QString& cellName) override;

private:
    TOOCalcCell* cell(const QString& name);
    TOOCalc& document_;
};

// The analysis of one invoice file with the counterparty's import format, as "Анализ..." runs it: every
// line goes to the sink as found or not found. A spreadsheet is read through the office, its found names
// coloured and the file saved in place when that is safe; an HTML table ("Формат Dialer System") is read
// as it is, every line found. Any failure raises AppError saying which file; lines already delivered are
// then no result (the caller drops them).

struct AnalysisOutcome {
    bool stopped = false; // the clerk stopped it: the lines delivered are no result, the file is unchanged
    // Not empty when the found names could not be coloured in the file: the clerk's text, saying why and
    // that the file was left as it was.
    QString notColoured;
    // An HTML table as read, every row (the first and last rows are no lines).
    TextGrid table;
};

// The message that says the import format is missing (nothing was read).
QString noFormatMessage();

// Refuses (AppError) when no format is loaded for the counterparty; otherwise analyses sourceFile by
// the format's kind: a spreadsheet through document, or an HTML table.
AnalysisOutcome analyseInvoice(TOOCalc& document, const QString& sourceFile, MatchSink& sink);

AnalysisOutcome analyseSpreadsheet(TOOCalc& document, const QString& sourceFile, const ImportFormat& format,
                                   MatchSink& sink);
// Identifiers of an HTML table are barcodes: MatchField becomes "SCOD".
AnalysisOutcome analyseHtmlTable(const QString& sourceFile, MatchSink& sink);
