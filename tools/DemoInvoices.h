#pragma once

#include "DemoAccounting.h"
#include "InvoiceFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

// Small invoices of three demonstration suppliers, with the import formats and correspondences that
// let the program analyse them at once:
//  - an .xls of the dairy supplier, its lines matched by barcode directly, with a customs file beside it;
//  - an .ods of the bakery, matched by the bakery's own codes through correspondences, two codes without one;
//  - an HTML table file of the trading house, whose lines all go to the found grid.
// The goods found are the first goods of the demonstration catalog, so a catalog of at least 13 goods finds
// them.

inline const QString kDemoXlsInvoice = QStringLiteral("накладная-молочный-край.xls");
inline const QString kDemoOdsInvoice = QStringLiteral("накладная-хлебозавод.ods");
inline const QString kDemoHtmlInvoice = QStringLiteral("накладная-волга.htm");
// The customs declarations for the dairy invoice's goods, laid out as the invoice (the dairy format's
// customs columns), for the customs fill after its import.
inline const QString kDemoCustomsFile = QStringLiteral("ГТД-молочный-край.xls");

// Counterparties (mt07.NUMBER) of the three invoices.
inline const QString kDemoXlsSupplier = QStringLiteral("1");
inline const QString kDemoOdsSupplier = QStringLiteral("2");
inline const QString kDemoHtmlSupplier = QStringLiteral("5");

// The goods the demonstration invoices name: the first goods of the demonstration catalog, by NUMBER
// (1 to kDemoInvoiceGoods).
inline constexpr int kDemoInvoiceGoods = 13;
const DemoGood& demoCatalogGood(int number);

// Rows of mt_formats.db, each its fifteen texts in the table's column order (FKontrID ... FRowF).
QList<QStringList> demoFormatRows();

// One row of mt_analog.db.
struct DemoAnalog {
    QString kontrId;   // AkontrID
    QString theirCode; // AidTOVkontr
    QString shopId;    // AidTOV: the barcode in the catalog
};
QList<DemoAnalog> demoAnalogs();

// The sheet rows of the two spreadsheets (header row first) and the HTML table's rows (a header row,
// the lines and a closing total row: the program reads the rows between the first and the last).
QList<SheetRow> demoXlsRows();
QList<SheetRow> demoOdsRows();
QList<SheetRow> demoCustomsRows();
QList<QStringList> demoHtmlRows();
