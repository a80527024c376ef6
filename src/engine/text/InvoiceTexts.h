#pragma once

#include <QString>
#include <optional>

// The texts of an invoice and of an import format as the program reads and keeps them: identifiers,
// numbers as suppliers write them, column letters and row numbers of a format. One place for the
// analysis, the import, the picker, the customs fill and the HTML path.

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

// A barcode as the file writes it, apostrophes and blanks taken out: the digits the catalog compares.
QString barcodeText(const QString& idText);

// A number written as text in an invoice (grouped, decimal comma or point, blanks around); nothing when
// the text is not one.
std::optional<double> readInvoiceNumber(const QString& text);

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
