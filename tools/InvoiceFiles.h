#pragma once

#include "platform/automation/OleVariant.h"

#include <QList>
#include <QString>
#include <QStringList>

// Invoice files as suppliers send them, written by the program's own code: spreadsheets through the
// office suite, HTML tables directly. Used for the demonstration invoices and by the benchmarks.

// A sheet row: texts (QString) and numbers (double), from column A.
using SheetRow = OleVariant::Array;

// Column letters of a column counted from 1 ("A", "Z", "AA").
QString columnLetters(int column);
// A com.sun.star.beans.PropertyValue for a load or store call.
OleVariant propertyValue(const OleVariant& serviceManager, const QString& name, const OleVariant& value);

// Writes the rows into the first sheet of a new spreadsheet, all in one call, and stores it as .xls
// ("MS Excel 97"), .xlsx ("Calc MS Excel 2007 XML") or, for any other name, as .ods. Starts the office for it
// (or uses the one this program runs) and ends it again when no other document of it is open. Raises AppError
// (the office's own error when it is missing or fails).
void writeSpreadsheet(const QString& path, const QList<SheetRow>& rows);

// Writes an HTML table file in UTF-8 (declared in its head), one table row per row, every cell's text
// inside a FONT element as the supplier's export program writes it. Raises AppError.
void writeHtmlTable(const QString& path, const QList<QStringList>& rows);
