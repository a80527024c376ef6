#pragma once

#include "engine/analysis/LineMatching.h"

#include <QList>
#include <QString>
#include <optional>

// What mtimport-batch prints on its standard output: every line of the invoice found or not, whether the
// found names were coloured in the file, and the imported document.
struct BatchReport {
    QString file;
    QString counterparty;
    QList<InvoiceLine> found, notFound; // as storable texts, in the order the analysis read them
    bool coloured = false; // the found names are coloured in the saved file (an HTML table never is)
    QString notColoured;   // why a spreadsheet's found names are not coloured; empty when they are
    struct Document {
        int number = 0; // mt34.NUMBER
        int nomer = 0;  // its number within the direction
        int lines = 0;
    };
    std::optional<Document> document;
};

// One record per row, fields separated by tabs, a heading row first: "found" and "not-found" rows with the
// sheet row and the line's texts, then a "document" row with NUMBER, NOMER and the line count when one
// was imported. A tab or line break inside a text is written as a blank.
QByteArray reportAsTsv(const BatchReport& report);
QByteArray reportAsJson(const BatchReport& report);
