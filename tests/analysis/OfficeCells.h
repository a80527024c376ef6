#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Spreadsheets written and read back through the real office, for tests of the commands that use it.

// Stores a spreadsheet whose first sheet holds these texts, rows from sheet row 1, columns from A.
void writeSheetTexts(const QString& path, const QList<QStringList>& rows);

// The texts of the named columns in sheet rows first..last of the file's first sheet, each row as its
// cells joined by "|". The file is opened read-only and closed.
QStringList readSheetTexts(const QString& path, const QStringList& columns, int first, int last);
